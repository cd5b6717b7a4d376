/*
 * Keeps the editor's eight colour elements with their default colours and styles. One static table
 * holds the defaults in creation order; each list starts as a copy of it, sorted by name, and Find
 * runs a binary search on that copy. Sorting and searching must use the same comparison, and the
 * names in a list must stay as they are, or Find can miss elements.
 */
#include "Options.h"

#include "Collation.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

// The elements in creation order, with their defaults.
const std::vector<TEditorColElemOptions>& Defaults() {
    static const std::vector<TEditorColElemOptions> Elements = {
        {std::string(ColElems::Default), Colours::Window, Colours::WindowText, 0},
        {std::string(ColElems::ReservedWord), Colours::Window, Colours::WindowText, fsBold},
        {std::string(ColElems::ExtraInfo), Colours::Window, Colours::Navy, fsItalic},
        {std::string(ColElems::ErrorLine), Colours::Maroon, Colours::White, 0},
        {std::string(ColElems::SelectedText), Colours::Highlight, Colours::HighlightText, 0},
        {std::string(ColElems::RightMargin), Colours::Window, Colours::Red, 0},
        {std::string(ColElems::Gutter), Colours::ButtonFace, Colours::WindowText, 0},
        {std::string(ColElems::ScrollHint), Colours::InfoBackground, Colours::WindowText, 0},
    };
    return Elements;
}

} // namespace

TEditorColElemOptionsList::TEditorColElemOptionsList() : Elements(Defaults()) {
    std::sort(Elements.begin(), Elements.end(),
              [](const auto& A, const auto& B) { return CompareStr(A.Name, B.Name) < 0; });
}

const TEditorColElemOptions* TEditorColElemOptionsList::Find(std::string_view Name) const {
    const auto Found =
        std::lower_bound(Elements.begin(), Elements.end(), Name,
                         [](const TEditorColElemOptions& Element, std::string_view Key) {
                             return CompareStr(Element.Name, Key) < 0;
                         });
    // The search gives the first element not below Name, which may be the end or a different
    // element, so both are ruled out before the address is returned.
    return Found != Elements.end() && Found->Name == Name ? &*Found : nullptr;
}

TEditorColElemOptions* TEditorColElemOptionsList::Find(std::string_view Name) {
    // Removing const is allowed here because this overload runs on a list that is itself not
    // const.
    return const_cast<TEditorColElemOptions*>(std::as_const(*this).Find(Name));
}

const std::vector<std::string>& TEditorColElemOptionsList::CreationOrder() {
    static const std::vector<std::string> Names = [] {
        std::vector<std::string> Result;
        for (const TEditorColElemOptions& Element : Defaults())
            Result.push_back(Element.Name);
        return Result;
    }();
    return Names;
}

// Gives the built-in values, not those held by a list; an unknown name throws here, where Find
// gives null.
const TEditorColElemOptions& TEditorColElemOptionsList::Default(std::string_view Name) {
    for (const TEditorColElemOptions& Element : Defaults())
        if (Element.Name == Name)
            return Element;
    throw std::out_of_range("no colour element named '" + std::string(Name) + "'");
}
