// Connected variables whose units differ by a factor or an offset: the value converted where it
// crosses the connection, in the run; units of other dimensions refused.

#include "CellMLDocument.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "HodgkinHuxleyInVolt.h"
#include "MachineMemory.h"
#include "ODEIntegrator.h"
#include "SharedModels.h"
#include "SimulationRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A model read and compiled, its arrays after init() and one compute at t = 0.
struct TCompiled {
    bool Valid = false;
    TCellMLModelRuntime Runtime;
    TSimulationArrays Arrays;
    std::vector<std::string> Messages;

    // A variable's value by component_name, wherever the runtime keeps it.
    double Value(const std::string& Name) const {
        const auto Find = [&](const std::vector<TCellMLModelRuntimeVariable>& List,
                              const std::vector<double>& Values) {
            for (size_t I = 0; I < List.size(); ++I)
                if (List[I].Component + "_" + List[I].Name == Name)
                    return Values[I];
            return std::nan("");
        };
        for (const double V :
             {Find(Runtime.StateVariables, Arrays.Y), Find(Runtime.Constants, Arrays.Csts),
              Find(Runtime.ComputedVariables, Arrays.Computed)})
            if (!std::isnan(V))
                return V;
        return std::nan("");
    }
};

TCompiled Compile(const std::string& FileName) {
    SetZymControlWord();
    CommonModule().ClearMsgs();
    TCompiled Result;
    TCellMLModel Model(FileName);
    TCellMLDocument Document(FileName);
    Result.Valid = Document.ReadValidModel(Model, Document.Kind(), false) ==
                   TCellMLDocument::TReadResult::Valid;
    for (const TMessage& Message : CommonModule().Msgs())
        Result.Messages.push_back(Message.Line);
    if (!Result.Valid)
        return Result;
    CompileModel(Model, Result.Runtime, TTier::X87);
    Result.Arrays = InitialArrays(Result.Runtime);
    Result.Runtime.ComputeProc(0, Result.Arrays.Y.data(), Result.Arrays.dY.data(),
                               Result.Arrays.Csts.data(), Result.Arrays.Computed.data());
    return Result;
}

fs::path Suite(const std::string& Folder, const std::string& Name) {
    return SharedModels::Folder() / "units" / Folder / Name;
}

bool Holds(const std::vector<std::string>& Lines, const std::string& Text) {
    return std::any_of(Lines.begin(), Lines.end(), [&](const std::string& Line) {
        return Line.find(Text) != std::string::npos;
    });
}

} // namespace

// Each file of the suite connects A.x to a variable of B in other units: that variable holds
// A.x's value converted, Value * Factor + Offset, and one information message says so.
TEST(UnitConversion, ConnectedValuesAreConvertedByTheirUnitsFactor) {
    if (!SharedModels::Present())
        GTEST_SKIP() << SharedModels::AbsentText();
    const struct {
        const char* File;
        const char* Target;
        double Factor;
        double Offset;
    } Cases[] = {
        {"5.2.7.unit_conversion_dimensionless_multiplier_1.cellml", "B_y", 2, 0},
        {"5.2.7.unit_conversion_dimensionless_multiplier_2.cellml", "B_y", 1e6, 0},
        {"5.2.7.unit_conversion_dimensionless_offset.cellml", "B_y", 1, -1},
        {"5.2.7.unit_conversion_less_obvious.cellml", "B_y", 1e-3, 0},
        {"5.2.7.unit_conversion_multiplier.cellml", "B_x", 2.54, 0},
        // A UK adult shoe size is 35 barleycorns at size 12, a barleycorn a third of an inch.
        {"5.2.7.unit_conversion_offset.cellml", "B_x", 2.54 / 3, 2.54 / 3 * 23},
        {"5.2.7.unit_conversion_prefix.cellml", "B_y", 1e-9, 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.File);
        const TCompiled C = Compile(Suite("unit_conversion_convertible", Case.File).string());
        ASSERT_TRUE(C.Valid);
        const double Source = C.Value("A_x");
        const double Converted = C.Value(Case.Target);
        ASSERT_TRUE(std::isfinite(Source));
        EXPECT_NEAR(Converted, Source * Case.Factor + Case.Offset,
                    1e-14 * std::fabs(Source * Case.Factor + Case.Offset));
        EXPECT_EQ(std::count_if(
                      C.Messages.begin(), C.Messages.end(),
                      [](const std::string& Line) { return Line.rfind("[Information] ", 0) == 0; }),
                  1);
        EXPECT_TRUE(Holds(C.Messages, "'A.x' (")) << C.Messages.front();
    }
    // Units equal under other names, and dimensionless ones raised to a power, need nothing.
    for (const char* File : {"5.2.7.unit_conversion_different_names_same_unit.cellml",
                             "5.2.7.unit_conversion_dimensionless_exponent.cellml"}) {
        const TCompiled C = Compile(Suite("unit_conversion_convertible", File).string());
        EXPECT_TRUE(C.Valid) << File;
        EXPECT_FALSE(Holds(C.Messages, "[Information]")) << File;
    }
}

TEST(UnitConversion, UnitsOfOtherDimensionsAreRefusedWithBothNamed) {
    if (!SharedModels::Present())
        GTEST_SKIP() << SharedModels::AbsentText();
    const TCompiled Volt = Compile(
        Suite("unit_conversion_inconvertible", "5.2.7.unit_conversion_inconvertible_1.cellml")
            .string());
    EXPECT_FALSE(Volt.Valid);
    EXPECT_TRUE(Holds(Volt.Messages,
                      "'A.x' ('volt') and 'B.y' ('meter') cannot be connected: their units have "
                      "different dimensions"));
    const TCompiled Base = Compile(
        Suite("unit_conversion_inconvertible", "5.2.7.unit_conversion_new_base_units.cellml")
            .string());
    EXPECT_FALSE(Base.Valid);
    EXPECT_TRUE(Holds(Base.Messages, "'A.x' ('wooster') and 'B.y' ('dimensionless')"));
}

namespace {

// The membrane potential every millisecond of a 30 ms forward Euler run (steps of 0.01 ms).
std::vector<double> MembranePotential(const std::string& FileName) {
    const TCompiled C = Compile(FileName);
    std::vector<double> Values;
    if (!C.Valid)
        return Values;
    TSimulationArrays A = InitialArrays(C.Runtime);
    const std::unique_ptr<TODEIntegrator> Euler =
        CreateODEIntegrator(TIntegratorKind::ForwardEuler, 0.01);
    size_t V = 0;
    while (V < C.Runtime.StateVariables.size() &&
           !(C.Runtime.StateVariables[V].Component == "membrane" &&
             C.Runtime.StateVariables[V].Name == "V"))
        ++V;
    double T = 0;
    Values.push_back(A.Y.at(V));
    for (int Point = 1; Point <= 30; ++Point) {
        Euler->Execute(C.Runtime.ComputeProc, T, Point, A);
        Values.push_back(A.Y[V]);
    }
    return Values;
}

} // namespace

TEST(UnitConversion, APotentialInVoltRunsAsTheOriginalInMillivolt) {
    const std::string Text = LeakageInVolt();
    ASSERT_FALSE(Text.empty());
    const fs::path File = fs::temp_directory_path() / "zym-hh-leakage-in-volt.txt";
    std::ofstream(File, std::ios::binary) << Text;
    const TCompiled Converted = Compile(File.string());
    ASSERT_TRUE(Converted.Valid) << (Converted.Messages.empty() ? "" : Converted.Messages.front());
    EXPECT_TRUE(Holds(Converted.Messages,
                      "'membrane.V' (millivolt) is converted where it is connected to "
                      "'leakage_current.V' (volt): multiplied by 0.001"));
    // The converted value has a column of its own, in its own units.
    EXPECT_NEAR(Converted.Value("leakage_current_V"), -0.075, 1e-15);

    const std::vector<double> Original =
        MembranePotential(std::string(ZYM_EXAMPLES) + "/hodgkin_huxley_1952.txt");
    const std::vector<double> InVolt = MembranePotential(File.string());
    fs::remove(File);
    ASSERT_EQ(Original.size(), 31u);
    ASSERT_EQ(InVolt.size(), Original.size());
    const auto [Low, High] = std::minmax_element(Original.begin(), Original.end());
    EXPECT_GT(*High - *Low, 50); // an action potential
    for (size_t I = 0; I < Original.size(); ++I)
        EXPECT_NEAR(InVolt[I], Original[I], 1e-12 * (*High - *Low)) << "at " << I << " ms";
}
