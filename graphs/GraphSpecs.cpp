/*
 * Stores the look settings of graph parts, quietly dropping a value that is unchanged or out of
 * range. An accepted value is stored before Changed is called, because the owner may paint at once
 * and read it.
 */
#include "GraphSpecs.h"

#include <utility>

void TOGLGPSpecs::SetEnabled(bool Value) {
    if (Value == EnabledValue)
        return;
    EnabledValue = Value;
    Changed();
}

void TOGLGPSpecsColor::SetColor(const QColor& Value) {
    if (Value == ColorValue)
        return;
    ColorValue = Value;
    Changed();
}

void TOGLGPSpecsColor::SetAlpha(double Value) {
    // The range test is negated so that NaN, which fails both comparisons, is refused too.
    if (!(Value >= 0 && Value <= 1) || Value == AlphaValue)
        return;
    AlphaValue = Value;
    Changed();
}

void TOGLGPSpecsSize::SetSize(int Value) {
    if (Value <= 0 || Value > 255 || Value == SizeValue)
        return;
    SizeValue = Value;
    Changed();
}

void TOGLGPSpecsLine::SetStyle(Qt::PenStyle Value) {
    if (Value == StyleValue)
        return;
    StyleValue = Value;
    Changed();
}

void TOGLGPSpecsCoords::SetInverted(bool Value) {
    if (Value == InvertedValue)
        return;
    InvertedValue = Value;
    Changed();
}

TOGLGPGraph::TOGLGPGraph(TOGLGPOwner* Owner, QString Name)
    : TOGLGPBase(Owner), FillingSpecs(Owner, false), PointSpecs(Owner, false, Qt::black, 2), LineSpecs(Owner),
      NameValue(std::move(Name)) {}
