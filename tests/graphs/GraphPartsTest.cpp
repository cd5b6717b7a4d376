#include "GraphParts.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

TEST(GraphMaths, AxisSettersKeepTheVisiblePartInsideTheWhole) {
    TOGLGPAxis Axis(TOGLGPAxisKind::X);
    EXPECT_EQ(Axis.LineSpecs.Size(), 2);
    EXPECT_EQ(Axis.Grid.LineSpecs.Color(), QColor(Qt::gray));
    EXPECT_EQ(Axis.Grid.LineSpecs.Style(), Qt::DotLine);
    EXPECT_EQ(Axis.Grid.IntervalType, TOGLGPIntervalType::itFixed);
    int Changes = 0;
    Axis.OnChange = [&Changes] { ++Changes; };
    EXPECT_EQ(Axis.ZoomFactor(), 2);
    // Min at or above Max, Max at or below Min, a zero length and unchanged values: refused.
    EXPECT_FALSE(Axis.SetMin(10));
    EXPECT_FALSE(Axis.SetMin(12));
    EXPECT_FALSE(Axis.SetMax(-10));
    EXPECT_FALSE(Axis.SetLength(0));
    EXPECT_FALSE(Axis.SetStart(-5));
    EXPECT_EQ(Changes, 0);
    // A start that would run past Max is pulled back; one before Min is moved up.
    EXPECT_TRUE(Axis.SetStart(8));
    EXPECT_EQ(Axis.Start(), 0);
    EXPECT_TRUE(Axis.OnTheMaxEdge());
    EXPECT_TRUE(Axis.SetStart(-30));
    EXPECT_EQ(Axis.Start(), -10);
    EXPECT_TRUE(Axis.OnTheMinEdge());
    // A length longer than the whole is cut to it.
    EXPECT_TRUE(Axis.SetLength(50));
    EXPECT_EQ(Axis.Start(), -10);
    EXPECT_EQ(Axis.Length(), 20);
    EXPECT_EQ(Axis.ZoomFactor(), 1);
    EXPECT_FALSE(Axis.CanZoomOut());
    EXPECT_TRUE(Axis.CanZoomIn());
    // Narrowing the whole moves the visible part inside it.
    EXPECT_TRUE(Axis.SetMax(4));
    EXPECT_EQ(Axis.Start(), -10);
    EXPECT_EQ(Axis.Length(), 14);
    EXPECT_EQ(Changes, 4);
    // 1024 times zoomed in can zoom in no more.
    EXPECT_TRUE(Axis.SetLength(14.0 / 1024));
    EXPECT_EQ(Axis.ZoomFactor(), 1024);
    EXPECT_FALSE(Axis.CanZoomIn());
    EXPECT_TRUE(Axis.CanZoomOut());
}

TEST(GraphMaths, ZoomingAboutTheCentreStopsAtItsLimits) {
    TOGLGPAxis Axis(TOGLGPAxisKind::Y);
    ASSERT_TRUE(Axis.ZoomAboutCentre(true)); // -5..5 to -2.5..2.5
    EXPECT_EQ(Axis.Start(), -2.5);
    EXPECT_EQ(Axis.Length(), 5);
    EXPECT_EQ(Axis.ZoomFactor(), 4);
    ASSERT_TRUE(Axis.ZoomAboutCentre(false));
    ASSERT_TRUE(Axis.ZoomAboutCentre(false)); // the whole
    EXPECT_EQ(Axis.Start(), -10);
    EXPECT_EQ(Axis.Length(), 20);
    EXPECT_FALSE(Axis.ZoomAboutCentre(false));
    int Steps = 0;
    while (Axis.ZoomAboutCentre(true))
        ++Steps;
    EXPECT_EQ(Steps, 10); // 2^10 = 1024
    EXPECT_EQ(Axis.ZoomFactor(), 1024);
    // Zooming out near an edge keeps the visible part inside the whole.
    ASSERT_TRUE(Axis.SetStart(9.99));
    ASSERT_TRUE(Axis.ZoomAboutCentre(false));
    EXPECT_LE(Axis.Start() + Axis.Length(), Axis.Max());
    EXPECT_FALSE(Axis.SetStartAndLength(3, 0));
}

TEST(GraphMaths, GridPositions) {
    const struct {
        const char* Name;
        TOGLGPIntervalType Type;
        double Interval, Start, Length;
        std::vector<double> Positions;
    } Cases[] = {
        // Automatic: length 10 gives 1 (twice 10 exceeds 10).
        {"automatic 10 without 0",
         TOGLGPIntervalType::itAutomatic,
         1,
         2,
         10,
         {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        // Length 20 gives 10 without 0 in the range, 1 with it.
        {"automatic 20 without 0", TOGLGPIntervalType::itAutomatic, 1, 5, 20, {0, 10, 20}},
        {"automatic 20 with 0", TOGLGPIntervalType::itAutomatic, 1, -2, 20, {-2, -1, 1,  2,  3,
                                                                             4,  5,  6,  7,  8,
                                                                             9,  10, 11, 12, 13,
                                                                             14, 15, 16, 17, 18}},
        // Fixed: 0 is the axis's own line; the ends go to the multiples at or below them.
        {"fixed with 0", TOGLGPIntervalType::itFixed, 2.5, -5.5, 11, {-7.5, -5, -2.5, 2.5, 5}},
        {"fixed without 0", TOGLGPIntervalType::itFixed, 0.5, 1.2, 1, {1, 1.5, 2}},
        {"fixed, negative range", TOGLGPIntervalType::itFixed, 1, -3.5, 2, {-4, -3, -2}},
    };
    for (const auto& Case : Cases) {
        TOGLGPGrid Grid;
        Grid.IntervalType = Case.Type;
        Grid.SetInterval(Case.Interval);
        const std::vector<double> Positions = Grid.Positions(Case.Start, Case.Length);
        ASSERT_EQ(Positions.size(), Case.Positions.size()) << Case.Name;
        for (size_t I = 0; I < Positions.size(); ++I)
            EXPECT_NEAR(Positions[I], Case.Positions[I], 1e-9) << Case.Name << " at " << I;
    }
    // A tenth is worked out in single precision, and stands for the decimal: the labels say
    // "0.3", not 0.300000004470348.
    TOGLGPGrid Tenths;
    Tenths.IntervalType = TOGLGPIntervalType::itAutomatic;
    EXPECT_EQ(Tenths.IntervalFor(0.05, 1), 0.1);
    EXPECT_EQ(OGLGPFloatToStr(Tenths.Positions(0.05, 1)[3]), "0.3");
    EXPECT_EQ(Tenths.IntervalFor(0, 0.004), 0.001);
    // A tenth of a power of ten that single precision does not hold exactly either: 0.001f
    // times 0.1f is 0.000100000005, whose labels read 0.00190000095.
    EXPECT_EQ(Tenths.IntervalFor(0, 0.002), 0.0001);
    std::vector<std::string> Labels;
    for (const double Position : Tenths.Positions(0, 0.002))
        Labels.push_back(OGLGPFloatToStr(Position));
    EXPECT_NE(std::find(Labels.begin(), Labels.end(), "0.0019"), Labels.end());
    TOGLGPGrid Grid;
    EXPECT_FALSE(Grid.SetInterval(0));
    EXPECT_FALSE(Grid.SetInterval(-2));
    EXPECT_EQ(Grid.Interval(), 1);
}

TEST(GraphMaths, ModuloOfANegativeIntervalIsUndefined) {
    EXPECT_EQ(OGLGPMod(0, 7.5), 0);
    EXPECT_EQ(OGLGPMod(2, 7.5), 1.5);
    EXPECT_EQ(OGLGPMod(2, -7.5), 0.5);
    try {
        OGLGPMod(-2, 7.5);
        FAIL() << "no error";
    } catch (const std::domain_error& Error) {
        EXPECT_EQ(std::string(Error.what()), "7.5 modulo -2 is undefined.");
    }
}

TEST(GraphMaths, YRangeRoundsOutwards) {
    const struct {
        double YMin, YMax, RoundedMin, RoundedMax;
    } Cases[] = {
        {-0.37, 12.4, -10, 20}, {0, 12.4, 0, 20}, {0.37, 0.81, 0.3, 0.9}, {-81, -0.5, -90, 0},
        {-3, 0, -3, 0},         {0, 0, 0, 0},     {-1, 1, -1, 1},         {2, 350, 0, 400},
    };
    for (const auto& Case : Cases) {
        double Min = Case.YMin, Max = Case.YMax;
        RoundYRange(Min, Max);
        EXPECT_NEAR(Min, Case.RoundedMin, 1e-12) << Case.YMin << " " << Case.YMax;
        EXPECT_NEAR(Max, Case.RoundedMax, 1e-12) << Case.YMin << " " << Case.YMax;
    }
}

TEST(GraphMaths, PointsStaySortedWithTheirExtremes) {
    TOGLGPPointList Graph;
    Graph.AddPt(1, 5);
    Graph.AddPt(3, -2);
    Graph.AddPt(2, 7); // out of order
    Graph.AddPt(2, 1); // same x: after the one added before
    Graph.AddPt(0, 0);
    std::vector<int> Order;
    for (const TOGLGPPoint& Point : Graph.Pts())
        Order.push_back(Point.Nb);
    EXPECT_EQ(Order, (std::vector<int>{4, 0, 2, 3, 1}));
    EXPECT_EQ(Graph.YMin(), -2);
    EXPECT_EQ(Graph.YMax(), 7);

    // From the last point at or before the start to the first at or after the end.
    int First = 0, Last = 0;
    Graph.VisibleStretch(1.5, 1, First, Last); // x 0, 1, 2, 2, 3: from x 1 to x 3
    EXPECT_EQ(First, 1);
    EXPECT_EQ(Last, 4);
    Graph.VisibleStretch(1, 1, First, Last); // both ends on points: x 1 to the first x 2
    EXPECT_EQ(First, 1);
    EXPECT_EQ(Last, 2);
    Graph.VisibleStretch(-10, 100, First, Last);
    EXPECT_EQ(First, 0);
    EXPECT_EQ(Last, 4);
    Graph.ClearPts();
    Graph.VisibleStretch(0, 1, First, Last);
    EXPECT_GT(First, Last);
    Graph.AddPt(1, -4);
    EXPECT_EQ(Graph.YMin(), -4);
    EXPECT_EQ(Graph.YMax(), -4);
}

TEST(GraphMaths, APathKeepsItsPointsInTheOrderAdded) {
    // A loop: x goes up, back and up again.
    TOGLGPPointList Path;
    Path.SetInOrder(true);
    const double Xs[] = {0, 4, 4, 0, 2}, Ys[] = {0, 0, 4, 4, -1};
    for (int I = 0; I < 5; ++I)
        Path.AddPt(Xs[I], Ys[I]);
    std::vector<int> Order;
    for (const TOGLGPPoint& Point : Path.Pts())
        Order.push_back(Point.Nb);
    EXPECT_EQ(Order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Path.XMin(), 0);
    EXPECT_EQ(Path.XMax(), 4);
    EXPECT_EQ(Path.YMin(), -1);
    EXPECT_EQ(Path.YMax(), 4);
    // Every point may be in sight, wherever the visible range is.
    int First = 0, Last = 0;
    Path.VisibleStretch(3, 0.5, First, Last);
    EXPECT_EQ(First, 0);
    EXPECT_EQ(Last, 4);
    // Each crossing of the vertical at x, in the path's order; once at a shared point.
    EXPECT_EQ(Path.YsAt(1), (std::vector<double>{0, 4, 1.5}));
    // The corner, then the vertical side (the mean of its ends).
    EXPECT_EQ(Path.YsAt(4), (std::vector<double>{0, 2}));
    EXPECT_TRUE(Path.YsAt(5).empty());
    double Y = 0;
    ASSERT_TRUE(Path.YAt(1, Y));
    EXPECT_EQ(Y, 0);
    EXPECT_DOUBLE_EQ(SnappedY({&Path}, 1, 3, -10, 20), 4);
    EXPECT_DOUBLE_EQ(SnappedY({&Path}, 1, 1.2, -10, 20), 1.5);
    // Sorted again, by x and, for one x, in the order added.
    Path.SetInOrder(false);
    Order.clear();
    for (const TOGLGPPoint& Point : Path.Pts())
        Order.push_back(Point.Nb);
    EXPECT_EQ(Order, (std::vector<int>{0, 3, 4, 1, 2}));
    Path.ClearPts();
    EXPECT_EQ(Path.XMax(), 0);
}

TEST(GraphMaths, SnappingTakesTheNearestGraphInTheVisibleRange) {
    TOGLGPPointList Rising, Falling, Step;
    for (double X : {0.0, 10.0}) {
        Rising.AddPt(X, X);
        Falling.AddPt(X, 10 - X);
    }
    Step.AddPt(0, 0);
    Step.AddPt(5, 2);
    Step.AddPt(5, 4); // a vertical step: the mean of both
    Step.AddPt(10, 4);
    const std::vector<const TOGLGPPointList*> Graphs{&Rising, &Falling};
    EXPECT_DOUBLE_EQ(SnappedY(Graphs, 2, 1, -100, 200), 2); // rising (2) is nearer than falling (8)
    EXPECT_DOUBLE_EQ(SnappedY(Graphs, 2, 7, -100, 200), 8);
    EXPECT_DOUBLE_EQ(SnappedY(Graphs, 2, 1, 5, 10), 8);      // 2 is out of the visible range
    EXPECT_DOUBLE_EQ(SnappedY(Graphs, 2, 1, 20, 10), 1);     // none visible: the mouse's own y
    EXPECT_DOUBLE_EQ(SnappedY(Graphs, 11, 1, -100, 200), 1); // beyond the points
    double Y = 0;
    ASSERT_TRUE(Step.YAt(5, Y));
    EXPECT_DOUBLE_EQ(Y, 4); // at the x of the later point: from it to the next
    ASSERT_TRUE(Step.YAt(2.5, Y));
    EXPECT_DOUBLE_EQ(Y, 1);
}

TEST(GraphMaths, LabelsThatWouldOverlapAreSkipped) {
    const struct {
        const char* Name;
        std::vector<double> Positions, Extents;
        bool HoldsZero;
        double ZeroExtent;
        std::vector<bool> Shown;
    } Cases[] = {
        {"all fit", {1, 2, 3}, {0.5, 0.5, 0.5}, false, 0, {true, true, true}},
        {"every other",
         {1, 2, 3, 4, 5},
         {1.5, 1.5, 1.5, 1.5, 1.5},
         false,
         0,
         {true, false, true, false, true}},
        // From 0 outwards: 1 and -1 collide with the room of "0", 2 and -2 do not, 3 and -3
        // collide with them; labels that only touch both show.
        {"from zero",
         {-3, -2, -1, 1, 2, 3},
         {1.2, 1.2, 1.2, 1.2, 1.2, 1.2},
         true,
         2,
         {false, true, false, false, true, false}},
        {"touching", {1, 2, 3}, {1, 1, 1}, false, 0, {true, true, true}},
        {"zero label hidden", {-2, -1, 1, 2}, {1, 1, 1, 1}, true, 0, {true, true, true, true}},
        {"none", {}, {}, true, 1, {}},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(LabelsShown(Case.Positions, Case.Extents, Case.HoldsZero, Case.ZeroExtent),
                  Case.Shown)
            << Case.Name;
}

TEST(GraphMaths, ConversionsBetweenWindowAndPlot) {
    const TOGLGPCoordSystem View{201, 101, -10, 20, 0, 5};
    EXPECT_DOUBLE_EQ(View.ConvWinXToOpenGLX(0), -10);
    EXPECT_NEAR(View.ConvWinXToOpenGLX(201), 10, 1e-12);
    EXPECT_NEAR(View.ConvWinYToOpenGLY(101), 5, 1e-12);
    EXPECT_EQ(View.ConvOpenGLXToWinX(-10), 0);
    EXPECT_EQ(View.ConvOpenGLXToWinX(10), 200);
    EXPECT_EQ(View.ConvOpenGLXToWinX(0.09), 100); // truncated
    EXPECT_EQ(View.ConvOpenGLYToWinY(5), 0);      // top
    EXPECT_EQ(View.ConvOpenGLYToWinY(0), 100);    // bottom
    EXPECT_EQ(View.ConvOpenGLXSizeToWinXSize(1), 10);
    EXPECT_EQ(View.ConvOpenGLYSizeToWinYSize(1), -20); // downwards
    EXPECT_NEAR(View.ConvWinXSizeToOpenGLXSize(201), 20, 1e-12);
    EXPECT_NEAR(View.ConvWinTextWidthToOpenGLTextWidth(9), 1, 0.01);
    EXPECT_NEAR(View.ConvWinTextHeightToOpenGLTextHeight(19), 1, 0.02);
    // Far outside: a pixel far away, not an overflow.
    EXPECT_EQ(View.ConvOpenGLXToWinX(1e300), 1000000000);
}

namespace {

class TCountingOwner : public TOGLGPOwner {
  public:
    void ForceOGLRepaint() override { ++Repaints; }
    int Repaints = 0;
};

} // namespace

TEST(GraphSpecs, DefaultsAndSettersRepaintOnlyOnAChange) {
    TCountingOwner Owner;
    TOGLGPGraph Graph(&Owner, QStringLiteral("Test1"));
    EXPECT_EQ(Owner.Repaints, 0);
    EXPECT_FALSE(Graph.FillingSpecs.Enabled());
    EXPECT_FALSE(Graph.PointSpecs.Enabled());
    EXPECT_EQ(Graph.PointSpecs.Size(), 2);
    EXPECT_TRUE(Graph.LineSpecs.Enabled());
    EXPECT_EQ(Graph.LineSpecs.Color(), QColor(Qt::black));
    EXPECT_EQ(Graph.LineSpecs.Size(), 1);
    EXPECT_EQ(Graph.LineSpecs.Style(), Qt::SolidLine);
    EXPECT_EQ(Graph.LineSpecs.Alpha(), 1);
    EXPECT_FALSE(Graph.Valid()); // no points yet
    Graph.ListOfPts.AddPt(0, 1);
    EXPECT_TRUE(Graph.Valid());

    // Refused and unchanged values repaint nothing.
    Graph.LineSpecs.SetAlpha(1.5);
    Graph.LineSpecs.SetAlpha(-0.1);
    Graph.LineSpecs.SetAlpha(1);
    Graph.LineSpecs.SetSize(0);
    Graph.LineSpecs.SetSize(256);
    Graph.LineSpecs.SetColor(Qt::black);
    Graph.LineSpecs.SetEnabled(true);
    EXPECT_EQ(Owner.Repaints, 0);
    EXPECT_EQ(Graph.LineSpecs.Alpha(), 1);
    EXPECT_EQ(Graph.LineSpecs.Size(), 1);
    // Each change repaints.
    Graph.LineSpecs.SetAlpha(0.5);
    Graph.LineSpecs.SetSize(3);
    Graph.LineSpecs.SetStyle(Qt::DashLine);
    Graph.LineSpecs.SetColor(Qt::red);
    Graph.LineSpecs.SetEnabled(false);
    EXPECT_EQ(Owner.Repaints, 5);
    EXPECT_FALSE(Graph.Valid());
    Graph.PointSpecs.SetEnabled(true);
    EXPECT_TRUE(Graph.Valid());
    TOGLGPSpecsCoords Coords(&Owner);
    EXPECT_TRUE(Coords.Inverted());
    Coords.SetInverted(false);
    EXPECT_EQ(Owner.Repaints, 7);
}
