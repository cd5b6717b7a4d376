// The editor with the largest published model: opening it (CellML XML read, written as text,
// checked, put in the editor and coloured whole), finding the equation at the caret, which
// runs at every caret move, and what the equation viewer does when a key press changes it.

#include "CommonModule.h"
#include "EqnGraph.h"
#include "SyntaxEdit.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <string>

namespace {

const QString LargestModel =
    QStringLiteral(ZYM_SHARED_MODELS "/real/ohara_rudy_cipa_v1_2017.cellml");

// The whole text coloured, as the editor does bit by bit while it is scrolled.
void ColourWholeText(TSyntaxEdit& Document) {
    Document.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
}

void BM_OpenDocument(benchmark::State& State) {
    for (auto _ : State) {
        CommonModule().ClearMsgs();
        TSyntaxEdit Document(nullptr, false, LargestModel);
        Document.LoadFile();
        ColourWholeText(Document);
        if (!Document.Valid) {
            State.SkipWithError("the model cannot be read");
            break;
        }
        benchmark::DoNotOptimize(Document.lines());
    }
}
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond);

// The first line with an equation from the middle of the model on.
int MiddleEquationLine(TSyntaxEdit& Document) {
    int Line = Document.lines() / 2;
    while (Line < Document.lines() && !Document.text(Line).contains(QLatin1Char('=')))
        ++Line;
    return Line;
}

void BM_CurrentEquation(benchmark::State& State) {
    TSyntaxEdit Document(nullptr, false, LargestModel);
    Document.LoadFile();
    const int Line = MiddleEquationLine(Document);
    Document.setCursorPosition(Line, Document.text(Line).indexOf(QLatin1Char('=')));
    for (auto _ : State)
        benchmark::DoNotOptimize(Document.CrtEqn());
    State.counters["lines"] = Document.lines();
}
BENCHMARK(BM_CurrentEquation)->Unit(benchmark::kMicrosecond);

// One key press in an equation: the equation found at the caret, parsed, converted, laid out
// at the viewer's optimised size (twice, as the viewer does) and painted. Argument 0: an
// equation in the middle of the model; 1: its longest equation.
void BM_EquationViewerKeyPress(benchmark::State& State) {
    TSyntaxEdit Document(nullptr, false, LargestModel);
    Document.LoadFile();
    int Line = MiddleEquationLine(Document);
    if (State.range(0) == 1)
        for (int I = 0; I < Document.lines(); ++I)
            if (Document.text(I).contains(QLatin1Char('=')) &&
                !Document.text(I).contains(QLatin1String("var ")) &&
                Document.text(I).size() > Document.text(Line).size())
                Line = I;
    Document.setCursorPosition(Line, Document.text(Line).indexOf(QLatin1Char('=')));
    TEqnGraph Graph;
    Graph.resize(1100, 140);
    QImage Canvas(Graph.size(), QImage::Format_RGB32);
    TEqnTree Tree;
    for (auto _ : State) {
        const QString Text = Document.CrtEqn();
        if (!CellMLEqnASCIIToCellMLEqnBinTree(Text.toStdString(), Tree)) {
            State.SkipWithError("the equation does not parse");
            break;
        }
        Graph.SetEqnBinTree(Tree.get());
        Graph.render(&Canvas);
        Graph.SetEqnBinTree(nullptr);
    }
    State.counters["characters"] = Document.CrtEqn().size();
}
BENCHMARK(BM_EquationViewerKeyPress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int Argc, char** Argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(Argc, Argv);
    benchmark::Initialize(&Argc, Argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
