#pragma once

// The encapsulation hierarchy of a model, as both the checks of a model and its analysis see it:
// TCellMLModel::EncapsulationSets (declared with the model) and the lookup below are defined in
// CellMLEncapsulation.cpp.

#include <string_view>
#include <vector>

class TCellMLGroup;
class TCellMLComponentRef;
class TCellMLModel;

// The reference to a component of that name in the group's trees, depth first; null when none.
TCellMLComponentRef* FindInGroup(TCellMLGroup* Group, std::string_view Name);

// The groups whose trees together make up one hierarchy (CellML 1.0 lets a hierarchy be split
// over several groups): every group of encapsulation type, or every group of containment type
// with the given name (unnamed ones together), in the model's order.
std::vector<TCellMLGroup*> EncapsulationGroups(const TCellMLModel& Model);
std::vector<TCellMLGroup*> ContainmentGroups(const TCellMLModel& Model, std::string_view Name);
