// Results on graph panels: colours and captions, graphs of columns, the x axis fitted to a
// column, and pictures of stacked panels as PNG and SVG, offscreen.

#include "ResultsPlot.h"
#include "GoldenImages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// time, membrane_V and membrane_x; one row per triple.
TRunResults NewResults(const std::vector<std::array<double, 3>>& Rows) {
    TRunResults Results;
    Results.SetColumns({{"", "time", "ms", TResultsColumnKind::Free},
                        {"membrane", "V", "mV", TResultsColumnKind::State},
                        {"membrane", "x", "", TResultsColumnKind::Computed}});
    // The three values are in the order of the columns above. EXPECT and not ASSERT, since ASSERT
    // returns without a value and can stand only in a void function.
    for (const std::array<double, 3>& Row : Rows)
        EXPECT_TRUE(Results.AddRow(Row.data(), Row.size()));
    return Results;
}

std::unique_ptr<TOGLGraphPanel> NewPanel() {
    auto Panel = std::make_unique<TOGLGraphPanel>();
    // The raster back-end, so that the panels need no OpenGL on the offscreen platform.
    Panel->SetWinAPI(true);
    Panel->resize(400, 300);
    return Panel;
}

TEST(ResultsPlot, TenColoursApartFromEachOtherAndFromWhite) {
    for (int I = 0; I < 10; ++I) {
        const QColor A = PlotColour(I);
        // Together with the line below this covers -10 to 19. In C++ the remainder of a negative
        // number is negative or 0, so -3 % 10 is -3 and not 7; a plain % would not be enough for
        // the cycle.
        EXPECT_EQ(PlotColour(I + 10), A);
        EXPECT_EQ(PlotColour(I - 10), A) << "negative indices cycle too";
        // Dark enough for a thin line on white.
        EXPECT_LT(0.299 * A.red() + 0.587 * A.green() + 0.114 * A.blue(), 180) << I;
        // J stays below I, so each of the 45 pairs is compared once and no colour with itself.
        for (int J = 0; J < I; ++J) {
            const QColor B = PlotColour(J);
            // The differences of the three channels are added up: (200, 0, 0) and (120, 20, 0) are
            // 100 apart and would pass.
            EXPECT_GT(std::abs(A.red() - B.red()) + std::abs(A.green() - B.green()) +
                          std::abs(A.blue() - B.blue()),
                      90)
                << I << " and " << J;
        }
    }
}

TEST(ResultsPlot, ColumnCaptionsNameTheColumnAndItsUnits) {
    // An empty component leaves out the underscore as well, and empty units leave out the
    // brackets.
    const struct {
        TResultsColumn Column;
        const char* Caption;
    } Cases[] = {
        {{"membrane", "V", "mV", TResultsColumnKind::State}, "membrane_V (mV)"},
        {{"", "time", "ms", TResultsColumnKind::Free}, "time (ms)"},
        {{"membrane", "x", "", TResultsColumnKind::Computed}, "membrane_x"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(ColumnCaption(Case.Column), QString::fromUtf8(Case.Caption));
}

TEST(ResultsPlot, AGraphOfAColumnHasItsFiniteRowsAndLooks) {
    // Only the two columns plotted decide whether a row counts. Of columns 0 and 1, rows 0, 2 and
    // 5 are finite; row 2 stays although its third value is infinite.
    const TRunResults Results = NewResults(
        {{0, -80, 1}, {1, NaN, 2}, {2, 20, Infinity}, {NaN, 5, 3}, {3, -Infinity, 4}, {4, -60, 5}});
    auto Panel = NewPanel();
    TOGLGPGraph* Graph = AddResultsGraph(*Panel, QStringLiteral("1"), QStringLiteral("V"), Results,
                                         0, 1, Qt::red, Qt::DashLine);
    // The graph is used right below, and AddResultsGraph() returns null when it adds none.
    ASSERT_NE(Graph, nullptr);
    EXPECT_EQ(Graph->LineSpecs.Color(), QColor(Qt::red));
    EXPECT_EQ(Graph->LineSpecs.Style(), Qt::DashLine);
    EXPECT_EQ(Graph->Caption, QStringLiteral("V"));
    std::vector<std::pair<double, double>> Points;
    for (const TOGLGPPoint& Point : Graph->ListOfPts.Pts())
        Points.emplace_back(Point.X, Point.Y);
    EXPECT_EQ(Points, (std::vector<std::pair<double, double>>{{0, -80}, {2, 20}, {4, -60}}));
    // The key is taken.
    EXPECT_EQ(AddResultsGraph(*Panel, QStringLiteral("1"), QString(), Results, 0, 2, Qt::blue),
              nullptr);

    // Rows that came later, against another column; columns that do not exist add nothing.
    TOGLGPGraph* Other = Panel->AddGraph(QStringLiteral("2"));
    // The last argument is the first row to take. Rows 4 and 5, with column 2 as x and column 0 as
    // y, give (4, 3) and (5, 4).
    AddResultsPoints(*Other, Results, 2, 0, 4);
    ASSERT_EQ(Other->ListOfPts.Pts().size(), 2u);
    EXPECT_EQ(Other->ListOfPts.Pts()[0].X, 4);
    EXPECT_EQ(Other->ListOfPts.Pts()[1].Y, 4);
    // The columns are 0 to 2, so each pair has one index just outside, once as y and twice as x.
    // Starting at row 0 there would be finite rows to add if the index were let through.
    for (const auto& [X, Y] : {std::pair{0, 3}, std::pair{-1, 1}, std::pair{3, 0}})
        AddResultsPoints(*Other, Results, X, Y, 0);
    EXPECT_EQ(Other->ListOfPts.Pts().size(), 2u);
}

TEST(ResultsPlot, TheXAxisFitsTheColumnsFiniteValues) {
    // The axis starts at -10 to 10, showing -5 to 5.
    const struct {
        const char* Name;
        std::vector<double> Times;
        // The whole range expected after the fit. A single value is widened by a twentieth of
        // itself either side, so 50 gives 47.5 to 52.5; for 0 that would still be nothing, and the
        // range becomes -1 to 1. With nothing finite the axis stays as it was.
        double Min, Max;
    } Cases[] = {
        {"a run", {0, 0.5, 1, 500}, 0, 500},
        {"beyond the old maximum", {100, 300}, 100, 300},
        {"below the old minimum", {-300, -100}, -300, -100},
        {"overflows left out", {NaN, 2, -Infinity, 8, Infinity}, 2, 8},
        {"one value", {50, 50}, 47.5, 52.5},
        {"zero alone", {0}, -1, 1},
        {"nothing finite", {NaN, Infinity}, -10, 10},
    };
    // The ranges 100 to 300 and -300 to -100 have no point in common with the old -10 to 10.
    // Limits put in one after the other could cross on the way, for instance a maximum of -100
    // while the minimum is still -10.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::vector<std::array<double, 3>> Rows;
        for (double Time : Case.Times)
            Rows.push_back({Time, 0, 0});
        const TRunResults Results = NewResults(Rows);
        auto Panel = NewPanel();
        FitXAxis(*Panel, Results, 0);
        EXPECT_EQ(Panel->XAxis.Min(), Case.Min);
        EXPECT_EQ(Panel->XAxis.Max(), Case.Max);
        // No case that moves the axis has -10 as its minimum, so this value marks the one that
        // must leave the axis alone.
        const bool Changed = Case.Min != -10;
        EXPECT_EQ(Panel->XAxis.Start(), Changed ? Case.Min : -5);
        // A fitted axis shows its whole range; an untouched one keeps showing 10 from -5.
        EXPECT_EQ(Panel->XAxis.Length(), Changed ? Case.Max - Case.Min : 10);
        EXPECT_EQ(Panel->XAxis.Grid.IntervalType,
                  Changed ? TOGLGPIntervalType::itAutomatic : TOGLGPIntervalType::itFixed);
    }

    auto Panel = NewPanel();
    // The same for limits given directly, without results: both the whole range and the part shown
    // are set.
    SetXAxisExtent(*Panel, 0, 1000);
    EXPECT_EQ(Panel->XAxis.Min(), 0);
    EXPECT_EQ(Panel->XAxis.Max(), 1000);
    EXPECT_EQ(Panel->XAxis.Start(), 0);
    EXPECT_EQ(Panel->XAxis.Length(), 1000);
}

TEST(ResultsPlot, APhasePlotIsDrawnPointByPointInItsOrder) {
    // A closed loop of membrane_x against membrane_V, which goes back and forth: Turns times
    // round an ellipse about (0, 5), 3 wide and 2 high either side, in a panel showing -5 to 5
    // by 0 to 10. Every pixel of the curve must lie on the ellipse (no stroke down to the axis,
    // no comb) and every part of the ellipse must be drawn (no part of the loop left out).
    const struct {
        const char* Name;
        int Rows;
        int Turns;
        bool Quick; // drawn by quick paints as the rows come, or at once
    } Cases[] = {
        {"a few points", 120, 1, false},
        {"more points than pixels", 20000, 1, false},
        {"three turns each way", 30000, 3, false},
        {"quick paints of a run that goes on", 4000, 1, true},
    };
    constexpr int Width = 400, Height = 300;
    // The panel's own mapping, left unrounded: x from -5 to 5 goes to 0 to 399, and y from 10 down
    // to 0 goes to 0 to 299. The point (3, 5) lies at (319.2, 149.5). It must agree with the
    // ranges set on the axes below.
    const auto Pixel = [&](double X, double Y) {
        return QPointF((X + 5) * (Width - 1) / 10, (1 - Y / 10) * (Height - 1));
    };
    std::vector<QPointF> Ellipse;
    // Steps of a tenth of a degree are at most about 0.2 pixels apart, so the distance to the
    // nearest of these points is nearly the distance to the ellipse itself.
    for (int I = 0; I < 3600; ++I)
        Ellipse.push_back(Pixel(3 * std::cos(I * M_PI / 1800), 5 + 2 * std::sin(I * M_PI / 1800)));
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::vector<std::array<double, 3>> Rows;
        for (int Row = 0; Row < Case.Rows; ++Row) {
            // The later turns go backwards: x comes back the way it went.
            double Angle = 2 * M_PI * Case.Turns * Row / (Case.Rows - 1);
            // Half way through three turns the angle is about 3 pi, where Angle and -Angle are the
            // same place, (-3, 5). The curve therefore turns back there without a stroke across
            // the loop.
            if (Case.Turns > 1 && Row >= Case.Rows / 2)
                Angle = -Angle;
            Rows.push_back(
                {static_cast<double>(Row), 3 * std::cos(Angle), 5 + 2 * std::sin(Angle)});
        }
        const TRunResults Results = NewResults(Rows);
        auto Panel = NewPanel();
        // The curve is found by its colour, so axes, grid and labels are switched off; drawn over
        // it they would hide pixels and count as missing parts.
        for (TOGLGPAxis* Axis : {&Panel->XAxis, &Panel->YAxis}) {
            Axis->LineSpecs.SetEnabled(false);
            Axis->Grid.LineSpecs.SetEnabled(false);
            Axis->Grid.CoordsSpecs.SetEnabled(false);
        }
        // Both ranges are set by hand, so that the panel shows just what Pixel() assumes.
        Panel->YAxis.SetWhole(0, 10);
        SetXAxisExtent(*Panel, -5, 5);
        QImage Picture;
        if (Case.Quick) {
            Panel->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(Panel.get()));
            // Has the columns but no rows yet, like a run that has just begun.
            TRunResults Growing;
            Growing.SetColumns(Results.Columns());
            TOGLGPGraph* Graph =
                AddResultsGraph(*Panel, QStringLiteral("0"), QString(), Growing, 1, 2, Qt::red);
            // Decided while there is no row to look at: the graph must keep the order of the rows
            // from the start, before the first point comes.
            ASSERT_TRUE(Graph->ListOfPts.InOrder());
            Panel->ForceOGLRepaint();
            for (size_t Row = 0; Row < Results.Rows(); ++Row) {
                const double Values[] = {Results.Values(0)[Row], Results.Values(1)[Row],
                                         Results.Values(2)[Row]};
                Growing.AddRow(Values, 3);
                // Growing has Row + 1 rows by now, so starting at Row adds just the new one.
                // Starting at 0 would add the earlier points again.
                AddResultsPoints(*Graph, Growing, 1, 2, Row);
                // A paint for every 50 rows, 80 in all for 4000. The second condition makes sure
                // that the last rows are painted when their number is no multiple of 50.
                if (Row % 50 == 49 || Row + 1 == Results.Rows())
                    Panel->QuickPaint();
            }
            // The back buffer holds what the quick paints have put together. Rendering anew could
            // draw the points in one go and would not show a gap that those paints had left.
            Picture = Panel->BackBuffer().copy();
        } else {
            TOGLGPGraph* Graph =
                AddResultsGraph(*Panel, QStringLiteral("0"), QString(), Results, 1, 2, Qt::red);
            // The rows go back and forth in x. Sorted by x, points of the upper and lower half
            // would alternate and the line would become a comb.
            ASSERT_TRUE(Graph->ListOfPts.InOrder());
            // In the rows' order.
            ASSERT_EQ(Graph->ListOfPts.Pts().size(), Rows.size());
            // A sample of the points: 120 rows give steps of 17, from 0 to 119.
            for (size_t I = 0; I < Rows.size(); I += Rows.size() / 7)
                EXPECT_EQ(Graph->ListOfPts.Pts()[I].X, Rows[I][1]);
            Picture = PanelsImage({Panel.get()}, {Width, Height});
        }
        ASSERT_EQ(Picture.size(), QSize(Width, Height));
        // Goes through the whole list. An empty one gives infinity, which counts as far away.
        const auto Nearest = [](const std::vector<QPointF>& Points, QPointF To) {
            double Best = std::numeric_limits<double>::infinity();
            for (const QPointF& Point : Points)
                Best = std::min(Best, std::hypot(Point.x() - To.x(), Point.y() - To.y()));
            return Best;
        };
        std::vector<QPointF> Drawn;
        for (int Y = 0; Y < Height; ++Y)
            for (int X = 0; X < Width; ++X)
                if (QColor(Picture.pixel(X, Y)) == QColor(Qt::red))
                    Drawn.emplace_back(X, Y);
        // The loop is about 580 pixels round. Without this, an empty picture would have no pixel
        // astray and pass that check.
        ASSERT_GT(Drawn.size(), 500u);
        // The two counts look from opposite sides: Astray takes the drawn pixels and asks for the
        // ellipse near them, Missing takes the ellipse and asks for drawn pixels. Either alone
        // would let through half of what can go wrong, such as a stroke across or a gap.
        int Astray = 0, Missing = 0;
        for (const QPointF& Point : Drawn)
            Astray += Nearest(Ellipse, Point) > 2 ? 1 : 0;
        // Every tenth point is one degree, about 2 pixels at most, which is as fine as the
        // distance allowed.
        for (size_t I = 0; I < Ellipse.size(); I += 10)
            Missing += Nearest(Drawn, Ellipse[I]) > 2 ? 1 : 0;
        EXPECT_EQ(Astray, 0) << "pixels of the curve off the loop";
        EXPECT_EQ(Missing, 0) << "parts of the loop not drawn";
    }
    // Against an increasing free variable, the points are sorted as before.
    const TRunResults Run = NewResults({{0, 1, 0}, {1, 2, 0}});
    auto Panel = NewPanel();
    // The free variable rises from 0 to 1 here; in Backwards it falls from 1 to 0, and there the
    // rows' order has to be kept.
    EXPECT_FALSE(AddResultsGraph(*Panel, QStringLiteral("t"), QString(), Run, 0, 1, Qt::red)
                     ->ListOfPts.InOrder());
    const TRunResults Backwards = NewResults({{1, 1, 0}, {0, 2, 0}});
    EXPECT_TRUE(AddResultsGraph(*Panel, QStringLiteral("b"), QString(), Backwards, 0, 1, Qt::red)
                    ->ListOfPts.InOrder());
}

// Two panels of a run: the potential, then x.
struct TTwoPanels {
    // Declared before the panels and filled by its initializer, so the constructor below can
    // already read columns and rows from it.
    TRunResults Results =
        NewResults({{0, -80, 0.5}, {100, 30, 0.9}, {200, -10, 0.2}, {300, -80, 0.1}});
    std::unique_ptr<TOGLGraphPanel> Top = NewPanel();
    std::unique_ptr<TOGLGraphPanel> Bottom = NewPanel();

    TTwoPanels() {
        for (auto* Panel : {Top.get(), Bottom.get()}) {
            Panel->ShowLegend = true;
            Panel->XTitle = QStringLiteral("time (ms)");
            Panel->YAxis.Grid.IntervalType = TOGLGPIntervalType::itAutomatic;
            Panel->SetAutoYRange(true);
            // Column 1, the potential, goes to the top panel and column 2 to the bottom one; the
            // caption and the data must use the same choice.
            AddResultsGraph(*Panel, QStringLiteral("0"),
                            ColumnCaption(Results.Columns()[Panel == Top.get() ? 1 : 2]), Results,
                            0, Panel == Top.get() ? 1 : 2, PlotColour(0));
            FitXAxis(*Panel, Results, 0);
        }
        Top->YTitle = QStringLiteral("mV");
    }
    // The pointers are lent: they hold as long as this object, which owns the panels.
    std::vector<TOGLGraphPanel*> Panels() const { return {Top.get(), Bottom.get()}; }
};

QImage PaintedAlone(TOGLGraphPanel& Panel, QSize Size) {
    // A new QImage of a given size has no defined content, so the comparisons with it hold only if
    // PaintTo() covers the whole area.
    QImage Image(Size, QImage::Format_RGB32);
    QPainter Painter(&Image);
    Panel.PaintTo(Painter, Size);
    return Image;
}

TEST(ResultsPlot, APngStacksThePanelsAtTheSizeAsked) {
    QTemporaryDir Dir;
    TTwoPanels Two;
    // The odd height shows who gets the row left over: 201 is split into 100 for the top panel and
    // 101 for the bottom one.
    for (const QSize Size : {QSize(1200, 800), QSize(301, 201)}) {
        SCOPED_TRACE(Size.width());
        // Capital letters in the ending must do as well. The second size writes over the file of
        // the first.
        const QString File = Dir.filePath(QStringLiteral("run.PNG"));
        QString Error;
        ASSERT_TRUE(SavePanelsPicture(Two.Panels(), File, Size, &Error)) << Error.toStdString();
        const QImage Picture(File);
        ASSERT_EQ(Picture.size(), Size);
        // Each panel in its half, as it paints alone.
        const int Half = Size.height() / 2;
        EXPECT_EQ(GoldenImages::DifferentPixels(Picture.copy(0, 0, Size.width(), Half),
                                                PaintedAlone(*Two.Top, {Size.width(), Half})),
                  0);
        // What is left after the top half, not Half again, which would miss the last row of an odd
        // height.
        const int Rest = Size.height() - Half;
        EXPECT_EQ(GoldenImages::DifferentPixels(Picture.copy(0, Half, Size.width(), Rest),
                                                PaintedAlone(*Two.Bottom, {Size.width(), Rest})),
                  0);
    }
}

TEST(ResultsPlot, AnSvgIsXmlThatDrawsThePanels) {
    QTemporaryDir Dir;
    TTwoPanels Two;
    const QString File = Dir.filePath(QStringLiteral("run.svg"));
    QString Error;
    ASSERT_TRUE(SavePanelsPicture(Two.Panels(), File, {640, 480}, &Error)) << Error.toStdString();
    QFile Svg(File);
    ASSERT_TRUE(Svg.open(QIODevice::ReadOnly));
    QXmlStreamReader Xml(&Svg);
    std::map<QString, int> Elements;
    // Every text between bars.
    QString Root, ViewBox, Texts = QStringLiteral("|");
    // Also ends at the first error in the XML, which is why hasError() is asked after the loop.
    while (!Xml.atEnd()) {
        if (Xml.readNext() == QXmlStreamReader::StartElement) {
            const QString Name = Xml.name().toString();
            // The first element met is the root; its viewBox must be the size asked for.
            if (Root.isEmpty()) {
                Root = Name;
                ViewBox = Xml.attributes().value(QStringLiteral("viewBox")).toString();
            }
            ++Elements[Name];
        } else if (Xml.isCharacters()) {
            // Looks at the token that readNext() has just read in the condition above. The bars
            // let a text be found whole: "|mV|" is the title and does not match the end of
            // "membrane_V (mV)".
            Texts += Xml.text().toString().simplified() + QLatin1Char('|');
        }
    }
    EXPECT_FALSE(Xml.hasError()) << Xml.errorString().toStdString();
    EXPECT_EQ(Root, QStringLiteral("svg"));
    EXPECT_EQ(ViewBox, QStringLiteral("0 0 640 480"));
    // An element that never came is added here with 0, so one kind may be missing as long as the
    // other makes up the number.
    EXPECT_GT(Elements[QStringLiteral("polyline")] + Elements[QStringLiteral("path")], 10);
    // The legends' captions and the titles, as texts.
    for (const char* Text : {"membrane_V (mV)", "membrane_x", "time (ms)", "mV"})
        EXPECT_TRUE(Texts.contains(QStringLiteral("|%1|").arg(QLatin1String(Text))))
            << Text << " in " << Texts.toStdString();
}

TEST(ResultsPlot, APictureThatCannotBeWrittenLeavesNothing) {
    QTemporaryDir Dir;
    TTwoPanels Two;
    const struct {
        const char* Name;
        QString File;
        QSize Size;
        // A part of the message that must come back, not the whole of it.
        const char* Error;
    } Cases[] = {
        {"no such folder",
         Dir.filePath(QStringLiteral("missing/run.png")),
         {200, 100},
         "cannot be written"},
        {"no such folder for an svg",
         Dir.filePath(QStringLiteral("missing/run.svg")),
         {200, 100},
         "cannot be written"},
        {"another kind",
         Dir.filePath(QStringLiteral("run.jpg")),
         {200, 100},
         "the picture must be a .png or .svg file"},
        {"no size",
         Dir.filePath(QStringLiteral("run.png")),
         {0, 100},
         "cannot hold 2 graph panels"},
        {"less than a pixel each",
         Dir.filePath(QStringLiteral("run.png")),
         {100, 1},
         "cannot hold 2 graph panels"},
    };
    // The cases share one folder, so a file left by one of them would be seen in the later ones
    // too. In the last case a height of 1 for two panels leaves the top one 1 / 2 = 0 rows.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QString Error;
        EXPECT_FALSE(SavePanelsPicture(Two.Panels(), Case.File, Case.Size, &Error));
        EXPECT_TRUE(Error.contains(QLatin1String(Case.Error))) << Error.toStdString();
        // Lists folders as well as files: neither a started picture nor the folder "missing" may
        // have been made.
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList());
    }
    QString Error;
    // A good name and size, but no panels: this has to fail too, and say why.
    EXPECT_FALSE(
        SavePanelsPicture({}, Dir.filePath(QStringLiteral("run.png")), {100, 100}, &Error));
    EXPECT_FALSE(Error.isEmpty());
}

} // namespace

int main(int Argc, char** Argv) {
    // Has to come before the QApplication, which reads it when it is made; the panels in turn need
    // the application to exist while the tests run.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(Argc, Argv);
    ::testing::InitGoogleTest(&Argc, Argv);
    return RUN_ALL_TESTS();
}
