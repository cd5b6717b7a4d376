/*
 * Translates between Qt's docking terms and the settings that keep a frame's layout. The free
 * functions map dock sites to Qt areas, stored tags and the dimension that counts as their size.
 * TLayoutStore reads and writes one section per control and one per site, and on loading also
 * moves the control in the window. Loading and saving build sections and keys with the same
 * helpers, so a changed name cuts off layouts already stored.
 */
#include "LayoutStore.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QSettings>
#include <QToolBar>

namespace {

// These names are part of the stored format. The return after the switch serves a value outside
// the enumeration.
const char* SiteSection(TDockSite Site) {
    switch (Site) {
    case TDockSite::Top: return "TopDockSite";
    case TDockSite::Left: return "LeftDockSite";
    case TDockSite::Bottom: return "BottomDockSite";
    case TDockSite::Right: return "RightDockSite";
    }
    return "TopDockSite";
}

// Only the dimension the user can drag is stored: "Height" for the top and bottom sites, "Width"
// for the left and right ones.
QString SizeKey(TDockSite Site) {
    return SizedByHeight(Site) ? QStringLiteral("Height") : QStringLiteral("Width");
}

} // namespace

// Top also stands for Qt's "no area", so each input gives a usable site.
TDockSite DockSiteOf(Qt::DockWidgetArea Area) {
    switch (Area) {
    case Qt::LeftDockWidgetArea: return TDockSite::Left;
    case Qt::BottomDockWidgetArea: return TDockSite::Bottom;
    case Qt::RightDockWidgetArea: return TDockSite::Right;
    default: return TDockSite::Top;
    }
}

// The inverse of DockSiteOf for the four sites.
Qt::DockWidgetArea DockAreaOf(TDockSite Site) {
    switch (Site) {
    case TDockSite::Top: return Qt::TopDockWidgetArea;
    case TDockSite::Left: return Qt::LeftDockWidgetArea;
    case TDockSite::Bottom: return Qt::BottomDockWidgetArea;
    case TDockSite::Right: return Qt::RightDockWidgetArea;
    }
    return Qt::TopDockWidgetArea;
}

// Compares instead of casting, since the number comes from the settings: 3 gives Bottom, while 0
// or 7 gives Top.
TDockSite DockSiteOfTag(int Tag) {
    for (TDockSite Site : DockSites)
        if (static_cast<int>(Site) == Tag)
            return Site;
    return TDockSite::Top;
}

bool SizedByHeight(TDockSite Site) { return Site == TDockSite::Top || Site == TDockSite::Bottom; }

TLayoutStore::TLayoutStore(const QString& Root, QMainWindow* Hosts)
    : SectionRoot(Root), Hosts(Hosts) {}

// With the root "GUI/EditorFrame" the name "LeftDockSite" becomes "GUI/EditorFrame/LeftDockSite".
QString TLayoutStore::Section(const QString& Name) const {
    return SectionRoot + QLatin1Char('/') + Name;
}

// The property comes first because a tool bar's object name carries its frame's name, which the
// section path already has. Views set no such property and use their object name.
QString TLayoutStore::ControlSection(const QObject* Control) {
    const QVariant Name = Control->property("SectionName");
    return Name.isValid() ? Name.toString() : Control->objectName();
}

bool TLayoutStore::LoadControlSettings(QWidget* Control, bool DockInto, bool& Visible) const {
    QSettings Settings;
    Settings.beginGroup(Section(ControlSection(Control)));
    // An empty group is how a control that was never saved is recognised; the defaults below would
    // otherwise look like stored values.
    const bool Exists = !Settings.childKeys().isEmpty();
    const TDockSite DockHost = DockSiteOfTag(Settings.value(QStringLiteral("DockHost"), 1).toInt());
    const QRect Bounds(Settings.value(QStringLiteral("Left"), 0).toInt(),
                       Settings.value(QStringLiteral("Top"), 0).toInt(),
                       Settings.value(QStringLiteral("Width"), 0).toInt(),
                       Settings.value(QStringLiteral("Height"), 0).toInt());
    const bool Docked = Settings.value(QStringLiteral("Docked"), true).toBool();
    // Set even when the method goes on to return false, then with the default true; callers put
    // their own value in its place.
    Visible = Settings.value(QStringLiteral("Visible"), true).toBool();
    Settings.endGroup();
    // Docked defaults to true, so a control with no stored keys leaves here, before anything is
    // moved.
    if (Docked && !Exists)
        return false;
    auto* View = qobject_cast<QDockWidget*>(Control);
    if (Docked) {
        // Tool bars have one host, the bar along the top; views go into their dock site.
        if (auto* ToolBar = qobject_cast<QToolBar*>(Control)) {
            // A bar the window already has goes to the end of the row, so the order of the calls
            // becomes the order of the bars.
            Hosts->addToolBar(Qt::TopToolBarArea, ToolBar);
        } else if (View && DockInto) {
            View->setFloating(false);
            Hosts->addDockWidget(DockAreaOf(DockHost), View);
        }
    } else if (View && Bounds.width() > 0 && Bounds.height() > 0) {
        // Floating has to come first: the stored bounds of a floating view are screen positions,
        // while a docked view's geometry is relative to the window. Bounds without a positive
        // width and height are not applied.
        View->setFloating(true);
        View->setGeometry(Bounds);
    }
    // A floating tool bar is put back where it was by the window's own state, which the top
    // dock site keeps.
    return true;
}

// Visible is handed in because the control cannot be asked: the parts of a frame that is off are
// hidden whatever the user chose.
void TLayoutStore::SaveControlSettings(QWidget* Control, bool Visible) const {
    QSettings Settings;
    Settings.beginGroup(Section(ControlSection(Control)));
    bool Floating = false;
    TDockSite DockHost = TDockSite::Top;
    if (auto* ToolBar = qobject_cast<QToolBar*>(Control)) {
        Floating = ToolBar->isFloating();
    } else if (auto* View = qobject_cast<QDockWidget*>(Control)) {
        Floating = View->isFloating();
        DockHost = DockSiteOf(Hosts->dockWidgetArea(View));
    }
    // Written for docked controls as well, but loading applies the bounds only to floating views.
    const QRect Bounds = Control->geometry();
    Settings.setValue(QStringLiteral("Docked"), !Floating);
    // A floating control has no site: its tag is 0.
    Settings.setValue(QStringLiteral("DockHost"), Floating ? 0 : static_cast<int>(DockHost));
    Settings.setValue(QStringLiteral("Top"), Bounds.top());
    Settings.setValue(QStringLiteral("Left"), Bounds.left());
    Settings.setValue(QStringLiteral("Width"), Bounds.width());
    Settings.setValue(QStringLiteral("Height"), Bounds.height());
    Settings.setValue(QStringLiteral("Visible"), Visible);
    Settings.endGroup();
}

TDockSiteSettings TLayoutStore::LoadDockSiteSettings(TDockSite Site, int DefaultSize) const {
    QSettings Settings;
    Settings.beginGroup(Section(QLatin1String(SiteSection(Site))));
    TDockSiteSettings Result;
    Result.State = Settings.value(QStringLiteral("Settings")).toByteArray();
    bool Ok = false;
    const int Size = Settings.value(SizeKey(Site)).toInt(&Ok);
    // A missing or unreadable value leaves Ok false, and a stored 0 fails the second test; both
    // give DefaultSize. A stored 180 is taken as it is.
    Result.Size = Ok && Size > 0 ? Size : DefaultSize;
    Settings.endGroup();
    return Result;
}

void TLayoutStore::SaveDockSiteSettings(TDockSite Site, const TDockSiteSettings& Stored) const {
    QSettings Settings;
    Settings.beginGroup(Section(QLatin1String(SiteSection(Site))));
    // The state is written for whichever site is passed; TContentsFrame::SaveLayout gives an empty
    // one for sites other than Top.
    Settings.setValue(QStringLiteral("Settings"), Stored.State);
    Settings.setValue(SizeKey(Site), Stored.Size);
    Settings.endGroup();
}
