// The proof by gcc and g++ that the C and C++ exports compute what ZYM computes.

#include "CellMLAPIToCFileEngine.h"
#include "CellMLDocument.h"
#include "ExportTestSupport.h"
#include "HodgkinHuxleyInVolt.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using namespace ExportTest;

// The proof: every published model exported as C and as C++, compiled with gcc and g++ with a
// driver that prints the rates and computed variables after init() and compute(0).
class CompiledExports : public PublishedModels {};

TEST_P(CompiledExports, ComputeWhatZymComputes) {
    // Computed once and used as the reference for both languages.
    const std::map<std::string, double> Zym = ZymValues(GetParam().string());
    // The model's name is part of the folder's, so tests of different models can run at the same
    // time without overwriting each other's files.
    const fs::path Dir = fs::temp_directory_path() / ("zym-c-proof-" + GetParam().stem().string());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    for (const bool Cpp : {false, true}) {
        SCOPED_TRACE(Cpp ? "C++" : "C");
        // Loaded anew for each language, so the second export does not start from a model that the
        // first export and the sorting below have changed.
        std::unique_ptr<TCellMLModel> Model = ValidModel(GetParam().string());
        ASSERT_TRUE(Model);
        const fs::path Source = Dir / (Cpp ? "model.cpp" : "model.c");
        const fs::path Header = Dir / (Cpp ? "model.hpp" : "model.h");
        std::unique_ptr<TCellMLAPIExportEngine> Exporter;
        if (Cpp)
            Exporter = std::make_unique<TCellMLAPIToCPPFileEngine>(Model.get(), Header.string(),
                                                                   Source.string());
        else
            Exporter = std::make_unique<TCellMLAPIToCFileEngine>(Model.get(), Header.string(),
                                                                 Source.string());
        Exporter->Execute();
        ASSERT_FALSE(Exporter->ErrorFound);

        // The driver prints every state's rate and every computed variable.
        std::ostringstream Driver;
        Driver << "#include <stdio.h>\n#include \"" << Header.filename().string() << "\"\n";
        Driver << "int main(void) {\n";
        std::string Prefix;
        if (Cpp) {
            // Static storage keeps a large model object off the stack.
            Driver << "   static Tmodel m;\n";
            // In C++ the functions and variables are members, so the same driver text reads
            // m.init() and m.dY[0] where C has init() and dY[0].
            Prefix = "m.";
        }
        Driver << "   " << Prefix << "init();\n   " << Prefix << "compute(0);\n";
        // Sorting reorders the model's own list, so it comes after Execute. The place in dY is
        // taken from Index, not from the position in the list.
        Model->ModelVariableList.SetCompare(
            &TCellMLSortedList<TCellMLModelVariable>::CompareByName);
        Model->ModelVariableList.Sort();
        for (const TCellMLModelVariable* V : Model->ModelVariableList) {
            // For a state the rate is printed, under the name "d/dt " and the variable's; a
            // computed variable goes by its plain name. With 17 significant digits a double is
            // read back exactly.
            if (V->VarState == TCellMLModelVariableState::vsState)
                Driver << "   printf(\"d/dt " << V->Name << "\\t%.17g\\n\", " << Prefix << "dY["
                       << V->Index << "]);\n";
            else if (V->VarState == TCellMLModelVariableState::vsComputed)
                Driver << "   printf(\"" << V->Name << "\\t%.17g\\n\", " << Prefix << V->Name
                       << ");\n";
        }
        Driver << "   return 0;\n}\n";
        const fs::path DriverFile = Dir / (Cpp ? "driver.cpp" : "driver.c");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the compiler reads it.
        std::ofstream(DriverFile) << Driver.str();

        const std::string Compiler = Cpp ? "g++" : "gcc";
        int Status = 0;
        // The command runs inside Dir because the driver includes the header by its bare name. The
        // libraries stand last, as the linker may look there only for what earlier files left
        // open.
        const std::string Compile = ExportTest::Run(
            "cd '" + Dir.string() + "' && " + Compiler + " -O1 -w -o driver " +
                DriverFile.filename().string() + " " + Source.filename().string() + " -lm",
            Status);
        ASSERT_EQ(Status, 0) << Compile;
        const std::string Output = ExportTest::Run("'" + (Dir / "driver").string() + "'", Status);
        ASSERT_EQ(Status, 0) << Output;
        ExpectSameValues(Zym, ParseValues(Output), Cpp ? "C++" : "C");
    }
    // Reached only when no ASSERT has failed; after such a failure the sources and driver stay in
    // the folder until the next run.
    fs::remove_all(Dir);
}

// The function supplies the last part of each test's name, which gtest wants unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Published, CompiledExports, ::testing::ValuesIn(RealModels()),
                         [](const auto& Info) { return TestName(Info.param); });

// A connection converting millivolt to volt, proved by gcc: the Hodgkin-Huxley model with its
// leakage current's potential in volt, exported as C and run by forward Euler, has the membrane
// potential of the original model's C export.
TEST(ConvertedExports, APotentialInVoltRunsAsTheOriginalInC) {
    const std::string Text = LeakageInVolt();
    ASSERT_FALSE(Text.empty());
    const fs::path Dir = fs::temp_directory_path() / "zym-c-proof-converted";
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    std::ofstream(Dir / "in_volt.txt", std::ios::binary) << Text;
    // Runs[0] is the original model and Runs[1] the converted one, in the order of the loop below.
    std::vector<std::vector<double>> Runs;
    for (const fs::path& File :
         {fs::path(ZYM_EXAMPLES) / "hodgkin_huxley_1952.txt", Dir / "in_volt.txt"}) {
        SCOPED_TRACE(File.filename().string());
        TCellMLModel Model(File.string());
        ASSERT_EQ(TCellMLDocument(File.string()).ReadValidModel(Model, TFileKind::Other, false),
                  TCellMLDocument::TReadResult::Valid);
        // Both models use the same file names, so the second export replaces the first. That works
        // because each run's output is kept in Runs before the next begins.
        const fs::path Source = Dir / "model.c", Header = Dir / "model.h";
        TCellMLAPIToCFileEngine Exporter(&Model, Header.string(), Source.string());
        Exporter.Execute();
        ASSERT_FALSE(Exporter.ErrorFound);
        // Stays -1 if the variable is not found, which the check after the loop catches before the
        // number gets into the driver.
        int V = -1;
        for (const TCellMLModelVariable* Variable : Model.ModelVariableList)
            if (Variable->Name == "membrane_V")
                V = Variable->Index;
        ASSERT_GE(V, 0);
        // The driver prints the start value, then one value after each 100 steps of 0.01, for t =
        // 1 to 30. Time is worked out from the counters instead of adding 0.01 over and over, so
        // rounding does not pile up: p = 1 and s = 99 give t = 1.
        std::ofstream(Dir / "driver.c")
            << "#include <stdio.h>\n#include \"model.h\"\nint main(void) {\n   double t = 0;\n   "
               "init();\n"
            << "   printf(\"%.17g\\n\", Y[" << V << "]);\n"
            << "   for (int p = 1; p <= 30; ++p) {\n      for (int s = 0; s < 100; ++s) {\n        "
               " compute(t);\n"
            << "         for (int i = 0; i < " << Model.NbOfStateVariables
            << "; ++i)\n            Y[i] += 0.01 * dY[i];\n"
            << "         t = p - 1 + (s + 1) * 0.01;\n      }\n      printf(\"%.17g\\n\", Y[" << V
            << "]);\n   }\n"
            << "   return 0;\n}\n";
        int Status = 0;
        const std::string Compile = ExportTest::Run(
            "cd '" + Dir.string() + "' && gcc -O1 -w -o driver driver.c model.c -lm", Status);
        ASSERT_EQ(Status, 0) << Compile;
        const std::string Output = ExportTest::Run("'" + (Dir / "driver").string() + "'", Status);
        ASSERT_EQ(Status, 0) << Output;
        std::vector<double> Values;
        std::istringstream Lines(Output);
        // Ends at the end of the output or at the first word that is not a number; the size check
        // below notices a short list.
        for (double Value; Lines >> Value;)
            Values.push_back(Value);
        Runs.push_back(Values);
    }
    fs::remove_all(Dir);
    // One start value and 30 later ones. Checked with ASSERT, as the comparison below indexes both
    // lists by the length of the first.
    ASSERT_EQ(Runs[0].size(), 31u);
    ASSERT_EQ(Runs[1].size(), Runs[0].size());
    const auto [Low, High] = std::minmax_element(Runs[0].begin(), Runs[0].end());
    // Makes sure the potential really moves, since two flat curves would agree and prove little.
    EXPECT_GT(*High - *Low, 50);
    // The tolerance scales with the swing of the original curve: for a swing of 100 the values may
    // differ by 1e-10. That leaves room for rounding in the conversion, but not for a wrong
    // factor.
    for (size_t I = 0; I < Runs[0].size(); ++I)
        EXPECT_NEAR(Runs[1][I], Runs[0][I], 1e-12 * (*High - *Low)) << "at " << I << " ms";
}

} // namespace
