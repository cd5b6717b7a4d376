#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QDockWidget;
class QMenu;
class QToolBar;
class QWidget;
class QMainWindow;

// What both modes share: a central page, menus, tool bars and docked views that the main window
// shows only while the frame's mode is on, and the help and exit commands.
class TContentsFrame : public QObject {
    Q_OBJECT

  public:
    TContentsFrame(QMainWindow* Window, const QString& Name);

    QWidget* Page = nullptr;
    QAction* ActionFileExit;
    QAction* ActionHelpHomePage;
    QAction* ActionHelpCellMLHomePage;
    QAction* ActionHelpCellMLRepository;
    QAction* ActionHelpAbout;

    // True from the start of the window's creation until it is first shown.
    bool WindowCreating = true;

    bool IsVisible() const { return Visible; }
    // Shows or hides the frame's menus, tool bars and views (those the user had shown).
    void SetVisible(bool Show);
    // Remembers which tool bars and views are shown, and hides the floating ones.
    void BackupToolBarsAndViews();
    void RestoreToolBarsAndViews();

    QList<QToolBar*> ToolBars;
    QList<QDockWidget*> Views;
    // Every command the frame made, for the shortcuts that win over the menus' mnemonics.
    QList<QAction*> Actions;

  protected:
    QAction* NewAction(const QString& Caption, const QString& Hint, const QKeySequence& Shortcut = {});
    QMenu* NewMenu(const QString& Title);
    QToolBar* NewToolBar(const QString& Title, const QString& ObjectName);
    QDockWidget* NewView(QWidget* View, const QString& Title, const QString& ObjectName, int Area,
                         const QString& ActionCaption, const QString& Hint);
    QMenu* NewHelpMenu();
    // The desktop theme's icon of that standard name, or the program's own picture of the same
    // thing (":/icons/<name>.svg").
    static void SetIcon(QAction* Action, const char* ThemeName);

    QMainWindow* Window;
    QList<QMenu*> Menus;
    // Whether each tool bar and view is to be shown while the frame is.
    QHash<QObject*, bool> Shown;

  private:
    bool Visible = false;
};
