// The graph panel on the raster back-end, offscreen: its picture against golden images (looked
// at and kept in golden/), the automatic y range, quick paints, and the mouse's gestures with
// synthetic events, alone and in a chain.

#include "OGLGraphPanel.h"
#include "GoldenImages.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    // A sample of each kind of graph (line, area, points) in the legend, over the graphs.
    {"panel_legend_titles",
     [](TOGLGraphPanel& Panel) {
         AddScene(Panel);
         Panel.Graphs()[0]->Caption = QStringLiteral("x sin x");
         Panel.Graphs()[1]->Caption = QStringLiteral("2 cos x, dashed");
         Panel.Graphs()[1]->LineSpecs.SetStyle(Qt::DashLine);
         Panel.Graphs()[2]->Caption = QStringLiteral("x\u00b2/10 - 4");
         Panel.ShowLegend = true;
         Panel.XTitle = QStringLiteral("time (ms)");
         Panel.YTitle = QStringLiteral("mV");
         Panel.XAxis.Grid.IntervalType = TOGLGPIntervalType::itAutomatic;
         Panel.YAxis.Grid.IntervalType = TOGLGPIntervalType::itAutomatic;
         Panel.SetAutoYRange(true);
         Panel.XAxis.SetStartAndLength(-10, 20);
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

// The runs of a colour along the first 8 columns (Across false) or the last 8 rows (true) of a
// picture: first row or column, and length.
std::vector<std::pair<int, int>> RunsOf(const QImage& Picture, const QColor& Colour, bool Across) {
    const int Length = Across ? Picture.width() : Picture.height();
    std::vector<std::pair<int, int>> Runs;
    for (int At = 0; At < Length; ++At) {
        bool Held = false;
        for (int Depth = 0; Depth < 8 && !Held; ++Depth)
            Held = Across ? QColor(Picture.pixel(At, Picture.height() - 1 - Depth)) == Colour
                          : QColor(Picture.pixel(Depth, At)) == Colour;
        if (!Held)
            continue;
        if (!Runs.empty() && Runs.back().first + Runs.back().second == At)
            ++Runs.back().second;
        else
            Runs.emplace_back(At, 1);
    }
    return Runs;
}

std::string Text(const std::vector<std::pair<int, int>>& Runs) {
    std::string Result;
    for (const auto& [First, Size] : Runs)
        Result += " " + std::to_string(First) + "+" + std::to_string(Size);
    return Result;
}

TEST(OGLGraphPanel, GridLabelsAtTheEdgesAreMovedInWhole) {
    // Grid lines every 2 over 0 to 10: the label of 10 lies on the panel's top edge (y labels)
    // or right edge (x labels). Each label is drawn on a box of the grid's colour, whose runs
    // near the edge the labels lie along are the labels' extents: the edge one whole.
    const QColor Box(200, 0, 200);
    const auto Picture = [&](bool XLabels, double Length) {
        auto Panel = NewPanel();
        TOGLGPAxis& Labelled = XLabels ? Panel->YAxis : Panel->XAxis;
        TOGLGPAxis& Unlabelled = XLabels ? Panel->XAxis : Panel->YAxis;
        Labelled.Grid.LineSpecs.SetColor(Box);
        Labelled.Grid.SetInterval(2);
        Unlabelled.Grid.CoordsSpecs.SetEnabled(false);
        Panel->XAxis.LineSpecs.SetEnabled(false);
        Panel->YAxis.LineSpecs.SetEnabled(false);
        TOGLGPAxis& Along = XLabels ? Panel->XAxis : Panel->YAxis;
        Along.SetMax(100); // the range as given
        Along.SetStartAndLength(0, Length);
        (XLabels ? Panel->YAxis : Panel->XAxis).SetStartAndLength(1, 6);
        return Panel->RenderToBitmap().convertToFormat(QImage::Format_RGB32);
    };
    // Up the left edge: the label of 10 from the top row down, as tall as the others.
    const auto YRuns = RunsOf(Picture(false, 10), Box, false);
    ASSERT_EQ(YRuns.size(), 5u) << "a label for each of 2, 4, ..., 10:" << Text(YRuns);
    EXPECT_EQ(YRuns.front().first, 0) << Text(YRuns);
    for (const auto& [First, Height] : YRuns)
        EXPECT_EQ(Height, YRuns.back().second) << Text(YRuns);
    // With labels along the bottom too, those up the left edge stay above their row: none in
    // the bottom rows, which the labels along the bottom take.
    {
        auto Panel = NewPanel();
        Panel->XAxis.Grid.LineSpecs.SetColor(Box);
        Panel->XAxis.Grid.SetInterval(2);
        Panel->YAxis.SetMax(100);
        Panel->YAxis.SetStartAndLength(-9, 20); // the label of -8 near the bottom edge
        Panel->XAxis.SetStartAndLength(-3, 6);
        const QImage Both = Panel->RenderToBitmap().convertToFormat(QImage::Format_RGB32);
        // The labels' boxes, not the grid lines a pixel high.
        std::vector<std::pair<int, int>> Boxes;
        for (const auto& Run : RunsOf(Both, Box, false))
            if (Run.second > 2)
                Boxes.push_back(Run);
        ASSERT_FALSE(Boxes.empty());
        EXPECT_LE(Boxes.back().first + Boxes.back().second, Both.height() - YRuns.back().second)
            << Text(Boxes);
        EXPECT_EQ(Boxes.back().second, YRuns.back().second) << "whole, not under the others";
    }
    // Along the bottom: the label of 10 up to the last column, as wide as it is inside.
    const auto XRuns = RunsOf(Picture(true, 10), Box, true);
    const auto Inside = RunsOf(Picture(true, 12), Box, true); // 10 inside, 12 at the edge
    ASSERT_EQ(XRuns.size(), 5u) << "a label for each of 2, 4, ..., 10:" << Text(XRuns);
    ASSERT_EQ(Inside.size(), 6u) << Text(Inside);
    // (The grid line of 10 on the last column may add one to its run.)
    EXPECT_GE(XRuns.back().second, Inside[4].second) << Text(XRuns) << " against" << Text(Inside);
    EXPECT_LE(XRuns.back().second, Inside[4].second + 1)
        << Text(XRuns) << " against" << Text(Inside);
    EXPECT_EQ(XRuns.back().first + XRuns.back().second, 400) << Text(XRuns);
}

TEST(OGLGraphPanel, TheAxesZeroLabelsAreWholeAtTheOrigin) {
    // Each axis's "0" drawn in cyan on white, nothing else drawn:
    // the origin in the middle of the panel, then at its bottom left corner, where half of
    // each "0" used to be cut off and the two met. Whole and apart, they have as many cyan
    // ink in the corner as in the middle (the text is smoothed: the ink of a pixel is how far
    // its red is from the white's).
    const QColor Cyan(0, 255, 255);
    const auto CyanPixels = [&](double Start) {
        auto Panel = NewPanel();
        for (TOGLGPAxis* Axis : {&Panel->XAxis, &Panel->YAxis}) {
            Axis->LineSpecs.SetColor(Cyan);
            Axis->LineSpecs.SetStyle(Qt::NoPen);
            Axis->CoordsSpecs.SetInverted(false);
            Axis->Grid.CoordsSpecs.SetEnabled(false);
            Axis->Grid.LineSpecs.SetEnabled(false);
            Axis->SetMax(2000);
            Axis->SetMin(-2000);
            Axis->SetStartAndLength(Start, 1000);
        }
        const QImage Picture = Panel->RenderToBitmap().convertToFormat(QImage::Format_RGB32);
        int Ink = 0;
        for (int Y = 0; Y < Picture.height(); ++Y)
            for (int X = 0; X < Picture.width(); ++X) {
                const QRgb Pixel = Picture.pixel(X, Y);
                if (qGreen(Pixel) == 255 && qBlue(Pixel) == 255)
                    Ink += 255 - qRed(Pixel);
            }
        return Ink;
    };
    const int Middle = CyanPixels(-500);
    EXPECT_GT(Middle, 2 * 255 * 5);
    EXPECT_EQ(CyanPixels(0), Middle);
}

TEST(OGLGraphPanel, FitBringsBackEveryPointAndADoubleClickOnAnAxisDoesIt) {
    QWidget Window;
    auto Panel = NewPanel(&Window, {400, 300});
    auto Other = NewPanel(&Window, {400, 300});
    Other->move(0, 300);
    Panel->SetConnectedTo(Other.get());
    Other->SetConnectedTo(Panel.get());
    Window.resize(400, 600);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    TOGLGPGraph* Graph = Panel->AddGraph(QStringLiteral("g"));
    for (const auto& [X, Y] : {std::pair{-30.0, 2.0}, std::pair{10.0, -2.5}, std::pair{40.0, 7.0}})
        Graph->ListOfPts.AddPt(X, Y);
    // The chained panel's graph reaches further right: the shared x range takes it in.
    TOGLGPGraph* Beyond = Other->AddGraph(QStringLiteral("h"));
    Beyond->ListOfPts.AddPt(0, 100);
    Beyond->ListOfPts.AddPt(60, 300);
    const auto Zoomed = [&] {
        Panel->XAxis.SetStartAndLength(-1, 2);
        Panel->YAxis.SetStartAndLength(0, 1);
    };
    const auto Fitted = [&] {
        EXPECT_EQ(Panel->XAxis.Start(), -30);
        EXPECT_EQ(Panel->XAxis.Length(), 90);
        EXPECT_EQ(Other->XAxis.Start(), -30);
        EXPECT_EQ(Other->XAxis.Length(), 90);
        // Every y in sight, rounded as the automatic range is.
        EXPECT_EQ(Panel->YAxis.Start(), -3);
        EXPECT_EQ(Panel->YAxis.Start() + Panel->YAxis.Length(), 7);
    };
    Zoomed();
    EXPECT_TRUE(Panel->Fit());
    Fitted();

    // A double-click on the labels along the bottom, or up the left edge, or on an axis line.
    const QPoint OnAxes[] = {{200, 295}, {3, 150}};
    for (const QPoint& At : OnAxes) {
        SCOPED_TRACE(At.x());
        Zoomed();
        QTest::mouseDClick(Panel.get(), Qt::LeftButton, Qt::NoModifier, At);
        Fitted();
        EXPECT_TRUE(Panel->WinAPI());
    }
    // Elsewhere it switches the back-end, as it always did, and leaves the range: that needs
    // OpenGL, so the Xvfb test (TheGraphPanelDrawsAlikeOnBothBackEnds) shows it.

    // Nothing to fit: nothing changes. A flat graph gets a unit either side.
    auto Empty = NewPanel();
    EXPECT_FALSE(Empty->Fit());
    EXPECT_EQ(Empty->XAxis.Start(), -5);
    TOGLGPGraph* Flat = Empty->AddGraph(QStringLiteral("flat"));
    Flat->ListOfPts.AddPt(1, 5);
    Flat->ListOfPts.AddPt(3, 5);
    EXPECT_TRUE(Empty->Fit());
    EXPECT_EQ(Empty->XAxis.Start(), 1);
    EXPECT_EQ(Empty->XAxis.Length(), 2);
    EXPECT_EQ(Empty->YAxis.Start(), 4);
    EXPECT_EQ(Empty->YAxis.Length(), 2);
}

TEST(OGLGraphPanel, APanGoesOnAfterTheReleaseOnlyWhenTheMouseWasStillMoving) {
    auto Panel = NewPanel();
    Panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Panel.get()));
    const struct {
        const char* Name;
        int HeldFor; // ms between the last move and the release
        QPoint LastMove;
        bool GoesOn;
    } Cases[] = {
        {"released at once after moving right", 0, {20, 0}, true},
        {"released at once after moving left", 0, {-20, 0}, true},
        {"held still, then released", 150, {20, 0}, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Panel->XAxis.SetStartAndLength(-5, 10);
        Panel->YAxis.SetStartAndLength(-5, 10);
        const QPoint Press(200, 150);
        QTest::mousePress(Panel.get(), Qt::LeftButton, Qt::ControlModifier, Press);
        // Right, then, 150 ms later, the last move: the direction is the last move's. (The
        // events' times are Qt Test's own, which each delay moves on.)
        QTest::mouseMove(Panel.get(), Press + QPoint(40, 0));
        QTest::mouseMove(Panel.get(), Press + QPoint(40, 0) + Case.LastMove, 150);
        const double Start = Panel->XAxis.Start();
        QTest::mouseRelease(Panel.get(), Qt::LeftButton, Qt::ControlModifier,
                            Press + QPoint(40, 0) + Case.LastMove, Case.HeldFor);
        if (Case.GoesOn) {
            // To the edge the mouse was heading for: the plot follows the mouse.
            const double Edge = Case.LastMove.x() > 0 ? -10.0 : 0.0;
            EXPECT_TRUE(QTest::qWaitFor([&] { return Panel->XAxis.Start() == Edge; }, 2000))
                << Panel->XAxis.Start();
        } else {
            QTest::qWait(100);
            EXPECT_EQ(Panel->XAxis.Start(), Start);
        }
        EXPECT_EQ(Panel->YAxis.Start(), -5);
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

TEST(OGLGraphPanel, TheLegendListsTheValidGraphsThatHaveACaption) {
    const struct {
        const char* Name;
        QString Caption;
        bool WithPoints;
        bool LineEnabled;
        bool Listed;
    } Cases[] = {
        {"captioned", QStringLiteral("g"), true, true, true},
        {"no caption", QString(), true, true, false},
        {"no points", QStringLiteral("g"), false, true, false},
        {"drawn no way", QStringLiteral("g"), true, false, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        auto Panel = NewPanel();
        TOGLGPGraph* Graph = Panel->AddGraph(QStringLiteral("g"));
        Graph->Caption = Case.Caption;
        Graph->LineSpecs.SetEnabled(Case.LineEnabled);
        if (Case.WithPoints) {
            // Low down, out of the legend's corner.
            Graph->ListOfPts.AddPt(-5, -4);
            Graph->ListOfPts.AddPt(5, -3);
        }
        const QImage Without = Panel->RenderToBitmap();
        Panel->ShowLegend = true;
        const QImage With = Panel->RenderToBitmap();
        EXPECT_EQ(GoldenImages::DifferentPixels(With, Without) > 0, Case.Listed);
    }
}

// A panel with graphs, a legend and titles, and a picture of it by PaintTo on an image of Size
// (a margin of another colour around it, which PaintTo must leave alone).
QImage PaintedTo(TOGLGraphPanel& Panel, QSize Size, int Margin = 0) {
    QImage Image(Size + QSize(2 * Margin, 2 * Margin), QImage::Format_RGB32);
    Image.fill(Qt::magenta);
    QPainter Painter(&Image);
    Painter.translate(Margin, Margin);
    Panel.PaintTo(Painter, Size);
    return Image;
}

void AddLegendScene(TOGLGraphPanel& Panel) {
    AddScene(Panel);
    for (const auto& Graph : Panel.Graphs())
        Graph->Caption = Graph->Name();
    Panel.ShowLegend = true;
    Panel.XTitle = QStringLiteral("x");
    Panel.YTitle = QStringLiteral("y");
}

TEST(OGLGraphPanel, PaintToDrawsWhatTheRasterBackEndDrawsAtAnySize) {
    for (const QSize Size : {QSize(400, 300), QSize(900, 200)}) {
        SCOPED_TRACE(Size.width());
        // The same panel at that size, drawn by its own back buffer.
        auto Reference = NewPanel(nullptr, Size);
        AddLegendScene(*Reference);
        const QImage Expected = Reference->RenderToBitmap();

        // A panel of another size, drawn elsewhere, whichever back-end it has.
        for (const bool WinAPI : {true, false}) {
            SCOPED_TRACE(WinAPI);
            auto Panel = NewPanel(nullptr, {400, 300});
            Panel->SetWinAPI(WinAPI);
            AddLegendScene(*Panel);
            constexpr int Margin = 3;
            const QImage Painted = PaintedTo(*Panel, Size, Margin);
            EXPECT_EQ(GoldenImages::DifferentPixels(
                          Painted.copy(QRect(QPoint(Margin, Margin), Size)), Expected),
                      0);
            int Outside = 0;
            for (int Y = 0; Y < Painted.height(); ++Y)
                for (int X = 0; X < Painted.width(); ++X)
                    if (!QRect(QPoint(Margin, Margin), Size).contains(X, Y))
                        Outside += Painted.pixel(X, Y) != QColor(Qt::magenta).rgb();
            EXPECT_EQ(Outside, 0);
        }
    }
}

TEST(OGLGraphPanel, QuickPaintsAfterAPictureElsewhereDrawWhatAFullPaintDraws) {
    auto Panel = NewPanel();
    Panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Panel.get()));
    Panel->ShowLegend = true;
    Panel->XTitle = QStringLiteral("x");
    TOGLGPGraph* Graph = Panel->AddGraph(QStringLiteral("g"));
    Graph->Caption = QStringLiteral("4 sin x");
    Graph->LineSpecs.SetColor(Qt::red);
    Panel->ForceOGLRepaint();
    const auto Add = [&](int From, int To, bool Quick) {
        for (int I = From; I <= To; ++I) {
            const double X = -5 + I / 8.0;
            Graph->ListOfPts.AddPt(X, 4 * std::sin(X));
            if (Quick)
                Panel->QuickPaint();
        }
    };
    Add(0, 30, true);
    // Points the panel has not painted yet, then a picture elsewhere: the panel's own picture
    // stays as it was, and its next quick paint still draws them.
    Add(31, 50, false);
    const QImage Saved = Panel->SavedBitmap().copy();
    const QImage Shown = Panel->BackBuffer().copy();
    PaintedTo(*Panel, {640, 480});
    EXPECT_EQ(Panel->SavedBitmap(), Saved);
    EXPECT_EQ(Panel->BackBuffer(), Shown);
    Add(51, 80, true);
    const QImage Quick = Panel->BackBuffer().copy();
    Panel->ForceOGLRepaint();
    const QImage Full = Panel->BackBuffer().copy();
    // As in the quick paints' own test: the last two points at most wait for the next one.
    EXPECT_LE(GoldenImages::DifferentPixels(Quick, Full), 40);

    // A picture elsewhere that changes the automatic y range: the next paint is a full one.
    Panel->SetAutoYRange(true);
    Panel->ForceOGLRepaint();
    Graph->ListOfPts.AddPt(5.5, 30);
    PaintedTo(*Panel, {400, 300});
    Panel->QuickPaint();
    const QImage AfterRangeChange = Panel->BackBuffer().copy();
    Panel->ForceOGLRepaint();
    EXPECT_EQ(GoldenImages::DifferentPixels(AfterRangeChange, Panel->BackBuffer()), 0);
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
    QTest::mousePress(Panel.get(), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier,
                      At(*Panel, -2.5, 4));
    QTest::mouseMove(Panel.get(), At(*Panel, 2.5, -3));
    EXPECT_TRUE(Panel->Dims.Active);
    EXPECT_NEAR(Panel->Dims.X1, -2.5, 0.05);
    EXPECT_NEAR(Panel->Dims.Y1, Panel->Dims.X1 * 0.4, 1e-9);
    EXPECT_NEAR(Panel->Dims.X2, 2.5, 0.05);
    EXPECT_NEAR(Panel->Dims.Y2, Panel->Dims.X2 * 0.4, 1e-9);
    QTest::mouseRelease(Panel.get(), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier,
                        At(*Panel, 2.5, -3));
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
