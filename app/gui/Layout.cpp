// Where the tool bars and views of both frames were, as the settings keep it: a section per
// control and per dock site under "GUI/EditorFrame" and "GUI/ComputationFrame".

#include "ContentsFrame.h"
#include "GuiModule.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QSettings>
#include <QToolBar>

namespace {

const char* SiteSection(int Site) {
    switch (Site) {
    case 2:
        return "LeftDockSite";
    case 3:
        return "BottomDockSite";
    case 4:
        return "RightDockSite";
    default:
        return "TopDockSite";
    }
}

QString Section(const QString& Root, const QString& Name) {
    return Root + QLatin1Char('/') + Name;
}

} // namespace

QString TGuiModule::ControlSection(const QObject* Control) {
    const QVariant Name = Control->property("SectionName");
    return Name.isValid() ? Name.toString() : Control->objectName();
}

bool TGuiModule::LoadControlSettings(const QString& Root, QWidget* Control, bool DockInto, QMainWindow* Hosts,
                                     bool& Visible) {
    QSettings Settings;
    const QString Name = Section(Root, ControlSection(Control));
    Settings.beginGroup(Name);
    const bool Exists = !Settings.childKeys().isEmpty();
    const int DockHost = Settings.value(QStringLiteral("DockHost"), 1).toInt();
    const QRect Bounds(Settings.value(QStringLiteral("Left"), 0).toInt(), Settings.value(QStringLiteral("Top"), 0).toInt(),
                       Settings.value(QStringLiteral("Width"), 0).toInt(), Settings.value(QStringLiteral("Height"), 0).toInt());
    const bool Docked = Settings.value(QStringLiteral("Docked"), true).toBool();
    Visible = Settings.value(QStringLiteral("Visible"), true).toBool();
    Settings.endGroup();
    if (Docked && !Exists)
        return false;
    auto* View = qobject_cast<QDockWidget*>(Control);
    if (Docked) {
        // Tool bars have one host, the bar along the top; views go into their dock site.
        if (auto* ToolBar = qobject_cast<QToolBar*>(Control)) {
            Hosts->addToolBar(Qt::TopToolBarArea, ToolBar);
        } else if (View && DockInto) {
            View->setFloating(false);
            Hosts->addDockWidget(DockAreaOf(DockHost >= 1 && DockHost <= 4 ? DockHost : 1), View);
        }
    } else if (View && Bounds.width() > 0 && Bounds.height() > 0) {
        View->setFloating(true);
        View->setGeometry(Bounds);
    }
    // A floating tool bar is put back where it was by the window's own state, which the top
    // dock site keeps.
    return true;
}

void TGuiModule::SaveControlSettings(const QString& Root, QWidget* Control, bool Visible, QMainWindow* Hosts) {
    QSettings Settings;
    Settings.beginGroup(Section(Root, ControlSection(Control)));
    bool Floating = false;
    int DockHost = 1;
    if (auto* ToolBar = qobject_cast<QToolBar*>(Control)) {
        Floating = ToolBar->isFloating();
    } else if (auto* View = qobject_cast<QDockWidget*>(Control)) {
        Floating = View->isFloating();
        DockHost = DockSiteOf(Hosts->dockWidgetArea(View));
    }
    const QRect Bounds = Control->geometry();
    Settings.setValue(QStringLiteral("Docked"), !Floating);
    Settings.setValue(QStringLiteral("DockHost"), Floating ? 0 : DockHost);
    Settings.setValue(QStringLiteral("Top"), Bounds.top());
    Settings.setValue(QStringLiteral("Left"), Bounds.left());
    Settings.setValue(QStringLiteral("Width"), Bounds.width());
    Settings.setValue(QStringLiteral("Height"), Bounds.height());
    Settings.setValue(QStringLiteral("Visible"), Visible);
    Settings.endGroup();
}

void TGuiModule::LoadDockSiteSettings(const QString& Root, int Site, int DefaultSize, int& OutSize, QByteArray& State) {
    QSettings Settings;
    Settings.beginGroup(Section(Root, QLatin1String(SiteSection(Site))));
    State = Settings.value(QStringLiteral("Settings")).toByteArray();
    const QString SizeName = Site == 1 || Site == 3 ? QStringLiteral("Height") : QStringLiteral("Width");
    bool Ok = false;
    const int Size = Settings.value(SizeName).toInt(&Ok);
    OutSize = Ok && Size > 0 ? Size : DefaultSize;
    Settings.endGroup();
}

void TGuiModule::SaveDockSiteSettings(const QString& Root, int Site, int Size, const QByteArray& State) {
    QSettings Settings;
    Settings.beginGroup(Section(Root, QLatin1String(SiteSection(Site))));
    Settings.setValue(QStringLiteral("Settings"), State);
    Settings.setValue(Site == 1 || Site == 3 ? QStringLiteral("Height") : QStringLiteral("Width"), Size);
    Settings.endGroup();
}
