// The proof by the Free Pascal compiler that the Pascal and Delphi for Win32 units compute what
// ZYM computes.

#include "PascalExportSupport.h"

#include <fstream>

namespace {

using namespace ExportTest;
using S = TCellMLModelVariableState;

// ---------------------------------------------------------------------------------------------
// The proof by the compiler

// The Free Pascal compiler: the proof cannot be made without it.
bool FreePascalFound() {
    int Status = 0;
    const std::string Version = Run("fpc -iV", Status);
    EXPECT_EQ(Status, 0)
        << "the Free Pascal compiler 'fpc' is not on the PATH (Debian package fp-compiler): "
        << Version;
    return Status == 0;
}

// Exports the model as Pascal or Delphi for Win32, compiles it with a driver that prints every
// rate and computed variable after Init and Compute(0), runs it and gives what it printed.
std::map<std::string, double> CompiledValues(const std::string& CellMLFile, const fs::path& Dir,
                                             bool Delphi) {
    std::unique_ptr<TCellMLModel> Model = ValidModel(CellMLFile);
    EXPECT_TRUE(Model) << CellMLFile;
    if (!Model)
        return {};
    fs::create_directories(Dir);
    const fs::path Unit = Dir / "model.pas";
    std::unique_ptr<TCellMLAPIExportEngine> Exporter;
    if (Delphi)
        Exporter =
            std::make_unique<TCellMLAPIToDelphiForWin32FileEngine>(Model.get(), Unit.string());
    else
        Exporter = std::make_unique<TCellMLAPIToPascalFileEngine>(Model.get(), Unit.string());
    Exporter->Execute();
    EXPECT_FALSE(Exporter->ErrorFound);

    const std::map<std::string, std::string> Identifiers =
        TCellMLAPIToPascalFileEngine::PascalIdentifiers(Model.get());
    auto Identifier = [&](const std::string& Name) {
        const auto It = Identifiers.find(Name);
        return It == Identifiers.end() ? Name : It->second;
    };
    const std::string Prefix = Delphi ? "M." : "";
    std::ostringstream Driver;
    Driver << "Program driver;\n\nUses\n   SysUtils, model;\n\n"
           << "Var\n   Settings: TFormatSettings;\n"
           << (Delphi ? "   M: Tmodel;\n" : "") << "\n"
           << "Procedure Print(Const Name: String; Const Value: Double);\nBegin\n"
           << "   WriteLn(Name, #9, FloatToStrF(Value, ffExponent, 17, 0, Settings));\nEnd;\n\n"
           << "Begin\n   Settings := DefaultFormatSettings;\n   Settings.DecimalSeparator := '.';\n"
           << (Delphi ? "   M := Tmodel.Create;\n" : "") << "   " << Prefix << "Init;\n   "
           << Prefix << "Compute(0);\n";
    for (const TCellMLModelVariable* V : Model->ModelVariableList) {
        if (V->VarState == S::vsState)
            Driver << "   Print('d/dt " << V->Name << "', " << Prefix << "dY[" << V->Index
                   << "]);\n";
        else if (V->VarState == S::vsComputed)
            Driver << "   Print('" << V->Name << "', " << Prefix << Identifier(V->Name) << ");\n";
    }
    Driver << (Delphi ? "   M.Free;\n" : "") << "End.\n";
    std::ofstream(Dir / "driver.pas") << Driver.str();

    int Status = 0;
    const std::string Compile = Run("cd '" + Dir.string() + "' && fpc " +
                                        (Delphi ? "-Mdelphi" : "-Mobjfpc") + " -O1 -vew driver.pas",
                                    Status);
    EXPECT_EQ(Status, 0) << Compile;
    if (Status != 0)
        return {};
    const std::string Output = Run("'" + (Dir / "driver").string() + "'", Status);
    EXPECT_EQ(Status, 0) << Output;
    return ParseValues(Output);
}

// Piecewise definitions inside expressions (two in one, one without a holding case, one that
// starts with its otherwise), the factorial, every function Free Pascal's Math unit has, quotients
// as divisors, values that are not finite, and a constant expression that single precision would
// spoil.
TEST_F(PascalExport, FormsComputeWhatZymComputes) {
    ASSERT_TRUE(FreePascalFound());
    const std::string File = std::string(ZYM_TEST_DATA) + "/pascal_forms.cellml";
    const std::map<std::string, double> Zym = ZymValues(File);
    // What the forms are there for: values that are not finite, and a piecewise without a case.
    ASSERT_TRUE(std::isinf(Zym.at("c_w")));
    ASSERT_TRUE(std::isnan(Zym.at("c_nanv")));
    ASSERT_TRUE(std::isnan(Zym.at("c_s")));
    ASSERT_EQ(Zym.at("c_r"), 3);
    ASSERT_EQ(Zym.at("c_u"), 14);
    for (const bool Delphi : {false, true}) {
        SCOPED_TRACE(Delphi ? "Delphi for Win32" : "Pascal");
        ExpectSameValues(Zym, CompiledValues(File, Dir / (Delphi ? "delphi" : "pascal"), Delphi),
                         Delphi ? "Delphi for Win32" : "Pascal");
    }
}

// Every published model, as Pascal and as Delphi for Win32.
class CompiledPascalExports : public PublishedModels {};

TEST_P(CompiledPascalExports, ComputeWhatZymComputes) {
    ASSERT_TRUE(FreePascalFound());
    const std::map<std::string, double> Zym = ZymValues(GetParam().string());
    const fs::path Dir =
        fs::temp_directory_path() /
        ("zym-pascal-proof-" + std::to_string(::getpid()) + "-" + GetParam().stem().string());
    fs::remove_all(Dir);
    for (const bool Delphi : {false, true}) {
        SCOPED_TRACE(Delphi ? "Delphi for Win32" : "Pascal");
        ExpectSameValues(
            Zym, CompiledValues(GetParam().string(), Dir / (Delphi ? "delphi" : "pascal"), Delphi),
            Delphi ? "Delphi for Win32" : "Pascal");
    }
    fs::remove_all(Dir);
}

INSTANTIATE_TEST_SUITE_P(Published, CompiledPascalExports, ::testing::ValuesIn(RealModels()),
                         [](const auto& Info) { return TestName(Info.param); });

} // namespace
