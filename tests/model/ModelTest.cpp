/*
 * Checks the collation of names, the owning and the lazily sorted lists, the objects of a CellML
 * model with their lookups, and the keywords and identifiers of the text notation. The parts build
 * on each other: CompareStr sets the order of the sorted lists, and the model keeps its
 * components, units and variables in lists. Objects are created with their owner, handed to a list
 * of that owner and then used through the plain pointer that Add returns. Lookups find one object
 * by name, while the counting functions reveal duplicates, which the lists accept.
 */
#include "CellMLList.h"
#include "CellMLModel.h"
#include "Collation.h"
#include "Keywords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

namespace {

// A list item that tells when it is destroyed.
struct TItem {
    // The counter is optional; tests that do not look at lifetimes leave it out.
    explicit TItem(std::string Name, int* Destroyed = nullptr)
        : Name(std::move(Name)), Destroyed(Destroyed) {}
    ~TItem() {
        if (Destroyed)
            ++*Destroyed;
    }
    std::string Name;
    // Not owned: it points to a local of the test, which has to outlive the list.
    int* Destroyed;
};

// Works on either kind of list. Walking through a list does not sort it, so this shows the order
// as it is at the moment.
template <typename TList> std::vector<std::string> Names(const TList& List) {
    std::vector<std::string> Result;
    for (const auto* Item : List)
        Result.push_back(Item->Name);
    return Result;
}

// Appends in the order given and does no lookup, so the list is left unsorted, and marked if a
// name is out of order.
void Fill(TCellMLSortedList<TItem>& List, const std::vector<std::string>& Appended) {
    for (const auto& Name : Appended)
        List.Add(std::make_unique<TItem>(Name));
}

// Swapping the arguments reverses the order. Only names are compared, so items with the same name
// tie.
int ReverseByName(const TItem& A, const TItem& B) { return CompareStr(B.Name, A.Name); }

// --- Collation ------------------------------------------------------------------------------

int Sign(int Value) { return (Value > 0) - (Value < 0); }

// Digits are compared one by one and not as numbers, so "item10" comes before "item9". Case only
// decides between names that are otherwise equal: "aB" comes before "Ab", and both before "abc".
TEST(CollationTest, FixedOrderWhateverTheLocale) {
    // Punctuation, then digits, then letters without regard to case; lower case first on a tie.
    const std::vector<std::string> Expected = {"_x",  "0",  "1a",     "9",     "a",  "A",
                                               "a_b", "ab", "aB",     "Ab",    "AB", "abc",
                                               "b",   "B",  "item10", "item9", "z",  "Z"};
    // With a null pointer setlocale only asks for the current locale. The text it returns may be
    // overwritten by the calls below, hence the copy.
    const char* Saved = std::setlocale(LC_ALL, nullptr);
    const std::string SavedLocale = Saved ? Saved : "C";
    for (const char* Locale : {"C", "C.UTF-8"}) {
        // Not every system has each locale; one that cannot be set is skipped and does not fail
        // the test.
        if (!std::setlocale(LC_ALL, Locale))
            continue;
        std::vector<std::string> Sorted = Expected;
        // Starting from the reverse order makes sure the sort has to do the work.
        std::reverse(Sorted.begin(), Sorted.end());
        std::sort(Sorted.begin(), Sorted.end(),
                  [](const std::string& A, const std::string& B) { return CompareStr(A, B) < 0; });
        EXPECT_EQ(Sorted, Expected) << "locale " << Locale;
    }
    // The locale belongs to the whole process, so later tests would otherwise run under the last
    // one set here.
    std::setlocale(LC_ALL, SavedLocale.c_str());
}

// Sorting and binary search rely on these three properties: swapping the arguments flips the sign,
// 0 means identical texts, and the order carries over from pair to pair. The samples include the
// empty text, case variants, punctuation and bytes outside ASCII.
TEST(CollationTest, IsATotalOrderThatOnlyEqualTextsTie) {
    const std::vector<std::string> Texts = {"",   "a",  "A",   "b",   "ab",       "aB", "Ab", "a1",
                                            "a_", "_a", "a-b", "a b", "\xc3\xa9", "e",  "E",  "10"};
    for (const auto& A : Texts) {
        for (const auto& B : Texts) {
            const int AB = CompareStr(A, B);
            // Only signs are compared, as the size of the result carries no meaning.
            EXPECT_EQ(Sign(AB), -Sign(CompareStr(B, A))) << "'" << A << "' vs '" << B << "'";
            EXPECT_EQ(AB == 0, A == B) << "'" << A << "' vs '" << B << "'";
            for (const auto& C : Texts) {
                // Tests each triple in which A comes before B and B before C; A must then come
                // before C.
                if (AB < 0 && CompareStr(B, C) < 0) {
                    EXPECT_LT(CompareStr(A, C), 0) << A << " < " << B << " < " << C;
                }
            }
        }
    }
}

// --- Lists ----------------------------------------------------------------------------------

TEST(SortedListTest, SortsLazilyOnTheFirstLookup) {
    // SortNeeded is the mark right after appending; AfterLookup is the order once a lookup has
    // run.
    struct TCase {
        std::vector<std::string> Appended;
        bool SortNeeded;
        std::vector<std::string> AfterLookup;
    };
    const std::vector<TCase> Cases = {
        {{}, false, {}},
        {{"x"}, false, {"x"}},
        {{"b", "a"}, true, {"a", "b"}},
        {{"a", "b", "c"}, false, {"a", "b", "c"}},
        {{"a", "a"}, false, {"a", "a"}},
        // Once out of order the list stays marked, even when the next append is in order.
        {{"b", "a", "c"}, true, {"a", "b", "c"}},
        {{"a", "c", "b"}, true, {"a", "b", "c"}},
        {{"B", "a", "A", "b"}, true, {"a", "A", "b", "B"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(::testing::PrintToString(Case.Appended));
        TCellMLSortedList<TItem> List;
        Fill(List, Case.Appended);
        // Neither appending nor reading the names sorts, so the order of appending is still there.
        EXPECT_EQ(Names(List), Case.Appended);
        EXPECT_EQ(List.IsSortNeeded(), Case.SortNeeded);
        // A lookup that finds nothing sorts all the same.
        EXPECT_EQ(List.Find("missing"), nullptr);
        EXPECT_EQ(Names(List), Case.AfterLookup);
        EXPECT_FALSE(List.IsSortNeeded());
        // Names appended twice are looked up twice; which of the equal items is returned is left
        // open.
        for (const auto& Name : Case.Appended) {
            const TItem* Found = List.Find(Name);
            ASSERT_NE(Found, nullptr) << Name;
            EXPECT_EQ(Found->Name, Name);
        }
    }
}

// Equal neighbours are in order, so a duplicate does not set the mark, and the lookup leaves the
// list as it was.
TEST(SortedListTest, ListInNameOrderIsNeverSorted) {
    TCellMLSortedList<TItem> List;
    Fill(List, {"a", "b", "b", "c"});
    EXPECT_FALSE(List.IsSortNeeded());
    ASSERT_NE(List.Find("b"), nullptr);
    EXPECT_EQ(Names(List), (std::vector<std::string>{"a", "b", "b", "c"}));
}

TEST(SortedListTest, LookupStillFindsByNameUnderAnotherOrder) {
    TCellMLSortedList<TItem> List;
    Fill(List, {"b", "d", "a", "c"});
    // From here on the list is no longer in name order, so a lookup that simply searched it by
    // name would miss items.
    List.SetCompare(&ReverseByName);
    List.Sort();
    EXPECT_EQ(Names(List), (std::vector<std::string>{"d", "c", "b", "a"}));
    for (const char* Name : {"a", "b", "c", "d"}) {
        ASSERT_NE(List.Find(Name), nullptr) << Name;
        EXPECT_EQ(List.Find(Name)->Name, Name);
    }
    EXPECT_EQ(List.Find("e"), nullptr);
    // Looking up does not disturb the order installed.
    EXPECT_EQ(Names(List), (std::vector<std::string>{"d", "c", "b", "a"}));
}

// The lookup sorts the list to a, b. Appending "aa" behind "b" breaks the order again, and the
// list stays a, b, aa until the next lookup.
TEST(SortedListTest, AppendAfterLookupCanMarkTheListAgain) {
    TCellMLSortedList<TItem> List;
    Fill(List, {"b", "a"});
    ASSERT_NE(List.Find("a"), nullptr);
    List.Add(std::make_unique<TItem>("aa"));
    EXPECT_TRUE(List.IsSortNeeded());
    EXPECT_EQ(Names(List), (std::vector<std::string>{"a", "b", "aa"}));
    ASSERT_NE(List.Find("aa"), nullptr);
    EXPECT_EQ(Names(List), (std::vector<std::string>{"a", "aa", "b"}));
}

// The list destroys its items when it goes, apart from those taken out before.
TEST(ListTest, OwnsItsItems) {
    int Destroyed = 0;
    {
        TCellMLList<TItem> List;
        for (const char* Name : {"a", "b", "c", "d"})
            List.Add(std::make_unique<TItem>(Name, &Destroyed));
        EXPECT_EQ(List.Count(), 4u);
        EXPECT_EQ(List.Last()->Name, "d");

        // Extract closes the gap and passes ownership to the caller, so nothing is destroyed until
        // Taken is reset.
        std::unique_ptr<TItem> Taken = List.Extract(1);
        EXPECT_EQ(Taken->Name, "b");
        EXPECT_EQ(Names(List), (std::vector<std::string>{"a", "c", "d"}));
        EXPECT_EQ(Destroyed, 0);
        Taken.reset();
        EXPECT_EQ(Destroyed, 1);
    }
    // One item went with Taken and the remaining three with the list.
    EXPECT_EQ(Destroyed, 4);

    TCellMLList<TItem> Empty;
    EXPECT_TRUE(Empty.Empty());
    // On an empty list Last gives a null pointer, so callers have to check it.
    EXPECT_EQ(Empty.Last(), nullptr);
}

// --- Model objects --------------------------------------------------------------------------

TEST(ModelTest, ConstructorsCopyTheOwnersFileName) {
    // Only the model is given the file name. Every other object takes it from the owner passed to
    // its constructor, down to the nested reference, which gets it by way of reference and group.
    TCellMLModel Model("/m/a.cml");
    // Add takes ownership and returns a plain pointer to the stored object, which is valid as long
    // as the list keeps it.
    auto* Component = Model.ComponentList.Add(std::make_unique<TCellMLComponent>(&Model));
    auto* ModelUnits = Model.UnitsList.Add(std::make_unique<TCellMLUnits>(&Model));
    auto* CompUnits = Component->UnitsList.Add(std::make_unique<TCellMLUnits>(Component));
    auto* Unit = CompUnits->UnitList.Add(std::make_unique<TCellMLUnit>(CompUnits));
    auto* Variable = Component->VariableList.Add(std::make_unique<TCellMLVariable>(Component));
    auto* Group = Model.GroupList.Add(std::make_unique<TCellMLGroup>(&Model));
    auto* Ref = Group->ComponentRefList.Add(std::make_unique<TCellMLComponentRef>(Group));
    auto* Nested = Ref->ComponentRefList.Add(std::make_unique<TCellMLComponentRef>(Ref));
    auto* Connection = Model.ConnectionList.Add(std::make_unique<TCellMLConnection>(&Model));
    auto* Map = Connection->MapVariablesList.Add(std::make_unique<TCellMLMapVariables>(Connection));
    auto* Equation = Component->EquationList.Add(std::make_unique<TMathMLEquation>(Component));

    const std::vector<const TCellMLObject*> Objects = {&Model, Component,  ModelUnits, CompUnits,
                                                       Unit,   Variable,   Group,      Ref,
                                                       Nested, Connection, Map,        Equation};
    for (const TCellMLObject* Object : Objects) {
        EXPECT_EQ(Object->FileName, "/m/a.cml");
        EXPECT_EQ(Object->LineNb, -1);
    }
    // Units belong either to a model or to a component; the pointer for the other owner is null,
    // which tells the two cases apart.
    EXPECT_EQ(ModelUnits->Model, &Model);
    EXPECT_EQ(ModelUnits->Component, nullptr);
    EXPECT_EQ(CompUnits->Model, nullptr);
    EXPECT_EQ(CompUnits->Component, Component);
    EXPECT_FALSE(CompUnits->BaseUnits);
    // Likewise a reference has a group or a parent reference, never both. A nested one reaches its
    // group only through its parents.
    EXPECT_EQ(Ref->Group, Group);
    EXPECT_EQ(Ref->ParentRef, nullptr);
    EXPECT_EQ(Nested->Group, nullptr);
    EXPECT_EQ(Nested->ParentRef, Ref);
    EXPECT_FALSE(Group->Encapsulation || Group->Containment);
    EXPECT_EQ(Equation->Component, Component);
    EXPECT_EQ(Equation->Tree, nullptr);
    // An equation may be made without a component; it then has no owner to take a file name from.
    EXPECT_EQ(TMathMLEquation(nullptr).FileName, "");
}

// Both spellings of litre and metre count. Names must match whole and in case, and the near misses
// include one sorting before the first unit ("a") and one after the last ("zzz").
TEST(ModelTest, StandardUnits) {
    const std::vector<std::string> Standard = {
        "ampere",   "becquerel", "candela", "celsius", "coulomb", "dimensionless", "farad",
        "gram",     "gray",      "henry",   "hertz",   "joule",   "katal",         "kelvin",
        "kilogram", "liter",     "litre",   "lumen",   "lux",     "meter",         "metre",
        "mole",     "newton",    "ohm",     "pascal",  "radian",  "second",        "siemens",
        "sievert",  "steradian", "tesla",   "volt",    "watt",    "weber"};
    for (const auto& Name : Standard)
        EXPECT_TRUE(TCellMLModel::IsStandardUnit(Name)) << Name;
    for (const char* Name : {"", "Second", "seconds", "secon", "millisecond", "Volt", "litres",
                             "dimensionles", "kilo", "a", "zzz"})
        EXPECT_FALSE(TCellMLModel::IsStandardUnit(Name)) << Name;
}

TEST(ModelTest, UnitsCountsAndLookups) {
    TCellMLModel Model("f");
    // Generic in the owner, because the constructor of units takes either a model or a component.
    auto AddUnits = [](auto& List, auto* Owner, const std::string& Name) {
        auto* Units = List.Add(std::make_unique<TCellMLUnits>(Owner));
        Units->Name = Name;
        return Units;
    };
    auto* Plain = Model.ComponentList.Add(std::make_unique<TCellMLComponent>(&Model));
    auto* Own = Model.ComponentList.Add(std::make_unique<TCellMLComponent>(&Model));

    // A standard unit counts as one definition although no object stands for it, which is why
    // FindUnit gives null for the same name.
    EXPECT_EQ(Plain->NbOfUnits("second"), 1);
    EXPECT_EQ(Model.NbOfUnits("second"), 1);
    EXPECT_EQ(Model.NbOfUnits("ms"), 0);
    EXPECT_EQ(Model.FindUnit("second"), nullptr);

    auto* ModelSecond = AddUnits(Model.UnitsList, &Model, "second");
    auto* ModelMs = AddUnits(Model.UnitsList, &Model, "ms");
    auto* OwnMs = AddUnits(Own->UnitsList, Own, "ms");
    auto* OwnMv = AddUnits(Own->UnitsList, Own, "mV");

    // A component counts its own units, those of the model and the standard one: "second" is
    // standard and defined in the model, which makes 2. Its own definition is found before the
    // model's, as "ms" in Own shows, and units of other components are not seen, so Plain has no
    // "mV".
    const struct {
        TCellMLComponent* Component;
        std::string Name;
        int Count;
        TCellMLUnits* Found;
    } Cases[] = {
        {Plain, "second", 2, ModelSecond}, {Own, "second", 2, ModelSecond},
        {Plain, "ms", 1, ModelMs},         {Own, "ms", 2, OwnMs},
        {Plain, "mV", 0, nullptr},         {Own, "mV", 1, OwnMv},
        {Own, "mv", 0, nullptr},           {Own, "volt", 1, nullptr},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(Case.Component->NbOfUnits(Case.Name), Case.Count);
        EXPECT_EQ(Case.Component->FindUnit(Case.Name), Case.Found);
    }
    EXPECT_EQ(Model.NbOfUnits("second"), 2);
    EXPECT_EQ(Model.FindUnit("second"), ModelSecond);
    // The model does not look into its components, where "mV" is defined.
    EXPECT_EQ(Model.FindUnit("mV"), nullptr);
}

TEST(ModelTest, ComponentAndVariableLookups) {
    TCellMLModel Model("f");
    // A repeated name is accepted by the list. Counts above 1 are how a duplicate is recognised,
    // since a lookup returns just one object.
    for (const char* Name : {"membrane", "Membrane", "cell", "membrane"})
        Model.ComponentList.Add(std::make_unique<TCellMLComponent>(&Model))->Name = Name;
    EXPECT_EQ(Model.NbOfComponents("membrane"), 2);
    EXPECT_EQ(Model.NbOfComponents("Membrane"), 1);
    EXPECT_EQ(Model.NbOfComponents("x"), 0);
    ASSERT_NE(Model.FindComponent("cell"), nullptr);
    EXPECT_EQ(Model.FindComponent("cell")->Name, "cell");
    ASSERT_NE(Model.FindComponent("Membrane"), nullptr);
    EXPECT_EQ(Model.FindComponent("Membrane")->Name, "Membrane");
    // No component has this spelling; a lookup never falls back to a name that differs in case.
    EXPECT_EQ(Model.FindComponent("MEMBRANE"), nullptr);

    // Fetched after the list is complete, and guarded by the check above that it is not null.
    TCellMLComponent* Cell = Model.FindComponent("cell");
    for (const char* Name : {"V", "t", "v", "V"})
        Cell->VariableList.Add(std::make_unique<TCellMLVariable>(Cell))->Name = Name;
    // "V" was added twice and "v" once; the counts keep the two apart.
    EXPECT_EQ(Cell->NbOfVariables("V"), 2);
    EXPECT_EQ(Cell->NbOfVariables("v"), 1);
    EXPECT_EQ(Cell->NbOfVariables("T"), 0);
    ASSERT_NE(Cell->FindVariable("t"), nullptr);
    EXPECT_EQ(Cell->FindVariable("t")->Component, Cell);
    EXPECT_EQ(Cell->FindVariable("v")->Name, "v");
    EXPECT_EQ(Cell->FindVariable("T"), nullptr);
}

TEST(ModelTest, GroupsAndComponentReferences) {
    TCellMLModel Model("f");
    for (const char* Name : {"a", "b", "b"})
        Model.ComponentList.Add(std::make_unique<TCellMLComponent>(&Model))->Name = Name;

    auto AddGroup = [&Model](bool Encapsulation, bool Containment, const std::string& Name) {
        auto* Group = Model.GroupList.Add(std::make_unique<TCellMLGroup>(&Model));
        Group->Encapsulation = Encapsulation;
        Group->Containment = Containment;
        Group->Name = Name;
        return Group;
    };
    // The owner may be a group or another reference; both have a list of references and can be
    // passed to the constructor.
    auto AddRef = [](auto* Owner, const std::string& Name) {
        auto* Ref = Owner->ComponentRefList.Add(std::make_unique<TCellMLComponentRef>(Owner));
        Ref->Name = Name;
        return Ref;
    };

    // root(x(y(z#1)), z#2, root#2)
    TCellMLGroup* Group = AddGroup(true, false, "");
    TCellMLComponentRef* Root = AddRef(Group, "root");
    TCellMLComponentRef* X = AddRef(Root, "x");
    TCellMLComponentRef* Y = AddRef(X, "y");
    TCellMLComponentRef* Deep = AddRef(Y, "z");
    TCellMLComponentRef* Shallow = AddRef(Root, "z");
    TCellMLComponentRef* Root2 = AddRef(Root, "root");
    TCellMLComponentRef* Other = AddRef(Group, "b");
    AddGroup(true, true, "spatial");
    AddGroup(false, true, "spatial");
    AddGroup(false, true, "Spatial");
    // Neither flag is set, so this group must be left out of both counts in spite of its name.
    AddGroup(false, false, "spatial");

    // Depth first, the reference itself before its children, each child searched whole.
    EXPECT_EQ(TCellMLModel::FindComponentRef("z", Root), Deep);
    EXPECT_EQ(TCellMLModel::FindComponentRef("z", Shallow), Shallow);
    EXPECT_EQ(TCellMLModel::FindComponentRef("root", Root), Root);
    // The search covers only the reference it starts from and what lies below, so from X the name
    // "root" is not found.
    EXPECT_EQ(TCellMLModel::FindComponentRef("root", X), nullptr);
    EXPECT_EQ(TCellMLModel::FindComponentRef("Y", Root), nullptr);

    // Counts at every depth below the group: "z" is found under y and directly under root.
    EXPECT_EQ(Group->NbOfComponentRefs("z"), 2);
    EXPECT_EQ(Group->NbOfComponentRefs("root"), 2);
    EXPECT_EQ(Group->NbOfComponentRefs("b"), 1);
    // A reference counts itself as well as everything below it. From X only the deeper "z" is
    // seen, as the other is a sibling.
    EXPECT_EQ(X->NbOfComponentRefs("x"), 1);
    EXPECT_EQ(X->NbOfComponentRefs("z"), 1);
    EXPECT_EQ(Root2->NbOfComponentRefs("root"), 1);

    // Found by following the parents up to the reference that has a group, so it works from any
    // depth.
    for (const TCellMLComponentRef* Ref : {Root, Deep, Root2, Other})
        EXPECT_EQ(Ref->GetTopOwnerGroup(), Group);
    // Counts components of the model and not references: two components are called "b", but none
    // "z", though two references are.
    EXPECT_EQ(Deep->NbOfComponents("b"), 2);
    EXPECT_EQ(Deep->NbOfComponents("z"), 0);

    // The first group and the one with both flags set. Flags are independent, so that second group
    // also counts among the containments named "spatial".
    EXPECT_EQ(Model.NbOfEncapsulations(), 2);
    EXPECT_EQ(Model.NbOfContainments("spatial"), 2);
    EXPECT_EQ(Model.NbOfContainments("Spatial"), 1);
    // The first group has an empty name, but it is no containment.
    EXPECT_EQ(Model.NbOfContainments(""), 0);
}

// The value is the power of ten: "milli" gives -3 for 10^-3. No prefix stands for 0, so 0 can
// serve as the answer for an unknown name.
TEST(ModelTest, PrefixValues) {
    const struct {
        const char* Name;
        int Value;
    } Cases[] = {
        {"yotta", 24},
        {"zetta", 21},
        {"exa", 18},
        {"peta", 15},
        {"tera", 12},
        {"giga", 9},
        {"mega", 6},
        {"kilo", 3},
        {"hecto", 2},
        {"deka", 1},
        {"deci", -1},
        {"centi", -2},
        {"milli", -3},
        {"micro", -6},
        {"nano", -9},
        {"pico", -12},
        {"femto", -15},
        {"atto", -18},
        {"zepto", -21},
        {"yocto", -24},
        // Not prefixes: other cases, near misses and integer prefixes.
        {"Milli", 0},
        {"MILLI", 0},
        {"mill", 0},
        {"millis", 0},
        {"deca", 0},
        {"3", 0},
        {"-3", 0},
        {"", 0},
        {"zzz", 0},
        {"a", 0},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(TCellMLUnit::PrefixVal(Case.Name), Case.Value) << Case.Name;
}

// After any leading underscores a letter must come, then letters, digits and underscores in any
// order. So "__x_" is valid, while "_1" and "___" are not. Only ASCII letters count, and keywords
// are refused as written: "e" is one, "E" is not.
TEST(ModelTest, CellMLIdentifiers) {
    const struct {
        const char* Name;
        bool Valid;
    } Cases[] = {
        {"_a1", true},
        {"__x_", true},
        {"Model", true},
        {"a", true},
        {"Z", true},
        {"V_m2", true},
        {"E", true},
        {"_model", true},
        {"Pi", true},
        {"ode1", true},
        {"1a", false},
        {"_1", false},
        {"___", false},
        {"", false},
        {"a-b", false},
        {"a b", false},
        {"a.b", false},
        {"a$", false},
        {"\xc3\xa9", false},
        {"a\xc3\xa9", false},
        // Keywords of the text notation, case-sensitive.
        {"model", false},
        {"def", false},
        {"e", false},
        {"pi", false},
        {"in", false},
        {"milli", false},
        {"sqr", false},
        {"acoth", false},
        {"endcomp", false},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(IsCellMLIdentifier(Case.Name), Case.Valid) << "'" << Case.Name << "'";
}

TEST(KeywordsTest, EveryKeywordIsFoundAsItself) {
    for (int I = 0; I < NbOfKeywords; ++I) {
        const auto Sym = static_cast<TCellMLSym>(I);
        const std::string Name(KeywordName(Sym));
        // Fatal on failure, because the first character is changed below and an empty name has
        // none.
        ASSERT_FALSE(Name.empty()) << I;
        EXPECT_EQ(IsKeyword(Name), Sym) << Name;
        EXPECT_FALSE(IsCellMLIdentifier(Name)) << Name;
        // Keywords are compared case-sensitively.
        std::string Capitalised = Name;
        // Shifts a lower-case ASCII letter to upper case; this relies on every keyword beginning
        // with one.
        Capitalised[0] = static_cast<char>(Capitalised[0] - 'a' + 'A');
        EXPECT_EQ(IsKeyword(Capitalised), TCellMLSym::Identifier) << Capitalised;
    }
    // Identifier stands for "not a keyword": it has no name of its own, and lookups return it for
    // any other word, the empty one included.
    EXPECT_EQ(KeywordName(TCellMLSym::Identifier), "");
    EXPECT_EQ(IsKeyword(""), TCellMLSym::Identifier);
}

} // namespace
