/*
 * Reduces units names to powers of seven base units with a multiplier and an offset, and uses this
 * to warn about equations whose units do not fit together. A name is looked up in the component,
 * then in the model, then among the standard units, and definitions are followed recursively. The
 * checker visits an equation's tree from the leaves up, storing the units of a node for its parent
 * to read. Units that cannot be worked out are passed on as unknown and raise no warning. An
 * equation yields at most one warning, for the first fault met.
 */
#include "CellMLUnitsAnalysis.h"

#include "CellMLModel.h"
#include "CommonModule.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

// Room for rounding when exponents, multipliers and offsets are compared: 0.1 added three times
// misses 0.3 by about 6e-17 and still counts as equal.
constexpr double Tolerance = 1e-12;

// The base units by their places in TBaseUnits::Exponents.
constexpr std::array<std::string_view, 7> BaseUnitNames = {
    "ampere", "candela", "kelvin", "kilogram", "metre", "mole", "second"};

// A standard unit of CellML 1.0: exponents of A, cd, K, kg, m, mol, s, its multiplier and its
// offset.
struct TStandardUnit {
    std::string_view Name;
    std::array<double, 7> Exponents;
    double Multiplier = 1;
    double Offset = 0;
};

// A value becomes a base value as value x Multiplier + Offset, so 25 celsius is 25 x 1 + 273.15 =
// 298.15 kelvin. The exponents must follow the order of BaseUnitNames, which Text uses for the
// same places; the order of the rows is free, since the lookup scans them all.
const std::array<TStandardUnit, 34> StandardUnitTable = {{
    // Exponents in the order A, cd, K, kg, m, mol, s.
    {"ampere", {1, 0, 0, 0, 0, 0, 0}},
    {"becquerel", {0, 0, 0, 0, 0, 0, -1}},
    {"candela", {0, 1, 0, 0, 0, 0, 0}},
    {"celsius", {0, 0, 1, 0, 0, 0, 0}, 1, 273.15},
    {"coulomb", {1, 0, 0, 0, 0, 0, 1}},
    {"dimensionless", {0, 0, 0, 0, 0, 0, 0}},
    {"farad", {2, 0, 0, -1, -2, 0, 4}},
    {"gram", {0, 0, 0, 1, 0, 0, 0}, 0.001},
    {"gray", {0, 0, 0, 0, 2, 0, -2}},
    {"henry", {-2, 0, 0, 1, 2, 0, -2}},
    {"hertz", {0, 0, 0, 0, 0, 0, -1}},
    {"joule", {0, 0, 0, 1, 2, 0, -2}},
    {"katal", {0, 0, 0, 0, 0, 1, -1}},
    {"kelvin", {0, 0, 1, 0, 0, 0, 0}},
    {"kilogram", {0, 0, 0, 1, 0, 0, 0}},
    {"liter", {0, 0, 0, 0, 3, 0, 0}, 0.001},
    {"litre", {0, 0, 0, 0, 3, 0, 0}, 0.001},
    {"lumen", {0, 1, 0, 0, 0, 0, 0}}, // candela steradian, the steradian dimensionless
    {"lux", {0, 1, 0, 0, -2, 0, 0}},
    {"meter", {0, 0, 0, 0, 1, 0, 0}},
    {"metre", {0, 0, 0, 0, 1, 0, 0}},
    {"mole", {0, 0, 0, 0, 0, 1, 0}},
    {"newton", {0, 0, 0, 1, 1, 0, -2}},
    {"ohm", {-2, 0, 0, 1, 2, 0, -3}},
    {"pascal", {0, 0, 0, 1, -1, 0, -2}},
    {"radian", {0, 0, 0, 0, 0, 0, 0}},
    {"second", {0, 0, 0, 0, 0, 0, 1}},
    {"siemens", {2, 0, 0, -1, -2, 0, 3}},
    {"sievert", {0, 0, 0, 0, 2, 0, -2}},
    {"steradian", {0, 0, 0, 0, 0, 0, 0}},
    {"tesla", {-1, 0, 0, 1, 0, 0, -2}},
    {"volt", {-1, 0, 0, 1, 2, 0, -3}},
    {"watt", {0, 0, 0, 1, 2, 0, -3}},
    {"weber", {-1, 0, 0, 1, 2, 0, -2}},
}};

const TStandardUnit* FindStandardUnit(std::string_view Name) {
    for (const TStandardUnit& Unit : StandardUnitTable)
        if (Unit.Name == Name)
            return &Unit;
    return nullptr;
}

// The allowance grows with the larger value: at 1e6 a difference of 1e-6 passes. The floor of 1
// keeps it from vanishing when an offset is compared with 0.
bool Close(double A, double B) {
    return std::fabs(A - B) <= Tolerance * std::max({1.0, std::fabs(A), std::fabs(B)});
}

// A definition by name in a list, without the lookup that sorts it (the model is const here).
const TCellMLUnits* FindIn(const TCellMLSortedList<TCellMLUnits>& List, std::string_view Name) {
    for (const TCellMLUnits* Units : List)
        if (Units->Name == Name)
            return Units;
    return nullptr;
}

// An optional number attribute: its value, Default when empty; false when it is no number.
bool NumberOr(const std::string& Text, double Default, double& Value) {
    if (Text.empty()) {
        Value = Default;
        return true;
    }
    // An infinite value or a NaN is refused like a text that is no number, so that it cannot
    // spread into the multiplier.
    return TCommonModule::StrToDouble(Text, Value) && std::isfinite(Value);
}

// Reduce resolves a name and ReduceDefinition combines the references of a definition, each
// calling the other until standard units are reached.
class TUnitsReducer {
  public:
    explicit TUnitsReducer(const TCellMLModel& Model) : Model(Model) {}

    bool Reduce(const TCellMLComponent* Component, std::string_view Name, TBaseUnits& Result) {
        const TCellMLUnits* Definition = Component ? FindIn(Component->UnitsList, Name) : nullptr;
        // The model level is tried only when the component has no definition of that name, and the
        // standard units come last, so a definition hides a standard unit of the same name.
        if (!Definition)
            Definition = FindIn(Model.UnitsList, Name);
        if (!Definition) {
            const TStandardUnit* Standard = FindStandardUnit(Name);
            if (!Standard)
                return false;
            Result = TBaseUnits();
            Result.Exponents = Standard->Exponents;
            Result.Multiplier = Standard->Multiplier;
            Result.Offset = Standard->Offset;
            return true;
        }
        // New base units have no place among the seven exponents, and an empty definition says
        // nothing to reduce. Both fail, and so does whatever is built on them.
        if (Definition->BaseUnits || Definition->UnitList.Empty())
            return false;
        // A definition met again on the way down is circular.
        if (!InProgress.insert(Definition).second)
            return false;
        const bool Reduced = ReduceDefinition(*Definition, Result);
        // Only a repeat on the current path is circular. Taking the definition out again lets two
        // references side by side use the same units, as in a product of one unit with itself.
        InProgress.erase(Definition);
        return Reduced;
    }

  private:
    // May leave Result half filled when it fails, so callers must not read it then.
    bool ReduceDefinition(const TCellMLUnits& Definition, TBaseUnits& Result) {
        // The references of a component's definition are seen from that component.
        const TCellMLComponent* Scope = Definition.Component;
        Result = TBaseUnits();
        // A lone reference can carry an offset. With celsius referred to, multiplier 5/9 and
        // offset 32, Scale is 0.5556 and the offset becomes 273.15 - 17.7778 = 255.3722; a value
        // of 32 then gives 17.7778 + 255.3722 = 273.15 kelvin.
        const bool Single = Definition.UnitList.Count() == 1;
        for (const TCellMLUnit* Unit : Definition.UnitList) {
            TBaseUnits Referred;
            if (!Reduce(Scope, Unit->Name, Referred))
                return false;
            double Prefix = 0;
            if (!Unit->Prefix.empty()) {
                // A 0 from PrefixVal means no prefix name, so the text is then read as a power of
                // ten: "3" has the effect of "kilo", and "0" is accepted as no scaling.
                Prefix = TCellMLUnit::PrefixVal(Unit->Prefix);
                if (Prefix == 0 && !NumberOr(Unit->Prefix, 0, Prefix))
                    return false;
            }
            double Exponent = 1;
            double Multiplier = 1;
            double Offset = 0;
            if (!NumberOr(Unit->Exponent, 1, Exponent) ||
                !NumberOr(Unit->Multiplier, 1, Multiplier) || !NumberOr(Unit->Offset, 0, Offset))
                return false;
            for (size_t I = 0; I < Result.Exponents.size(); ++I)
                Result.Exponents[I] += Exponent * Referred.Exponents[I];
            // The exponent applies to the prefix and to the referred units, but not to the
            // multiplier: centi, metre, exponent 2 and multiplier 3 give 3 x 0.01^2 = 0.0003.
            const double Scale =
                Multiplier * std::pow(std::pow(10.0, Prefix) * Referred.Multiplier, Exponent);
            Result.Multiplier *= Scale;
            // Offsets matter for a single reference with exponent 1 only (the value in the units
            // referred to is Scale x (value - Offset) there); a product of units has none.
            if (Single && Exponent == 1)
                Result.Offset = Referred.Offset - Scale * Offset;
        }
        // Later conversions and quotients divide by the multiplier, so a zero must not get
        // through, nor a product that overflowed.
        return std::isfinite(Result.Multiplier) && Result.Multiplier != 0 &&
               std::isfinite(Result.Offset);
    }

    const TCellMLModel& Model;
    std::set<const TCellMLUnits*> InProgress;
};

std::string NumberText(double Value) { return TCommonModule::DoubleToStr(Value); }

} // namespace

// Looks at the exponents alone: radian passes, and so does a ratio with a multiplier of 0.01. Code
// that cares about the scale must test Multiplier as well.
bool TBaseUnits::Dimensionless() const {
    if (Boolean)
        return false;
    for (double Exponent : Exponents)
        if (std::fabs(Exponent) > Tolerance)
            return false;
    return true;
}

// A boolean matches only another boolean, so it differs from a dimensionless number although its
// exponents are all 0 too.
bool TBaseUnits::SameDimensions(const TBaseUnits& Other) const {
    if (Boolean != Other.Boolean)
        return false;
    for (size_t I = 0; I < Exponents.size(); ++I)
        if (std::fabs(Exponents[I] - Other.Exponents[I]) > Tolerance)
            return false;
    return true;
}

bool TBaseUnits::Equivalent(const TBaseUnits& Other) const {
    return SameDimensions(Other) && Close(Multiplier, Other.Multiplier) &&
           Close(Offset, Other.Offset);
}

// Leaves out what is neutral: exponents of 0, powers and multipliers of 1, and an offset of 0. A
// newton reads kilogram.metre.second^ followed by the text of -2.
std::string TBaseUnits::Text() const {
    if (Boolean)
        return "boolean";
    std::string Dimensions;
    for (size_t I = 0; I < Exponents.size(); ++I) {
        const double Exponent = Exponents[I];
        if (std::fabs(Exponent) <= Tolerance)
            continue;
        if (!Dimensions.empty())
            Dimensions += '.';
        Dimensions += BaseUnitNames[I];
        if (!Close(Exponent, 1))
            Dimensions += '^' + NumberText(Exponent);
    }
    if (Dimensions.empty())
        Dimensions = "dimensionless";
    std::string Result =
        Close(Multiplier, 1) ? Dimensions : NumberText(Multiplier) + ' ' + Dimensions;
    if (!Close(Offset, 0))
        Result += ", offset " + NumberText(Offset);
    return Result;
}

bool ReduceUnits(const TCellMLModel& Model, const TCellMLComponent* Component,
                 std::string_view Name, TBaseUnits& Result) {
    TUnitsReducer Reducer(Model);
    // Reducing into a local keeps the caller's Result untouched on failure.
    TBaseUnits Reduced;
    if (!Reducer.Reduce(Component, Name, Reduced))
        return false;
    Result = Reduced;
    return true;
}

bool UnitsConversion(const TBaseUnits& From, const TBaseUnits& To, double& Factor, double& Offset) {
    if (!From.SameDimensions(To))
        return false;
    // Value in From -> base: Value x From.Multiplier + From.Offset; base -> To: (b - To.Offset) /
    // To.Multiplier.
    Factor = From.Multiplier / To.Multiplier;
    // The converted value is value x Factor + Offset: from celsius to kelvin 1 and 273.15, from
    // kelvin to celsius 1 and -273.15. To must have a multiplier other than 0, which ReduceUnits
    // ensures for its results.
    Offset = (From.Offset - To.Offset) / To.Multiplier;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The units of the equations

namespace {

using K = TMathMLNodeKind;

// What a node of an equation stands for as far as units go.
struct TNodeUnits {
    // Independent of Constant: a number whose units cannot be reduced still has a value and may
    // serve as an exponent.
    bool Known = false;
    TBaseUnits Units;
    std::string Name;      // the units name of a number or a variable, for the messages
    bool Constant = false; // made of numbers and constants alone, with Value as its value
    double Value = 0;
};

std::string Quoted(std::string_view Name) { return "'" + std::string(Name) + "'"; }

std::string Describe(const TNodeUnits& Node) {
    const std::string Text = Node.Units.Text();
    // The name is given only when it adds something, so a metre is not described as "metre
    // (metre)".
    if (Node.Name.empty() || Node.Name == Text)
        return Text;
    return Node.Name + " (" + Text + ")";
}

// The allowance takes up the rounding that 1/Degree brings in when a root is taken.
bool HasWholeExponents(const TBaseUnits& Units) {
    for (double Exponent : Units.Exponents)
        if (std::fabs(Exponent - std::round(Exponent)) > 1e-9)
            return false;
    return true;
}

// The multiplier is raised along with the exponents: the square root of a unit with metre^2 and
// 1e-6 has metre and 1e-3. The offset is dropped, as a power has none.
TBaseUnits Raised(const TBaseUnits& Units, double Power) {
    TBaseUnits Result;
    for (size_t I = 0; I < Units.Exponents.size(); ++I)
        Result.Exponents[I] = Units.Exponents[I] * Power;
    Result.Multiplier = std::pow(Units.Multiplier, Power);
    return Result;
}

// Sign is 1 for a product and -1 for a quotient. Millivolt times milliampere gets the multiplier
// 0.001 x 0.001 = 1e-6; offsets do not survive.
TBaseUnits Product(const TBaseUnits& A, const TBaseUnits& B, double Sign) {
    TBaseUnits Result;
    for (size_t I = 0; I < A.Exponents.size(); ++I)
        Result.Exponents[I] = A.Exponents[I] + Sign * B.Exponents[I];
    Result.Multiplier = Sign > 0 ? A.Multiplier * B.Multiplier : A.Multiplier / B.Multiplier;
    return Result;
}

// Stands for whatever cannot be judged, and also for a node where a fault was found. The checks
// let it pass.
TNodeUnits Unknown() { return TNodeUnits(); }

TNodeUnits Dimensionless() {
    TNodeUnits Result;
    Result.Known = true;
    return Result;
}

TNodeUnits Boolean() {
    TNodeUnits Result;
    Result.Known = true;
    Result.Units.Boolean = true;
    return Result;
}

// The text of a mismatch between two units that should be equivalent: What, then how they
// differ.
std::string Mismatch(const std::string& What, const TNodeUnits& A, const TNodeUnits& B) {
    // To be called for units that are not equivalent. The tests run from coarse to fine, so once
    // dimensions and multipliers agree, the offset is the one difference left.
    std::string How;
    if (!A.Units.SameDimensions(B.Units)) {
        How = " have different units: ";
    } else if (!Close(A.Units.Multiplier, B.Units.Multiplier)) {
        double Factor = A.Units.Multiplier / B.Units.Multiplier;
        // Turned over so that the message names a factor above 1: 0.001 against 1 is reported as
        // 1000, whichever side is the larger.
        if (Factor < 1)
            Factor = 1 / Factor;
        How = " have units that differ by a factor of " + NumberText(Factor) + ": ";
    } else {
        How = " have units that differ by an offset: ";
    }
    return What + How + Describe(A) + " and " + Describe(B);
}

// One checker serves all equations of a model. Component, Subject, Results and Fault belong to the
// equation at hand and are set anew by Check; Cache lives on, so the units definitions must not
// change while the checker is in use.
class TEquationUnitsChecker {
  public:
    explicit TEquationUnitsChecker(TCellMLModel& Model) : Model(Model) {}

    void Check(TMathMLEquation& Equation) {
        TMathMLEquationBinTree* Root = Equation.Tree.get();
        if (!Root || Root->Kind != K::eqdef || !Root->Left)
            return;
        Component = Equation.Component;
        // In a rate, the right child of the diff node is the variable that changes and the left
        // one what it is differentiated by.
        const TMathMLEquationBinTree* Defined =
            Root->Left->Kind == K::diff ? Root->Left->Right.get() : Root->Left.get();
        Subject = std::string("the equation of ") +
                  (Root->Left->Kind == K::diff ? "the rate of " : "") +
                  Quoted(Defined ? Defined->Text : std::string()) + " in component " +
                  Quoted(Component->Name);
        Results.clear();
        Fault.clear();
        // Children must come before their parents, because Visit reads the operands' units from
        // Results.
        for (TMathMLEquationBinTree* Node : PostOrder(Root)) {
            Results[Node] = Visit(*Node);
            // Going on after a fault could replace its text with that of a later one, and the
            // nodes above would rest on a result that is already in doubt.
            if (!Fault.empty()) {
                const int LineNb = Equation.LineNb >= 0 ? Equation.LineNb : Root->LineNb;
                CommonModule().AddMsg(TMsgKind::Warning, Equation.FileName, false, Fault, -1,
                                      LineNb);
                return;
            }
        }
    }

  private:
    // A missing child gives an unknown, non-constant result, so Visit can fetch both operands
    // before it looks at the kind of node. The static object keeps the returned reference good
    // after the call.
    const TNodeUnits& Of(const std::unique_ptr<TMathMLEquationBinTree>& Node) {
        static const TNodeUnits None;
        if (!Node)
            return None;
        auto It = Results.find(Node.get());
        return It == Results.end() ? None : It->second;
    }

    TNodeUnits Named(const std::string& UnitsName, const TCellMLComponent* Scope = nullptr) {
        if (!Scope)
            Scope = Component;
        // The scope is part of the key since two components may define the same name differently.
        // A failed reduction is kept as well, so it is not tried again.
        const auto Key = std::make_pair(Scope, UnitsName);
        auto It = Cache.find(Key);
        if (It == Cache.end()) {
            TBaseUnits Units;
            const bool Reduced = ReduceUnits(Model, Scope, UnitsName, Units);
            It = Cache.emplace(Key, std::make_pair(Reduced, Units)).first;
        }
        TNodeUnits Result;
        Result.Known = It->second.first;
        Result.Units = It->second.second;
        Result.Name = UnitsName;
        return Result;
    }

    // A variable that no equation computes stands for its initial value (that of its source when
    // it is mapped, if their units are alike): a Hill coefficient held in a variable is as
    // constant an exponent as a number.
    void ConstantValue(const TCellMLVariable& Variable, TNodeUnits& Result) {
        // Reads the variables that the model's analysis builds, so the analysis has to come first.
        // Without a record the variable simply does not count as constant.
        const TCellMLModelVariable* Source = Model.MapVariable(Component->Name, Variable.Name);
        if (!Source || Source->VarState != TCellMLModelVariableState::vsConstant)
            return;
        // The initial value is taken over as it stands, without conversion, so across components
        // it can be used only when both units are equivalent.
        if (Source->ComponentName != Component->Name) {
            const TCellMLComponent* Owner = Model.FindComponent(Source->ComponentName);
            const TNodeUnits SourceUnits = Owner ? Named(Source->Units, Owner) : TNodeUnits();
            if (!SourceUnits.Known || !Result.Known || !SourceUnits.Units.Equivalent(Result.Units))
                return;
        }
        double Value = 0;
        if (TCommonModule::StrToDouble(Source->InitialValue, Value) && std::isfinite(Value)) {
            Result.Constant = true;
            Result.Value = Value;
        }
    }

    // Operands that should be in equivalent units; false with the fault set when they are not.
    bool Alike(const TNodeUnits& A, const TNodeUnits& B, const std::string& What) {
        // With one side unknown there is nothing to compare, so no fault is raised.
        if (!A.Known || !B.Known || A.Units.Equivalent(B.Units))
            return true;
        Fault = Mismatch(What, A, B);
        return false;
    }

    // Scaled ratios pass too, as the multiplier is not looked at.
    bool NeedDimensionless(const TNodeUnits& Operand, const std::string& What) {
        if (!Operand.Known || Operand.Units.Dimensionless())
            return true;
        Fault =
            What + " in " + Subject + " must be dimensionless, not in units " + Describe(Operand);
        return false;
    }

    bool NeedBoolean(const TNodeUnits& Operand, const std::string& What) {
        if (!Operand.Known || Operand.Units.Boolean)
            return true;
        Fault = What + " in " + Subject +
                " must be a boolean (a comparison or a logical value), not a value in units " +
                Describe(Operand);
        return false;
    }

    bool NeedNumber(const TNodeUnits& Operand, const std::string& What) {
        if (!Operand.Known || !Operand.Units.Boolean)
            return true;
        Fault = What + " in " + Subject + " must be a value in units, not a boolean";
        return false;
    }

    // The units of a power of Base, or a root of it when Inverse is set, by Degree.
    TNodeUnits Power(const TNodeUnits& Base, const TNodeUnits& Degree, bool Inverse,
                     const std::string& What) {
        if (!NeedDimensionless(Degree, What) ||
            !NeedNumber(Base, Inverse ? "the radicand of a root" : "the base of a power"))
            return Unknown();
        if (!Base.Known)
            return Unknown();
        if (Degree.Constant) {
            // The power is 1 / Degree, which does not exist for a degree of 0.
            if (Inverse && Degree.Value == 0)
                return Unknown();
            TNodeUnits Result;
            // A root of degree 2 of metre^2 gives 2 x 0.5 = 1, a plain metre, which is known;
            // metre to the power 0.5 ends as unknown.
            Result.Units = Raised(Base.Units, Inverse ? 1 / Degree.Value : Degree.Value);
            // Units with fractional dimensions are left unchecked: 3 metres to the power 0.5 may
            // stand for a length.
            Result.Known =
                HasWholeExponents(Result.Units) && std::isfinite(Result.Units.Multiplier);
            return Result;
        }
        // With an exponent that varies, the dimensions of the result would vary with it.
        if (!Base.Units.Dimensionless()) {
            Fault = std::string(Inverse ? "a root" : "a power") + " in " + Subject +
                    " of a value in units " + Describe(Base) + " needs a constant " +
                    (Inverse ? "degree" : "exponent") +
                    "; only a dimensionless value may have one that varies";
            return Unknown();
        }
        // A multiplier of 1 stays 1 under every exponent. One of 0.01 would become 0.01^x, which
        // cannot be told without x.
        return Close(Base.Units.Multiplier, 1) ? Dimensionless() : Unknown();
    }

    // Evaluates a node of constant operands.
    static void Evaluate(TMathMLEquationBinTree& Node, TNodeUnits& Result, const TNodeUnits& L,
                         const TNodeUnits& R) {
        // Fills in Constant and Value and leaves the units alone, so a value can be followed even
        // where the units are unknown.
        const bool Both = L.Constant && R.Constant;
        switch (Node.Kind) {
        case K::plus:
            Result.Constant = Node.IsUnary() ? L.Constant : Both;
            Result.Value = Node.IsUnary() ? L.Value : L.Value + R.Value;
            break;
        case K::minus:
            Result.Constant = Node.IsUnary() ? L.Constant : Both;
            Result.Value = Node.IsUnary() ? -L.Value : L.Value - R.Value;
            break;
        case K::times:
            Result.Constant = Both;
            Result.Value = L.Value * R.Value;
            break;
        case K::divide:
            Result.Constant = Both && R.Value != 0;
            Result.Value = Result.Constant ? L.Value / R.Value : 0;
            break;
        case K::power:
            Result.Constant = Both;
            Result.Value = std::pow(L.Value, R.Value);
            break;
        case K::degree:
            Result.Constant = L.Constant;
            Result.Value = L.Value;
            break;
        // Keeps what Result came with; for a logbase node that is the copy of its operand.
        default: break;
        }
        // An overflow, or a power such as (-1)^0.5, has no usable value, so the node no longer
        // counts as constant.
        if (Result.Constant && !std::isfinite(Result.Value))
            Result.Constant = false;
    }

    // Gives the units of one node from those of its operands. A fault is reported through Fault,
    // not through the returned value.
    TNodeUnits Visit(TMathMLEquationBinTree& Node) {
        const TNodeUnits& L = Of(Node.Left);
        const TNodeUnits& R = Of(Node.Right);
        const std::string Operator = Quoted(MathMLName(Node.Kind));
        TNodeUnits Result;
        switch (Node.Kind) {
        case K::none: return Unknown();
        case K::cn: {
            Result = Named(Node.Units);
            Result.Constant =
                TCommonModule::StrToDouble(Node.Text, Result.Value) && std::isfinite(Result.Value);
            return Result;
        }
        case K::ci: {
            const TCellMLVariable* Variable = Component->FindVariable(Node.Text);
            if (!Variable)
                return Unknown();
            Result = Named(Variable->Units);
            ConstantValue(*Variable, Result);
            return Result;
        }
        case K::piecewise:
            if (Node.Right && !Alike(L, R, "the cases of a piecewise expression in " + Subject))
                return Unknown();
            // One case that cannot be judged leaves the whole expression open, instead of the
            // known case speaking for both.
            if (Node.Right && (!L.Known || !R.Known))
                return Unknown();
            return L;
        case K::piece:
            // The returned flag can be ignored, because Check looks at Fault right after the
            // visit.
            NeedBoolean(R, "the condition of a case of a piecewise expression");
            return L;
        case K::otherwise: return L;
        case K::eqdef: Alike(L, R, "the two sides of " + Subject); return Unknown();
        case ZYM_RELATION_KINDS: {
            std::string Symbol(DisplayText(Node.Kind));
            // Spaces around the operator's display text would otherwise end up inside the quotes
            // of the message.
            Symbol.erase(0, Symbol.find_first_not_of(' '));
            Symbol.erase(Symbol.find_last_not_of(' ') + 1);
            Alike(L, R, "the two sides of a comparison " + Quoted(Symbol) + " in " + Subject);
            return Boolean();
        }
        case K::plus:
        case K::minus:
            if (Node.IsUnary()) {
                Result = L;
                // The result is an expression and no longer the variable or number that the name
                // came from.
                Result.Name.clear();
                if (NeedNumber(L, "the operand of a unary " + Operator))
                    Evaluate(Node, Result, L, R);
                return Result;
            }
            if (!NeedNumber(L, "an operand of " + Operator) ||
                !NeedNumber(R, "an operand of " + Operator) ||
                !Alike(L, R,
                       std::string("the terms of a ") +
                           (Node.Kind == K::plus ? "sum" : "difference") + " in " + Subject))
                return Unknown();
            if (L.Known && R.Known) {
                Result = L;
                // A shared name is kept for the messages; where equivalent units go by two names,
                // the text of the base units is used instead.
                Result.Name = L.Name == R.Name ? L.Name : std::string();
            }
            // Also replaces the constant flag copied from the left operand: a sum is constant only
            // when both terms are.
            Evaluate(Node, Result, L, R);
            return Result;
        case K::times:
        case K::divide:
            if (!NeedNumber(L, "an operand of " + Operator) ||
                !NeedNumber(R, "an operand of " + Operator))
                return Unknown();
            if (L.Known && R.Known) {
                Result.Known = true;
                Result.Units = Product(L.Units, R.Units, Node.Kind == K::times ? 1 : -1);
            }
            Evaluate(Node, Result, L, R);
            return Result;
        case K::power: {
            Result = Power(L, R, false, "the exponent of a power");
            Evaluate(Node, Result, L, R);
            return Result;
        }
        case K::root: {
            // Without a right child the left one is the radicand and the degree is 2. Otherwise
            // the left child is the degree, which is why the operands change places in the second
            // call.
            if (!Node.Right) {
                TNodeUnits Two = Dimensionless();
                Two.Constant = true;
                Two.Value = 2;
                return Power(L, Two, true, "the degree of a root");
            }
            return Power(R, L, true, "the degree of a root");
        }
        case K::abs:
        case K::floor:
        case K::ceiling:
            if (!NeedNumber(L, "the argument of " + Operator))
                return Unknown();
            Result = L;
            Result.Name.clear();
            return Result;
        case K::log:
            // With two children the left is the base and the right the argument. With one, the
            // logarithm is checked like the functions below.
            if (Node.Right) {
                if (!NeedDimensionless(L, "the base of a logarithm") ||
                    !NeedDimensionless(R, "the argument of " + Operator))
                    return Unknown();
                return Dimensionless();
            }
            [[fallthrough]];
        case K::exp:
        case K::ln:
        case K::factorial:
        case ZYM_TRIGONOMETRIC_KINDS:
            if (!NeedDimensionless(L, "the argument of " + Operator))
                return Unknown();
            return Dimensionless();
        case K::and_:
        case K::or_:
        case K::xor_:
            // The second operand is checked only when the first passes, so that the text of the
            // first fault is not overwritten.
            if (NeedBoolean(L, "an operand of " + Operator))
                NeedBoolean(R, "an operand of " + Operator);
            return Boolean();
        case K::not_: NeedBoolean(L, "the operand of " + Operator); return Boolean();
        case K::diff:
            if (L.Known && R.Known) {
                Result.Known = true;
                // Millivolt by millisecond gives 0.001 / 0.001 = 1, the same as volt by second.
                // Offsets drop out, so a rate of celsius matches one of kelvin.
                Result.Units = Product(R.Units, L.Units, -1);
            }
            return Result;
        case K::degree:
        case K::logbase:
            Result = L;
            Evaluate(Node, Result, L, R);
            return Result;
        case K::true_:
        case K::false_: return Boolean();
        case K::pi:
        case K::exponentiale:
            Result = Dimensionless();
            // Being constant, these may serve as exponents of a value that has dimensions.
            Result.Constant = true;
            Result.Value = Node.Kind == K::pi ? 3.14159265358979323846 : 2.71828182845904523536;
            return Result;
        }
        return Unknown();
    }

    TCellMLModel& Model;
    TCellMLComponent* Component = nullptr;
    std::string Subject;
    // Empty as long as the equation has shown no fault; the checks fill it and Check makes a
    // warning of it.
    std::string Fault;
    std::map<std::pair<const TCellMLComponent*, std::string>, std::pair<bool, TBaseUnits>> Cache;
    std::unordered_map<const TMathMLEquationBinTree*, TNodeUnits> Results;
};

} // namespace

// To be run after the analysis, since exponents held in variables get their values from it. A
// single checker for all components lets them share the reduced units.
void CheckEquationUnits(TCellMLModel& Model) {
    TEquationUnitsChecker Checker(Model);
    for (TCellMLComponent* Component : Model.ComponentList)
        for (TMathMLEquation* Equation : Component->EquationList)
            Checker.Check(*Equation);
}
