// The graph panel's paints, per back-end: a quick paint of 100 new points on a graph of
// 100,000, and a full repaint of 10 graphs of 100,000 points each. The raster back-end is
// measured everywhere; OpenGL where there is a display (under Xvfb, Mesa's software renderer:
// DISPLAY=:N bench/graph_bench). OpenGL paints when the window is next composed, so there each
// paint is measured as a rendering to a bitmap (the picture read back included); its quick
// paint is a full paint. A phase plot (one column against another that goes back and forth)
// is measured as zym-cli plot draws it: the graph made from the results and the picture.

#include "OGLGraphPanel.h"
#include "ResultsPlot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

bool OpenGLAvailable = false;

std::unique_ptr<TOGLGraphPanel> NewPanel(bool WinAPI) {
    auto Panel = std::make_unique<TOGLGraphPanel>();
    Panel->SetWinAPI(WinAPI);
    Panel->resize(800, 400);
    Panel->show();
    if (!QTest::qWaitForWindowExposed(Panel.get()))
        return nullptr;
    Panel->XAxis.SetStartAndLength(-10, 20);
    return Panel;
}

double Curve(double X, int Graph) { return std::sin(X * (1 + Graph * 0.1)) * (1 + X / 20); }

// The panel of the back-end the benchmark's argument names (1 raster, 0 OpenGL), shown; null,
// the benchmark skipped with its reason, when it cannot be.
std::unique_ptr<TOGLGraphPanel> PanelFor(benchmark::State& State) {
    const bool WinAPI = State.range(0) == 1;
    if (!WinAPI && !OpenGLAvailable) {
        State.SkipWithError("no display: OpenGL is measured under an X server (DISPLAY=:N)");
        return nullptr;
    }
    auto Panel = NewPanel(WinAPI);
    if (!Panel)
        State.SkipWithError("the panel was never shown");
    return Panel;
}

// Argument: 1 for the raster back-end, 0 for OpenGL.
void BM_QuickPaint100Points(benchmark::State& State) {
    auto Panel = PanelFor(State);
    if (!Panel)
        return;
    const bool WinAPI = Panel->WinAPI();
    TOGLGPGraph* Graph = Panel->AddGraph(QStringLiteral("g"));
    // 100,000 points over the left half; the new ones go on to the right, and start again
    // from the middle when they reach the edge.
    constexpr int Existing = 100000, Step = 100;
    const double DX = 10.0 / Existing;
    const auto Reset = [&] {
        Graph->ListOfPts.ClearPts();
        for (int I = 0; I < Existing; ++I)
            Graph->ListOfPts.AddPt(-10 + I * DX, Curve(-10 + I * DX, 0));
        Panel->ForceOGLRepaint();
    };
    Reset();
    int Next = Existing;
    for (auto _ : State) {
        if (Next + Step > 2 * Existing) {
            State.PauseTiming();
            Reset();
            Next = Existing;
            State.ResumeTiming();
        }
        for (int I = 0; I < Step; ++I, ++Next)
            Graph->ListOfPts.AddPt(-10 + Next * DX, Curve(-10 + Next * DX, 0));
        if (WinAPI)
            Panel->QuickPaint();
        else
            benchmark::DoNotOptimize(Panel->RenderToBitmap());
    }
}
BENCHMARK(BM_QuickPaint100Points)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_FullRepaint10Graphs(benchmark::State& State) {
    auto Panel = PanelFor(State);
    if (!Panel)
        return;
    const bool WinAPI = Panel->WinAPI();
    constexpr int Points = 100000;
    for (int G = 0; G < 10; ++G) {
        TOGLGPGraph* Graph = Panel->AddGraph(QStringLiteral("g%1").arg(G));
        for (int I = 0; I < Points; ++I) {
            const double X = -10 + I * 20.0 / Points;
            Graph->ListOfPts.AddPt(X, Curve(X, G));
        }
    }
    for (auto _ : State) {
        if (WinAPI)
            Panel->ForceOGLRepaint();
        else
            benchmark::DoNotOptimize(Panel->RenderToBitmap());
    }
}
BENCHMARK(BM_FullRepaint10Graphs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Argument: the rows. A limit cycle that drifts a little from one turn to the next, as a run's
// state does, 50 turns whatever the rows: the x column goes back and forth.
void BM_PhasePlot(benchmark::State& State) {
    const auto Rows = static_cast<size_t>(State.range(0));
    TRunResults Results;
    Results.SetColumns({{"", "time", "millisecond", TResultsColumnKind::Free},
                        {"membrane", "V", "millivolt", TResultsColumnKind::State},
                        {"calcium", "Ca_i", "millimolar", TResultsColumnKind::State}});
    for (size_t Row = 0; Row < Rows; ++Row) {
        const double T = 50.0 * Row / Rows, Angle = 2 * M_PI * T, Drift = 1 + 0.002 * T;
        const double Values[] = {T, Drift * (std::cos(Angle) + 0.3 * std::cos(3 * Angle)),
                                 Drift * std::sin(Angle)};
        Results.AddRow(Values, 3);
    }
    for (auto _ : State) {
        TOGLGraphPanel Panel;
        Panel.SetWinAPI(true);
        Panel.resize(1200, 800);
        Panel.SetAutoYRange(true);
        Panel.YAxis.Grid.IntervalType = TOGLGPIntervalType::itAutomatic;
        AddResultsGraph(Panel, QStringLiteral("0"), QStringLiteral("Ca_i"), Results, 1, 2,
                        PlotColour(0));
        FitXAxis(Panel, Results, 1);
        benchmark::DoNotOptimize(PanelsImage({&Panel}, QSize(1200, 800)));
    }
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations() * Rows));
}
BENCHMARK(BM_PhasePlot)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int Argc, char** Argv) {
    // OpenGL needs a display; without one only the raster back-end is measured, offscreen.
    const char* Display = std::getenv("DISPLAY");
    OpenGLAvailable = Display && *Display && qgetenv("QT_QPA_PLATFORM") != "offscreen";
    if (!OpenGLAvailable)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(Argc, Argv);
    benchmark::Initialize(&Argc, Argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
