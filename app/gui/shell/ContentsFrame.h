#pragma once

#include "LayoutStore.h"

#include <QByteArray>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <array>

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
    // "Exit ZYM"; the computational mode makes it "Back to the Editor".
    QAction* ActionFileExit;
    QAction* ActionHelpHelp;
    QAction* ActionHelpHomePage;
    QAction* ActionHelpCellMLHomePage;
    QAction* ActionHelpCellMLRepository;
    QAction* ActionHelpUpdate;
    QAction* ActionHelpAbout;
    QAction* ActionToolsOptions;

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

    // The size each dock site had before it was left or emptied.
    int GetDockSiteSize(TDockSite Site) const;
    // The window's state (tool bars, views, sites) when the frame was last left.
    QByteArray SavedState;
    // Where the frame's layout is kept in the settings: "GUI/EditorFrame", ...
    QString SectionRoot() const;
    // Places the tool bars and views as stored (or where they go on a first run) and reads
    // the dock sites' sizes; the window applies SavedState afterwards.
    void LoadLayout();
    void SaveLayout();
    // Gives the frame's visible docked views their site's remembered size.
    void ApplyDockSiteSizes();

  protected:
    QAction* NewAction(const QString& Caption, const QString& Hint,
                       const QKeySequence& Shortcut = {});
    QMenu* NewMenu(const QString& Title);
    QToolBar* NewToolBar(const QString& Title, const QString& ObjectName);
    QDockWidget* NewView(QWidget* View, const QString& Title, const QString& ObjectName,
                         Qt::DockWidgetArea Area, const QString& ActionCaption,
                         const QString& Hint);
    QMenu* NewHelpMenu();
    // The desktop theme's icon of that standard name, or the program's own picture of the same
    // thing (":/icons/<name>.svg").
    static void SetIcon(QAction* Action, const char* ThemeName);
    // The action's button on the tool bar shows its caption beside its picture.
    static void ShowCaption(QToolBar* Bar, QAction* Action);

    QMainWindow* Window;
    QList<QMenu*> Menus;
    // Whether each tool bar and view is to be shown while the frame is.
    QHash<QObject*, bool> Shown;

  private:
    // Measures the sites that hold visible views of the frame.
    void RememberDockSiteSizes();
    bool Visible = false;
    // By site, in the order of their tags.
    std::array<int, 4> DockSiteSizes{};
    TLayoutStore Layout;
};
