// The proof by gcc and g++ that the C and C++ exports compute what ZYM computes.

#include "CellMLAPIToCFileEngine.h"
#include "ExportTestSupport.h"

#include <fstream>

namespace {

using namespace ExportTest;

// The proof: every published model exported as C and as C++, compiled with gcc and g++ with a
// driver that prints the rates and computed variables after init() and compute(0).
class CompiledExports : public PublishedModels {};

TEST_P(CompiledExports, ComputeWhatZymComputes) {
    const std::map<std::string, double> Zym = ZymValues(GetParam().string());
    const fs::path Dir = fs::temp_directory_path() / ("zym-c-proof-" + GetParam().stem().string());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    for (const bool Cpp : {false, true}) {
        SCOPED_TRACE(Cpp ? "C++" : "C");
        std::unique_ptr<TCellMLModel> Model = ValidModel(GetParam().string());
        ASSERT_TRUE(Model);
        const fs::path Source = Dir / (Cpp ? "model.cpp" : "model.c");
        const fs::path Header = Dir / (Cpp ? "model.hpp" : "model.h");
        std::unique_ptr<TCellMLAPIExportEngine> Exporter;
        if (Cpp)
            Exporter = std::make_unique<TCellMLAPIToCPPFileEngine>(Model.get(), Header.string(), Source.string());
        else
            Exporter = std::make_unique<TCellMLAPIToCFileEngine>(Model.get(), Header.string(), Source.string());
        Exporter->Execute();
        ASSERT_FALSE(Exporter->ErrorFound);

        // The driver prints every state's rate and every computed variable.
        std::ostringstream Driver;
        Driver << "#include <stdio.h>\n#include \"" << Header.filename().string() << "\"\n";
        Driver << "int main(void) {\n";
        std::string Prefix;
        if (Cpp) {
            Driver << "   static Tmodel m;\n";
            Prefix = "m.";
        }
        Driver << "   " << Prefix << "init();\n   " << Prefix << "compute(0);\n";
        Model->ModelVariableList.SetCompare(&TCellMLSortedList<TCellMLModelVariable>::CompareByName);
        Model->ModelVariableList.Sort();
        for (const TCellMLModelVariable* V : Model->ModelVariableList) {
            if (V->VarState == TCellMLModelVariableState::vsState)
                Driver << "   printf(\"d/dt " << V->Name << "\\t%.17g\\n\", " << Prefix << "dY[" << V->Index << "]);\n";
            else if (V->VarState == TCellMLModelVariableState::vsComputed)
                Driver << "   printf(\"" << V->Name << "\\t%.17g\\n\", " << Prefix << V->Name << ");\n";
        }
        Driver << "   return 0;\n}\n";
        const fs::path DriverFile = Dir / (Cpp ? "driver.cpp" : "driver.c");
        std::ofstream(DriverFile) << Driver.str();

        const std::string Compiler = Cpp ? "g++" : "gcc";
        int Status = 0;
        const std::string Compile = ExportTest::Run("cd '" + Dir.string() + "' && " + Compiler + " -O1 -w -o driver " +
                                            DriverFile.filename().string() + " " + Source.filename().string() + " -lm",
                                        Status);
        ASSERT_EQ(Status, 0) << Compile;
        const std::string Output = ExportTest::Run("'" + (Dir / "driver").string() + "'", Status);
        ASSERT_EQ(Status, 0) << Output;
        ExpectSameValues(Zym, ParseValues(Output), Cpp ? "C++" : "C");
    }
    fs::remove_all(Dir);
}

INSTANTIATE_TEST_SUITE_P(Published, CompiledExports, ::testing::ValuesIn(RealModels()),
                         [](const auto& Info) { return TestName(Info.param); });

} // namespace
