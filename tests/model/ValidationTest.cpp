/*
 * Runs the model validator on small models written in text notation and compares the messages it
 * leaves, line by line and in order, with the expected ones. Most tests build a table of cases and
 * hand it to one checking routine, which parses the text, optionally alters the parsed model,
 * validates it, compares messages and verdict, and may then inspect the result. Messages collect
 * in state shared through CommonModule(), so they must be cleared before each parse or one case
 * would see another's output. Expected line numbers depend on where the text helpers put each
 * object, so inserting a line into a template shifts the numbers expected by the cases using it.
 */
#include "CellMLASCIIToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CheckMessages.h"
#include "CommonModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Model validation. Each case is a small model in the text notation, one object per line, so
// that every message can be checked with its line; a few cases then alter the parsed model to
// reach what the notation cannot express (a CellML file can).

namespace {

using namespace CheckMessages;

// A lookup that leaves the list's order alone (a lookup by name may sort a sorted list, and the
// order of the messages follows the order of the lists).
template <typename T> T* Named(const TCellMLList<T>& List, std::string_view Name) {
    // A plain scan in list order. The first match wins, so with duplicate names the later items
    // cannot be reached this way.
    for (T* Item : List)
        if (Item->Name == Name)
            return Item;
    // ADD_FAILURE records the failure without stopping the test, so a null pointer really is
    // returned. Callers such as Var and the alterations dereference the result at once, so the
    // name asked for must exist in the model text.
    ADD_FAILURE() << "no item named " << Name;
    return nullptr;
}

// Searches the model's components through Named, so the order of ComponentList is the same after
// the call as before it.
TCellMLComponent* Comp(TCellMLModel& Model, std::string_view Name) {
    return Named(Model.ComponentList, Name);
}

// Looks up the component first, then the variable inside it, because variable names are unique
// only within a component. The lookup uses the current name: an alteration that renames the
// variable can find it this way only before the new name is assigned.
TCellMLVariable* Var(TCellMLModel& Model, std::string_view Component, std::string_view Name) {
    return Named(Comp(Model, Component)->VariableList, Name);
}

// Relies on the convention that the component holding the equation under test is called "c" and
// that this equation is its first one.
TMathMLEquation* FirstEquation(TCellMLModel& Model) { return Comp(Model, "c")->EquationList[0]; }

// Reaches the first unit reference inside the first model-level definition. Definitions inside a
// component are kept in the component's own UnitsList and are not reached from here.
TCellMLUnit* FirstUnit(TCellMLModel& Model) { return Model.UnitsList[0]->UnitList[0]; }

// Groups may have no name, so they are taken by position: the group to alter must come first in
// the text.
TCellMLGroup* FirstGroup(TCellMLModel& Model) { return Model.GroupList[0]; }

// Gives the first variable pair of the first connection. Changing its Variable1 or Variable2
// changes only what the mapping refers to; the variables in the components keep their names.
TCellMLMapVariables* FirstMapping(TCellMLModel& Model) {
    return Model.ConnectionList[0]->MapVariablesList[0];
}

using TModelAction = std::function<void(TCellMLModel&)>;

// One row of a test table. Check uses the fields in a fixed sequence: Text is parsed, Alter
// changes the parsed model, the model is validated, Expected is compared and Then runs last. Both
// actions default to null, so a row that needs neither can stop after Expected.
struct TCase {
    // Shown by SCOPED_TRACE when an expectation fails, which is how a failure is traced back to
    // its row, as all rows of a test run through the same lines of Check.
    std::string Name;
    std::string Text;
    // The full list of rendered messages, warnings included. An empty list demands that validation
    // says nothing at all, and since no error is then present, that the model is valid.
    std::vector<std::string> Expected;
    // What the notation cannot say, done to the parsed model before it is checked.
    TModelAction Alter = nullptr;
    // Further checks of the checked model.
    TModelAction Then = nullptr;
};

// Gives each test an empty message list and holds the two helpers that the tests share. Build and
// Check are static because they keep nothing in the fixture: their state is the model they create
// and the shared message list.
class ValidationTest : public ::testing::Test {
  protected:
    // The message list and HomeFolder live in CommonModule() and outlast a single test, so both
    // are reset here; otherwise the outcome could depend on which tests ran earlier in the same
    // process.
    void SetUp() override {
        CommonModule().ClearMsgs();
        CommonModule().HomeFolder.clear();
    }
    // Clears once more so that messages of the last model do not reach tests outside this fixture,
    // which may not clear the list themselves.
    void TearDown() override { CommonModule().ClearMsgs(); }

    // The parse must succeed: its message would otherwise stand in for those of the checks.
    static std::unique_ptr<TCellMLModel> Build(const std::string& Text) {
        // The model is owned by the unique_ptr, and the parser only gets a raw pointer to fill.
        // The parser is destroyed when Build returns, while the model lives on with the caller.
        auto Model = std::make_unique<TCellMLModel>(FileName);
        TCellMLASCIIToCellMLAPIEngine Parser(FileName, Text, Model.get());
        Parser.Execute();
        // A non-fatal check: on a parse error the collected messages are printed with the failure,
        // and the model is still returned as far as it was filled. Later mismatches in the same
        // case are then probably consequences of this one.
        EXPECT_FALSE(Parser.ErrorFound) << ::testing::PrintToString(MessageLines());
        return Model;
    }

    // Every case gives exactly its messages, in order, and is valid exactly when none of them
    // is an error.
    static void Check(const std::vector<TCase>& Cases) {
        // Rows are independent of each other: each gets a cleared message list and a newly parsed
        // model, so a row can be added, moved or removed without touching its neighbours.
        for (const TCase& Case : Cases) {
            SCOPED_TRACE(Case.Name);
            // SetUp runs once per test, not once per row, so the list has to be emptied here.
            // Without this the messages of the first row would still be present when the second
            // row is compared.
            CommonModule().ClearMsgs();
            auto Model = Build(Case.Text);
            // Altering happens after parsing and before validation. Objects keep the line numbers
            // the parser gave them unless the alteration sets others, which is why altered rows
            // can still expect the lines of the text.
            if (Case.Alter)
                Case.Alter(*Model);
            // The verdict is stored before the messages are read, as it is this call that produces
            // them. Comparing first would only see what parsing had left behind.
            const bool Valid = Model->IsValid();
            // Compares whole vectors, so a missing, surplus or reordered message fails the row
            // just as a wrong text or line does.
            EXPECT_EQ(MessageLines(), Case.Expected);
            // Ties the verdict to the kind of messages: a model with warnings alone must be valid,
            // and one with at least one error must not be. Rows therefore do not state validity
            // themselves.
            EXPECT_EQ(Valid, !AnyError());
            // Runs last because it looks at what validation has stored in the model, such as the
            // free variable it settled on.
            if (Case.Then)
                Case.Then(*Model);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Model and units

TEST_F(ValidationTest, ModelName) {
    // Returns an action that a row can store. The name is captured by value because the action
    // runs inside Check, long after the parameter of this call has gone; a captured reference
    // would dangle.
    auto Rename = [](std::string Name) {
        return [Name](TCellMLModel& Model) { Model.Name = Name; };
    };
    // An empty name has its own message and is not also reported as invalid. The keyword row shows
    // that a well-formed identifier can still be refused, as 'sin' belongs to the equation
    // language. The last row expects no message: leading underscores are accepted, while a leading
    // digit is not.
    Check({
        {"empty name", Doc(""), {Error(1, "a name is required for the model")}, Rename("")},
        {"leading digit",
         Doc(""),
         {Error(1, "'2m' is not a valid name for a model")},
         Rename("2m")},
        {"keyword", Doc(""), {Error(1, "'sin' is not a valid name for a model")}, Rename("sin")},
        {"leading underscores", Doc(""), {}, Rename("__m2")},
    });
}

// Covers names, base units and references between definitions. A name clash is judged within one
// scope, except that the standard units may not be redefined at either level. The same name may
// therefore occur in the model and in a component, but 'volt' is refused in both places.
TEST_F(ValidationTest, UnitsDefinitions) {
    // Renames the first model-level definition after parsing. Its line stays 2, so the message is
    // still expected there.
    auto RenameUnits = [](std::string Name) {
        return [Name](TCellMLModel& Model) { Model.UnitsList[0]->Name = Name; };
    };
    Check({
        {"a standard unit redefined",
         Doc(R"(
            def unit second from unit metre; enddef;)"),
         {Error(2, "'second' is already defined")}},
        {"a model-level name hidden by a component's own definition",
         Doc(R"(
            def unit mV from unit volt {pref: milli}; enddef;
            def comp c as
              def unit mV from unit volt; enddef;
            enddef;)"),
         {}},
        {"a standard unit redefined in a component, a name twice in one",
         Doc(R"(
            def comp c as
              def unit volt from unit metre; enddef;
              def unit u from unit volt; enddef;
              def unit u from unit metre; enddef;
            enddef;)"),
         {Error(3, "'volt' is already defined"), Error(4, "'u' is already defined"),
          Error(5, "'u' is already defined")}},
        {"one name defined twice",
         Doc(R"(
            def unit u from unit volt; enddef;
            def unit u from unit metre; enddef;)"),
         {Error(2, "'u' is already defined"), Error(3, "'u' is already defined")}},
        {"empty name",
         Doc(R"(
            def unit u from unit volt; enddef;)"),
         {Error(2, "a name is required for the unit")},
         RenameUnits("")},
        {"invalid name",
         Doc(R"(
            def unit u from unit volt; enddef;)"),
         {Error(2, "'1u' is not a valid name for a unit")},
         RenameUnits("1u")},
        {"a base unit alone",
         Doc(R"(
            def unit b as base unit enddef;)"),
         {}},
        {"a base unit with units, which are then not checked",
         Doc(R"(
            def unit b from unit furlong; enddef;)"),
         {Error(2, "'b' cannot be both a base unit and based on other units")},
         [](TCellMLModel& Model) { Model.UnitsList[0]->BaseUnits = true; }},
        {"no unit",
         Doc(R"(
            def unit u from enddef;)"),
         {Error(2, "'u' must be based on at least one other unit")}},
        {"an undefined unit ends the checks of that unit",
         Doc(R"(
            def unit u from
              unit furlong;
            enddef;)"),
         {Error(3, "'furlong' is not defined anywhere")},
         [](TCellMLModel& Model) { FirstUnit(Model)->Prefix = "Milli"; }},
        {"a circle of two definitions",
         Doc(R"(
            def unit a from
              unit b;
            enddef;
            def unit b from
              unit a;
            enddef;)"),
         {Error(3, "'b' is involved in a circular unit definition"),
          Error(6, "'a' is involved in a circular unit definition")}},
        {"a chain is no circle",
         Doc(R"(
            def unit a from unit b; enddef;
            def unit b from unit c; enddef;
            def unit c from unit second; enddef;)"),
         {}},
        {"a circle inside a component",
         Doc(R"(
            def comp k as
              def unit a from
                unit a;
              enddef;
            enddef;)"),
         {Error(4, "'a' is involved in a circular unit definition")}},
        {"definitions out of name order are each checked once",
         Doc(R"(
            def unit zz from
              unit aa;
              unit nope1;
            enddef;
            def unit aa from
              unit nope2;
            enddef;)"),
         {Error(4, "'nope1' is not defined anywhere"),
          Error(7, "'nope2' is not defined anywhere")}},
    });
}

// Checks prefix, exponent, multiplier and offset of one unit reference, first each by itself and
// then the rules that tie the offset to the exponent and to the number of units in the definition.
TEST_F(ValidationTest, UnitParameters) {
    // A second with the given parameters on line 3.
    auto OneUnit = [](std::string_view Parameters) {
        return Doc(R"(
            def unit u from
              unit second )" +
                   std::string(Parameters) + R"(;
            enddef;)");
    };
    // The same, with a metre on line 4.
    auto TwoUnits = [](std::string_view Parameters) {
        return Doc(R"(
            def unit u from
              unit second )" +
                   std::string(Parameters) + R"(;
              unit metre;
            enddef;)");
    };
    // A pointer to member lets one helper write any string field of the unit, for instance
    // Set(&TCellMLUnit::Prefix, "+12"). It is used for raw values that are put into the parsed
    // model directly instead of being written in the text.
    auto Set = [](std::string TCellMLUnit::*Field, std::string Value) {
        return [Field, Value](TCellMLModel& Model) { FirstUnit(Model)->*Field = Value; };
    };
    // Shared by the two prefix failures: '3.5' is a number but not an integer, and 'Milli' differs
    // from a known prefix name only in its case, so prefix names are matched with their case.
    const std::string Prefix =
        "the prefix must be either a name of a prefix (e.g. 'centi') or an integer";
    // Names the definition 'u' and not the unit carrying the offset, because the rule concerns how
    // many units the definition has.
    const std::string OffsetUnits = "the offset has a value other than '0' and therefore prevents "
                                    "'u' from being based on more than one unit";
    // Independent of the number of units: {off: 5, expo: 2} on a single second gives this message
    // alone, and in a definition of two units it follows the message about several units.
    const std::string OffsetExponent = "the offset has a value other than '0' and therefore "
                                       "prevents the exponent from having a value other than '1'";
    Check({
        {"negative integer prefix", OneUnit("{pref: -3}"), {}},
        {"prefix name", OneUnit("{pref: milli}"), {}},
        {"positive integer prefix", OneUnit(""), {}, Set(&TCellMLUnit::Prefix, "+12")},
        {"decimal prefix", OneUnit("{pref: 3.5}"), {Error(3, Prefix)}},
        {"prefix name in the wrong case",
         OneUnit(""),
         {Error(3, Prefix)},
         Set(&TCellMLUnit::Prefix, "Milli")},
        {"exponent and multiplier", OneUnit("{expo: -2.5, mult: 1e3}"), {}},
        {"exponent not a number",
         OneUnit(""),
         {Error(3, "the exponent must be a real number")},
         Set(&TCellMLUnit::Exponent, "two")},
        {"multiplier not a number",
         OneUnit(""),
         {Error(3, "the multiplier must be a real number")},
         Set(&TCellMLUnit::Multiplier, "1,5")},
        {"offset not a number ends the checks",
         TwoUnits("{expo: 2}"),
         {Error(3, "the offset must be a real number")},
         Set(&TCellMLUnit::Offset, "x")},
        {"zero offset with any exponent among several units", TwoUnits("{off: 0, expo: 2}"), {}},
        {"offset with one unit and exponent 1", OneUnit("{off: 5, expo: 1}"), {}},
        {"offset with several units and exponent 2",
         TwoUnits("{off: 5, expo: 2}"),
         {Error(3, OffsetUnits), Error(3, OffsetExponent)}},
        {"offset with several units", TwoUnits("{off: -5}"), {Error(3, OffsetUnits)}},
        {"offset with exponent 2", OneUnit("{off: 5, expo: 2}"), {Error(3, OffsetExponent)}},
    });
}

// ---------------------------------------------------------------------------------------------
// Components and variables

TEST_F(ValidationTest, Components) {
    // Addresses the component by position, so the action can give it any name, even an empty one,
    // without a lookup.
    auto Rename = [](std::string Name) {
        return [Name](TCellMLModel& Model) { Model.ComponentList[0]->Name = Name; };
    };
    const std::string Empty = Doc(R"(
        def comp c as
        enddef;)");
    Check({
        {"empty name", Empty, {Error(2, "a name is required for the component")}, Rename("")},
        {"invalid name",
         Empty,
         {Error(2, "'9c' is not a valid name for a component")},
         Rename("9c")},
        {"one name used twice",
         Doc(R"(
            def comp c as
            enddef;
            def comp c as
            enddef;)"),
         {Error(2, "'c' is used to name more than one component"),
          Error(4, "'c' is used to name more than one component")}},
    });
}

// Checks the attributes of a variable and how its messages combine. The warning about a variable
// that is not initialised, computed or used comes from the later analysis, so it is expected only
// in rows without an error.
TEST_F(ValidationTest, Variables) {
    // A component c whose only variable, on line 3, is the given one.
    auto OneVariable = [](std::string_view Variable) {
        return Doc(R"(
            def comp c as
              )" + std::string(Variable) +
                   R"(
            enddef;)");
    };
    // Finds c.x by name when the action runs and only then writes the field. That order is what
    // allows the Name field itself to be set to "" or "x-1" through the same helper.
    auto Set = [](std::string TCellMLVariable::*Field, std::string Value) {
        return [Field, Value](TCellMLModel& Model) { Var(Model, "c", "x")->*Field = Value; };
    };
    // CellML allows an "in" variable that nothing feeds: a warning only.
    const std::string ShouldBeMapped =
        "the public/private interface attribute being equal to 'in', the variable should be mapped";
    // Reported only when nothing else was wrong with the variable before: with the undefined unit
    // 'furlong' as well, the unit error appears and this one does not.
    const std::string BothIn =
        "the public and private interfaces cannot both have a value equal to 'in'";
    // Also stands for the case where both interfaces are 'in': only the public message is then
    // given for the initial value, not the private one as well.
    const std::string InitPublicIn =
        "an initial value cannot be defined when the public interface has a value equal to 'in'";
    // Expected only when the private interface alone is 'in', since the public interface is looked
    // at first.
    const std::string InitPrivateIn =
        "an initial value cannot be defined when the private interface has a value equal to 'in'";
    // The mapping warning is independent of the errors: it is expected for an unmapped 'in'
    // variable even after 'furlong' or a bad initial value. With init 1 and both interfaces 'in'
    // the result is three messages: both 'in', initial value with public 'in', and the warning.
    // Interface values are matched with their case, so 'In' is refused. In the last row the map
    // reads 'vars y and x' between c and d, so y is sought in c and x in d: the x that is mapped
    // is d.x, and c.x still gets its warning.
    Check({
        {"a sound variable without a role",
         OneVariable("var x: second {pub: none, priv: out};"),
         {Warning(3, "the variable 'x' is either not initialised, not computed or not used")}},
        {"empty name",
         OneVariable("var x: second;"),
         {Error(3, "a name is required for the variable")},
         Set(&TCellMLVariable::Name, "")},
        {"invalid name",
         OneVariable("var x: second;"),
         {Error(3, "'x-1' is not a valid name for a variable")},
         Set(&TCellMLVariable::Name, "x-1")},
        {"one name used twice",
         Doc(R"(
            def comp c as
              var x: second;
              var x: volt;
            enddef;)"),
         {Error(3, "'x' is used to name more than one variable"),
          Error(4, "'x' is used to name more than one variable")}},
        {"undefined units",
         OneVariable("var x: furlong;"),
         {Error(3, "'furlong' is not defined anywhere")}},
        {"units of another component",
         Doc(R"(
            def comp c as
              def unit cu from unit second; enddef;
              var x: cu;
            enddef;
            def comp d as
              var y: cu;
            enddef;)"),
         {Error(7, "'cu' is not defined anywhere")}},
        {"bad public interface",
         OneVariable("var x: second;"),
         {Error(3, "the public interface must have a value equal to 'in', 'out' or 'none'")},
         Set(&TCellMLVariable::PublicInterface, "inout")},
        {"bad private interface",
         OneVariable("var x: second;"),
         {Error(3, "the private interface must have a value equal to 'in', 'out' or 'none'")},
         Set(&TCellMLVariable::PrivateInterface, "In")},
        {"both interfaces in",
         OneVariable("var x: second {pub: in, priv: in};"),
         {Error(3, BothIn), Warning(3, ShouldBeMapped)}},
        {"both interfaces in after another problem",
         OneVariable("var x: furlong {pub: in, priv: in};"),
         {Error(3, "'furlong' is not defined anywhere"), Warning(3, ShouldBeMapped)}},
        {"initial value not a number",
         OneVariable("var x: second {init: 1};"),
         {Error(3, "the initial value must be a real number")},
         Set(&TCellMLVariable::InitialValue, "one")},
        {"initial value with public in",
         OneVariable("var x: second {init: 1, pub: in};"),
         {Error(3, InitPublicIn), Warning(3, ShouldBeMapped)}},
        {"initial value with private in",
         OneVariable("var x: second {init: 1, priv: in};"),
         {Error(3, InitPrivateIn), Warning(3, ShouldBeMapped)}},
        {"initial value with both in",
         OneVariable("var x: second {init: 1, pub: in, priv: in};"),
         {Error(3, BothIn), Error(3, InitPublicIn), Warning(3, ShouldBeMapped)}},
        {"public in without mapping: valid",
         OneVariable("var x: second {pub: in};"),
         {Warning(3, ShouldBeMapped),
          Warning(3, "the variable 'x' is either not initialised, not computed or not used")}},
        {"private in, a variable of that name mapped on the other side",
         Doc(R"(
            def comp c as
              var x: second {priv: in};
            enddef;
            def comp d as
              var x: second {pub: out};
              var y: second {pub: out};
            enddef;
            def map between c and d for
              vars y and x;
            enddef;)"),
         {Warning(3, ShouldBeMapped), Error(10, "'y' is not defined in 'c'")}},
    });
}

// ---------------------------------------------------------------------------------------------
// Equations

TEST_F(ValidationTest, Equations) {
    // Component c with x on line 3 and the given equation on line 4.
    auto OneEquation = [](std::string_view Equation) {
        return Doc(R"(
            def comp c as
              var x: second;
              )" + std::string(Equation) +
                   R"(
            enddef;)");
    };
    // Covers a left side that is neither a variable nor a derivative. A variable that is fed from
    // another component has a different message.
    const std::string LeftSide =
        "the left hand side of an equation must be a variable or the derivative of a variable";
    Check({
        {"a number without units",
         OneEquation("x = 1{second};"),
         {Error(4, "'1' does not have a unit")},
         [](TCellMLModel& Model) { FirstEquation(Model)->Tree->Right->Units = ""; }},
        {"a number with undefined units",
         OneEquation("x = 1{furlong};"),
         {Error(4, "'furlong' is not defined anywhere")}},
        {"an undefined variable", OneEquation("x = y;"), {Error(4, "'y' is not defined anywhere")}},
        {"every node is checked, left operand first",
         OneEquation("x = y + 1{furlong} * z;"),
         {Error(4, "'y' is not defined anywhere"), Error(4, "'furlong' is not defined anywhere"),
          Error(4, "'z' is not defined anywhere")}},
        {"a number on the left-hand side, reported at the number",
         OneEquation("x = 1{second};"),
         {Error(9, LeftSide)},
         [](TCellMLModel& Model) {
             // The root of the parsed tree is the equality, with x as its left operand and the
             // number as its right one.
             TMathMLEquationBinTree* Root = FirstEquation(Model)->Tree.get();
             // Assigning a new node destroys the x node that was there. The number is given a
             // valid unit, second, so that the missing-unit and undefined-unit errors cannot
             // appear beside the one under test.
             Root->Left = std::make_unique<TMathMLEquationBinTree>(FileName, "second", "2");
             Root->Left->LineNb = 9;
         }},
        {"not an equation, reported at its root",
         OneEquation("x = x + x;"),
         {Error(9, "an equation must define a variable or the derivative of a variable")},
         [](TCellMLModel& Model) {
             // Kept as a raw pointer because the tree beneath it is replaced in the next steps;
             // the equation object itself stays owned by the component.
             TMathMLEquation* Equation = FirstEquation(Model);
             // The right operand is first moved into a local owner, since the next assignment
             // destroys the old root together with whatever it still owns.
             TMathMLTree Right = std::move(Equation->Tree->Right);
             // The equation now consists of 'x + x' alone, with no equality at its root, although
             // its operands are all defined. The message must therefore come from the check on the
             // root.
             Equation->Tree = std::move(Right);
             Equation->Tree->LineNb = 9;
         }},
        // The "=" ends line 4, so the equation's own line is 5; the message takes x's line.
        {"a variable fed by a mapping on the left-hand side",
         Doc(R"(
            def comp c as
              var x: second {pub: in};
              x =
                1{second};
            enddef;
            def comp d as
              var x: second {pub: out};
            enddef;
            def map between d and c for
              vars x and x;
            enddef;)"),
         {Error(4, "'x' does not belong to the current component and therefore cannot be on the "
                   "left hand side of an equation")}},
        {"two bound variables: the later derivative is refused",
         Doc(R"(
            def comp c as
              var t: second;
              var u: second;
              var x: second {init: 0};
              var y: second {init: 0};
              ode(x, t) = 1{dimensionless} / t;
              ode(y, u) = 1{dimensionless};
            enddef;)"),
         {Error(8, "only one free variable (here 't' and not 'u') can be used to derive a "
                   "variable.")},
         nullptr,
         [](TCellMLModel& Model) { EXPECT_EQ(Model.FreeVariable, "t"); }},
    });
}

// ---------------------------------------------------------------------------------------------
// The free variable

TEST_F(ValidationTest, FreeVariableUnits) {
    // A table row of its own, because these cases vary two parts of one fixed model and compare
    // more than messages: the free variable's units and the unit list the model has stored.
    struct TUnitsCase {
        std::string Name;
        std::string Definition; // line 2
        std::string Units;      // of t, line 4
        // Also decides the expected verdict: the model must be valid exactly when this is empty,
        // which works because none of these rows expects a mere warning.
        std::vector<std::string> Expected;
        // Empty for each refused unit: after an error the model must not keep units for the free
        // variable, although it does keep its name.
        std::string ExpectedUnits;
    };
    const auto Msg = [](std::string_view Tail) {
        return Error(4, "the unit of the free variable 't' " + std::string(Tail));
    };
    // Used when the unit is refused for an exponent, a multiplier or an offset.
    const std::string Factor = "can only be a factor of the 'second' unit";
    // Used when a definition has a single unit but that unit is not second. It can be followed by
    // the factor message: a volt with exponent 2 gives both.
    const std::string Based = "must be based on the 'second' unit";
    // A prefix is the only parameter accepted, be it a name or a number. The others are refused
    // for being present, whatever their value: {expo: 1} and {off: 0} change nothing numerically
    // and still give the factor error. Two units give the 'only one base unit' message and nothing
    // about factors. The last row has t in volt, a standard unit without a definition, which has a
    // message of its own.
    const std::vector<TUnitsCase> Cases = {
        {"second", "def unit ms from unit second {pref: milli}; enddef;", "second", {}, "second"},
        {"a prefixed second",
         "def unit ms from unit second {pref: milli}; enddef;",
         "ms",
         {},
         "ms"},
        {"a numeric prefix", "def unit ks from unit second {pref: 3}; enddef;", "ks", {}, "ks"},
        {"two units",
         "def unit two from unit second; unit metre; enddef;",
         "two",
         {Msg("must be made of only one base unit")},
         ""},
        {"not seconds",
         "def unit mV from unit volt {pref: milli}; enddef;",
         "mV",
         {Msg(Based)},
         ""},
        {"an exponent", "def unit s2 from unit second {expo: 2}; enddef;", "s2", {Msg(Factor)}, ""},
        {"even an exponent of 1",
         "def unit s1 from unit second {expo: 1}; enddef;",
         "s1",
         {Msg(Factor)},
         ""},
        {"a multiplier",
         "def unit min from unit second {mult: 60}; enddef;",
         "min",
         {Msg(Factor)},
         ""},
        {"an offset", "def unit so from unit second {off: 0}; enddef;", "so", {Msg(Factor)}, ""},
        {"not seconds and an exponent",
         "def unit v2 from unit volt {expo: 2}; enddef;",
         "v2",
         {Msg(Based), Msg(Factor)},
         ""},
        {"a standard unit other than second",
         "def unit ms from unit second; enddef;",
         "volt",
         {Msg("must be equivalent to the 'second' unit")},
         ""},
    };
    // Follows the same steps as Check, written out here because the model text is assembled from
    // the row and the stored free variable data is compared as well.
    for (const TUnitsCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The rows share one SetUp, so messages of the previous row must be removed before the
        // next model is parsed.
        CommonModule().ClearMsgs();
        auto Model = Build(Doc("\n" + Case.Definition + R"(
            def comp c as
              var t: )" + Case.Units +
                               R"(;
              var x: dimensionless {init: 0};
              ode(x, t) = 1{dimensionless} / t;
            enddef;)"));
        // Must come before the other comparisons: this call produces the messages and fills in the
        // free variable fields read below.
        EXPECT_EQ(Model->IsValid(), Case.Expected.empty());
        EXPECT_EQ(MessageLines(), Case.Expected);
        // Expected in the refused rows too: which variable is free is settled independently of
        // whether its unit is acceptable.
        EXPECT_EQ(Model->FreeVariable, "t");
        // For 'ms' the name of the definition is kept as written and not reduced to 'second'.
        EXPECT_EQ(Model->FreeVariableUnits, Case.ExpectedUnits);
        // The unit list of the definition, none for a standard unit.
        TCellMLUnits* Definition =
            Case.ExpectedUnits.empty() ? nullptr : Model->FindUnit(Case.ExpectedUnits);
        // Compares addresses, not contents: the model must point at the list inside its own
        // definition. The pointer thus depends on that definition staying alive and is null for a
        // refused unit and for the standard second.
        EXPECT_EQ(Model->FreeVariableUnitList, Definition ? &Definition->UnitList : nullptr);
    }
}

// A unit defined inside the component must be found through the component that declares the free
// variable. A search of the model-level definitions alone would not find 'cs', as the model has
// none.
TEST_F(ValidationTest, FreeVariableUnitsOfAComponent) {
    auto Model = Build(Doc(R"(
        def comp c as
          def unit cs from unit second {pref: centi}; enddef;
          var t: cs;
          var x: dimensionless {init: 0};
          ode(x, t) = 1{dimensionless} / t;
        enddef;)"));
    // Fatal, unlike most checks here: if the model is refused, the fields read below mean nothing,
    // so the test stops and prints the messages instead.
    ASSERT_TRUE(Model->IsValid()) << ::testing::PrintToString(MessageLines());
    EXPECT_EQ(Model->FreeVariableUnits, "cs");
    // The only definition in c, hence index 0. Taking it from the component and not through a
    // model-wide lookup pins down which list the stored pointer must refer to.
    TCellMLUnits* Own = Comp(*Model, "c")->UnitsList[0];
    EXPECT_EQ(Model->FreeVariableUnitList, &Own->UnitList);
}

// The rule concerns the component that defines the free variable, not the one that derives with
// it. In the first row ch does the deriving, but its t comes from the top component p, so the
// model is accepted.
TEST_F(ValidationTest, FreeVariablePlace) {
    Check({
        // ch.t comes first in name order but is fed by p.t, which is the one checked.
        {"defined by the parent, fed to the child that derives",
         Doc(R"(
            def comp p as
              var t: second {priv: out};
            enddef;
            def comp ch as
              var t: second {pub: in};
              var x: dimensionless {init: 0};
              ode(x, t) = 1{dimensionless} / t;
            enddef;
            def group as encapsulation for
              comp p incl
                comp ch;
              endcomp;
            enddef;
            def map between p and ch for
              vars t and t;
            enddef;)"),
         {}},
        {"defined by an encapsulated component",
         Doc(R"(
            def comp p as
            enddef;
            def comp ch as
              var t: second;
              var x: dimensionless {init: 0};
              ode(x, t) = 1{dimensionless} / t;
            enddef;
            def group as encapsulation for
              comp p incl
                comp ch;
              endcomp;
            enddef;)"),
         {Error(1, "the free variable 't' must be defined in a top component, unlike 'ch'")}},
        {"only an encapsulation places it",
         Doc(R"(
            def comp p as
            enddef;
            def comp ch as
              var t: second;
              var x: dimensionless {init: 0};
              ode(x, t) = 1{dimensionless} / t;
            enddef;
            def group as containment for
              comp p incl
                comp ch;
              endcomp;
            enddef;)"),
         {}},
    });
}

// ---------------------------------------------------------------------------------------------
// Groups

TEST_F(ValidationTest, Groups) {
    // Components a, b and c on lines 2 to 4, then the given groups from line 5.
    auto WithGroups = [](std::string_view Groups) {
        return Doc(R"(
            def comp a as enddef;
            def comp b as enddef;
            def comp c as enddef;)" +
                   std::string(Groups));
    };
    // Applies to a top-level reference only. It is checked separately from whether the component
    // exists, so an undefined 'zz' without children gets both errors on the same line.
    const std::string Major = "is a major component and must therefore include at least one "
                              "reference to another component";
    // Starts with a blank because it is appended to the rule that was broken, such as "'b' cannot
    // be placed under more than one component".
    const std::string EncapsulationGroups =
        " by the groups of 'encapsulation' type (CellML 1.0, section 6.4.3.2)";
    // The same ending for containment. The type in the text shows which of the two hierarchies
    // broke the rule, since one component may take part in both.
    const std::string ContainmentGroups =
        " by the groups of 'containment' type (CellML 1.0, section 6.4.3.2)";
    Check({
        {"an encapsulation split over two groups, a containment of one name likewise",
         WithGroups(R"(
            def group as encapsulation for
              comp a incl comp b; endcomp;
            enddef;
            def group as encapsulation containment ion for
              comp c incl comp a; endcomp;
            enddef;
            def group as containment ion for
              comp a incl comp b; endcomp;
            enddef;)"),
         {}},
        {"split groups that place a component under two parents",
         WithGroups(R"(
            def group as encapsulation for
              comp a incl comp b; endcomp;
            enddef;
            def group as encapsulation for
              comp c incl comp b; endcomp;
            enddef;)"),
         {Error(6, "'b' cannot be placed under more than one component by the groups of "
                   "'encapsulation' type "
                   "(CellML 1.0, section 6.4.3.2)"),
          Error(9, "'b' cannot be placed under more than one component by the groups of "
                   "'encapsulation' type "
                   "(CellML 1.0, section 6.4.3.2)")}},
        {"split groups that place a component under itself",
         WithGroups(R"(
            def group as containment for
              comp a incl comp b; endcomp;
            enddef;
            def group as containment for
              comp b incl comp c; endcomp;
            enddef;
            def group as containment for
              comp c incl comp a; endcomp;
            enddef;
            def group as containment ion for
              comp c incl comp a; endcomp;
            enddef;)"),
         {Error(6, "'b' cannot be placed under itself by the groups of 'containment' type (CellML "
                   "1.0, section 6.4.3.2)"),
          Error(9, "'c' cannot be placed under itself by the groups of 'containment' type (CellML "
                   "1.0, section 6.4.3.2)"),
          Error(12, "'a' cannot be placed under itself by the groups of 'containment' type (CellML "
                    "1.0, section 6.4.3.2)")}},
        {"containments of different names and a group of both types",
         WithGroups(R"(
            def group as containment ion for
              comp a incl comp b; endcomp;
            enddef;
            def group as containment pump for
              comp a incl comp b; endcomp;
            enddef;
            def group as encapsulation containment for
              comp c incl comp a incl comp b; endcomp; endcomp;
            enddef;)"),
         {}},
        {"no type",
         WithGroups(R"(
            def group as encapsulation for
              comp a incl comp b; endcomp;
            enddef;)"),
         {Error(5, "a group must be of an 'encapsulation' and/or 'containment' type")},
         [](TCellMLModel& Model) { FirstGroup(Model)->Encapsulation = false; }},
        {"no reference",
         WithGroups(R"(
            def group as containment for
            enddef;)"),
         {Error(5, "a group must refer at least one component")}},
        {"invalid containment name",
         WithGroups(R"(
            def group as containment ion for
              comp a incl comp b; endcomp;
            enddef;)"),
         {Error(5, "'1x' is not a valid name for a containment")},
         [](TCellMLModel& Model) { FirstGroup(Model)->Name = "1x"; }},
        {"an undefined component",
         WithGroups(R"(
            def group as containment for
              comp a incl
                comp zz;
              endcomp;
            enddef;)"),
         {Error(7, "'zz' is not defined anywhere")}},
        {"an empty reference name: its subtree is not checked",
         WithGroups(R"(
            def group as containment for
              comp a incl
                comp zz;
              endcomp;
            enddef;)"),
         {Error(6, "the name of a component is required for the reference")},
         [](TCellMLModel& Model) { FirstGroup(Model)->ComponentRefList[0]->Name = ""; }},
        {"an invalid reference name",
         WithGroups(R"(
            def group as containment for
              comp a incl
                comp b;
              endcomp;
            enddef;)"),
         {Error(7, "'9b' is not a valid name of component for a reference")},
         [](TCellMLModel& Model) {
             FirstGroup(Model)->ComponentRefList[0]->ComponentRefList[0]->Name = "9b";
         }},
        {"a top-level reference without children",
         WithGroups(R"(
            def group as containment for
              comp a;
            enddef;)"),
         {Error(6, "'a' " + Major)}},
        {"an undefined top-level reference without children",
         WithGroups(R"(
            def group as encapsulation for
              comp zz;
            enddef;)"),
         {Error(6, "'zz' is not defined anywhere"), Error(6, "'zz' " + Major)}},
        {"one component encapsulated in two trees",
         WithGroups(R"(
            def group as encapsulation for
              comp a incl
                comp b;
              endcomp;
              comp c incl
                comp b;
              endcomp;
            enddef;)"),
         {Error(7, "'b' cannot be placed under more than one component" + EncapsulationGroups),
          Error(10, "'b' cannot be placed under more than one component" + EncapsulationGroups)}},
        {"one component contained in two trees, and in two components of one name: valid",
         WithGroups(R"(
            def group as containment for
              comp a incl
                comp b;
              endcomp;
              comp c incl
                comp b;
              endcomp;
            enddef;
            def group as containment ion for
              comp a incl comp b; endcomp;
            enddef;
            def group as containment ion for
              comp c incl comp b; endcomp;
            enddef;)"),
         {}},
        {"one component placed twice inside another",
         WithGroups(R"(
            def group as containment for
              comp a incl
                comp b;
                comp b;
              endcomp;
            enddef;
            def group as encapsulation for
              comp a incl
                comp b incl comp c; endcomp;
                comp c;
              endcomp;
            enddef;)"),
         {Error(7, "'b' cannot be placed more than once inside 'a'" + ContainmentGroups),
          Error(8, "'b' cannot be placed more than once inside 'a'" + ContainmentGroups),
          Error(13, "'c' cannot be placed more than once inside 'a'" + EncapsulationGroups),
          Error(14, "'c' cannot be placed more than once inside 'a'" + EncapsulationGroups)}},
        {"children given in two places, in one group and in two",
         WithGroups(R"(
            def group as containment for
              comp a incl comp b; endcomp;
              comp a incl comp c; endcomp;
            enddef;
            def group as encapsulation for
              comp a incl comp b; endcomp;
            enddef;
            def group as encapsulation for
              comp a incl comp c; endcomp;
            enddef;)"),
         {Error(6, "'a' cannot have its children given in more than one place" + ContainmentGroups),
          Error(7, "'a' cannot have its children given in more than one place" + ContainmentGroups),
          Error(10,
                "'a' cannot have its children given in more than one place" + EncapsulationGroups),
          Error(13, "'a' cannot have its children given in more than one place" +
                        EncapsulationGroups)}},
        {"a component encapsulating itself",
         WithGroups(R"(
            def group as encapsulation for
              comp a incl
                comp a;
              endcomp;
            enddef;)"),
         {Error(7, "'a' cannot be placed under itself" + EncapsulationGroups)}},
    });
}

// ---------------------------------------------------------------------------------------------
// Connections and variable mappings

TEST_F(ValidationTest, Connections) {
    // Components a and b, each with x, on lines 2 and 3; connections from line 4.
    auto WithConnections = [](std::string_view Connections) {
        return Doc(R"(
            def comp a as var x: second; enddef;
            def comp b as var x: second; enddef;)" +
                   std::string(Connections));
    };
    Check({
        {"a component missing",
         WithConnections(R"(
            def map between a and b for
              vars x and x;
            enddef;)"),
         {Error(4, "two components are required for a mapping")},
         [](TCellMLModel& Model) { Model.ConnectionList[0]->Component2 = ""; }},
        {"an undefined component",
         WithConnections(R"(
            def map between a and zz for
              vars x and x;
            enddef;)"),
         {Error(4, "'zz' is not defined anywhere")}},
        {"two undefined components",
         WithConnections(R"(
            def map between yy and zz for
              vars x and x;
            enddef;)"),
         {Error(4, "'yy' is not defined anywhere"), Error(4, "'zz' is not defined anywhere")}},
        {"a component mapped to itself",
         WithConnections(R"(
            def map between a and a for
              vars x and x;
            enddef;)"),
         {Error(4, "'a' cannot be mapped to itself")}},
        {"two connections between the same components",
         WithConnections(R"(
            def map between a and b for
              vars x and x;
            enddef;
            def map between b and a for
              vars x and x;
            enddef;)"),
         {Error(4, "only one mapping between 'a' and 'b' is allowed"),
          Error(7, "only one mapping between 'b' and 'a' is allowed")}},
        {"no variable mapping",
         WithConnections(R"(
            def map between a and b for
            enddef;)"),
         {Error(4, "at least one set of variables must be mapped")}},
    });
}

// Ending of the messages about a public 'in'. Such a variable may be fed by a sibling's public
// 'out' or by the parent's private 'out', which is why the text mentions both. It stands outside
// the tests because two of them use it.
const std::string SiblingTail = "must have a public (or private) interface attribute equal to "
                                "'out' and owned by a component in the sibling set (or by the "
                                "parent component)";
// Ending for a private 'in', which can only be fed from below: the source must be the public 'out'
// of a component that this one encapsulates.
const std::string EncapsulatedTail = "must have a public interface attribute equal to 'out' and "
                                     "owned by a component in the encapsulated set";

// Checks a single mapping between two components without any group, so a and b are siblings and
// only public interfaces can connect them. The direction follows from the interfaces, not from the
// order in which the connection is written.
TEST_F(ValidationTest, VariableMappings) {
    // a.x on line 3 and b.x on line 6, with the given interfaces, mapped on line 9.
    auto Pair = [](std::string_view AX, std::string_view BX, std::string_view Connection) {
        return Doc(R"(
            def comp a as
              var x: second )" +
                   std::string(AX) + R"(;
            enddef;
            def comp b as
              var x: second )" +
                   std::string(BX) + R"(;
            enddef;
            def map between )" +
                   std::string(Connection) + R"( for
              vars x and x;
            enddef;)");
    };
    // Expected for the source a.x only: it has a mapping but no value from anywhere. The variable
    // it feeds, b.x, gets no warning of its own.
    const std::string Unused = "the variable 'x' is either not initialised, not computed or not "
                               "used";
    Check({
        {"sibling to sibling", Pair("{pub: out}", "{pub: in}", "a and b"), {Warning(3, Unused)}},
        {"sibling to sibling, written the other way round",
         Pair("{pub: out}", "{pub: in}", "b and a"),
         {Warning(3, Unused)}},
        {"first variable missing",
         Pair("{pub: out}", "{pub: in}", "a and b"),
         {Error(9, "two variables are required for a mapping")},
         [](TCellMLModel& Model) { FirstMapping(Model)->Variable1 = ""; }},
        {"second variable missing",
         Pair("{pub: out}", "{pub: in}", "a and b"),
         {Warning(6, "the public/private interface attribute being equal to 'in', the variable "
                     "should be mapped"),
          Error(9, "two variables are required for a mapping")},
         [](TCellMLModel& Model) { FirstMapping(Model)->Variable2 = ""; }},
        {"undefined variables",
         Pair("{pub: out}", "", "a and b"),
         {Error(9, "'y' is not defined in 'a'"), Error(9, "'z' is not defined in 'b'")},
         [](TCellMLModel& Model) {
             // Both ends now name variables that do not exist, so each must be reported with the
             // component it was sought in. The second end has no interface in this row, which
             // keeps the warning about an unmapped 'in' from appearing.
             FirstMapping(Model)->Variable1 = "y";
             FirstMapping(Model)->Variable2 = "z";
         }},
        {"both in, neither out",
         Pair("{pub: in}", "{pub: in}", "a and b"),
         {Error(9, "the public/private interface attribute of 'a.x' and 'b.x' being equal to "
                   "'in', the public/private interface attribute of 'b.x' or 'a.x', "
                   "respectively, must be equal to 'out'"),
          Error(9, "the public interface attribute of 'a.x' and 'b.x' being equal to 'in', 'b.x' "
                   "or 'a.x', respectively, " +
                       SiblingTail)}},
        {"both in, one also out",
         Pair("{pub: in, priv: out}", "{pub: in}", "a and b"),
         {Error(9, "the public interface attribute of 'a.x' and 'b.x' being equal to 'in', 'b.x' "
                   "or 'a.x', respectively, " +
                       SiblingTail)}},
        {"first in, second not out",
         Pair("{pub: in}", "{pub: none}", "a and b"),
         {Error(9, "the public/private interface attribute of 'a.x' being equal to 'in', the "
                   "public/private interface attribute of 'b.x' must be equal to 'out'"),
          Error(9, "the public interface attribute of 'a.x' being equal to 'in', 'b.x' " +
                       SiblingTail)}},
        {"second in, first not out",
         Pair("", "{pub: in}", "a and b"),
         {Error(9, "the public/private interface attribute of 'b.x' being equal to 'in', the "
                   "public/private interface attribute of 'a.x' must be equal to 'out'"),
          Error(9, "the public interface attribute of 'b.x' being equal to 'in', 'a.x' " +
                       SiblingTail)}},
        // The same units under another name connect as they are; units of one dimension are
        // converted by the analysis; units of other dimensions never connect.
        {"different units names for the same units",
         Doc(R"(
            def unit mV from unit volt {pref: milli}; enddef;
            def unit millivolt from unit volt {pref: milli}; enddef;
            def comp a as
              var x: mV {pub: out};
            enddef;
            def comp b as
              var x: millivolt {pub: in};
            enddef;
            def map between a and b for
              vars x and x;
            enddef;)"),
         {Warning(5, "the variable 'x' is either not initialised, not computed or not used")}},
        {"units of other dimensions",
         Doc(R"(
            def unit mV from unit volt {pref: milli}; enddef;
            def comp a as
              var x: mV {pub: out};
            enddef;
            def comp b as
              var x: second {pub: in};
            enddef;
            def map between a and b for
              vars x and x;
            enddef;)"),
         {Error(10,
                "'a.x' ('mV') and 'b.x' ('second') cannot be connected: their units have different "
                "dimensions (0.001 ampere^-1.kilogram.metre^2.second^-3 and second)")}},
    });
}

// Adds a parent and child to the mapping rules. The parent faces its child with its private
// interface and its siblings with its public one, while a child faces its parent and siblings with
// its public interface.
TEST_F(ValidationTest, MappingsInAHierarchy) {
    // Parent p encapsulates ch; s stands outside the hierarchy. Each has x (lines 3, 6 and 9)
    // with the given interfaces; the one mapping is on line 17.
    auto Hierarchy = [](std::string_view PX, std::string_view ChX, std::string_view SX,
                        std::string_view Connection) {
        return Doc(R"(
            def comp p as
              var x: second )" +
                   std::string(PX) + R"(;
            enddef;
            def comp ch as
              var x: second )" +
                   std::string(ChX) + R"(;
            enddef;
            def comp s as
              var x: second )" +
                   std::string(SX) + R"(;
            enddef;
            def group as encapsulation for
              comp p incl
                comp ch;
              endcomp;
            enddef;
            def map between )" +
                   std::string(Connection) + R"( for
              vars x and x;
            enddef;)");
    };
    // Takes the line because the warned variables differ by row: 3 is p.x, 6 is ch.x and 9 is s.x.
    auto Unused = [](int LineNb) {
        return Warning(LineNb,
                       "the variable 'x' is either not initialised, not computed or not used");
    };
    Check({
        {"parent's private out to child's public in",
         Hierarchy("{priv: out}", "{pub: in}", "", "p and ch"),
         {Unused(3), Unused(9)}},
        {"the same, written the other way round",
         Hierarchy("{priv: out}", "{pub: in}", "", "ch and p"),
         {Unused(3), Unused(9)}},
        {"parent's public out to child's public in",
         Hierarchy("{pub: out}", "{pub: in}", "", "p and ch"),
         {Error(17, "the public interface attribute of 'ch.x' being equal to 'in', 'p.x' " +
                        SiblingTail)}},
        {"an outsider's public out to a child's public in",
         Hierarchy("", "{pub: in}", "{pub: out}", "ch and s"),
         {Error(17, "the public interface attribute of 'ch.x' being equal to 'in', 's.x' " +
                        SiblingTail)}},
        {"the same, written the other way round",
         Hierarchy("", "{pub: in}", "{pub: out}", "s and ch"),
         {Error(17, "the public interface attribute of 'ch.x' being equal to 'in', 's.x' " +
                        SiblingTail)}},
        {"a component outside the hierarchy is a sibling of the top",
         Hierarchy("{pub: in}", "", "{pub: out}", "s and p"),
         {Unused(6), Unused(9)}},
        {"child's public out to parent's private in",
         Hierarchy("{priv: in}", "{pub: out}", "", "ch and p"),
         {Unused(6), Unused(9)}},
        {"sibling's public out to private in",
         Hierarchy("{priv: in}", "", "{pub: out}", "p and s"),
         {Error(17, "the private interface attribute of 'p.x' being equal to 'in', 's.x' " +
                        EncapsulatedTail)}},
        {"the second end's private in",
         Hierarchy("{pub: out}", "", "{priv: in}", "p and s"),
         {Error(17, "the private interface attribute of 's.x' being equal to 'in', 'p.x' " +
                        EncapsulatedTail)}},
        {"both private in",
         Hierarchy("{pub: out, priv: in}", "", "{pub: out, priv: in}", "p and s"),
         {Error(17, "the private interface attribute of 'p.x' and 's.x' being equal to 'in', "
                    "'s.x' or 'p.x', respectively, " +
                        EncapsulatedTail)}},
    });
}

// An 'in' variable may have one source only, whichever connection provides it, while an 'out' may
// feed several variables. The last case is the counterpart to the errors: one parent passes its
// input to two children and nothing is reported.
TEST_F(ValidationTest, VariablesFedOnce) {
    // Takes the variable as component.variable, such as "ch.x", since the variables in these
    // models share their names and the component is what identifies the one fed twice.
    auto Twice = [](std::string_view Variable) {
        return "the public/private interface attribute of '" + std::string(Variable) +
               "' being equal to 'in', it can only be mapped to one other variable in the model";
    };
    Check({
        {"public in fed by two siblings",
         Doc(R"(
            def comp a as
              var x: second {pub: out};
            enddef;
            def comp b as
              var x: second {pub: out};
            enddef;
            def comp c as
              var x: second {pub: in};
            enddef;
            def map between a and c for
              vars x and x;
            enddef;
            def map between c and b for
              vars x and x;
            enddef;)"),
         {Error(12, Twice("c.x")), Error(15, Twice("c.x"))}},
        {"public in fed by the parent and by a sibling",
         Doc(R"(
            def comp p as
              var x: second {priv: out};
            enddef;
            def comp ch as
              var x: second {pub: in};
            enddef;
            def comp ch2 as
              var x: second {pub: out};
            enddef;
            def group as encapsulation for
              comp p incl
                comp ch;
                comp ch2;
              endcomp;
            enddef;
            def map between p and ch for
              vars x and x;
            enddef;
            def map between ch2 and ch for
              vars x and x;
            enddef;)"),
         {Error(18, Twice("ch.x")), Error(21, Twice("ch.x"))}},
        {"private in fed by two encapsulated components",
         Doc(R"(
            def comp p as
              var x: second {priv: in};
            enddef;
            def comp ch as
              var x: second {pub: out};
            enddef;
            def comp ch2 as
              var x: second {pub: out};
            enddef;
            def group as encapsulation for
              comp p incl
                comp ch;
                comp ch2;
              endcomp;
            enddef;
            def map between ch and p for
              vars x and x;
            enddef;
            def map between p and ch2 for
              vars x and x;
            enddef;)"),
         {Error(18, Twice("p.x")), Error(21, Twice("p.x"))}},
        // The private "out" of an encapsulated component faces its own children, not its
        // parent: p.t has one source (env.t), and c1.t and c2.t one each (p.t).
        {"a parent passing its input on to several children",
         Doc(R"(
            def comp env as
              var t: second {pub: out};
            enddef;
            def comp p as
              var t: second {pub: in, priv: out};
            enddef;
            def comp c1 as
              var t: second {pub: in, priv: out};
            enddef;
            def comp c2 as
              var t: second {pub: in, priv: out};
            enddef;
            def comp g1 as
              var t: second {pub: in};
              var x: dimensionless {init: 0};
              ode(x, t) = 1{dimensionless} / t;
            enddef;
            def group as encapsulation for
              comp p incl
                comp c1 incl
                  comp g1;
                endcomp;
                comp c2;
              endcomp;
            enddef;
            def map between env and p for
              vars t and t;
            enddef;
            def map between p and c1 for
              vars t and t;
            enddef;
            def map between c2 and p for
              vars t and t;
            enddef;
            def map between c1 and g1 for
              vars t and t;
            enddef;)"),
         {}},
    });
}

// ---------------------------------------------------------------------------------------------
// Encapsulation sets

TEST_F(ValidationTest, EncapsulationSets) {
    // a encapsulates b and c, b encapsulates d, f encapsulates g; h stands outside the
    // hierarchy; ghost and ghostp name no component. The containment plays no part.
    auto Model = Build(Doc(R"(
        def comp a as enddef;
        def comp b as enddef;
        def comp c as enddef;
        def comp d as enddef;
        def comp f as enddef;
        def comp g as enddef;
        def comp h as enddef;
        def comp k as enddef;
        def group as containment for
          comp h incl comp a; endcomp;
        enddef;
        def group as encapsulation for
          comp a incl
            comp b incl
              comp d;
            endcomp;
            comp c incl
              comp ghost;
            endcomp;
          endcomp;
          comp f incl
            comp g;
          endcomp;
          comp ghostp incl
            comp k;
          endcomp;
        enddef;)"));
    // One query and its complete answer. The sets are requested straight from the parsed model;
    // this test never validates it, so references to components that do not exist can remain in
    // the group.
    struct TSetsCase {
        std::string Component;
        // Empty when there is no parent, and also when the parent named by the group does not
        // exist, as for k under ghostp.
        std::string Parent;
        // Written in alphabetical order, because the sets returned are sorted before the
        // comparison.
        std::vector<std::string> Siblings;
        // Direct children only: a lists b and c but not d, which is inside b.
        std::vector<std::string> Encapsulated;
    };
    // Top components are siblings of each other, including h, which occurs in no encapsulation:
    // hence a has f and h. References without a component are left out, so c encapsulates nothing
    // although it refers to ghost. The component k is a special case: its parent does not exist,
    // yet it is not treated as a top component, so it has no siblings and is missing from those of
    // a, f and h. The unknown name zz is treated like a component outside the hierarchy and gets
    // the top components a, f and h as siblings.
    const std::vector<TSetsCase> Cases = {
        {"a", "", {"f", "h"}, {"b", "c"}},
        {"b", "a", {"c"}, {"d"}},
        {"c", "a", {"b"}, {}},
        {"d", "b", {}, {}},
        {"f", "", {"a", "h"}, {"g"}},
        {"g", "f", {}, {}},
        {"h", "", {"a", "f"}, {}},
        {"k", "", {}, {}},
        {"zz", "", {"a", "f", "h"}, {}},
    };
    for (const TSetsCase& Case : Cases) {
        SCOPED_TRACE(Case.Component);
        // A copy held by the test, so sorting it below changes nothing in the model and cannot
        // influence the next query.
        TCellMLModel::TEncapsulationSets Sets = Model->EncapsulationSets(Case.Component);
        // Makes the comparison independent of the order in which the model collects the names;
        // only which names are in a set is being tested.
        std::sort(Sets.Siblings.begin(), Sets.Siblings.end());
        std::sort(Sets.Encapsulated.begin(), Sets.Encapsulated.end());
        EXPECT_EQ(Sets.Parent, Case.Parent);
        EXPECT_EQ(Sets.Siblings, Case.Siblings);
        EXPECT_EQ(Sets.Encapsulated, Case.Encapsulated);
    }
}

// With no encapsulation at all, the components are all top components and siblings of one another.
// The containment of b in a must not change that.
TEST_F(ValidationTest, EncapsulationSetsWithoutEncapsulation) {
    auto Model = Build(Doc(R"(
        def comp a as enddef;
        def comp b as enddef;
        def comp c as enddef;
        def group as containment for
          comp a incl comp b; endcomp;
        enddef;)"));
    // Only siblings vary between the rows; parent and encapsulated set are expected to be empty
    // throughout. The component asked for is left out of its own siblings, and the unknown zz gets
    // the three real components.
    const std::vector<std::pair<std::string, std::vector<std::string>>> Cases = {
        {"a", {"b", "c"}}, {"b", {"a", "c"}}, {"zz", {"a", "b", "c"}}};
    for (const auto& [Component, Siblings] : Cases) {
        SCOPED_TRACE(Component);
        TCellMLModel::TEncapsulationSets Sets = Model->EncapsulationSets(Component);
        std::sort(Sets.Siblings.begin(), Sets.Siblings.end());
        EXPECT_EQ(Sets.Parent, "");
        EXPECT_EQ(Sets.Siblings, Siblings);
        EXPECT_TRUE(Sets.Encapsulated.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// The whole check

TEST_F(ValidationTest, ReportsEveryProblemInModelOrder) {
    // Model units, then each component (its units, variables, equations), then groups, then
    // connections; the analysis does not run once something failed.
    auto Model = Build(Doc(R"(
        def unit u from unit furlong; enddef;
        def comp c as
          var x: parsec;
          var k: second {init: 1};
          x = y;
        enddef;
        def group as containment for
          comp c;
        enddef;
        def map between c and zz for
          vars x and x;
        enddef;)"));
    // Runs the check that produces the messages and, in a valid model, goes on to the analysis.
    // The expectations below rely on it having been called.
    EXPECT_FALSE(Model->IsValid());
    const std::vector<std::string> Expected = {
        Error(2, "'furlong' is not defined anywhere"),
        Error(4, "'parsec' is not defined anywhere"),
        Error(6, "'y' is not defined anywhere"),
        Error(9, "'c' is a major component and must therefore include at least one reference to "
                 "another component"),
        Error(11, "'zz' is not defined anywhere"),
    };
    EXPECT_EQ(MessageLines(), Expected);
    // These lists stay empty as evidence that the analysis was skipped, and not merely that it
    // gave no messages.
    EXPECT_TRUE(Model->ModelVariableList.Empty());
    EXPECT_TRUE(Model->ModelEquationList.Empty());
}

// Validating again must not pile up messages of earlier runs, yet must leave alone what was
// reported for other files. Both kinds are put into the shared list before the check.
TEST_F(ValidationTest, ReplacesOnlyTheMessagesOfItsFile) {
    // Built before the two messages are added, so that they are in the list when validation starts
    // and parsing cannot interfere with them.
    auto Model = Build(Doc(R"(
        def unit u from enddef;)"));
    // Belongs to a different file and must survive unchanged; the trailing 3 is the line shown in
    // the expected text.
    CommonModule().AddMsg(TMsgKind::Warning, "other.txt", false, "kept", -1, 3);
    // The file name is in capitals, and the message is still expected to disappear: names that
    // differ only in case count as the same file.
    CommonModule().AddMsg(TMsgKind::Error, "M.TXT", false, "an older check of this file");
    EXPECT_FALSE(Model->IsValid());
    // The kept warning comes first because it was already in the list, and the new error is added
    // after it. The older error must not show up in either position.
    const std::vector<std::string> Expected = {
        "[Warning] other.txt (3): kept", Error(2, "'u' must be based on at least one other unit")};
    EXPECT_EQ(MessageLines(), Expected);
}

} // namespace
