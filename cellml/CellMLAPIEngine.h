#pragma once

#include "Engine.h"

#include <cstdint>

class TCellMLModel;
class TCellMLUnits;
class TCellMLUnit;
class TCellMLComponent;
class TCellMLVariable;
class TMathMLEquation;
class TCellMLGroup;
class TCellMLComponentRef;
class TCellMLConnection;
class TCellMLMapVariables;

// What follows the object just visited, at its level.
enum class TPosition : uint8_t {
    Last = 0,        // nothing follows
    NextSibling = 1, // another object of the same list follows
    NextSection = 2, // the last of its list, but a later section of the parent is not empty
                     // (nested references: the next sibling has nested references itself)
};

// A per-level value handed from parent to children; a Start operation may replace it for the
// children of its object (the XML writer keeps the parent element in it).
using TContext = void*;

// The walk over a model shared by the two writers. Execute visits every object in a fixed order
// and calls one operation for each; the writers decide what to emit.
class TCellMLAPIEngine : public TEngine {
  public:
    explicit TCellMLAPIEngine(TCellMLModel* Model) : Model(Model) {}

    void Execute() override;

  protected:
    virtual void StartCellMLModel(TCellMLModel* Model, TContext& Context) = 0;
    virtual void EndCellMLModel() = 0;
    virtual void StartCellMLUnits(TCellMLUnits* Units, TContext& Context) = 0;
    virtual void CellMLUnit(TCellMLUnit* Unit, TContext Context) = 0;
    virtual void EndCellMLUnits(TPosition Position) = 0;
    virtual void StartCellMLComponent(TCellMLComponent* Component, TContext& Context) = 0;
    virtual void EndCellMLComponent(TPosition Position) = 0;
    virtual void CellMLVariable(TCellMLVariable* Variable, TPosition Position,
                                TContext Context) = 0;
    virtual void StartMathMLEquation(TContext& Context) = 0;
    virtual void MathMLEquation(TMathMLEquation* Equation, TPosition Position,
                                TContext& Context) = 0;
    virtual void StartCellMLGroup(TCellMLGroup* Group, TContext& Context) = 0;
    virtual void EndCellMLGroup(TPosition Position) = 0;
    // Descends into the nested references; an override does its own work and then calls this.
    virtual void CellMLComponentRef(TCellMLComponentRef* ComponentRef, TPosition Position,
                                    TContext Context);
    virtual void StartCellMLConnection(TCellMLConnection* Connection, TContext& Context) = 0;
    virtual void EndCellMLConnection(TPosition Position) = 0;
    virtual void CellMLMapVariables(TCellMLMapVariables* MapVariables, TContext Context) = 0;

    TCellMLModel* Model;

  private:
    void WalkUnits(TCellMLUnits* Units, TPosition Position, TContext Context);
    void WalkComponent(TCellMLComponent* Component, TPosition Position, TContext Context);
    void WalkGroup(TCellMLGroup* Group, TPosition Position, TContext Context);
    void WalkConnection(TCellMLConnection* Connection, TPosition Position, TContext Context);
};
