/*
 * Builds the objects of a CellML model, counts and finds names among them, and drives the
 * validation of the whole. An object takes its file name from its owner and keeps a plain pointer
 * back to that owner, which must therefore stay alive as long as the object is used. Counting
 * walks a list as it stands and so sees duplicates, while finding goes through the sorted lists
 * and may reorder them. Validation clears old results, then checks, analyses and compares units,
 * in that order, since the later steps read what the earlier ones established.
 */
#include "CellMLModel.h"

#include "CellMLUnitsAnalysis.h"
#include "CommonModule.h"
#include "Keywords.h"

#include <algorithm>
#include <array>

namespace {

// Prefix names with their powers of ten, sorted with CompareStr for the binary search.
struct TCellMLUnitPrefix {
    std::string_view Name;
    int Value;
};

// Built and sorted on the first call, so the entries may be written in whatever order reads best.
// Sort and search must use the same comparison, or the binary search misses names that are there.
const std::array<TCellMLUnitPrefix, 20>& PrefixTable() {
    static const std::array<TCellMLUnitPrefix, 20> Table = [] {
        std::array<TCellMLUnitPrefix, 20> Result = {{
            {"yotta", 24}, {"zetta", 21},  {"exa", 18},   {"peta", 15},   {"tera", 12},
            {"giga", 9},   {"mega", 6},    {"kilo", 3},   {"hecto", 2},   {"deka", 1},
            {"deci", -1},  {"centi", -2},  {"milli", -3}, {"micro", -6},  {"nano", -9},
            {"pico", -12}, {"femto", -15}, {"atto", -18}, {"zepto", -21}, {"yocto", -24},
        }};
        std::sort(Result.begin(), Result.end(),
                  [](const auto& A, const auto& B) { return CompareStr(A.Name, B.Name) < 0; });
        return Result;
    }();
    return Table;
}

// Kept in CompareStr order for the binary search in IsStandardUnit. The names must match those in
// the table of the units analysis: a name known only here would count as standard but could not be
// reduced.
const std::array<std::string_view, 34>& StandardUnits() {
    static const std::array<std::string_view, 34> Table = [] {
        std::array<std::string_view, 34> Result = {
            "ampere",   "becquerel", "candela", "celsius", "coulomb", "dimensionless", "farad",
            "gram",     "gray",      "henry",   "hertz",   "joule",   "katal",         "kelvin",
            "kilogram", "liter",     "litre",   "lumen",   "lux",     "meter",         "metre",
            "mole",     "newton",    "ohm",     "pascal",  "radian",  "second",        "siemens",
            "sievert",  "steradian", "tesla",   "volt",    "watt",    "weber"};
        std::sort(Result.begin(), Result.end(),
                  [](std::string_view A, std::string_view B) { return CompareStr(A, B) < 0; });
        return Result;
    }();
    return Table;
}

// Compares for equality item by item, so it works on const lists, leaves their order alone and
// counts duplicates, which a binary search would hide.
template <typename TList> int CountNamed(const TList& List, std::string_view Name) {
    int Result = 0;
    for (const auto* Item : List)
        if (Item->Name == Name)
            ++Result;
    return Result;
}

} // namespace

TCellMLUnit::TCellMLUnit(TCellMLUnits* Units) : TCellMLNamedObject(Units->FileName), Units(Units) {}

int TCellMLUnit::PrefixVal(std::string_view Name) {
    const auto& Table = PrefixTable();
    auto It =
        std::lower_bound(Table.begin(), Table.end(), Name, [](const auto& P, std::string_view N) {
            return CompareStr(P.Name, N) < 0;
        });
    // The bound is merely the first entry not less than Name, so equality decides: "milli" gives
    // -3, "Milli" gives 0. No entry has the value 0, which leaves it free to mean that the name is
    // no prefix.
    if (It != Table.end() && It->Name == Name)
        return It->Value;
    return 0;
}

TCellMLUnits::TCellMLUnits(TCellMLModel* Model)
    : TCellMLNamedObject(Model->FileName), Model(Model) {}

TCellMLUnits::TCellMLUnits(TCellMLComponent* Component)
    : TCellMLNamedObject(Component->FileName), Component(Component) {}

TCellMLVariable::TCellMLVariable(TCellMLComponent* Component)
    : TCellMLNamedObject(Component->FileName), Component(Component) {}

TCellMLComponent::TCellMLComponent(TCellMLModel* Model)
    : TCellMLNamedObject(Model->FileName), Model(Model) {}

// A component that defines "volt" once gets 2 here when the model has no definition of it: 1 for
// the standard unit and 1 for its own.
int TCellMLComponent::NbOfUnits(std::string_view Name) const {
    return Model->NbOfUnits(Name) + CountNamed(UnitsList, Name);
}

int TCellMLComponent::NbOfOwnUnits(std::string_view Name) const {
    return (TCellMLModel::IsStandardUnit(Name) ? 1 : 0) + CountNamed(UnitsList, Name);
}

// Null does not mean that the name is unknown: "metre" without a definition of its own gives null
// here, yet NbOfUnits counts it.
TCellMLUnits* TCellMLComponent::FindUnit(std::string_view Name) {
    if (TCellMLUnits* Own = UnitsList.Find(Name))
        return Own;
    return Model->FindUnit(Name);
}

int TCellMLComponent::NbOfVariables(std::string_view Name) const {
    return CountNamed(VariableList, Name);
}

TCellMLComponentRef::TCellMLComponentRef(TCellMLGroup* Group)
    : TCellMLNamedObject(Group->FileName), Group(Group) {}

// Group stays null in a nested reference, so code that needs the group must climb through
// GetTopOwnerGroup.
TCellMLComponentRef::TCellMLComponentRef(TCellMLComponentRef* ParentRef)
    : TCellMLNamedObject(ParentRef->FileName), ParentRef(ParentRef) {}

// Adds up the whole subtree: a reference "A" with the children "B" and "A" gives 2 for "A".
int TCellMLComponentRef::NbOfComponentRefs(std::string_view Name) const {
    int Result = this->Name == Name ? 1 : 0;
    for (const TCellMLComponentRef* Child : ComponentRefList)
        Result += Child->NbOfComponentRefs(Name);
    return Result;
}

int TCellMLComponentRef::NbOfComponents(std::string_view Name) const {
    return GetTopOwnerGroup()->Model->NbOfComponents(Name);
}

TCellMLGroup* TCellMLComponentRef::GetTopOwnerGroup() const {
    const TCellMLComponentRef* Ref = this;
    while (Ref->ParentRef)
        Ref = Ref->ParentRef;
    return Ref->Group;
}

TCellMLGroup::TCellMLGroup(TCellMLModel* Model)
    : TCellMLNamedObject(Model->FileName), Model(Model) {}

int TCellMLGroup::NbOfComponentRefs(std::string_view Name) const {
    int Result = 0;
    for (const TCellMLComponentRef* Ref : ComponentRefList)
        Result += Ref->NbOfComponentRefs(Name);
    return Result;
}

TCellMLMapVariables::TCellMLMapVariables(TCellMLConnection* Connection)
    : TCellMLObject(Connection->FileName), Connection(Connection) {}

TCellMLConnection::TCellMLConnection(TCellMLModel* Model)
    : TCellMLObject(Model->FileName), Model(Model) {}

TCellMLModel::TCellMLModel(std::string FileName) : TCellMLNamedObject(std::move(FileName)) {}

bool TCellMLModel::IsValid() {
    CommonModule().ClearSpecMsgs(FileName);
    // What an earlier analysis left goes, even when the checks fail.
    ModelVariableList.Clear();
    // The binary search of Find works with this order alone, and SetCompare does not mark the list
    // for sorting. Putting it back while the list is empty leaves no items in another order.
    ModelVariableList.SetCompare(&TCellMLSortedList<TCellMLModelVariable>::CompareByName);
    ModelEquationList.Clear();
    // This frees the converted trees. The variable and equation records, which hold plain pointers
    // to trees, are already gone by now.
    ConversionEquations.clear();
    FactorialUsed = false;
    if (!Check())
        return false;
    // The result is held back so that the units are compared even when the analysis fails.
    const bool Analysed = Analyse();
    // Units never make a model invalid: their mismatches are warnings.
    CheckEquationUnits(*this);
    return Analysed;
}

bool TCellMLModel::IsStandardUnit(std::string_view Name) {
    const auto& Table = StandardUnits();
    auto It = std::lower_bound(
        Table.begin(), Table.end(), Name,
        [](std::string_view A, std::string_view B) { return CompareStr(A, B) < 0; });
    return It != Table.end() && *It == Name;
}

int TCellMLModel::NbOfUnits(std::string_view Name) const {
    return (IsStandardUnit(Name) ? 1 : 0) + CountNamed(UnitsList, Name);
}

int TCellMLModel::NbOfComponents(std::string_view Name) const {
    return CountNamed(ComponentList, Name);
}

int TCellMLModel::NbOfEncapsulations() const {
    int Result = 0;
    for (const TCellMLGroup* Group : GroupList)
        if (Group->Encapsulation)
            ++Result;
    return Result;
}

// An empty name counts the unnamed containment groups, whose Name is empty too.
int TCellMLModel::NbOfContainments(std::string_view Name) const {
    int Result = 0;
    for (const TCellMLGroup* Group : GroupList)
        if (Group->Containment && Group->Name == Name)
            ++Result;
    return Result;
}

// Ref must not be null, as its name is read before anything else. With several matches, a parent
// wins over its children and an earlier branch over a later one.
TCellMLComponentRef* TCellMLModel::FindComponentRef(std::string_view Name,
                                                    TCellMLComponentRef* Ref) {
    if (Ref->Name == Name)
        return Ref;
    for (TCellMLComponentRef* Child : Ref->ComponentRefList)
        if (TCellMLComponentRef* Found = FindComponentRef(Name, Child))
            return Found;
    return nullptr;
}

bool IsCellMLIdentifier(std::string_view Name) {
    size_t I = 0;
    while (I < Name.size() && Name[I] == '_')
        ++I;
    auto IsLetter = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); };
    // Rejects an empty name, underscores alone and "_1"; "_x1" goes on. Letters are tested by
    // ASCII range so that the locale has no say.
    if (I == Name.size() || !IsLetter(Name[I]))
        return false;
    for (++I; I < Name.size(); ++I) {
        const char C = Name[I];
        if (!IsLetter(C) && !(C >= '0' && C <= '9') && C != '_')
            return false;
    }
    return IsKeyword(Name) == TCellMLSym::Identifier;
}
