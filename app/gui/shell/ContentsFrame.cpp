/*
 * Builds and switches the menus, tool bars, docked views and commands that belong to one mode of
 * the main window. The methods that make menus, tool bars and views add each one hidden and put it
 * into a list; SetVisible later turns the listed parts on or off together. Shown holds what is to
 * be seen while the frame is on, so it outlives the hiding. LoadLayout fills Shown, the dock site
 * sizes and SavedState from the settings, and has to run after the parts are made and before the
 * frame is first shown; SaveLayout writes them back.
 */
#include "ContentsFrame.h"

#include "AboutForm.h"
#include "CommonModule.h"
#include "GuiModule.h"
#include "HelpForm.h"
#include "OptionsForm.h"
#include "UpdateController.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

// The tags start at 1, so Top (1) is element 0 of DockSiteSizes and Right (4) is element 3. A new
// site needs a larger array there and in RememberDockSiteSizes.
std::size_t SiteIndex(TDockSite Site) { return static_cast<std::size_t>(Site) - 1; }

} // namespace

// The window becomes the QObject parent and so deletes the frame. Name also picks the settings
// section: "EditorFrame" gives "GUI/EditorFrame".
TContentsFrame::TContentsFrame(QMainWindow* Window, const QString& Name)
    : QObject(Window), Window(Window), Layout(QStringLiteral("GUI/") + Name, Window) {
    // NewToolBar builds its object names from this one, so it has to be set before a tool bar is
    // made.
    setObjectName(Name);
    // Unlike the other commands made here, this one gets no handler in the constructor; what Exit
    // does has to be connected elsewhere.
    ActionFileExit = NewAction(QStringLiteral("Exit ZYM"),
                               QStringLiteral("Exit ZYM|Close the window and end ZYM"),
                               QKeySequence(Qt::ALT | Qt::Key_F4));
    ActionHelpHelp = NewAction(QStringLiteral("Help"), QStringLiteral("Help|Show the help"),
                               QKeySequence(Qt::Key_F1));
    connect(ActionHelpHelp, &QAction::triggered, this, [this] {
        // One help window per main window, brought back to the front when asked for again.
        THelpForm* Help = THelpForm::Of(this->Window);
        // Inside the lambdas the member is written this->Window, because the constructor's
        // parameter of the same name hides it.
        Help->show();
        Help->raise();
        Help->activateWindow();
    });
    ActionHelpHomePage =
        NewAction(QStringLiteral("Home Page"), QStringLiteral("Home Page|The home page of ZYM"));
    connect(ActionHelpHomePage, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(TUpdateController::HomePage())); });
    ActionHelpUpdate = NewAction(QStringLiteral("Update..."),
                                 QStringLiteral("Update|Check for a newer version of ZYM"));
    connect(ActionHelpUpdate, &QAction::triggered, this,
            [] { UpdateController().ZYMUpdate(false); });
    ActionHelpCellMLHomePage =
        NewAction(QStringLiteral("CellML Home Page"),
                  QStringLiteral("CellML Home Page|The home page of CellML"));
    connect(ActionHelpCellMLHomePage, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(QStr(TCommonModule::CellMLSiteAddress()))); });
    ActionHelpCellMLRepository =
        NewAction(QStringLiteral("CellML Repository"),
                  QStringLiteral("CellML Repository|The CellML model repository"));
    connect(ActionHelpCellMLRepository, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(QStringLiteral("https://models.cellml.org/"))); });
    SetIcon(ActionFileExit, "application-exit");
    ActionToolsOptions =
        NewAction(QStringLiteral("Options..."), QStringLiteral("Options|Set the options of ZYM"));
    connect(ActionToolsOptions, &QAction::triggered, this, [] { ExecOptionsForm(); });
    ActionHelpAbout = NewAction(QStringLiteral("About..."), QStringLiteral("About|About ZYM"));
    connect(ActionHelpAbout, &QAction::triggered, this, [this] {
        // The dialog lives on the stack: exec() returns when it is closed, and it is destroyed
        // right after.
        TAboutForm About(this->Window);
        About.exec();
    });
}

QAction* TContentsFrame::NewAction(const QString& Caption, const QString& Hint,
                                   const QKeySequence& Shortcut) {
    auto* Action = new QAction(Caption, this);
    // Hints are "short|long": the short one for tool tips, the long one for the status bar.
    const qsizetype Bar = Hint.indexOf(QLatin1Char('|'));
    // "Help|Show the help" has its bar at 4: left(4) is "Help" and mid(5) "Show the help". A hint
    // without a bar gives -1 and serves whole as both texts.
    Action->setToolTip(Bar < 0 ? Hint : Hint.left(Bar));
    Action->setStatusTip(Bar < 0 ? Hint : Hint.mid(Bar + 1));
    if (!Shortcut.isEmpty())
        Action->setShortcut(Shortcut);
    // Commands act only while their mode is on; the frame's menus carry them.
    Action->setShortcutContext(Qt::WindowShortcut);
    // The main window searches this list for Alt+letter shortcuts, so a command made without
    // NewAction is not found there.
    Actions << Action;
    return Action;
}

QMenu* TContentsFrame::NewMenu(const QString& Title) {
    // Menus stand in the menu bar in the order of these calls, the two frames' menus side by side;
    // only the hiding below keeps one mode's menus out of the other.
    QMenu* Menu = Window->menuBar()->addMenu(Title);
    Menus << Menu;
    Menu->menuAction()->setVisible(false);
    return Menu;
}

QToolBar* TContentsFrame::NewToolBar(const QString& Title, const QString& ObjectName) {
    auto* ToolBar = new QToolBar(Title, Window);
    // Both frames have a file and a run tool bar: the window tells them apart by the frame's
    // name, the settings by the frame's section.
    ToolBar->setObjectName(objectName() + QLatin1Char('.') + ObjectName);
    ToolBar->setProperty("SectionName", ObjectName);
    ToolBar->setAllowedAreas(Qt::TopToolBarArea);
    Window->addToolBar(Qt::TopToolBarArea, ToolBar);
    ToolBar->hide();
    ToolBars << ToolBar;
    // The bar is hidden now but wanted: this is the value SetVisible(true) uses when the settings
    // hold nothing for it.
    Shown[ToolBar] = true;
    return ToolBar;
}

QDockWidget* TContentsFrame::NewView(QWidget* View, const QString& Title, const QString& ObjectName,
                                     Qt::DockWidgetArea Area, const QString& ActionCaption,
                                     const QString& Hint) {
    auto* Dock = new QDockWidget(Title, Window);
    // No frame name is put in front here, so a view's name has to differ from those of both
    // frames' other views; saveState and restoreState tell docks apart by it.
    Dock->setObjectName(ObjectName);
    Dock->setWidget(View);
    Window->addDockWidget(Area, Dock);
    Dock->hide();
    // Qt's own toggle action follows the dock's visibility by itself. It does not go into Actions,
    // so an Alt+letter shortcut on it gets no precedence over the menus.
    QAction* Toggle = Dock->toggleViewAction();
    Toggle->setText(ActionCaption);
    const qsizetype Bar = Hint.indexOf(QLatin1Char('|'));
    Toggle->setToolTip(Bar < 0 ? Hint : Hint.left(Bar));
    Toggle->setStatusTip(Bar < 0 ? Hint : Hint.mid(Bar + 1));
    Views << Dock;
    Shown[Dock] = true;
    return Dock;
}

// The theme is asked first and the built-in picture is only the fallback: "application-exit" falls
// back to ":/icons/application-exit.svg". A picture of that name has to be in the resources for a
// theme that lacks it.
void TContentsFrame::SetIcon(QAction* Action, const char* ThemeName) {
    InitIconResources();
    const QString Name = QLatin1String(ThemeName);
    Action->setIcon(
        QIcon::fromTheme(Name, QIcon(QStringLiteral(":/icons/") + Name + QStringLiteral(".svg"))));
}

// The action must already be on the bar: widgetForAction gives null otherwise, the cast passes
// that on and nothing changes.
void TContentsFrame::ShowCaption(QToolBar* Bar, QAction* Action) {
    if (auto* Button = qobject_cast<QToolButton*>(Bar->widgetForAction(Action)))
        Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

// Uses the commands made in the constructor. NewMenu appends, so a frame that wants Help as its
// last menu calls this after making the others.
QMenu* TContentsFrame::NewHelpMenu() {
    QMenu* Help = NewMenu(QStringLiteral("&Help"));
    Help->addAction(ActionHelpHelp);
    Help->addSeparator();
    Help->addAction(ActionHelpHomePage);
    Help->addSeparator();
    Help->addAction(ActionHelpCellMLHomePage);
    Help->addAction(ActionHelpCellMLRepository);
    Help->addSeparator();
    Help->addAction(ActionHelpUpdate);
    Help->addAction(ActionHelpAbout);
    return Help;
}

// Must run while the frame's parts are still as the user left them. isHidden() is asked rather
// than isVisible(), since the latter is also false for each part as long as the window itself is
// not on screen.
void TContentsFrame::BackupToolBarsAndViews() {
    for (QToolBar* ToolBar : ToolBars)
        Shown[ToolBar] = !ToolBar->isHidden();
    for (QDockWidget* View : Views)
        Shown[View] = !View->isHidden();
    // Before the window is first shown nothing has its size yet.
    if (Window->isVisible()) {
        // Sizes and state are taken together, before SetVisible hides the parts; afterwards there
        // would be no visible view left to measure.
        RememberDockSiteSizes();
        SavedState = Window->saveState();
    }
}

int TContentsFrame::GetDockSiteSize(TDockSite Site) const { return DockSiteSizes[SiteIndex(Site)]; }

void TContentsFrame::RememberDockSiteSizes() {
    // Starts at zero for each site, so a zero after the loop means that no visible docked view was
    // found there.
    std::array<int, 4> Sizes{};
    for (QDockWidget* View : Views) {
        // A hidden view has no current size, and a floating one says nothing about the site it
        // came from.
        if (View->isHidden() || View->isFloating())
            continue;
        const TDockSite Site = DockSiteOf(Window->dockWidgetArea(View));
        const int Size = SizedByHeight(Site) ? View->height() : View->width();
        // Views that share a site can differ in size, so the largest counts: 200 and 260 wide on
        // the left give 260.
        Sizes[SiteIndex(Site)] = std::max(Sizes[SiteIndex(Site)], Size);
    }
    // A site without a measured view keeps its earlier size, so it opens as large as before when a
    // view returns to it.
    for (std::size_t Index = 0; Index < Sizes.size(); ++Index)
        if (Sizes[Index] > 0)
            DockSiteSizes[Index] = Sizes[Index];
}

// Needs a window that is laid out, so the main window calls it when it is first shown and on later
// mode changes. Each visible docked view of a site asks for the same size, across the site's
// variable direction.
void TContentsFrame::ApplyDockSiteSizes() {
    for (TDockSite Site : DockSites) {
        const int Size = GetDockSiteSize(Site);
        QList<QDockWidget*> Docks;
        QList<int> Sizes;
        for (QDockWidget* View : Views)
            if (!View->isHidden() && !View->isFloating() &&
                DockSiteOf(Window->dockWidgetArea(View)) == Site) {
                Docks << View;
                Sizes << Size;
            }
        // Empty sites are passed over, and so is a size of 0, which means that nothing was loaded
        // or measured.
        if (!Docks.isEmpty() && Size > 0)
            Window->resizeDocks(Docks, Sizes, SizedByHeight(Site) ? Qt::Vertical : Qt::Horizontal);
    }
}

QString TContentsFrame::SectionRoot() const { return Layout.Root(); }

void TContentsFrame::LoadLayout() {
    for (QToolBar* ToolBar : ToolBars) {
        // This local hides the member Visible, which tells whether the frame itself is on; here it
        // is about a single tool bar.
        bool Visible = true;
        // Without a stored place a tool bar keeps its place in the row.
        if (!Layout.LoadControlSettings(ToolBar, false, Visible))
            Visible = Shown.value(ToolBar, true);
        Shown[ToolBar] = Visible;
    }
    for (QDockWidget* View : Views) {
        bool Visible = true;
        // Without a stored place a view stays in the site it was made for.
        if (!Layout.LoadControlSettings(View, true, Visible))
            Visible = Shown.value(View, true);
        Shown[View] = Visible;
    }
    for (TDockSite Site : DockSites) {
        // A fifth of the window is the size on a first run: 1100 by 760 gives 220 for the left and
        // right sites and 152 for the top and bottom ones. The window must therefore have its
        // bounds before LoadLayout is called.
        const int Default = (SizedByHeight(Site) ? Window->height() : Window->width()) / 5;
        TDockSiteSettings Stored = Layout.LoadDockSiteSettings(Site, Default);
        DockSiteSizes[SiteIndex(Site)] = Stored.Size;
        // The top site keeps the window's own state.
        if (Site == TDockSite::Top)
            SavedState = std::move(Stored.State);
    }
}

// Writes what Shown, DockSiteSizes and SavedState hold, not what is on screen. A frame that is
// still on needs BackupToolBarsAndViews first, or changes since it was last left are lost.
void TContentsFrame::SaveLayout() {
    for (QToolBar* ToolBar : ToolBars)
        Layout.SaveControlSettings(ToolBar, Shown.value(ToolBar, true));
    for (QDockWidget* View : Views)
        Layout.SaveControlSettings(View, Shown.value(View, true));
    for (TDockSite Site : DockSites)
        Layout.SaveDockSiteSettings(
            Site, {GetDockSiteSize(Site), Site == TDockSite::Top ? SavedState : QByteArray()});
}

void TContentsFrame::RestoreToolBarsAndViews() {
    for (QToolBar* ToolBar : ToolBars)
        ToolBar->setVisible(Shown.value(ToolBar, true));
    for (QDockWidget* View : Views)
        View->setVisible(Shown.value(View, true));
}

void TContentsFrame::SetVisible(bool Show) {
    // Guards Shown: hiding a frame that is already hidden would record its parts as unwanted, and
    // they would not come back.
    if (Show == Visible)
        return;
    Visible = Show;
    if (Show) {
        RestoreToolBarsAndViews();
    } else {
        // Has to come before the loops that hide the parts, which would otherwise be remembered as
        // hidden by the user.
        BackupToolBarsAndViews();
        for (QToolBar* ToolBar : ToolBars)
            ToolBar->hide();
        for (QDockWidget* View : Views)
            View->hide();
    }
    for (QMenu* Menu : Menus)
        Menu->menuAction()->setVisible(Show);
}
