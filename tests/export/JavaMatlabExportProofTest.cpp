// The proof by javac, java and GNU Octave that the Java and MATLAB exports compute what ZYM
// computes.

#include "JavaMatlabExportSupport.h"

#include <fstream>

namespace {

using namespace ExportTest;
using S = TCellMLModelVariableState;

void RequireJava() {
    RequireTool("javac -version");
    RequireTool("java -version");
}

void RequireOctave() { RequireTool("octave --no-gui --quiet --no-init-file --eval 1"); }

TEST_F(JavaMatlabExport, MatlabWithoutStateVariablesReturnsAnEmptyColumn) {
    auto Model = Parse(
        "def model nostates as def comp c as var n: dimensionless {init: 5}; var f: dimensionless; "
        "f = 2{dimensionless}*n; enddef; enddef;");
    Export(Model.get(), false, "nostates.m");
    RequireTool("octave --no-gui --quiet --no-init-file --eval 1");
    int Status = 0;
    const std::string Output =
        ExportTest::Run("cd '" + Dir.Path.string() +
                            "' && octave --no-gui --quiet --no-init-file --no-history "
                            "--eval 'disp(size(nostates(0, [])))'",
                        Status);
    EXPECT_EQ(Status, 0) << Output;
    EXPECT_NE(Output.find("0   1"), std::string::npos) << Output;
}

// ---------------------------------------------------------------------------------------------
// The proof by the real tools.

// The names of the state variables by their index in the export, and of the computed variables.
struct TExportedNames {
    std::map<int, std::string> States;
    std::vector<std::string> Computed;
    std::map<int, std::string> InitialValues;
};

TExportedNames ExportedNames(TCellMLModel* Model) {
    TExportedNames Names;
    for (const TCellMLModelVariable* V : Model->ModelVariableList) {
        if (V->VarState == S::vsState) {
            Names.States[V->Index] = V->Name;
            Names.InitialValues[V->Index] = V->InitialValue;
        } else if (V->VarState == S::vsComputed) {
            Names.Computed.push_back(V->Name);
        }
    }
    return Names;
}

// javac starts faster without the optimising compiler, which a short compilation never needs.
const std::string QuickJvm = "-J-XX:TieredStopAtLevel=1 -J-XX:+UseSerialGC";

// Exports the model as Java, compiles it with a driver that prints every rate and computed
// variable after init() and compute(0), and runs it.
void ExpectJavaComputesWhatZymComputes(const fs::path& CellMLFile, const fs::path& Dir) {
    RequireJava();
    if (::testing::Test::HasFatalFailure())
        return;
    const std::map<std::string, double> Zym = ZymValues(CellMLFile.string());
    std::unique_ptr<TCellMLModel> Model = ValidModel(CellMLFile.string());
    ASSERT_TRUE(Model);
    std::string ClassName = CellMLFile.stem().string();
    ClassName[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(ClassName[0])));
    const fs::path Source = Dir / (ClassName + ".java");
    TCellMLAPIToJavaFileEngine Exporter(Model.get(), Source.string());
    Exporter.Execute();
    ASSERT_FALSE(Exporter.ErrorFound);

    const TExportedNames Names = ExportedNames(Model.get());
    std::ostringstream Driver;
    Driver << "import " << TCellMLAPIToJavaFileEngine::PackageName << "." << ClassName << ";\n\n"
           << "public class Driver {\n   public static void main(String[] args) {\n"
           << "      " << ClassName << " m = new " << ClassName
           << "();\n      m.init();\n      m.compute(0);\n";
    for (const auto& [Index, Name] : Names.States)
        Driver << "      System.out.println(\"d/dt " << Name << "\\t\" + Double.toString(m.dY["
               << Index << "]));\n";
    for (const std::string& Name : Names.Computed)
        Driver << "      System.out.println(\"" << Name << "\\t\" + Double.toString(m." << Name
               << "));\n";
    Driver << "   }\n}\n";
    std::ofstream(Dir / "Driver.java") << Driver.str();

    int Status = 0;
    const std::string Compile =
        Run("cd '" + Dir.string() + "' && javac " + QuickJvm + " -nowarn -d classes '" +
                Source.filename().string() + "' Driver.java",
            Status);
    ASSERT_EQ(Status, 0) << Compile;
    const std::string Output = Run("java -cp '" + (Dir / "classes").string() + "' Driver", Status);
    ASSERT_EQ(Status, 0) << Output;
    ExpectSameValues(Zym, ParseValues(Output), "Java");
}

// Exports the model as MATLAB and runs it with Octave on the initial state at t = 0. The exported
// function keeps its computed variables to itself: only the rates are compared.
void ExpectMatlabComputesWhatZymComputes(const fs::path& CellMLFile, const fs::path& Dir) {
    RequireOctave();
    if (::testing::Test::HasFatalFailure())
        return;
    std::map<std::string, double> Zym = ZymValues(CellMLFile.string());
    std::erase_if(Zym, [](const auto& Entry) { return Entry.first.rfind("d/dt ", 0) != 0; });
    std::unique_ptr<TCellMLModel> Model = ValidModel(CellMLFile.string());
    ASSERT_TRUE(Model);
    // Octave calls a function file by the file's name.
    const fs::path Source = Dir / (Model->Name + ".m");
    TCellMLAPIToMATLABFileEngine Exporter(Model.get(), Source.string());
    Exporter.Execute();
    ASSERT_FALSE(Exporter.ErrorFound);

    const TExportedNames Names = ExportedNames(Model.get());
    ASSERT_FALSE(Names.States.empty());
    std::ostringstream Driver;
    Driver << "Y = zeros(" << Names.States.size() << ", 1);\n";
    for (const auto& [Index, Value] : Names.InitialValues)
        Driver << "Y(" << Index << ") = " << Value << ";\n";
    Driver << "dY = " << Model->Name << "(0, Y);\n";
    for (const auto& [Index, Name] : Names.States)
        Driver << "printf('d/dt " << Name << "\\t%s\\n', sprintf('%.17g', dY(" << Index << ")));\n";
    std::ofstream(Dir / "driver.m") << Driver.str();

    int Status = 0;
    const std::string Output = Run(
        "cd '" + Dir.string() + "' && octave --no-gui --quiet --no-init-file --no-history driver.m",
        Status);
    ASSERT_EQ(Status, 0) << Output;
    ExpectSameValues(Zym, ParseValues(Output), "MATLAB");
}

TEST_F(JavaMatlabExport, JavaComputesEveryForm) {
    ExpectJavaComputesWhatZymComputes(FormsModel, Dir.Path);
}

// Every form of the model also drives a rate of its own, so that the rates prove them all.
TEST_F(JavaMatlabExport, MatlabComputesEveryForm) {
    ExpectMatlabComputesWhatZymComputes(FormsModel, Dir.Path);
}

class JavaExports : public PublishedModels {};

TEST_P(JavaExports, ComputeWhatZymComputes) {
    TempDir Dir("java-" + TestName(GetParam()));
    ExpectJavaComputesWhatZymComputes(GetParam(), Dir.Path);
}

INSTANTIATE_TEST_SUITE_P(Published, JavaExports, ::testing::ValuesIn(RealModels()),
                         [](const auto& Info) { return TestName(Info.param); });

class MatlabExports : public PublishedModels {};

TEST_P(MatlabExports, ComputeWhatZymComputes) {
    TempDir Dir("matlab-" + TestName(GetParam()));
    ExpectMatlabComputesWhatZymComputes(GetParam(), Dir.Path);
}

INSTANTIATE_TEST_SUITE_P(Published, MatlabExports, ::testing::ValuesIn(RealModels()),
                         [](const auto& Info) { return TestName(Info.param); });

} // namespace
