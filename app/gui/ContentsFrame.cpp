#include "ContentsFrame.h"

#include "CommonModule.h"
#include "GuiModule.h"
#include "HelpForm.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QMenu>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QToolBar>
#include <QUrl>

TContentsFrame::TContentsFrame(QMainWindow* Window, const QString& Name) : QObject(Window), Window(Window) {
    setObjectName(Name);
    ActionFileExit = NewAction(QStringLiteral("Exit"), QStringLiteral("Exit|Exit ZYM"), QKeySequence(Qt::ALT | Qt::Key_F4));
    ActionHelpHelp = NewAction(QStringLiteral("Help"), QStringLiteral("Help|Show the help"), QKeySequence(Qt::Key_F1));
    connect(ActionHelpHelp, &QAction::triggered, this, [this] {
        // One help window per main window, brought back to the front when asked for again.
        THelpForm* Help = THelpForm::Of(this->Window);
        Help->show();
        Help->raise();
        Help->activateWindow();
    });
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
    SetIcon(ActionFileExit, "application-exit", QStyle::SP_DialogCloseButton);
    ActionHelpAbout = NewAction(QStringLiteral("About..."), QStringLiteral("About|About ZYM"));
    connect(ActionHelpAbout, &QAction::triggered, this, [this] {
        QMessageBox::about(this->Window, QStringLiteral("About ZYM"),
                           QStringLiteral("<b>ZYM %1</b><p>A desktop environment for CellML 1.0 models: write, "
                                          "check, run and convert them.</p><p>%2</p>")
                               .arg(QStr(TCommonModule::Version()), QStr(TCommonModule::NoticeLine())));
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

void TContentsFrame::SetIcon(QAction* Action, const char* ThemeName, int StandardPixmap) {
    Action->setIcon(QIcon::fromTheme(QLatin1String(ThemeName),
                                     QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(StandardPixmap))));
}

QMenu* TContentsFrame::NewHelpMenu() {
    QMenu* Help = NewMenu(QStringLiteral("&Help"));
    Help->addAction(ActionHelpHelp);
    Help->addSeparator();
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
