#pragma once

// The parts of the graph panel and their arithmetic: how each part looks (whether it is drawn,
// its colour and opacity, its size and line style, how its labels show: every setter that
// changes a value has the panel repaint everything), axes and their consistency, grids, the y
// range of a set of graphs, sorted point lists, snapping, and the conversions between window
// pixels and plot units. The panel draws what these compute.

#include <QColor>
#include <QString>

#include <functional>
#include <string>
#include <vector>

// Whoever draws the specs: the panel.
class TOGLGPOwner {
  public:
    virtual ~TOGLGPOwner() = default;
    virtual void ForceOGLRepaint() = 0;
};

class TOGLGPBase {
  public:
    explicit TOGLGPBase(TOGLGPOwner* Owner) : Owner(Owner) {}
    TOGLGPBase(const TOGLGPBase&) = delete;
    TOGLGPBase& operator=(const TOGLGPBase&) = delete;
    virtual ~TOGLGPBase() = default;

  protected:
    void Changed() {
        if (Owner)
            Owner->ForceOGLRepaint();
    }
    TOGLGPOwner* Owner;
};

class TOGLGPSpecs : public TOGLGPBase {
  public:
    explicit TOGLGPSpecs(TOGLGPOwner* Owner, bool Enabled = true)
        : TOGLGPBase(Owner), EnabledValue(Enabled) {}
    bool Enabled() const { return EnabledValue; }
    void SetEnabled(bool Value);

  private:
    bool EnabledValue;
};

class TOGLGPSpecsColor : public TOGLGPSpecs {
  public:
    explicit TOGLGPSpecsColor(TOGLGPOwner* Owner, bool Enabled = true, QColor Color = Qt::black,
                              double Alpha = 1)
        : TOGLGPSpecs(Owner, Enabled), ColorValue(Color), AlphaValue(Alpha) {}
    const QColor& Color() const { return ColorValue; }
    void SetColor(const QColor& Value);
    double Alpha() const { return AlphaValue; }
    // Values outside 0 to 1 are ignored.
    void SetAlpha(double Value);

  private:
    QColor ColorValue;
    double AlphaValue;
};

class TOGLGPSpecsSize : public TOGLGPSpecsColor {
  public:
    explicit TOGLGPSpecsSize(TOGLGPOwner* Owner, bool Enabled = true, QColor Color = Qt::black,
                             int Size = 1)
        : TOGLGPSpecsColor(Owner, Enabled, Color), SizeValue(Size) {}
    int Size() const { return SizeValue; }
    // 0 is ignored, and so is what does not fit a byte.
    void SetSize(int Value);

  private:
    int SizeValue;
};

class TOGLGPSpecsLine : public TOGLGPSpecsSize {
  public:
    explicit TOGLGPSpecsLine(TOGLGPOwner* Owner, QColor Color = Qt::black, int Size = 1,
                             Qt::PenStyle Style = Qt::SolidLine)
        : TOGLGPSpecsSize(Owner, true, Color, Size), StyleValue(Style) {}
    Qt::PenStyle Style() const { return StyleValue; }
    void SetStyle(Qt::PenStyle Value);

  private:
    Qt::PenStyle StyleValue;
};

class TOGLGPSpecsCoords : public TOGLGPSpecs {
  public:
    explicit TOGLGPSpecsCoords(TOGLGPOwner* Owner) : TOGLGPSpecs(Owner) {}
    // True: labels in the panel's colour on a box of the line's colour; false: in the line's
    // colour on nothing.
    bool Inverted() const { return InvertedValue; }
    void SetInverted(bool Value);

  private:
    bool InvertedValue = true;
};

enum class TOGLGPAxisKind { X, Y };
enum class TOGLGPIntervalType { itAutomatic, itFixed };

// v modulo I: v - I floor(v / I); 0 when I is 0. A negative I throws std::domain_error with
// the text "<v> modulo <I> is undefined.".
double OGLGPMod(double Interval, double Value);

// Where the lines of a grid go along the other axis, whose visible range starts at Start and is
// Length long: every multiple of the interval, 0 left out when the range holds 0 (the axis is
// there). The automatic interval is the power of ten of the length, a tenth of it when twice
// that is more than the length (or as much, when the range holds 0).
class TOGLGPGrid {
  public:
    explicit TOGLGPGrid(TOGLGPOwner* Owner = nullptr);

    // Grey dotted lines; labels of the positions.
    TOGLGPSpecsLine LineSpecs;
    TOGLGPSpecsCoords CoordsSpecs;

    double Interval() const { return IntervalValue; }
    // Values not above 0 are ignored; false when ignored or unchanged.
    bool SetInterval(double Value);
    TOGLGPIntervalType IntervalType = TOGLGPIntervalType::itFixed;

    // The interval used for that range.
    double IntervalFor(double Start, double Length) const;
    std::vector<double> Positions(double Start, double Length) const;

  private:
    double IntervalValue = 1;
};

// One axis: its whole extent (Min to Max) and the visible part (Start, Length), kept
// consistent by the setters.
class TOGLGPAxis {
  public:
    explicit TOGLGPAxis(TOGLGPAxisKind Kind, TOGLGPOwner* Owner = nullptr);

    const TOGLGPAxisKind Kind;
    // The axis line (size 2) and its "0" label.
    TOGLGPSpecsLine LineSpecs;
    TOGLGPSpecsCoords CoordsSpecs;
    TOGLGPGrid Grid;
    // Called after every accepted change (the panel recomputes and repaints, and an x axis
    // passes its range on to the chained panels).
    std::function<void()> OnChange;

    double Min() const { return MinValue; }
    double Max() const { return MaxValue; }
    double Start() const { return StartValue; }
    double Length() const { return LengthValue; }
    // Each false when the value is refused or unchanged.
    bool SetMin(double Value);
    bool SetMax(double Value);
    bool SetStart(double Value);
    bool SetLength(double Value);
    // All four, as they are, from the same axis of a chained panel (OnChange is not called:
    // the chain is being followed already).
    void SetRange(double Min, double Max, double Start, double Length);
    // Start and length in one change; false when refused (a zero length) or unchanged.
    bool SetStartAndLength(double Start, double Length);
    // Min and Max, both shown whole, the setters called in an order none of them refuses
    // (Min below Max).
    void SetWhole(double Min, double Max);
    // The visible length halved around its centre, while zooming in is allowed, or doubled,
    // while zooming out is; false when nothing changed.
    bool ZoomAboutCentre(bool In);

    bool OnTheMinEdge() const { return StartValue == MinValue; }
    bool OnTheMaxEdge() const { return StartValue + LengthValue == MaxValue; }
    double ZoomFactor() const { return ZoomFactorValue; }
    bool CanZoomIn() const { return ZoomFactorValue < 1024; }
    bool CanZoomOut() const { return ZoomFactorValue > 1; }
    // Whether the visible range holds 0.
    bool HoldsZero() const { return StartValue <= 0 && StartValue + LengthValue >= 0; }

  private:
    void Changed();

    double MinValue = -10;
    double MaxValue = 10;
    double StartValue = -5;
    double LengthValue = 10;
    double ZoomFactorValue = 2;
};

struct TOGLGPPoint {
    int Nb; // insertion number
    double X;
    double Y;
};

// The points of a graph, sorted by x and, for one x, in the order added, with the extremes of
// x and y over every point added. In order, the points stay as they were added instead: a
// path whose x may go back and forth (one variable against another), drawn point by point.
class TOGLGPPointList {
  public:
    void AddPt(double X, double Y);
    void ClearPts();
    const std::vector<TOGLGPPoint>& Pts() const { return Points; }
    bool Empty() const { return Points.empty(); }
    double XMin() const { return XMinValue; }
    double XMax() const { return XMaxValue; }
    double YMin() const { return YMinValue; }
    double YMax() const { return YMaxValue; }
    bool InOrder() const { return InOrderValue; }
    // Sorted points taken in order stay as they are; points in order sorted get sorted.
    void SetInOrder(bool Value);
    // The indices of the first and last points to draw for a visible x range: from the last
    // point at or before its start (or the first point) to the first at or after its end (or
    // the last point); every point of a path. Empty list: First > Last.
    void VisibleStretch(double Start, double Length, int& First, int& Last) const;
    // The y of the graph at x, linear between the point at or before x and the next one (the
    // mean of both where they share x); false outside the points. A path: its first crossing.
    bool YAt(double X, double& Y) const;
    // Every y of the graph at x: one for sorted points, each crossing of a path.
    std::vector<double> YsAt(double X) const;

  private:
    std::vector<TOGLGPPoint> Points;
    int NextNb = 0;
    bool InOrderValue = false;
    double XMinValue = 0;
    double XMaxValue = 0;
    double YMinValue = 0;
    double YMaxValue = 0;
};

// The y range of graphs whose extremes are YMin and YMax, rounded outwards to a power of ten:
// -0.37 and 12.4 give -10 and 20; an exact 0 stays 0.
void RoundYRange(double& YMin, double& YMax);

// Snapping: of the graphs' values at x inside the visible y range, the one nearest to MouseY;
// MouseY itself when there is none.
double SnappedY(const std::vector<const TOGLGPPointList*>& Graphs, double X, double MouseY,
                double YStart, double YLength);

// Window pixels and plot units for a panel of Width by Height pixels showing the axes'
// visible ranges.
struct TOGLGPCoordSystem {
    int Width;
    int Height;
    double XStart, XLength, YStart, YLength;

    // Window y counts upwards from the bottom edge here.
    double ConvWinXToOpenGLX(double X) const { return X * XLength / Width + XStart; }
    double ConvWinYToOpenGLY(double Y) const { return Y * YLength / Height + YStart; }
    double ConvWinXSizeToOpenGLXSize(double Size) const {
        return ConvWinXToOpenGLX(Size) - ConvWinXToOpenGLX(0);
    }
    double ConvWinYSizeToOpenGLYSize(double Size) const {
        return ConvWinYToOpenGLY(Size) - ConvWinYToOpenGLY(0);
    }
    // A text's extent in pixels (its width or height) in plot units, one pixel added.
    double ConvWinTextWidthToOpenGLTextWidth(int Width) const {
        return ConvWinXSizeToOpenGLXSize(Width + 1);
    }
    double ConvWinTextHeightToOpenGLTextHeight(int Height) const {
        return ConvWinYSizeToOpenGLYSize(Height + 1);
    }
    // Window y counts downwards from the top edge here.
    int ConvOpenGLXToWinX(double X) const;
    int ConvOpenGLYToWinY(double Y) const;
    int ConvOpenGLXSizeToWinXSize(double Size) const {
        return ConvOpenGLXToWinX(Size) - ConvOpenGLXToWinX(0);
    }
    int ConvOpenGLYSizeToWinYSize(double Size) const {
        return ConvOpenGLYToWinY(Size) - ConvOpenGLYToWinY(0);
    }
};

// Which grid positions get a label, when the label of position I covers Positions[I] plus or
// minus Extents[I] / 2 (in plot units): a label that would overlap the last one placed is
// skipped. When the range holds 0 the labels are placed from 0 outwards both ways, after the
// room of the axis's own "0" label (ZeroExtent, 0 when it is not shown).
std::vector<bool> LabelsShown(const std::vector<double>& Positions,
                              const std::vector<double>& Extents, bool HoldsZero,
                              double ZeroExtent);

// A value as the labels show it: the general format, at most 15 significant digits.
std::string OGLGPFloatToStr(double Value);

// One named graph: its points and how they are drawn (a line by default; points and the area
// down to y = 0 when enabled).
class TOGLGPGraph : public TOGLGPBase {
  public:
    TOGLGPGraph(TOGLGPOwner* Owner, QString Name);

    const QString& Name() const { return NameValue; }
    TOGLGPPointList ListOfPts;
    TOGLGPSpecsColor FillingSpecs;
    TOGLGPSpecsSize PointSpecs;
    TOGLGPSpecsLine LineSpecs;
    // The index of the last point painted, -1 before any.
    int LastPainted = -1;
    // The graph's entry in the panel's legend; none when empty.
    QString Caption;

    // Something to draw, drawn some way.
    bool Valid() const {
        return (FillingSpecs.Enabled() || PointSpecs.Enabled() || LineSpecs.Enabled()) &&
               !ListOfPts.Empty();
    }

  private:
    QString NameValue;
};
