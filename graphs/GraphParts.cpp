#include "GraphParts.h"

#include "CommonModule.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

std::string OGLGPFloatToStr(double Value) { return TCommonModule::DoubleToStr(Value); }

double OGLGPMod(double Interval, double Value) {
    if (Interval == 0)
        return 0;
    if (Interval < 0)
        throw std::domain_error(OGLGPFloatToStr(Value) + " modulo " + OGLGPFloatToStr(Interval) +
                                " is undefined.");
    return Value - Interval * std::floor(Value / Interval);
}

// ---------------------------------------------------------------------------------------------
// Specs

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
    : TOGLGPBase(Owner), FillingSpecs(Owner, false), PointSpecs(Owner, false, Qt::black, 2),
      LineSpecs(Owner), NameValue(std::move(Name)) {}

// ---------------------------------------------------------------------------------------------
// Grids

TOGLGPGrid::TOGLGPGrid(TOGLGPOwner* Owner)
    : LineSpecs(Owner, Qt::gray, 1, Qt::DotLine), CoordsSpecs(Owner) {}

bool TOGLGPGrid::SetInterval(double Value) {
    if (!(Value > 0) || Value == IntervalValue)
        return false;
    IntervalValue = Value;
    return true;
}

double TOGLGPGrid::IntervalFor(double Start, double Length) const {
    if (IntervalType == TOGLGPIntervalType::itFixed)
        return IntervalValue;
    // In single precision, as the grid has always been laid out.
    const float Power = std::floor(std::log10(static_cast<float>(Length)));
    float Interval = std::pow(10.0f, Power);
    const bool HoldsZero = Start <= 0 && Start + Length >= 0;
    const bool Tenth = 2 * Interval > Length || (HoldsZero && 2 * Interval == Length);
    if (Tenth)
        Interval *= 0.1f;
    // The decimal the single-precision interval stands for: 0.1f widened as it is would be
    // 0.100000001490116, and every label would show it. Read from the power of ten itself, since
    // a tenth taken in single precision is not always the float nearest to it (0.001f * 0.1f is
    // 0.000100000005, which labels would show too).
    std::string Text;
    if (std::isfinite(Power) && std::fabs(Power) < 300) {
        Text = "1e" + std::to_string(static_cast<int>(Power) - (Tenth ? 1 : 0));
    } else {
        char Chars[32];
        Text.assign(Chars, std::to_chars(Chars, Chars + sizeof(Chars), Interval).ptr);
    }
    double Decimal = Interval;
    std::from_chars(Text.data(), Text.data() + Text.size(), Decimal);
    return Decimal;
}

std::vector<double> TOGLGPGrid::Positions(double Start, double Length) const {
    const double Interval = IntervalFor(Start, Length);
    std::vector<double> Result;
    if (!(Interval > 0) || !std::isfinite(Interval) || !std::isfinite(Start) ||
        !std::isfinite(Length))
        return Result;
    const double End = Start + Length;
    // Multiples of the interval, counted rather than summed, so that they do not drift.
    const double First = std::round((Start - OGLGPMod(Interval, Start)) / Interval);
    const double Last = std::round((End - OGLGPMod(Interval, End)) / Interval);
    // A grid finer than anyone could see is not drawn.
    if (Last - First > 100000)
        return Result;
    if (Start <= 0 && End >= 0) {
        for (double K = -1; K >= First; --K)
            Result.push_back(K * Interval);
        std::reverse(Result.begin(), Result.end());
        for (double K = 1; K <= Last; ++K)
            Result.push_back(K * Interval);
    } else {
        for (double K = First; K <= Last; ++K)
            Result.push_back(K * Interval);
    }
    return Result;
}

// ---------------------------------------------------------------------------------------------
// Axes

TOGLGPAxis::TOGLGPAxis(TOGLGPAxisKind Kind, TOGLGPOwner* Owner)
    : Kind(Kind), LineSpecs(Owner, Qt::black, 2), CoordsSpecs(Owner), Grid(Owner) {}

bool TOGLGPAxis::SetMin(double Value) {
    if (Value == MinValue || !(Value < MaxValue))
        return false;
    MinValue = Value;
    Changed();
    return true;
}

bool TOGLGPAxis::SetMax(double Value) {
    if (Value == MaxValue || !(Value > MinValue))
        return false;
    MaxValue = Value;
    Changed();
    return true;
}

bool TOGLGPAxis::SetStart(double Value) {
    if (Value == StartValue)
        return false;
    StartValue = Value;
    Changed();
    return true;
}

bool TOGLGPAxis::SetLength(double Value) {
    if (Value == 0 || Value == LengthValue)
        return false;
    LengthValue = Value;
    Changed();
    return true;
}

void TOGLGPAxis::SetRange(double Min, double Max, double Start, double Length) {
    MinValue = Min;
    MaxValue = Max;
    StartValue = Start;
    LengthValue = Length;
    ZoomFactorValue = (MaxValue - MinValue) / LengthValue;
}

void TOGLGPAxis::SetWhole(double Min, double Max) {
    // The minimum must stay below the maximum after each step.
    if (Min < MaxValue) {
        SetMin(Min);
        SetMax(Max);
    } else {
        SetMax(Max);
        SetMin(Min);
    }
    SetStartAndLength(Min, Max - Min);
}

bool TOGLGPAxis::SetStartAndLength(double Start, double Length) {
    if (Length == 0 || (Start == StartValue && Length == LengthValue))
        return false;
    StartValue = Start;
    LengthValue = Length;
    Changed();
    return true;
}

bool TOGLGPAxis::ZoomAboutCentre(bool In) {
    if (In ? !CanZoomIn() : !CanZoomOut())
        return false;
    const double Centre = StartValue + LengthValue / 2;
    const double Length = In ? LengthValue / 2 : LengthValue * 2;
    return SetStartAndLength(Centre - Length / 2, Length);
}

void TOGLGPAxis::Changed() {
    // The visible part stays inside the whole.
    if (StartValue + LengthValue > MaxValue)
        StartValue = MaxValue - LengthValue;
    if (StartValue < MinValue)
        StartValue = MinValue;
    if (StartValue + LengthValue > MaxValue)
        LengthValue = MaxValue - StartValue;
    ZoomFactorValue = (MaxValue - MinValue) / LengthValue;
    if (OnChange)
        OnChange();
}

// ---------------------------------------------------------------------------------------------
// Points

void TOGLGPPointList::AddPt(double X, double Y) {
    const TOGLGPPoint Point{NextNb++, X, Y};
    if (Points.empty()) {
        XMinValue = XMaxValue = X;
        YMinValue = YMaxValue = Y;
    } else {
        XMinValue = std::min(XMinValue, X);
        XMaxValue = std::max(XMaxValue, X);
        YMinValue = std::min(YMinValue, Y);
        YMaxValue = std::max(YMaxValue, Y);
    }
    // After every point of the same x: those were added before.
    if (InOrderValue || Points.empty() || Points.back().X <= X) {
        Points.push_back(Point);
        return;
    }
    const auto At =
        std::upper_bound(Points.begin(), Points.end(), X,
                         [](double Value, const TOGLGPPoint& P) { return Value < P.X; });
    Points.insert(At, Point);
}

void TOGLGPPointList::ClearPts() {
    Points.clear();
    XMinValue = XMaxValue = YMinValue = YMaxValue = 0;
}

void TOGLGPPointList::SetInOrder(bool Value) {
    if (Value == InOrderValue)
        return;
    InOrderValue = Value;
    if (!Value)
        std::stable_sort(Points.begin(), Points.end(),
                         [](const TOGLGPPoint& A, const TOGLGPPoint& B) { return A.X < B.X; });
}

void TOGLGPPointList::VisibleStretch(double Start, double Length, int& First, int& Last) const {
    if (Points.empty() || InOrderValue) {
        // A path may come back into sight from anywhere.
        First = 0;
        Last = static_cast<int>(Points.size()) - 1;
        return;
    }
    const auto XLess = [](const TOGLGPPoint& P, double Value) { return P.X < Value; };
    const auto ValueLess = [](double Value, const TOGLGPPoint& P) { return Value < P.X; };
    // The last point at or before the start.
    const auto AfterStart = std::upper_bound(Points.begin(), Points.end(), Start, ValueLess);
    First = AfterStart == Points.begin() ? 0 : static_cast<int>(AfterStart - Points.begin()) - 1;
    // The first point at or after the end.
    const auto AtEnd = std::lower_bound(Points.begin(), Points.end(), Start + Length, XLess);
    Last = AtEnd == Points.end() ? static_cast<int>(Points.size()) - 1
                                 : static_cast<int>(AtEnd - Points.begin());
}

bool TOGLGPPointList::YAt(double X, double& Y) const {
    if (InOrderValue) {
        const std::vector<double> Ys = YsAt(X);
        if (Ys.empty())
            return false;
        Y = Ys.front();
        return true;
    }
    const auto After =
        std::upper_bound(Points.begin(), Points.end(), X,
                         [](double Value, const TOGLGPPoint& P) { return Value < P.X; });
    if (After == Points.begin() || After == Points.end())
        return false;
    const TOGLGPPoint& A = *(After - 1);
    const TOGLGPPoint& B = *After;
    Y = B.X == A.X ? (A.Y + B.Y) / 2 : A.Y + (B.Y - A.Y) * (X - A.X) / (B.X - A.X);
    return true;
}

std::vector<double> TOGLGPPointList::YsAt(double X) const {
    std::vector<double> Ys;
    if (!InOrderValue) {
        double Y = 0;
        if (YAt(X, Y))
            Ys.push_back(Y);
        return Ys;
    }
    // Each segment of the path that reaches x, once at a point shared by two segments; a
    // vertical one at x gives the mean of its ends.
    for (size_t I = 0; I + 1 < Points.size(); ++I) {
        const TOGLGPPoint& A = Points[I];
        const TOGLGPPoint& B = Points[I + 1];
        if (!(std::min(A.X, B.X) <= X && X <= std::max(A.X, B.X)) ||
            (I > 0 && A.X == X && B.X != X))
            continue;
        Ys.push_back(B.X == A.X ? (A.Y + B.Y) / 2 : A.Y + (B.Y - A.Y) * (X - A.X) / (B.X - A.X));
    }
    return Ys;
}

// ---------------------------------------------------------------------------------------------
// Y range and snapping

void RoundYRange(double& YMin, double& YMax) {
    const double Infinity = std::numeric_limits<double>::infinity();
    const double A = YMin != 0 ? std::floor(std::log10(std::fabs(YMin))) : -Infinity;
    const double B = YMax != 0 ? std::floor(std::log10(std::fabs(YMax))) : A;
    const double NewMin = YMin == 0   ? 0
                          : A >= B    ? std::floor(YMin / std::pow(10.0, A)) * std::pow(10.0, A)
                          : YMin >= 0 ? 0
                                      : -std::pow(10.0, B);
    const double NewMax = YMax == 0   ? 0
                          : B >= A    ? std::ceil(YMax / std::pow(10.0, B)) * std::pow(10.0, B)
                          : YMax >= 0 ? std::pow(10.0, A)
                                      : 0;
    YMin = NewMin;
    YMax = NewMax;
}

double SnappedY(const std::vector<const TOGLGPPointList*>& Graphs, double X, double MouseY,
                double YStart, double YLength) {
    double Best = MouseY;
    double BestDistance = std::numeric_limits<double>::infinity();
    for (const TOGLGPPointList* Graph : Graphs)
        for (double Y : Graph->YsAt(X)) {
            if (Y < YStart || Y > YStart + YLength)
                continue;
            if (std::fabs(Y - MouseY) < BestDistance) {
                BestDistance = std::fabs(Y - MouseY);
                Best = Y;
            }
        }
    return Best;
}

// ---------------------------------------------------------------------------------------------
// Labels

std::vector<bool> LabelsShown(const std::vector<double>& Positions,
                              const std::vector<double>& Extents, bool HoldsZero,
                              double ZeroExtent) {
    const size_t Count = std::min(Positions.size(), Extents.size());
    std::vector<bool> Shown(Positions.size(), false);
    // Walks the positions from one index to another, each label placed when it starts past
    // the far edge of the last one placed (its near edge when walking downwards).
    const auto Walk = [&](size_t From, size_t To, int Step, double Edge) {
        for (size_t I = From; I != To; I += static_cast<size_t>(Step)) {
            const double Near = Positions[I] - Step * Extents[I] / 2;
            const double Far = Positions[I] + Step * Extents[I] / 2;
            if (Step > 0 ? Near < Edge : Near > Edge)
                continue;
            Shown[I] = true;
            Edge = Far;
        }
    };
    if (Count == 0)
        return Shown;
    if (!HoldsZero) {
        Walk(0, Count, 1, -std::numeric_limits<double>::infinity());
        return Shown;
    }
    // The first position above 0; those before it are below.
    size_t Up = 0;
    while (Up < Count && Positions[Up] < 0)
        ++Up;
    Walk(Up, Count, 1, ZeroExtent / 2);
    if (Up > 0)
        Walk(Up - 1, static_cast<size_t>(-1), -1, -ZeroExtent / 2);
    return Shown;
}

// ---------------------------------------------------------------------------------------------
// Conversions

namespace {

// A pixel far outside any window stays a pixel far outside it, not an overflow.
int Pixel(double Value) {
    if (!(Value == Value))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(Value), -1e9, 1e9));
}

} // namespace

int TOGLGPCoordSystem::ConvOpenGLXToWinX(double X) const {
    return Pixel((X - XStart) * (Width - 1) / XLength);
}

int TOGLGPCoordSystem::ConvOpenGLYToWinY(double Y) const {
    return Pixel((1 - (Y - YStart) / YLength) * (Height - 1));
}
