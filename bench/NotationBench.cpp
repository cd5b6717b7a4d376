// Reading and writing the text notation: a synthetic model the size of a large published cell
// model (600 variables, 400 equations) parsed into a model and written back out.

#include "CellMLAPIToCellMLASCIIEngine.h"
#include "CellMLASCIIToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The counts multiply out to the model's size: 20 components of 30 variables make 600, and 20
// components of 20 equations make 400.
constexpr int NbOfComponents = 20;
constexpr int VariablesPerComponent = 30;
constexpr int EquationsPerComponent = 20;

// Builds the whole model as one string with CRLF line ends: two unit definitions, then the
// components one after another. It uses no random values, so each call returns the same text and
// timings stay comparable between runs.
std::string SyntheticModel() {
    std::string Text =
        "def model synthetic as\r\n"
        "   def unit millisecond from\r\n      unit second {pref: milli};\r\n   enddef;\r\n\r\n"
        "   def unit millivolt from\r\n      unit volt {pref: milli};\r\n   enddef;\r\n\r\n";
    for (int C = 0; C < NbOfComponents; ++C) {
        const std::string Comp = "c" + std::to_string(C);
        Text += "   def comp " + Comp + " as\r\n";
        Text += "      var time: millisecond {pub: in};\r\n";
        // Starts at 1 because time is already one of the component's 30 variables, which leaves v1
        // to v29. V = 7 gives an initial value of 7.25e-3.
        for (int V = 1; V < VariablesPerComponent; ++V)
            Text += "      var v" + std::to_string(V) + ": millivolt {init: " + std::to_string(V) +
                    ".25e-3, pub: out};\r\n";
        Text += "\r\n";
        for (int E = 0; E < EquationsPerComponent; ++E) {
            // The modulus 29 is VariablesPerComponent less one and has to follow it, or equations
            // would name undeclared variables. E = 0 gives v1, v8 and v14; at E = 16 the third
            // index wraps round to v1. With 20 equations no variable is on the left twice.
            const std::string A = "v" + std::to_string(1 + E % 29);
            const std::string B = "v" + std::to_string(1 + (E + 7) % 29);
            const std::string D = "v" + std::to_string(1 + (E + 13) % 29);
            // The four forms take turns, so each component gets five of each: a differential
            // equation, nested function calls, a piecewise sel block over several lines, and
            // logarithms.
            switch (E % 4) {
            case 0:
                Text += "      ode(" + A + ", time) = -(" + B + "-" + D +
                        ")/12.5{millisecond}*exp(-" + B + "/25{millivolt});\r\n";
                break;
            case 1:
                Text += "      " + A + " = pow(" + B + "/" + D + ", 3{dimensionless})+sqrt(abs(" +
                        B + "))*1.5e-2{millivolt};\r\n";
                break;
            case 2:
                Text += "\r\n      " + A + " = sel\r\n         case " + B +
                        " < -40{millivolt}:\r\n"
                        "            0.135{millivolt}*exp((80{millivolt}+" +
                        B +
                        ")/-6.8{millivolt});\r\n"
                        "         otherwise:\r\n            0{millivolt};\r\n      endsel;\r\n\r\n";
                break;
            default:
                Text += "      " + A + " = " + B + "*" + D + "/(1{millivolt}+ln(" + B + "/" + D +
                        "))-log(" + D + ", 10{dimensionless});\r\n";
                break;
            }
        }
        Text += "   enddef;\r\n\r\n";
    }
    Text += "enddef;\r\n";
    return Text;
}

void BM_ParseAndWrite(benchmark::State& State) {
    // Built before the loop, so that generating the text is not timed.
    const std::string Text = SyntheticModel();
    for (auto _ : State) {
        // A new model for each pass, so the parser never adds to the components of the pass
        // before.
        TCellMLModel Model("synthetic.txt");
        TCellMLASCIIToCellMLAPIEngine Parser("synthetic.txt", Text, &Model);
        Parser.Execute();
        if (Parser.ErrorFound) {
            State.SkipWithError(CommonModule().Msgs().back().Line.c_str());
            break;
        }
        TCellMLAPIToCellMLASCIIEngine Writer(&Model);
        Writer.Execute();
        benchmark::DoNotOptimize(Writer.Text().data());
    }
    // Counts the bytes of the text read, not of the text written back.
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Text.size()));
}
BENCHMARK(BM_ParseAndWrite)->Unit(benchmark::kMillisecond);

// The same parse without the writer: the time by which BM_ParseAndWrite exceeds this one is
// roughly the cost of writing.
void BM_Parse(benchmark::State& State) {
    const std::string Text = SyntheticModel();
    for (auto _ : State) {
        TCellMLModel Model("synthetic.txt");
        TCellMLASCIIToCellMLAPIEngine Parser("synthetic.txt", Text, &Model);
        Parser.Execute();
        benchmark::DoNotOptimize(Model.ComponentList.Count());
    }
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

} // namespace
