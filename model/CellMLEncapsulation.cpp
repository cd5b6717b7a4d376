// The encapsulation hierarchy of a model: where a component stands in it, and which components it
// may exchange values with. The checks of mappings and the analysis that resolves them both ask
// here.

#include "CellMLEncapsulation.h"

#include "CellMLModel.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

void CollectChildNames(const TCellMLComponentRef* Ref, std::set<std::string>& Names) {
    for (const TCellMLComponentRef* Child : Ref->ComponentRefList) {
        Names.insert(Child->Name);
        CollectChildNames(Child, Names);
    }
}

bool Contains(const std::vector<std::string>& Names, std::string_view Name) {
    return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

} // namespace

TCellMLComponentRef* FindInGroup(TCellMLGroup* Group, std::string_view Name) {
    for (TCellMLComponentRef* Ref : Group->ComponentRefList)
        if (TCellMLComponentRef* Found = TCellMLModel::FindComponentRef(Name, Ref))
            return Found;
    return nullptr;
}

std::vector<TCellMLGroup*> EncapsulationGroups(const TCellMLModel& Model) {
    std::vector<TCellMLGroup*> Result;
    for (TCellMLGroup* Group : Model.GroupList)
        if (Group->Encapsulation)
            Result.push_back(Group);
    return Result;
}

std::vector<TCellMLGroup*> ContainmentGroups(const TCellMLModel& Model, std::string_view Name) {
    std::vector<TCellMLGroup*> Result;
    for (TCellMLGroup* Group : Model.GroupList)
        if (Group->Containment && Group->Name == Name)
            Result.push_back(Group);
    return Result;
}

// The hierarchy is the union of the encapsulation groups' trees: a component's children are
// those of its references in every group, its parent the first one found.
TCellMLModel::TEncapsulationSets TCellMLModel::EncapsulationSets(std::string_view ComponentName) {
    TEncapsulationSets Sets;
    auto AddExisting = [this](std::vector<std::string>& Set, const std::string& Name) {
        if (NbOfComponents(Name) != 0 && !Contains(Set, Name))
            Set.push_back(Name);
    };
    const std::vector<TCellMLGroup*> Groups = EncapsulationGroups(*this);
    const TCellMLComponentRef* ParentRef = nullptr;
    for (TCellMLGroup* Group : Groups)
        if (const TCellMLComponentRef* Ref = FindInGroup(Group, ComponentName)) {
            for (const TCellMLComponentRef* Child : Ref->ComponentRefList)
                AddExisting(Sets.Encapsulated, Child->Name);
            if (!ParentRef)
                ParentRef = Ref->ParentRef;
        }
    if (ParentRef) {
        if (NbOfComponents(ParentRef->Name) != 0)
            Sets.Parent = ParentRef->Name;
        for (TCellMLGroup* Group : Groups)
            if (const TCellMLComponentRef* Parent = FindInGroup(Group, ParentRef->Name))
                for (const TCellMLComponentRef* Sibling : Parent->ComponentRefList)
                    if (Sibling->Name != ComponentName)
                        AddExisting(Sets.Siblings, Sibling->Name);
        return Sets;
    }
    // A top component: its siblings are the other components that have no parent, the tops of
    // the trees first.
    std::set<std::string> Children;
    for (TCellMLGroup* Group : Groups)
        for (const TCellMLComponentRef* Top : Group->ComponentRefList)
            CollectChildNames(Top, Children);
    for (TCellMLGroup* Group : Groups)
        for (const TCellMLComponentRef* Top : Group->ComponentRefList)
            if (Top->Name != ComponentName && !Children.count(Top->Name))
                AddExisting(Sets.Siblings, Top->Name);
    for (const TCellMLComponent* Component : ComponentList)
        if (Component->Name != ComponentName && !Children.count(Component->Name))
            AddExisting(Sets.Siblings, Component->Name);
    return Sets;
}
