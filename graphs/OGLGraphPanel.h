#pragma once

#include "GraphParts.h"
#include "OGL.h"

#include <QPointer>
#include <QPolygon>
#include <QRect>

#include <memory>
#include <vector>

class QTimer;

// The coordinates cross-hair: a vertical line at X, and on the panel under the mouse a
// horizontal line at Y and the label "(X, Y)".
struct TOGLGPCoords {
    explicit TOGLGPCoords(TOGLGPOwner* Owner)
        : LineSpecs(Owner, QColor(0, 128, 128), 1, Qt::DashLine), CoordsSpecs(Owner) {}
    TOGLGPSpecsLine LineSpecs;
    TOGLGPSpecsCoords CoordsSpecs;
    double X = 0;
    double Y = 0;
    bool Snap = true;
    bool BothAxes = true;
    bool Active = false;
};

// Two points: the dimension measure and the zoom region.
struct TOGLGP2Coords {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool Active = false;
};

struct TOGLGPDims : TOGLGP2Coords {
    explicit TOGLGPDims(TOGLGPOwner* Owner)
        : LineSpecs(Owner, QColor(128, 0, 128)), CoordsSpecs(Owner) {}
    TOGLGPSpecsLine LineSpecs;
    TOGLGPSpecsCoords CoordsSpecs;
    bool Snap = true;
};

struct TOGLGPRegion : TOGLGP2Coords {
    explicit TOGLGPRegion(TOGLGPOwner* Owner)
        : LineSpecs(Owner, QColor(128, 0, 0)), CoordsSpecs(Owner),
          FillingSpecs(Owner, true, Qt::yellow, 0.15) {}
    TOGLGPSpecsLine LineSpecs;
    TOGLGPSpecsCoords CoordsSpecs;
    TOGLGPSpecsColor FillingSpecs;
};

// An interactive x-y plot: two axes with grids and labels, named graphs drawn as lines,
// points and areas, and the mouse's tools (pan, zoom, zoom region, coordinates, dimensions).
// Panels of one window can be chained through ConnectedTo: they share the x range and the
// cross-hair.
class TOGLGraphPanel : public TOGL, public TOGLGPOwner {
    Q_OBJECT

  public:
    explicit TOGLGraphPanel(QWidget* Parent = nullptr);
    ~TOGLGraphPanel() override;

    // Painting is skipped while false.
    bool CanRender = true;
    // A box in the top right corner, over the graphs, with a line sample and the caption of
    // every valid graph that has one, in graph order.
    bool ShowLegend = false;
    // What the axes measure, drawn when not empty inside the plot, over the graphs, in the
    // colour of the axis's line and labels: the y title across the top left corner (right of
    // the labels along the left edge), the x title right-aligned in the bottom right corner
    // (above the labels along the bottom edge); each moved along its edge, then further in,
    // where no curve runs under it.
    QString XTitle;
    QString YTitle;
    TOGLGPAxis XAxis;
    TOGLGPAxis YAxis;
    TOGLGPCoords Coords;
    TOGLGPDims Dims;
    TOGLGPRegion Region;

    // The next panel of the chain: a panel of the same parent, never this one; none once it
    // is gone.
    TOGLGraphPanel* ConnectedTo() const { return Next.data(); }
    void SetConnectedTo(TOGLGraphPanel* Panel);
    // This panel and the ones it leads to, each once.
    std::vector<TOGLGraphPanel*> Chain();

    // The y axis follows the graphs' rounded range before every paint.
    bool AutoYRange() const { return AutoYRangeValue; }
    void SetAutoYRange(bool Value);
    // The rounded y range of the valid graphs; false when there is none.
    bool YRange(double& YMin, double& YMax) const;

    // Where the titles were drawn at the last full paint of the panel itself (a pixel of halo
    // around each); null when not drawn.
    QRect XTitlePlace() const { return XTitleBox; }
    QRect YTitlePlace() const { return YTitleBox; }

    // Both axes back to the range that shows every point of the valid graphs: x over those of
    // the whole chain (which shares it), y as the automatic range rounds it (a unit around a
    // flat graph). False, and nothing changed, when there is no point.
    bool Fit();

    // A new graph, in name order; null when one of that name exists.
    TOGLGPGraph* AddGraph(const QString& Name);
    void RemoveAllGraphs();
    const std::vector<std::unique_ptr<TOGLGPGraph>>& Graphs() const { return GraphList; }

    // Paints what was added since the last paint (everything when the y range must change).
    void QuickPaint();
    void ComputePtsAndRepaint();

    TOGLGPCoordSystem CoordSystem() const;

    void ForceOGLRepaint() override { TOGL::ForceOGLRepaint(); }

  protected:
    void OnPaint(TOGLCanvas& Canvas) override;

    void mousePressEvent(class QMouseEvent* Event) override;
    void mouseMoveEvent(class QMouseEvent* Event) override;
    void mouseReleaseEvent(class QMouseEvent* Event) override;
    void mouseDoubleClickEvent(class QMouseEvent* Event) override;

  private:
    enum class TGesture { None, Pan, Coords, Dims, Zoom, ZoomRegion };

    void XAxisChanged();
    void YAxisChanged();
    // Applies the rounded range to the y axis when AutoYRange; true when it changed.
    bool UpdateYRange();
    void PaintAll(TOGLCanvas& Canvas);
    // Positions: where the axis's grid lines go along the other axis.
    void PaintGrid(TOGLCanvas& Canvas, const TOGLGPAxis& Axis,
                   const std::vector<double>& Positions);
    void PaintAxis(TOGLCanvas& Canvas, const TOGLGPAxis& Axis);
    void PaintGridLabels(TOGLCanvas& Canvas, const TOGLGPAxis& Axis,
                         const std::vector<double>& Positions);
    void PaintAxisLabel(TOGLCanvas& Canvas, const TOGLGPAxis& Axis);
    // How far the axis's "0" label is moved from its line (pixels right or up).
    int ZeroLabelOffset(TOGLCanvas& Canvas, const TOGLGPAxis& Axis);
    // The rows at the bottom that the labels along the bottom edge take; 0 without them.
    int BottomBandOf(TOGLCanvas& Canvas) const;
    void PaintGraph(TOGLCanvas& Canvas, TOGLGPGraph& Graph, int First, int Last);
    void PaintTools(TOGLCanvas& Canvas);
    // The width of the labels down the left edge (XGrid: the positions of the x axis's grid).
    int LeftLabelsWidth(TOGLCanvas& Canvas, const std::vector<double>& XGrid) const;
    // Where the titles go, from the graphs drawn (DrawnPaths): the y title across the top right
    // of the labels down the left edge, the x title right-aligned above the labels along the
    // bottom; each moved along and then a line further in when a curve runs there.
    void PlaceTitles(TOGLCanvas& Canvas, int LabelsWidth);
    // The titles where they were placed at the last full paint.
    void PaintTitles(TOGLCanvas& Canvas);
    // How many segments (and lone points) of DrawnPaths cross the pixels of Box.
    int Crossings(const QRect& Box) const;
    // The legend's pixels; null when it has no entry.
    QRect LegendBox(TOGLCanvas& Canvas) const;
    void PaintLegend(TOGLCanvas& Canvas);
    // A box filled with the panel's colour and framed, Left to Right and Top to Bottom being
    // the pixels it covers.
    void PaintBox(TOGLCanvas& Canvas, int Left, int Top, int Right, int Bottom,
                  const QColor& Frame);
    // The new points of every graph, on the back buffer as it is.
    void PaintNewPoints(TOGLCanvas& Canvas);
    // A label whose reference corner is (X, Y), moved by XFactor widths and YFactor heights.
    void PaintStr(TOGLCanvas& Canvas, const TOGLGPSpecsLine& LineSpecs,
                  const TOGLGPSpecsCoords& CoordsSpecs, double XFactor, double YFactor,
                  const QString& Text, double Y, double X);

    // Whether a window position is on an axis: on the labels along the left or bottom edge
    // (or where they would be), or on an axis line.
    bool OnAxis(const QPoint& Position) const;
    // Plot units of a mouse position.
    double PlotX(int WinX) const;
    double PlotY(int WinY) const;
    double Snapped(double X, double Y) const;
    std::vector<const TOGLGPPointList*> ValidLists() const;
    // The chained panel nearest to a global position.
    TOGLGraphPanel* NearestInChain(const QPoint& Global);
    void StopTimers();

    // In pixels: the legend's distance from the corner, its padding, the samples' length and
    // the space after them, the space between entries.
    static constexpr int LegendMargin = 8, LegendPadding = 6, LegendSample = 20, LegendGap = 6,
                         LegendSpacing = 2;

    std::vector<std::unique_ptr<TOGLGPGraph>> GraphList;
    // The graphs' lines in pixels, gathered during a full paint to place the titles.
    std::vector<QPolygon> DrawnPaths;
    bool CollectingPaths = false;
    QRect XTitleBox, YTitleBox;
    // The labels' bands along the left and bottom edges at the last paint of the panel itself.
    int LeftBand = 0;
    int BottomBand = 0;
    QPointer<TOGLGraphPanel> Next;
    bool AutoYRangeValue = false;
    bool NewPointsPending = false;
    bool SettingYRange = false;

    // The gesture under way, with the last mouse position and what it moved by.
    TGesture Gesture = TGesture::None;
    QPoint LastPosition;
    QPoint PressPosition;
    double PanDX = 0, PanDY = 0;
    // The pan's recent moves (the event's time in ms, pixels across and down): on release,
    // panning goes on only when the mouse was still moving, in the direction it was moving.
    struct TMove {
        quint64 Time;
        int DX, DY;
    };
    std::vector<TMove> PanMoves;
    int ZoomDX = 0, ZoomDY = 0;
    QTimer* PanTimer;
    QTimer* ZoomTimer;
    // The panel whose gesture the chain follows.
    QPointer<TOGLGraphPanel> Leader;
};
