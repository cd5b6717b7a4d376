#pragma once

// The encapsulation hierarchy of a model, as both the checks of a model and its analysis see it:
// TCellMLModel::EncapsulationSets (declared with the model) and the lookup below are defined in
// CellMLEncapsulation.cpp.

#include <string_view>

class TCellMLGroup;
class TCellMLComponentRef;

// The reference to a component of that name in the group's trees, depth first; null when none.
TCellMLComponentRef* FindInGroup(TCellMLGroup* Group, std::string_view Name);
