// Reading the largest published model of the shared collection from CellML XML, and writing it
// back as CellML XML and as text.

#include "CellMLAPIToCellMLASCIIEngine.h"
#include "CellMLAPIToCellMLFileEngine.h"
#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

// Times one model file in three benchmarks. The read benchmark parses into a new model on each
// iteration, while the two write benchmarks parse once before their loops, so that parsing stays
// out of their times, and then run a new engine over that same model on each iteration.
const std::string LargestModel =
    std::string(ZYM_SHARED_MODELS) + "/real/ohara_rudy_cipa_v1_2017.cellml";

bool Read(TCellMLModel& Model) {
    TCellMLFileToCellMLAPIEngine Reader(LargestModel, true, &Model);
    Reader.Execute();
    return !Reader.ErrorFound;
}

void BM_ReadCellMLFile(benchmark::State& State) {
    for (auto _ : State) {
        // Built inside the loop so that no iteration reads into an already filled model; its
        // construction and destruction are therefore timed too.
        TCellMLModel Model(LargestModel);
        if (!Read(Model)) {
            State.SkipWithError("the model cannot be read");
            // SkipWithError only marks the run as failed, so the loop has to be left explicitly.
            break;
        }
        benchmark::DoNotOptimize(Model.ComponentList.Count());
    }
}
BENCHMARK(BM_ReadCellMLFile)->Unit(benchmark::kMillisecond);

void BM_WriteCellMLFile(benchmark::State& State) {
    TCellMLModel Model(LargestModel);
    if (!Read(Model)) {
        State.SkipWithError("the model cannot be read");
        return;
    }
    const std::string Output =
        (std::filesystem::temp_directory_path() / "zym-bench.cellml").string();
    for (auto _ : State) {
        TCellMLAPIToCellMLFileEngine Writer(&Model, Output);
        Writer.Execute();
        if (Writer.ErrorFound) {
            State.SkipWithError("the model cannot be written");
            break;
        }
    }
    // Also reached after a failed write, because that loop ends with break; a file that does not
    // exist is no error here.
    std::filesystem::remove(Output);
}
BENCHMARK(BM_WriteCellMLFile)->Unit(benchmark::kMillisecond);

void BM_WriteText(benchmark::State& State) {
    TCellMLModel Model(LargestModel);
    if (!Read(Model)) {
        State.SkipWithError("the model cannot be read");
        return;
    }
    for (auto _ : State) {
        TCellMLAPIToCellMLASCIIEngine Writer(&Model);
        Writer.Execute();
        // Keeps the compiler from treating the text as an unused result.
        benchmark::DoNotOptimize(Writer.Text().data());
    }
}
BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond);

} // namespace
