// The encapsulation hierarchy of a model: where a component stands in it, and which components it
// may exchange values with. The checks of mappings and the analysis that resolves them both ask
// here.

#include "CellMLEncapsulation.h"

#include "CellMLModel.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

TCellMLGroup* EncapsulationGroup(TCellMLModel& Model) {
    for (TCellMLGroup* Group : Model.GroupList)
        if (Group->Encapsulation)
            return Group;
    return nullptr;
}

void CollectNames(const TCellMLComponentRef* Ref, std::set<std::string>& Names) {
    Names.insert(Ref->Name);
    for (const TCellMLComponentRef* Child : Ref->ComponentRefList)
        CollectNames(Child, Names);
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

TCellMLModel::TEncapsulationSets TCellMLModel::EncapsulationSets(std::string_view ComponentName) {
    TEncapsulationSets Sets;
    auto AddExisting = [this](std::vector<std::string>& Set, const std::string& Name) {
        if (NbOfComponents(Name) != 0 && !Contains(Set, Name))
            Set.push_back(Name);
    };
    TCellMLGroup* Group = EncapsulationGroup(*this);
    if (!Group) {
        for (const TCellMLComponent* Component : ComponentList)
            if (Component->Name != ComponentName)
                AddExisting(Sets.Siblings, Component->Name);
        return Sets;
    }
    const TCellMLComponentRef* Ref = FindInGroup(Group, ComponentName);
    if (Ref)
        for (const TCellMLComponentRef* Child : Ref->ComponentRefList)
            AddExisting(Sets.Encapsulated, Child->Name);
    if (Ref && Ref->ParentRef) {
        if (NbOfComponents(Ref->ParentRef->Name) != 0)
            Sets.Parent = Ref->ParentRef->Name;
        for (const TCellMLComponentRef* Sibling : Ref->ParentRef->ComponentRefList)
            if (Sibling != Ref)
                AddExisting(Sets.Siblings, Sibling->Name);
        return Sets;
    }
    std::set<std::string> Referenced;
    for (const TCellMLComponentRef* Top : Group->ComponentRefList) {
        CollectNames(Top, Referenced);
        if (Top->Name != ComponentName)
            AddExisting(Sets.Siblings, Top->Name);
    }
    for (const TCellMLComponent* Component : ComponentList)
        if (Component->Name != ComponentName && !Referenced.count(Component->Name))
            AddExisting(Sets.Siblings, Component->Name);
    return Sets;
}
