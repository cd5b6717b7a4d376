#include "ContentsFrame.h"

#include "AboutForm.h"
#include "CommonModule.h"
#include "GuiModule.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QUrl>

TContentsFrame::TContentsFrame(QMainWindow* Window, const QString& Name) : QObject(Window), Window(Window) {
    setObjectName(Name);
    ActionFileExit = NewAction(QStringLiteral("Exit"), QStringLiteral("Exit|Exit ZYM"), QKeySequence(Qt::ALT | Qt::Key_F4));
    ActionHelpHomePage = NewAction(QStringLiteral("Home Page"), QStringLiteral("Home Page|The home page of ZYM"));
    connect(ActionHelpHomePage, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(QStr(TCommonModule::HomePageAddress()))); });
    ActionHelpCellMLHomePage =
        NewAction(QStringLiteral("CellML Home Page"), QStringLiteral("CellML Home Page|The home page of CellML"));
    connect(ActionHelpCellMLHomePage, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(QStr(TCommonModule::CellMLSiteAddress()))); });
    ActionHelpCellMLRepository = NewAction(QStringLiteral("CellML Repository"),
                                           QStringLiteral("CellML Repository|The CellML model repository"));
    connect(ActionHelpCellMLRepository, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(QStringLiteral("https://models.cellml.org/"))); });
    SetIcon(ActionFileExit, "application-exit");
    ActionHelpAbout = NewAction(QStringLiteral("About..."), QStringLiteral("About|About ZYM"));
    connect(ActionHelpAbout, &QAction::triggered, this, [this] {
        TAboutForm About(this->Window);
        About.exec();
    });
}

QAction* TContentsFrame::NewAction(const QString& Caption, const QString& Hint, const QKeySequence& Shortcut) {
    auto* Action = new QAction(Caption, this);
    // Hints are "short|long": the short one for tool tips, the long one for the status bar.
    const qsizetype Bar = Hint.indexOf(QLatin1Char('|'));
    Action->setToolTip(Bar < 0 ? Hint : Hint.left(Bar));
    Action->setStatusTip(Bar < 0 ? Hint : Hint.mid(Bar + 1));
    if (!Shortcut.isEmpty())
        Action->setShortcut(Shortcut);
    // Commands act only while their mode is on; the frame's menus carry them.
    Action->setShortcutContext(Qt::WindowShortcut);
    Actions << Action;
    return Action;
}

QMenu* TContentsFrame::NewMenu(const QString& Title) {
    QMenu* Menu = Window->menuBar()->addMenu(Title);
    Menus << Menu;
    Menu->menuAction()->setVisible(false);
    return Menu;
}

QToolBar* TContentsFrame::NewToolBar(const QString& Title, const QString& ObjectName) {
    auto* ToolBar = new QToolBar(Title, Window);
    ToolBar->setObjectName(ObjectName);
    Window->addToolBar(Qt::TopToolBarArea, ToolBar);
    ToolBar->hide();
    ToolBars << ToolBar;
    Shown[ToolBar] = true;
    return ToolBar;
}

QDockWidget* TContentsFrame::NewView(QWidget* View, const QString& Title, const QString& ObjectName, int Area,
                                     const QString& ActionCaption, const QString& Hint) {
    auto* Dock = new QDockWidget(Title, Window);
    Dock->setObjectName(ObjectName);
    Dock->setWidget(View);
    Window->addDockWidget(static_cast<Qt::DockWidgetArea>(Area), Dock);
    Dock->hide();
    QAction* Toggle = Dock->toggleViewAction();
    Toggle->setText(ActionCaption);
    const qsizetype Bar = Hint.indexOf(QLatin1Char('|'));
    Toggle->setToolTip(Bar < 0 ? Hint : Hint.left(Bar));
    Toggle->setStatusTip(Bar < 0 ? Hint : Hint.mid(Bar + 1));
    Views << Dock;
    Shown[Dock] = true;
    return Dock;
}

void TContentsFrame::SetIcon(QAction* Action, const char* ThemeName) {
    InitIconResources();
    const QString Name = QLatin1String(ThemeName);
    Action->setIcon(
        QIcon::fromTheme(Name, QIcon(QStringLiteral(":/icons/") + Name + QStringLiteral(".svg"))));
}

QMenu* TContentsFrame::NewHelpMenu() {
    QMenu* Help = NewMenu(QStringLiteral("&Help"));
    Help->addAction(ActionHelpHomePage);
    Help->addSeparator();
    Help->addAction(ActionHelpCellMLHomePage);
    Help->addAction(ActionHelpCellMLRepository);
    Help->addSeparator();
    Help->addAction(ActionHelpAbout);
    return Help;
}

void TContentsFrame::BackupToolBarsAndViews() {
    for (QToolBar* ToolBar : ToolBars)
        Shown[ToolBar] = !ToolBar->isHidden();
    for (QDockWidget* View : Views)
        Shown[View] = !View->isHidden();
}

void TContentsFrame::RestoreToolBarsAndViews() {
    for (QToolBar* ToolBar : ToolBars)
        ToolBar->setVisible(Shown.value(ToolBar, true));
    for (QDockWidget* View : Views)
        View->setVisible(Shown.value(View, true));
}

void TContentsFrame::SetVisible(bool Show) {
    if (Show == Visible)
        return;
    Visible = Show;
    if (Show) {
        RestoreToolBarsAndViews();
    } else {
        BackupToolBarsAndViews();
        for (QToolBar* ToolBar : ToolBars)
            ToolBar->hide();
        for (QDockWidget* View : Views)
            View->hide();
    }
    for (QMenu* Menu : Menus)
        Menu->menuAction()->setVisible(Show);
}
