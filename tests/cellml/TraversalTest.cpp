#include "CellMLAPIEngine.h"
#include "CellMLModel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using TLog = std::vector<std::string>;

// Logs every operation of the walk with its object, its position (as a digit) and the context
// it received ("@" and the name of the object whose Start replaced it, "@-" for none). The
// Start operations of the objects named in Replacing put their own name in the context.
class TRecordingEngine : public TCellMLAPIEngine {
  public:
    TRecordingEngine(TCellMLModel* Model, std::set<std::string> Replacing = {})
        : TCellMLAPIEngine(Model), Replacing(std::move(Replacing)) {}

    TLog Log;

  protected:
    void StartCellMLModel(TCellMLModel* Model, TContext& Context) override {
        Start("Model", Model->Name, Context);
    }
    void EndCellMLModel() override { End("Model", nullptr); }
    void StartCellMLUnits(TCellMLUnits* Units, TContext& Context) override {
        Start("Units", Units->Name, Context);
    }
    void CellMLUnit(TCellMLUnit* Unit, TContext Context) override {
        Log.push_back("Unit " + Unit->Name + Ctx(Context));
    }
    void EndCellMLUnits(TPosition Position) override { End("Units", &Position); }
    void StartCellMLComponent(TCellMLComponent* Component, TContext& Context) override {
        Start("Component", Component->Name, Context);
    }
    void EndCellMLComponent(TPosition Position) override { End("Component", &Position); }
    void CellMLVariable(TCellMLVariable* Variable, TPosition Position, TContext Context) override {
        Log.push_back("Variable " + Variable->Name + Pos(Position) + Ctx(Context));
    }
    void StartMathMLEquation(TContext& Context) override { Start("Maths", "maths", Context); }
    void MathMLEquation(TMathMLEquation* Equation, TPosition Position, TContext& Context) override {
        Log.push_back("Equation " + Equation->Tree->Left->Text + Pos(Position) + Ctx(Context));
    }
    void StartCellMLGroup(TCellMLGroup* Group, TContext& Context) override {
        Start("Group", Group->Name, Context);
    }
    void EndCellMLGroup(TPosition Position) override { End("Group", &Position); }
    void CellMLComponentRef(TCellMLComponentRef* ComponentRef, TPosition Position,
                            TContext Context) override {
        Log.push_back("Ref " + ComponentRef->Name + Pos(Position) + Ctx(Context));
        TCellMLAPIEngine::CellMLComponentRef(ComponentRef, Position, Context);
    }
    void StartCellMLConnection(TCellMLConnection* Connection, TContext& Context) override {
        Start("Connection", Connection->Component1 + "-" + Connection->Component2, Context);
    }
    void EndCellMLConnection(TPosition Position) override { End("Connection", &Position); }
    void CellMLMapVariables(TCellMLMapVariables* MapVariables, TContext Context) override {
        Log.push_back("Map " + MapVariables->Variable1 + "-" + MapVariables->Variable2 +
                      Ctx(Context));
    }

  private:
    static std::string Pos(TPosition Position) {
        return " " + std::to_string(static_cast<int>(Position));
    }
    static std::string Ctx(TContext Context) {
        return Context ? " @" + *static_cast<const std::string*>(Context) : " @-";
    }

    void Start(const std::string& What, const std::string& Name, TContext& Context) {
        Log.push_back("Start" + What + " " + Name + Ctx(Context));
        Open.push_back(Name);
        // Set nodes never move, so the context may point at the stored name.
        if (Replacing.count(Name))
            Context = const_cast<std::string*>(&*Labels.insert(Name).first);
    }
    void End(const std::string& What, const TPosition* Position) {
        // Maths has no End of its own: it closes with its component.
        if (!Open.empty() && What != "Maths" && Open.back() == "maths")
            Open.pop_back();
        Log.push_back("End" + What + " " + Open.back() + (Position ? Pos(*Position) : ""));
        Open.pop_back();
    }

    std::set<std::string> Replacing;
    std::set<std::string> Labels;
    std::vector<std::string> Open;
};

// Small builders that name what they create.
TCellMLUnits* AddUnits(TCellMLModel& Model, const std::string& Name,
                       const std::vector<std::string>& Refs = {}) {
    auto* Units = Model.UnitsList.Add(std::make_unique<TCellMLUnits>(&Model));
    Units->Name = Name;
    for (const auto& Ref : Refs)
        Units->UnitList.Add(std::make_unique<TCellMLUnit>(Units))->Name = Ref;
    return Units;
}

TCellMLComponent* AddComponent(TCellMLModel& Model, const std::string& Name,
                               const std::vector<std::string>& Variables = {},
                               const std::vector<std::string>& Equations = {}) {
    auto* Component = Model.ComponentList.Add(std::make_unique<TCellMLComponent>(&Model));
    Component->Name = Name;
    for (const auto& Variable : Variables)
        Component->VariableList.Add(std::make_unique<TCellMLVariable>(Component))->Name = Variable;
    // An equation is logged by the name it defines: Name = 1.
    for (const auto& Defined : Equations) {
        auto* Equation = Component->EquationList.Add(std::make_unique<TMathMLEquation>(Component));
        Equation->Tree = std::make_unique<TMathMLEquationBinTree>("", TMathMLNodeKind::eqdef);
        Equation->Tree->Left = std::make_unique<TMathMLEquationBinTree>("", Defined);
        Equation->Tree->Right = std::make_unique<TMathMLEquationBinTree>("", "dimensionless", "1");
    }
    return Component;
}

TCellMLConnection*
AddConnection(TCellMLModel& Model, const std::string& Component1, const std::string& Component2,
              const std::vector<std::pair<std::string, std::string>>& Maps = {}) {
    auto* Connection = Model.ConnectionList.Add(std::make_unique<TCellMLConnection>(&Model));
    Connection->Component1 = Component1;
    Connection->Component2 = Component2;
    for (const auto& [Variable1, Variable2] : Maps) {
        auto* Map =
            Connection->MapVariablesList.Add(std::make_unique<TCellMLMapVariables>(Connection));
        Map->Variable1 = Variable1;
        Map->Variable2 = Variable2;
    }
    return Connection;
}

// A reference tree written as nested initialisers: {"a", {{"b"}}} is a with b nested.
struct TRefSpec {
    std::string Name;
    std::vector<TRefSpec> Nested = {};
};

template <typename TOwner> void AddRefs(TOwner* Owner, const std::vector<TRefSpec>& Specs) {
    for (const auto& Spec : Specs) {
        auto* Ref = Owner->ComponentRefList.Add(std::make_unique<TCellMLComponentRef>(Owner));
        Ref->Name = Spec.Name;
        AddRefs(Ref, Spec.Nested);
    }
}

TCellMLGroup* AddGroup(TCellMLModel& Model, const std::string& Name,
                       const std::vector<TRefSpec>& Refs) {
    auto* Group = Model.GroupList.Add(std::make_unique<TCellMLGroup>(&Model));
    Group->Name = Name;
    Group->Encapsulation = true;
    AddRefs(Group, Refs);
    return Group;
}

TLog Walk(TCellMLModel& Model, std::set<std::string> Replacing = {}) {
    TRecordingEngine Engine(&Model, std::move(Replacing));
    EXPECT_FALSE(Engine.ErrorFound);
    Engine.Execute();
    EXPECT_FALSE(Engine.ErrorFound);
    return Engine.Log;
}

// The expected walks are laid out one object to a line where that reads best.
// clang-format off
TEST(TraversalTest, EmptyModel) {
    TCellMLModel Model("f");
    Model.Name = "m";
    EXPECT_EQ(Walk(Model), (TLog{"StartModel m @-", "EndModel m"}));
}

TEST(TraversalTest, OnlyUnits) {
    TCellMLModel Model("f");
    Model.Name = "m";
    AddUnits(Model, "ms", {"second"});
    AddUnits(Model, "mV", {"volt"});
    EXPECT_EQ(Walk(Model), (TLog{"StartModel m @-",
                                 "StartUnits ms @-", "Unit second @-", "EndUnits ms 1",
                                 "StartUnits mV @-", "Unit volt @-", "EndUnits mV 0",
                                 "EndModel m"}));
}

TEST(TraversalTest, UnitsAndOneConnection) {
    TCellMLModel Model("f");
    Model.Name = "m";
    AddUnits(Model, "ms");
    AddConnection(Model, "a", "b", {{"x", "y"}, {"u", "v"}});
    EXPECT_EQ(Walk(Model), (TLog{"StartModel m @-",
                                 "StartUnits ms @-", "EndUnits ms 2",
                                 "StartConnection a-b @-", "Map x-y @-", "Map u-v @-",
                                 "EndConnection a-b 0",
                                 "EndModel m"}));
}

TEST(TraversalTest, ComponentSections) {
    TCellMLModel Model("f");
    Model.Name = "m";
    // Variables only: no maths at all.
    AddComponent(Model, "vars", {"x", "y"});
    // Units, then equations only.
    TCellMLComponent* Mixed = AddComponent(Model, "eqns", {}, {"p", "q"});
    auto* Own = Mixed->UnitsList.Add(std::make_unique<TCellMLUnits>(Mixed));
    Own->Name = "per_ms";
    // Units only.
    TCellMLComponent* Bare = AddComponent(Model, "bare");
    Bare->UnitsList.Add(std::make_unique<TCellMLUnits>(Bare))->Name = "u";
    // Everything.
    AddComponent(Model, "all", {"V"}, {"V"});
    AddGroup(Model, "g", {{"vars"}});

    EXPECT_EQ(Walk(Model), (TLog{"StartModel m @-",
                                 "StartComponent vars @-", "Variable x 1 @-", "Variable y 0 @-",
                                 "EndComponent vars 1",
                                 "StartComponent eqns @-",
                                 "StartUnits per_ms @-", "EndUnits per_ms 2",
                                 "StartMaths maths @-", "Equation p 1 @-", "Equation q 0 @-",
                                 "EndComponent eqns 1",
                                 "StartComponent bare @-", "StartUnits u @-", "EndUnits u 0",
                                 "EndComponent bare 1",
                                 "StartComponent all @-", "Variable V 2 @-",
                                 "StartMaths maths @-", "Equation V 0 @-",
                                 "EndComponent all 2",
                                 "StartGroup g @-", "Ref vars 0 @-", "EndGroup g 0",
                                 "EndModel m"}));
}

TEST(TraversalTest, SectionsFollowInOrderWithTheirPositions) {
    struct TCase {
        bool Units, Component, Group, Connection;
        TLog Expected;
    };
    const std::vector<TCase> Cases = {
        {true, true, false, false,
         {"EndUnits u 2", "EndComponent c 0"}},
        {true, false, true, false,
         {"EndUnits u 2", "EndGroup g 0"}},
        {false, true, true, true,
         {"EndComponent c 2", "EndGroup g 2", "EndConnection c-c 0"}},
        {false, true, false, true,
         {"EndComponent c 2", "EndConnection c-c 0"}},
        {true, true, true, true,
         {"EndUnits u 2", "EndComponent c 2", "EndGroup g 2", "EndConnection c-c 0"}},
    };
    for (const auto& Case : Cases) {
        TCellMLModel Model("f");
        if (Case.Units)
            AddUnits(Model, "u");
        if (Case.Component)
            AddComponent(Model, "c");
        if (Case.Group)
            AddGroup(Model, "g", {});
        if (Case.Connection)
            AddConnection(Model, "c", "c");
        TLog Ends;
        for (const auto& Line : Walk(Model))
            if (Line.starts_with("End") && !Line.starts_with("EndModel"))
                Ends.push_back(Line);
        EXPECT_EQ(Ends, Case.Expected);
    }
}

TEST(TraversalTest, NestedComponentReferences) {
    TCellMLModel Model("f");
    Model.Name = "m";
    AddGroup(Model, "g1", {{"a", {{"b"}}}, {"c"}, {"d", {{"e"}}}});
    AddGroup(Model, "g2", {{"x", {{"b"}, {"c", {{"d"}}}, {"e"}}}});
    AddGroup(Model, "g3", {{"y", {{"p", {{"q"}}}, {"r", {{"s"}}}}}});
    EXPECT_EQ(Walk(Model), (TLog{"StartModel m @-",
                                 "StartGroup g1 @-",
                                 "Ref a 1 @-", "Ref b 0 @-", "Ref c 1 @-",
                                 "Ref d 0 @-", "Ref e 0 @-",
                                 "EndGroup g1 1",
                                 "StartGroup g2 @-",
                                 "Ref x 0 @-", "Ref b 2 @-", "Ref c 1 @-", "Ref d 0 @-",
                                 "Ref e 0 @-",
                                 "EndGroup g2 1",
                                 "StartGroup g3 @-",
                                 "Ref y 0 @-", "Ref p 2 @-", "Ref q 0 @-", "Ref r 0 @-",
                                 "Ref s 0 @-",
                                 "EndGroup g3 0",
                                 "EndModel m"}));
}

TEST(TraversalTest, ListsAreWalkedInTheirStoredOrder) {
    TCellMLModel Model("f");
    Model.Name = "m";
    AddComponent(Model, "b", {"y", "x"});
    AddComponent(Model, "a");
    const TLog SourceOrder = {"StartModel m @-",
                              "StartComponent b @-", "Variable y 1 @-", "Variable x 0 @-",
                              "EndComponent b 1",
                              "StartComponent a @-", "EndComponent a 0",
                              "EndModel m"};
    EXPECT_EQ(Walk(Model), SourceOrder);
    // The walk looks nothing up, so walking again changes nothing.
    EXPECT_EQ(Walk(Model), SourceOrder);

    // A lookup puts the component list, and only that list, in name order.
    ASSERT_NE(Model.FindComponent("a"), nullptr);
    EXPECT_EQ(Walk(Model), (TLog{"StartModel m @-",
                                 "StartComponent a @-", "EndComponent a 1",
                                 "StartComponent b @-", "Variable y 1 @-", "Variable x 0 @-",
                                 "EndComponent b 0",
                                 "EndModel m"}));
}

TEST(TraversalTest, ContextReachesChildrenButNotSiblings) {
    TCellMLModel Model("f");
    Model.Name = "m";
    AddUnits(Model, "u1", {"second"});
    AddUnits(Model, "u2", {"volt"});
    TCellMLComponent* C1 = AddComponent(Model, "c1", {"x"}, {"x"});
    C1->UnitsList.Add(std::make_unique<TCellMLUnits>(C1))->Name = "cu";
    C1->UnitsList.Last()->UnitList.Add(std::make_unique<TCellMLUnit>(C1->UnitsList.Last()))->Name =
        "metre";
    AddComponent(Model, "c2", {"y"});
    AddGroup(Model, "g1", {{"c1", {{"c2"}}}});
    AddGroup(Model, "g2", {{"c2"}});
    AddConnection(Model, "c1", "c2", {{"x", "y"}});
    AddConnection(Model, "c2", "c1", {{"y", "x"}});

    // Without any replacement every operation sees the empty context.
    for (const auto& Line : Walk(Model)) {
        if (Line.find(" @") != std::string::npos) {
            EXPECT_TRUE(Line.ends_with(" @-")) << Line;
        }
    }

    EXPECT_EQ(Walk(Model, {"m", "u1", "c1", "cu", "maths", "g1", "c1-c2"}),
              (TLog{"StartModel m @-",
                    "StartUnits u1 @m", "Unit second @u1", "EndUnits u1 1",
                    "StartUnits u2 @m", "Unit volt @m", "EndUnits u2 2",
                    "StartComponent c1 @m",
                    "StartUnits cu @c1", "Unit metre @cu", "EndUnits cu 2",
                    "Variable x 2 @c1",
                    "StartMaths maths @c1", "Equation x 0 @maths",
                    "EndComponent c1 1",
                    "StartComponent c2 @m", "Variable y 0 @m", "EndComponent c2 2",
                    "StartGroup g1 @m", "Ref c1 0 @g1", "Ref c2 0 @g1", "EndGroup g1 1",
                    "StartGroup g2 @m", "Ref c2 0 @m", "EndGroup g2 2",
                    "StartConnection c1-c2 @m", "Map x-y @c1-c2", "EndConnection c1-c2 1",
                    "StartConnection c2-c1 @m", "Map y-x @m", "EndConnection c2-c1 0",
                    "EndModel m"}));
}

// clang-format on

} // namespace
