#pragma once

#include <QByteArray>
#include <QString>
#include <Qt>

class QMainWindow;
class QObject;
class QWidget;

// The four dock sites of a frame, by the tags the settings keep for them.
enum class TDockSite { Top = 1, Left, Bottom, Right };
inline constexpr TDockSite DockSites[] = {TDockSite::Top, TDockSite::Left, TDockSite::Bottom,
                                          TDockSite::Right};

TDockSite DockSiteOf(Qt::DockWidgetArea Area);
Qt::DockWidgetArea DockAreaOf(TDockSite Site);
// The site of a stored tag; the top one for a tag that names none (0 is kept for a floating view).
TDockSite DockSiteOfTag(int Tag);
// The top and bottom sites are as big as their height, the left and right ones as their width.
bool SizedByHeight(TDockSite Site);

// A dock site's stored size and, for the top site, the window's own state.
struct TDockSiteSettings {
    int Size = 0;
    QByteArray State;
};

// Where a frame's tool bars and views were, as the settings keep it: a section per control and
// per dock site under Root ("GUI/EditorFrame").
class TLayoutStore {
  public:
    // Hosts is the window whose sites and tool bar row the controls go into.
    TLayoutStore(const QString& Root, QMainWindow* Hosts);

    const QString& Root() const { return SectionRoot; }
    // A control's section name.
    static QString ControlSection(const QObject* Control);

    // Places a control and reads whether it is to be shown; false when it was docked and
    // nothing is stored for it (nothing moves then). A view goes into its dock site only with
    // DockInto.
    bool LoadControlSettings(QWidget* Control, bool DockInto, bool& Visible) const;
    void SaveControlSettings(QWidget* Control, bool Visible) const;
    // A site's size is DefaultSize when none (or no positive one) is stored.
    TDockSiteSettings LoadDockSiteSettings(TDockSite Site, int DefaultSize) const;
    void SaveDockSiteSettings(TDockSite Site, const TDockSiteSettings& Stored) const;

  private:
    QString Section(const QString& Name) const;

    QString SectionRoot;
    QMainWindow* Hosts;
};
