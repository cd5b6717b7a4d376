// The editor with the largest published model: opening it (CellML XML read, written as text,
// checked, put in the editor and coloured whole), and finding the equation at the caret, which
// runs at every caret move.

#include "CommonModule.h"
#include "SyntaxEdit.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>

namespace {

const QString LargestModel = QStringLiteral(ZYM_SHARED_MODELS "/real/ohara_rudy_cipa_v1_2017.cellml");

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

void BM_CurrentEquation(benchmark::State& State) {
    TSyntaxEdit Document(nullptr, false, LargestModel);
    Document.LoadFile();
    // An equation in the middle of the model.
    int Line = Document.lines() / 2;
    while (Line < Document.lines() && !Document.text(Line).contains(QLatin1Char('=')))
        ++Line;
    Document.setCursorPosition(Line, Document.text(Line).indexOf(QLatin1Char('=')));
    for (auto _ : State)
        benchmark::DoNotOptimize(Document.CrtEqn());
    State.counters["lines"] = Document.lines();
}
BENCHMARK(BM_CurrentEquation)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int Argc, char** Argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(Argc, Argv);
    benchmark::Initialize(&Argc, Argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
