// Results on graph panels: colours and captions, graphs of columns, the x axis fitted to a
// column, and pictures of stacked panels as PNG and SVG, offscreen.

#include "ResultsPlot.h"
#include "GoldenImages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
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
    for (const std::array<double, 3>& Row : Rows)
        EXPECT_TRUE(Results.AddRow(Row.data(), Row.size()));
    return Results;
}

std::unique_ptr<TOGLGraphPanel> NewPanel() {
    auto Panel = std::make_unique<TOGLGraphPanel>();
    Panel->SetWinAPI(true);
    Panel->resize(400, 300);
    return Panel;
}

TEST(ResultsPlot, TenColoursApartFromEachOtherAndFromWhite) {
    for (int I = 0; I < 10; ++I) {
        const QColor A = PlotColour(I);
        EXPECT_EQ(PlotColour(I + 10), A);
        EXPECT_EQ(PlotColour(I - 10), A) << "negative indices cycle too";
        // Dark enough for a thin line on white.
        EXPECT_LT(0.299 * A.red() + 0.587 * A.green() + 0.114 * A.blue(), 180) << I;
        for (int J = 0; J < I; ++J) {
            const QColor B = PlotColour(J);
            EXPECT_GT(std::abs(A.red() - B.red()) + std::abs(A.green() - B.green()) +
                          std::abs(A.blue() - B.blue()),
                      90)
                << I << " and " << J;
        }
    }
}

TEST(ResultsPlot, ColumnCaptionsNameTheColumnAndItsUnits) {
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
    const TRunResults Results = NewResults(
        {{0, -80, 1}, {1, NaN, 2}, {2, 20, Infinity}, {NaN, 5, 3}, {3, -Infinity, 4}, {4, -60, 5}});
    auto Panel = NewPanel();
    TOGLGPGraph* Graph = AddResultsGraph(*Panel, QStringLiteral("1"), QStringLiteral("V"), Results,
                                         0, 1, Qt::red, Qt::DashLine);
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
    AddResultsPoints(*Other, Results, 2, 0, 4);
    ASSERT_EQ(Other->ListOfPts.Pts().size(), 2u);
    EXPECT_EQ(Other->ListOfPts.Pts()[0].X, 4);
    EXPECT_EQ(Other->ListOfPts.Pts()[1].Y, 4);
    for (const auto& [X, Y] : {std::pair{0, 3}, std::pair{-1, 1}, std::pair{3, 0}})
        AddResultsPoints(*Other, Results, X, Y, 0);
    EXPECT_EQ(Other->ListOfPts.Pts().size(), 2u);
}

TEST(ResultsPlot, TheXAxisFitsTheColumnsFiniteValues) {
    // The axis starts at -10 to 10, showing -5 to 5.
    const struct {
        const char* Name;
        std::vector<double> Times;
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
        const bool Changed = Case.Min != -10;
        EXPECT_EQ(Panel->XAxis.Start(), Changed ? Case.Min : -5);
        EXPECT_EQ(Panel->XAxis.Length(), Changed ? Case.Max - Case.Min : 10);
        EXPECT_EQ(Panel->XAxis.Grid.IntervalType,
                  Changed ? TOGLGPIntervalType::itAutomatic : TOGLGPIntervalType::itFixed);
    }

    auto Panel = NewPanel();
    SetXAxisExtent(*Panel, 0, 1000);
    EXPECT_EQ(Panel->XAxis.Min(), 0);
    EXPECT_EQ(Panel->XAxis.Max(), 1000);
    EXPECT_EQ(Panel->XAxis.Start(), 0);
    EXPECT_EQ(Panel->XAxis.Length(), 1000);
}

// Two panels of a run: the potential, then x.
struct TTwoPanels {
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
            AddResultsGraph(*Panel, QStringLiteral("0"),
                            ColumnCaption(Results.Columns()[Panel == Top.get() ? 1 : 2]), Results,
                            0, Panel == Top.get() ? 1 : 2, PlotColour(0));
            FitXAxis(*Panel, Results, 0);
        }
        Top->YTitle = QStringLiteral("mV");
    }
    std::vector<TOGLGraphPanel*> Panels() const { return {Top.get(), Bottom.get()}; }
};

QImage PaintedAlone(TOGLGraphPanel& Panel, QSize Size) {
    QImage Image(Size, QImage::Format_RGB32);
    QPainter Painter(&Image);
    Panel.PaintTo(Painter, Size);
    return Image;
}

TEST(ResultsPlot, APngStacksThePanelsAtTheSizeAsked) {
    QTemporaryDir Dir;
    TTwoPanels Two;
    for (const QSize Size : {QSize(1200, 800), QSize(301, 201)}) {
        SCOPED_TRACE(Size.width());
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
    while (!Xml.atEnd()) {
        if (Xml.readNext() == QXmlStreamReader::StartElement) {
            const QString Name = Xml.name().toString();
            if (Root.isEmpty()) {
                Root = Name;
                ViewBox = Xml.attributes().value(QStringLiteral("viewBox")).toString();
            }
            ++Elements[Name];
        } else if (Xml.isCharacters()) {
            Texts += Xml.text().toString().simplified() + QLatin1Char('|');
        }
    }
    EXPECT_FALSE(Xml.hasError()) << Xml.errorString().toStdString();
    EXPECT_EQ(Root, QStringLiteral("svg"));
    EXPECT_EQ(ViewBox, QStringLiteral("0 0 640 480"));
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
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QString Error;
        EXPECT_FALSE(SavePanelsPicture(Two.Panels(), Case.File, Case.Size, &Error));
        EXPECT_TRUE(Error.contains(QLatin1String(Case.Error))) << Error.toStdString();
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList());
    }
    QString Error;
    EXPECT_FALSE(
        SavePanelsPicture({}, Dir.filePath(QStringLiteral("run.png")), {100, 100}, &Error));
    EXPECT_FALSE(Error.isEmpty());
}

} // namespace

int main(int Argc, char** Argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(Argc, Argv);
    ::testing::InitGoogleTest(&Argc, Argv);
    return RUN_ALL_TESTS();
}
