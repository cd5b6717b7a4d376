// Where a frame's tool bars and views are kept in the settings: the sections and values that
// earlier versions wrote load the same, and what is saved is what they would read.

#include "LayoutStore.h"

#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <memory>

// Checks the layout store from both sides: values are written straight into the settings and
// loaded through the store, or saved through the store and read back by their raw keys, so the
// stored names and numbers themselves are pinned. Before a test, init clears the settings and
// builds a shown main window with one dock view at the bottom, which the store then moves or
// records. The settings are pointed at a temporary folder before the first of them is opened.
// Declaring the metatype lets a TDockSite travel through a data column.
Q_DECLARE_METATYPE(TDockSite)

namespace {

// The prefix given both to the stores and to Key, so that the two address the same group.
const QString Root = QStringLiteral("GUI/EditorFrame");

// Spells the key out by hand instead of asking the store, so a renamed section or value fails
// here. LeftDockSite with Width gives GUI/EditorFrame/LeftDockSite/Width.
QString Key(const QString& Section, const char* Name) {
    return Root + QLatin1Char('/') + Section + QLatin1Char('/') + QLatin1String(Name);
}

} // namespace

class TLayoutStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir Folder;
    // Owns the view and the tool bar through Qt parenting, so resetting it deletes them too.
    std::unique_ptr<QMainWindow> Window;
    // A child of Window, valid only between init and cleanup.
    QDockWidget* View = nullptr;

  private slots:
    void initTestCase() {
        QVERIFY(Folder.isValid());
        // Must come before the first QSettings is made, because objects that exist already are not
        // redirected and init clears whatever they point at.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           Folder.filePath(QStringLiteral("config")));
        // A QSettings made without arguments finds its store by these two names.
        QCoreApplication::setOrganizationName(QStringLiteral("ZYM"));
        QCoreApplication::setApplicationName(QStringLiteral("ZYM"));
    }

    void init() {
        // Runs before each data row as well, so a tag stored by one row does not reach the next.
        QSettings().clear();
        Window = std::make_unique<QMainWindow>();
        Window->setCentralWidget(new QLabel(QStringLiteral("page")));
        View = new QDockWidget(QStringLiteral("Messages"), Window.get());
        View->setObjectName(QStringLiteral("MsgsFrame"));
        View->setWidget(new QLabel(QStringLiteral("messages")));
        Window->addDockWidget(Qt::BottomDockWidgetArea, View);
        Window->resize(800, 600);
        Window->show();
        QVERIFY(QTest::qWaitForWindowExposed(Window.get()));
    }

    void cleanup() { Window.reset(); }

    // The tags are numbers kept in stored settings, so they must not follow a reordering of the
    // enumeration. SizeKey is the measure across the site: height at the top and bottom, width at
    // the sides.
    void DockSitesKeepTheirTagsSectionsAndAreas_data() {
        QTest::addColumn<TDockSite>("Site");
        QTest::addColumn<int>("Tag");
        QTest::addColumn<QString>("Section");
        QTest::addColumn<QString>("SizeKey");
        QTest::addColumn<Qt::DockWidgetArea>("Area");
        QTest::newRow("top") << TDockSite::Top << 1 << "TopDockSite"
                             << "Height" << Qt::TopDockWidgetArea;
        QTest::newRow("left") << TDockSite::Left << 2 << "LeftDockSite"
                              << "Width" << Qt::LeftDockWidgetArea;
        QTest::newRow("bottom") << TDockSite::Bottom << 3 << "BottomDockSite"
                                << "Height" << Qt::BottomDockWidgetArea;
        QTest::newRow("right") << TDockSite::Right << 4 << "RightDockSite"
                               << "Width" << Qt::RightDockWidgetArea;
    }

    // The later steps build on the earlier ones: after only the size is replaced by 77, the loaded
    // state must still be the bytes saved together with 123.
    void DockSitesKeepTheirTagsSectionsAndAreas() {
        QFETCH(TDockSite, Site);
        QFETCH(int, Tag);
        QFETCH(QString, Section);
        QFETCH(QString, SizeKey);
        QFETCH(Qt::DockWidgetArea, Area);
        QCOMPARE(static_cast<int>(Site), Tag);
        QCOMPARE(DockSiteOfTag(Tag), Site);
        QCOMPARE(DockAreaOf(Site), Area);
        QCOMPARE(DockSiteOf(Area), Site);

        const TLayoutStore Store(Root, Window.get());
        const QByteArray State("window state");
        Store.SaveDockSiteSettings(Site, {123, State});
        {
            QSettings Settings;
            QCOMPARE(Settings.value(Key(Section, SizeKey.toLatin1())).toInt(), 123);
            QCOMPARE(Settings.value(Key(Section, "Settings")).toByteArray(), State);
            // The other measure is not written.
            const char* Other = SizeKey == QStringLiteral("Height") ? "Width" : "Height";
            QVERIFY(!Settings.contains(Key(Section, Other)));
        }
        // As an earlier version wrote it.
        QSettings().setValue(Key(Section, SizeKey.toLatin1()), 77);
        const TDockSiteSettings Loaded = Store.LoadDockSiteSettings(Site, 50);
        QCOMPARE(Loaded.Size, 77);
        QCOMPARE(Loaded.State, State);
        // A view whose stored tag is the site's is docked there.
        QSettings().setValue(Key(QStringLiteral("MsgsFrame"), "DockHost"), Tag);
        bool Visible = false;
        // Only DockHost is stored for the view, yet the load succeeds and turns Visible from false
        // to true: a missing Visible counts as shown.
        QVERIFY(Store.LoadControlSettings(View, true, Visible));
        QVERIFY(Visible);
        QCOMPARE(Window->dockWidgetArea(View), Area);
        Store.SaveControlSettings(View, true);
        QCOMPARE(QSettings().value(Key(QStringLiteral("MsgsFrame"), "DockHost")).toInt(), Tag);
    }

    // Tags that name no site (0 is a floating view's) dock at the top; sizes that are missing
    // or not positive give the default.
    void UnknownTagsAndSizesFallBack_data() {
        QTest::addColumn<QVariant>("Stored");
        QTest::addColumn<Qt::DockWidgetArea>("Area");
        QTest::addColumn<int>("Size");
        QTest::newRow("nothing") << QVariant() << Qt::TopDockWidgetArea << 50;
        QTest::newRow("zero") << QVariant(0) << Qt::TopDockWidgetArea << 50;
        QTest::newRow("negative") << QVariant(-3) << Qt::TopDockWidgetArea << 50;
        // The same 5 is read in two ways: as a tag it is past the last site, 4, and falls back to
        // the top, while as a width it is positive and is taken.
        QTest::newRow("beyond the sites") << QVariant(5) << Qt::TopDockWidgetArea << 5;
        QTest::newRow("text") << QVariant(QStringLiteral("left")) << Qt::TopDockWidgetArea << 50;
        QTest::newRow("a site") << QVariant(4) << Qt::RightDockWidgetArea << 4;
    }

    void UnknownTagsAndSizesFallBack() {
        QFETCH(QVariant, Stored);
        QFETCH(Qt::DockWidgetArea, Area);
        QFETCH(int, Size);
        // An invalid QVariant marks the row with nothing stored; otherwise the one value serves as
        // both tag and width.
        if (Stored.isValid()) {
            QSettings Settings;
            Settings.setValue(Key(QStringLiteral("MsgsFrame"), "Docked"), true);
            Settings.setValue(Key(QStringLiteral("MsgsFrame"), "DockHost"), Stored);
            Settings.setValue(Key(QStringLiteral("LeftDockSite"), "Width"), Stored);
        } else {
            // Something of the view is stored, but not its site.
            QSettings().setValue(Key(QStringLiteral("MsgsFrame"), "Visible"), false);
        }
        const TLayoutStore Store(Root, Window.get());
        // Starts as the opposite of the expected result, so a load that leaves it untouched fails.
        bool Visible = !Stored.isValid();
        QVERIFY(Store.LoadControlSettings(View, true, Visible));
        QCOMPARE(Visible, Stored.isValid());
        QCOMPARE(Window->dockWidgetArea(View), Area);
        QCOMPARE(Store.LoadDockSiteSettings(TDockSite::Left, 50).Size, Size);
    }

    // A false return means nothing was stored for the view. One stored key is enough to make it
    // true, even when tag 2, the left site, is not acted on.
    void ADockedControlWithNothingStoredStaysWhereItIs() {
        const TLayoutStore Store(Root, Window.get());
        bool Visible = false;
        QVERIFY(!Store.LoadControlSettings(View, true, Visible));
        QCOMPARE(Window->dockWidgetArea(View), Qt::BottomDockWidgetArea);
        QVERIFY(!View->isFloating());
        // Without DockInto a stored site does not move the view.
        QSettings().setValue(Key(QStringLiteral("MsgsFrame"), "DockHost"), 2);
        QVERIFY(Store.LoadControlSettings(View, false, Visible));
        QCOMPARE(Window->dockWidgetArea(View), Qt::BottomDockWidgetArea);
    }

    void AFloatingViewIsSavedWithoutASiteAndComesBackFloating() {
        const TLayoutStore Store(Root, Window.get());
        View->setFloating(true);
        // Set after floating, since a docked view gets its size from the main window's layout.
        View->setGeometry(40, 60, 300, 200);
        Store.SaveControlSettings(View, false);
        {
            QSettings Settings;
            QCOMPARE(Settings.value(Key(QStringLiteral("MsgsFrame"), "Docked")).toBool(), false);
            QCOMPARE(Settings.value(Key(QStringLiteral("MsgsFrame"), "DockHost")).toInt(), 0);
            QCOMPARE(Settings.value(Key(QStringLiteral("MsgsFrame"), "Width")).toInt(),
                     View->width());
            QCOMPARE(Settings.value(Key(QStringLiteral("MsgsFrame"), "Visible")).toBool(), false);
        }
        // Docked again and with Visible true, so the load has to change both.
        View->setFloating(false);
        bool Visible = true;
        QVERIFY(Store.LoadControlSettings(View, true, Visible));
        QVERIFY(!Visible);
        QVERIFY(View->isFloating());
    }

    void ControlsAreKeptByTheirSectionName() {
        auto* Bar = new QToolBar(QStringLiteral("File"), Window.get());
        Bar->setObjectName(QStringLiteral("EditorFrame.ControlBarFileMenuToolBar"));
        QCOMPARE(TLayoutStore::ControlSection(Bar), Bar->objectName());
        // Once set, the property wins over the object name, which carries a frame prefix that the
        // stored section lacks.
        Bar->setProperty("SectionName", QStringLiteral("ControlBarFileMenuToolBar"));
        QCOMPARE(TLayoutStore::ControlSection(Bar), QStringLiteral("ControlBarFileMenuToolBar"));
        // Without an area given, Qt puts the bar at the top, hence tag 1 below.
        Window->addToolBar(Bar);
        TLayoutStore(Root, Window.get()).SaveControlSettings(Bar, true);
        QSettings Settings;
        QCOMPARE(
            Settings.value(Key(QStringLiteral("ControlBarFileMenuToolBar"), "DockHost")).toInt(),
            1);
        QCOMPARE(
            Settings.value(Key(QStringLiteral("ControlBarFileMenuToolBar"), "Docked")).toBool(),
            true);
    }
};

// Supplies a main with the QApplication that widgets need.
QTEST_MAIN(TLayoutStoreTest)
#include "LayoutStoreTest.moc"
