// The graph panel on the raster back-end, offscreen: its picture against golden images (looked
// at and kept in golden/), the automatic y range, quick paints, and the mouse's gestures with
// synthetic events, alone and in a chain.

#include "GoldenImages.h"
#include "OGLGraphPanel.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const QString GoldenFolder = QStringLiteral(ZYM_TEST_DATA "/golden");

std::unique_ptr<TOGLGraphPanel> NewPanel(QWidget* Parent = nullptr, QSize Size = {400, 300}) {
    auto Panel = std::make_unique<TOGLGraphPanel>(Parent);
    Panel->SetWinAPI(true);
    Panel->resize(Size);
    return Panel;
}

// x sin x as a line, an area under cos x, and points of a parabola.
void AddScene(TOGLGraphPanel& Panel) {
    TOGLGPGraph* Line = Panel.AddGraph(QStringLiteral("a line"));
    Line->LineSpecs.SetColor(Qt::red);
    Line->LineSpecs.SetSize(2);
    TOGLGPGraph* Area = Panel.AddGraph(QStringLiteral("an area"));
    Area->FillingSpecs.SetEnabled(true);
    Area->FillingSpecs.SetColor(Qt::blue);
    Area->FillingSpecs.SetAlpha(0.3);
    Area->LineSpecs.SetColor(Qt::blue);
    TOGLGPGraph* Points = Panel.AddGraph(QStringLiteral("points"));
    Points->LineSpecs.SetEnabled(false);
    Points->PointSpecs.SetEnabled(true);
    Points->PointSpecs.SetSize(4);
    Points->PointSpecs.SetColor(QColor(0, 128, 0));
    for (int I = -100; I <= 100; ++I) {
        const double X = I / 10.0;
        Line->ListOfPts.AddPt(X, X * std::sin(X));
        Area->ListOfPts.AddPt(X, 2 * std::cos(X));
        if (I % 10 == 0)
            Points->ListOfPts.AddPt(X, X * X / 10 - 4);
    }
}

struct TPicture {
    const char* Name;
    std::function<void(TOGLGraphPanel&)> Set;
};

const TPicture Pictures[] = {
    {"panel_default", [](TOGLGraphPanel& Panel) { AddScene(Panel); }},
    {"panel_automatic",
     [](TOGLGraphPanel& Panel) {
         AddScene(Panel);
         Panel.XAxis.Grid.IntervalType = TOGLGPIntervalType::itAutomatic;
         Panel.YAxis.Grid.IntervalType = TOGLGPIntervalType::itAutomatic;
         Panel.SetAutoYRange(true);
         Panel.XAxis.SetStartAndLength(-10, 20);
     }},
    {"panel_plain_labels",
     [](TOGLGraphPanel& Panel) {
         AddScene(Panel);
         for (TOGLGPAxis* Axis : {&Panel.XAxis, &Panel.YAxis}) {
             Axis->CoordsSpecs.SetInverted(false);
             Axis->Grid.CoordsSpecs.SetInverted(false);
         }
         Panel.XAxis.SetStartAndLength(1, 6); // the y axis out of sight
     }},
};

TEST(OGLGraphPanel, GoldenPictures) {
    for (const TPicture& Case : Pictures) {
        SCOPED_TRACE(Case.Name);
        auto Panel = NewPanel();
        Case.Set(*Panel);
        const QImage Picture = Panel->RenderToBitmap();
        ASSERT_FALSE(Picture.isNull());
        GoldenImages::Check(Picture, GoldenFolder, Case.Name);
    }
}

TEST(OGLGraphPanel, AutomaticYRangeRoundsTheGraphsExtremes) {
    auto Panel = NewPanel();
    TOGLGPGraph* Graph = Panel->AddGraph(QStringLiteral("g"));
    Graph->ListOfPts.AddPt(0, -0.37);
    Graph->ListOfPts.AddPt(1, 12.4);
    EXPECT_EQ(Panel->AddGraph(QStringLiteral("g")), nullptr);
    Panel->SetAutoYRange(true);
    Panel->RenderToBitmap();
    EXPECT_EQ(Panel->YAxis.Min(), -10);
    EXPECT_EQ(Panel->YAxis.Max(), 20);
    EXPECT_EQ(Panel->YAxis.Start(), -10);
    EXPECT_EQ(Panel->YAxis.Length(), 30);
    // Graphs in name order.
    Panel->AddGraph(QStringLiteral("b"));
    Panel->AddGraph(QStringLiteral("a"));
    ASSERT_EQ(Panel->Graphs().size(), 3u);
    EXPECT_EQ(Panel->Graphs()[0]->Name(), QStringLiteral("a"));
    EXPECT_EQ(Panel->Graphs()[2]->Name(), QStringLiteral("g"));
    Panel->RemoveAllGraphs();
    EXPECT_TRUE(Panel->Graphs().empty());
}

TEST(OGLGraphPanel, QuickPaintsDrawWhatAFullPaintDraws) {
    auto Panel = NewPanel();
    Panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Panel.get()));
    TOGLGPGraph* Graph = Panel->AddGraph(QStringLiteral("g"));
    Graph->LineSpecs.SetColor(Qt::red);
    Panel->ForceOGLRepaint();
    for (int I = 0; I <= 80; ++I) {
        const double X = -5 + I / 8.0;
        Graph->ListOfPts.AddPt(X, 4 * std::sin(X));
        Panel->QuickPaint();
    }
    const QImage Quick = Panel->BackBuffer().copy();
    Panel->ForceOGLRepaint();
    const QImage Full = Panel->BackBuffer().copy();
    ASSERT_EQ(Quick.size(), Full.size());
    // The last points (two at most) wait for the next quick paint; everything else is there.
    EXPECT_LE(GoldenImages::DifferentPixels(Quick, Full), 40);
    int Red = 0;
    for (int Y = 0; Y < Full.height(); ++Y)
        for (int X = 0; X < Full.width(); ++X)
            Red += qRed(Quick.pixel(X, Y)) > 200 && qGreen(Quick.pixel(X, Y)) < 100;
    EXPECT_GT(Red, 300);
}

// The pixel of a plot point.
QPoint At(const TOGLGraphPanel& Panel, double X, double Y) {
    const TOGLGPCoordSystem View = Panel.CoordSystem();
    return {View.ConvOpenGLXToWinX(X), View.ConvOpenGLYToWinY(Y)};
}

TEST(OGLGraphPanel, PanZoomAndZoomRegion) {
    auto Panel = NewPanel();
    Panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Panel.get()));
    // Ctrl and a left drag of 40 pixels to the right: one unit (40 of 400 pixels of 10).
    QTest::mousePress(Panel.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(200, 150));
    QTest::mouseMove(Panel.get(), QPoint(240, 150));
    EXPECT_NEAR(Panel->XAxis.Start(), -6, 1e-9);
    QTest::mouseRelease(Panel.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(240, 150));
    // Thrown: it goes on until the edge.
    QTRY_COMPARE(Panel->XAxis.Start(), -10.0);
    EXPECT_TRUE(Panel->XAxis.OnTheMinEdge());

    // A right drag to the left halves the x length around its centre.
    QTest::mousePress(Panel.get(), Qt::RightButton, Qt::NoModifier, QPoint(200, 150));
    QTest::mouseMove(Panel.get(), QPoint(199, 150));
    EXPECT_EQ(Panel->XAxis.Length(), 5);
    EXPECT_EQ(Panel->XAxis.Start(), -7.5);
    EXPECT_EQ(Panel->YAxis.Length(), 10);
    // Down: the y axis too.
    QTest::mouseMove(Panel.get(), QPoint(199, 152));
    EXPECT_EQ(Panel->YAxis.Length(), 5);
    // Released a pixel from where it started: no more zooming.
    QTest::mouseRelease(Panel.get(), Qt::RightButton, Qt::NoModifier, QPoint(200, 151));
    QTest::qWait(60);
    EXPECT_EQ(Panel->XAxis.Length(), 5);
    // A longer drag goes on zooming in until it can no more.
    QTest::mousePress(Panel.get(), Qt::RightButton, Qt::NoModifier, QPoint(200, 150));
    QTest::mouseMove(Panel.get(), QPoint(190, 150));
    QTest::mouseRelease(Panel.get(), Qt::RightButton, Qt::NoModifier, QPoint(190, 150));
    QTRY_COMPARE(Panel->XAxis.ZoomFactor(), 1024.0);
    EXPECT_EQ(Panel->YAxis.Length(), 5);

    // Ctrl and a right drag: the region becomes the visible range.
    Panel->XAxis.SetStartAndLength(-5, 10);
    Panel->YAxis.SetStartAndLength(-5, 10);
    QTest::mousePress(Panel.get(), Qt::RightButton, Qt::ControlModifier, At(*Panel, -2, 3));
    QTest::mouseMove(Panel.get(), At(*Panel, 1, -1));
    EXPECT_TRUE(Panel->Region.Active);
    QTest::mouseRelease(Panel.get(), Qt::RightButton, Qt::ControlModifier, At(*Panel, 1, -1));
    EXPECT_FALSE(Panel->Region.Active);
    EXPECT_NEAR(Panel->XAxis.Start(), -2, 0.05);
    EXPECT_NEAR(Panel->XAxis.Length(), 3, 0.05);
    EXPECT_NEAR(Panel->YAxis.Start(), -1, 0.05);
    EXPECT_NEAR(Panel->YAxis.Length(), 4, 0.05);
}

TEST(OGLGraphPanel, CoordinatesSnapAndDimensionsMeasure) {
    auto Panel = NewPanel();
    Panel->show();
    TOGLGPGraph* Graph = Panel->AddGraph(QStringLiteral("g"));
    Graph->ListOfPts.AddPt(-5, -2);
    Graph->ListOfPts.AddPt(5, 2);
    // Shift and the left button near the line: Y is the line's.
    QTest::mousePress(Panel.get(), Qt::LeftButton, Qt::ShiftModifier, At(*Panel, 2.5, 2));
    EXPECT_TRUE(Panel->Coords.Active);
    EXPECT_NEAR(Panel->Coords.X, 2.5, 0.05);
    EXPECT_NEAR(Panel->Coords.Y, Panel->Coords.X * 0.4, 1e-9);
    QTest::mouseRelease(Panel.get(), Qt::LeftButton, Qt::ShiftModifier, At(*Panel, 2.5, 2));
    EXPECT_FALSE(Panel->Coords.Active);

    // Alt and Shift: from the press to the mouse, snapped to the line at both ends.
    QTest::mousePress(Panel.get(), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, At(*Panel, -2.5, 4));
    QTest::mouseMove(Panel.get(), At(*Panel, 2.5, -3));
    EXPECT_TRUE(Panel->Dims.Active);
    EXPECT_NEAR(Panel->Dims.X1, -2.5, 0.05);
    EXPECT_NEAR(Panel->Dims.Y1, Panel->Dims.X1 * 0.4, 1e-9);
    EXPECT_NEAR(Panel->Dims.X2, 2.5, 0.05);
    EXPECT_NEAR(Panel->Dims.Y2, Panel->Dims.X2 * 0.4, 1e-9);
    QTest::mouseRelease(Panel.get(), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, At(*Panel, 2.5, -3));
    EXPECT_FALSE(Panel->Dims.Active);
}

TEST(OGLGraphPanel, ChainedPanelsShareTheXRangeAndTheCrossHair) {
    QWidget Window;
    auto First = NewPanel(&Window, {300, 100});
    auto Second = NewPanel(&Window, {300, 100});
    auto Third = NewPanel(&Window, {300, 100});
    Second->move(0, 100);
    Third->move(0, 200);
    TOGLGraphPanel Stranger;
    First->SetConnectedTo(&Stranger); // not of the same window: refused
    EXPECT_EQ(First->ConnectedTo(), nullptr);
    First->SetConnectedTo(First.get());
    EXPECT_EQ(First->ConnectedTo(), nullptr);
    First->SetConnectedTo(Second.get());
    Second->SetConnectedTo(Third.get());
    Third->SetConnectedTo(First.get());
    EXPECT_EQ(First->Chain().size(), 3u);
    Window.resize(300, 300);
    Window.show();

    Second->XAxis.SetStartAndLength(-2, 4);
    for (TOGLGraphPanel* Panel : {First.get(), Third.get()}) {
        EXPECT_EQ(Panel->XAxis.Start(), -2);
        EXPECT_EQ(Panel->XAxis.Length(), 4);
    }
    // The y ranges stay each panel's own.
    Second->YAxis.SetStartAndLength(0, 1);
    EXPECT_EQ(First->YAxis.Start(), -5);

    // The cross-hair in all three, with both lines only where the mouse is.
    QTest::mousePress(First.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(150, 50));
    for (TOGLGraphPanel* Panel : {First.get(), Second.get(), Third.get()}) {
        EXPECT_TRUE(Panel->Coords.Active);
        EXPECT_NEAR(Panel->Coords.X, 0, 0.05);
    }
    EXPECT_TRUE(First->Coords.BothAxes);
    EXPECT_FALSE(Second->Coords.BothAxes);
    // Moved over the third panel, the gesture follows the mouse there.
    QTest::mouseMove(First.get(), QPoint(150, 250));
    EXPECT_TRUE(Third->Coords.BothAxes);
    EXPECT_FALSE(First->Coords.BothAxes);
    QTest::mouseRelease(First.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(150, 250));
    for (TOGLGraphPanel* Panel : {First.get(), Second.get(), Third.get()})
        EXPECT_FALSE(Panel->Coords.Active);

    // A gone panel leaves no dangling link.
    Third.reset();
    EXPECT_EQ(Second->ConnectedTo(), nullptr);
}

} // namespace

int main(int Argc, char** Argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(Argc, Argv);
    ::testing::InitGoogleTest(&Argc, Argv);
    return RUN_ALL_TESTS();
}
