/*
 * Walks a CellML model and hands each object to a virtual operation, so that a derived writer
 * decides what is emitted while the order stays fixed here: units, components, groups, then
 * connections. Execute opens the model, and the Walk methods bracket each object's children
 * between its Start and End operations. Two things travel down with the calls: the context, which
 * a Start operation may replace, and the position, which tells an operation whether something
 * follows.
 */
#include "CellMLAPIEngine.h"

#include "CellMLModel.h"

namespace {

// Position of item Index of a list of Count items, when the section after the list is (or
// is not) empty.
TPosition PositionIn(size_t Index, size_t Count, bool LaterSectionNotEmpty) {
    // Adding to Index rather than subtracting from Count keeps the unsigned arithmetic from
    // wrapping. With Count 3 and a later section filled, indices 0 and 1 give NextSibling and 2
    // gives NextSection.
    if (Index + 1 < Count)
        return TPosition::NextSibling;
    return LaterSectionNotEmpty ? TPosition::NextSection : TPosition::Last;
}

} // namespace

void TCellMLAPIEngine::Execute() {
    TContext Context = nullptr;
    StartCellMLModel(Model, Context);

    const size_t NbOfUnits = Model->UnitsList.Count();
    // Looks at all later sections, not just the next one: a model with units and connections but
    // no components still gives its last units NextSection.
    const bool AfterUnits = !Model->ComponentList.Empty() || !Model->GroupList.Empty() ||
                            !Model->ConnectionList.Empty();
    for (size_t I = 0; I < NbOfUnits; ++I)
        WalkUnits(Model->UnitsList[I], PositionIn(I, NbOfUnits, AfterUnits), Context);

    const size_t NbOfComponents = Model->ComponentList.Count();
    const bool AfterComponents = !Model->GroupList.Empty() || !Model->ConnectionList.Empty();
    for (size_t I = 0; I < NbOfComponents; ++I)
        WalkComponent(Model->ComponentList[I], PositionIn(I, NbOfComponents, AfterComponents),
                      Context);

    const size_t NbOfGroups = Model->GroupList.Count();
    const bool AfterGroups = !Model->ConnectionList.Empty();
    for (size_t I = 0; I < NbOfGroups; ++I)
        WalkGroup(Model->GroupList[I], PositionIn(I, NbOfGroups, AfterGroups), Context);

    const size_t NbOfConnections = Model->ConnectionList.Count();
    for (size_t I = 0; I < NbOfConnections; ++I)
        WalkConnection(Model->ConnectionList[I], PositionIn(I, NbOfConnections, false), Context);

    EndCellMLModel();
}

void TCellMLAPIEngine::WalkUnits(TCellMLUnits* Units, TPosition Position, TContext Context) {
    StartCellMLUnits(Units, Context);
    for (TCellMLUnit* Unit : Units->UnitList)
        CellMLUnit(Unit, Context);
    EndCellMLUnits(Position);
}

void TCellMLAPIEngine::WalkComponent(TCellMLComponent* Component, TPosition Position,
                                     TContext Context) {
    StartCellMLComponent(Component, Context);

    const size_t NbOfUnits = Component->UnitsList.Count();
    const bool AfterUnits = !Component->VariableList.Empty() || !Component->EquationList.Empty();
    for (size_t I = 0; I < NbOfUnits; ++I)
        WalkUnits(Component->UnitsList[I], PositionIn(I, NbOfUnits, AfterUnits), Context);

    const size_t NbOfVariables = Component->VariableList.Count();
    const bool AfterVariables = !Component->EquationList.Empty();
    for (size_t I = 0; I < NbOfVariables; ++I)
        CellMLVariable(Component->VariableList[I], PositionIn(I, NbOfVariables, AfterVariables),
                       Context);

    const size_t NbOfEquations = Component->EquationList.Count();
    if (NbOfEquations != 0) {
        // Called once for all the equations, and not at all without them. It may change Context
        // for good in this call, which is harmless because equations are the last section to use
        // it.
        StartMathMLEquation(Context);
        for (size_t I = 0; I < NbOfEquations; ++I)
            MathMLEquation(Component->EquationList[I], PositionIn(I, NbOfEquations, false),
                           Context);
    }

    EndCellMLComponent(Position);
}

void TCellMLAPIEngine::WalkGroup(TCellMLGroup* Group, TPosition Position, TContext Context) {
    StartCellMLGroup(Group, Context);
    const size_t NbOfRefs = Group->ComponentRefList.Count();
    for (size_t I = 0; I < NbOfRefs; ++I)
        CellMLComponentRef(Group->ComponentRefList[I], PositionIn(I, NbOfRefs, false), Context);
    EndCellMLGroup(Position);
}

void TCellMLAPIEngine::CellMLComponentRef(TCellMLComponentRef* ComponentRef, TPosition,
                                          TContext Context) {
    const auto& Nested = ComponentRef->ComponentRefList;
    const size_t Count = Nested.Count();
    for (size_t I = 0; I < Count; ++I) {
        // For nested references A, B (with a child of its own) and C, A gets NextSection, B gets
        // NextSibling and C gets Last.
        TPosition Position = TPosition::Last;
        if (I + 1 < Count)
            Position = Nested[I + 1]->ComponentRefList.Empty() ? TPosition::NextSibling
                                                               : TPosition::NextSection;
        // A virtual call, so an override sees every nested reference and recursion follows the
        // nesting depth.
        CellMLComponentRef(Nested[I], Position, Context);
    }
}

void TCellMLAPIEngine::WalkConnection(TCellMLConnection* Connection, TPosition Position,
                                      TContext Context) {
    StartCellMLConnection(Connection, Context);
    for (TCellMLMapVariables* MapVariables : Connection->MapVariablesList)
        CellMLMapVariables(MapVariables, Context);
    EndCellMLConnection(Position);
}
