#include "OGLGraphPanel.h"

#include "Collation.h"

#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

constexpr int GestureInterval = 13; // ms between steps of continued panning and zooming
// A pan goes on after the release only when the mouse moved in this many ms before it.
constexpr quint64 FlickTime = 100;

QString CoordText(double X, double Y) {
    return QStringLiteral("(%1, %2)")
        .arg(QString::fromStdString(OGLGPFloatToStr(X)),
             QString::fromStdString(OGLGPFloatToStr(Y)));
}

} // namespace

TOGLGraphPanel::TOGLGraphPanel(QWidget* Parent)
    : TOGL(Parent), XAxis(TOGLGPAxisKind::X, this), YAxis(TOGLGPAxisKind::Y, this), Coords(this),
      Dims(this), Region(this) {
    XAxis.OnChange = [this] { XAxisChanged(); };
    YAxis.OnChange = [this] { YAxisChanged(); };
    SetVSync(false);
    PanTimer = new QTimer(this);
    PanTimer->setInterval(GestureInterval);
    connect(PanTimer, &QTimer::timeout, this, [this] {
        // Until an edge is reached, in the last direction of the drag.
        const double XStart = XAxis.Start(), YStart = YAxis.Start();
        XAxis.SetStart(XStart - PanDX);
        YAxis.SetStart(YStart + PanDY);
        if (XAxis.Start() == XStart && YAxis.Start() == YStart)
            PanTimer->stop();
    });
    ZoomTimer = new QTimer(this);
    ZoomTimer->setInterval(GestureInterval);
    connect(ZoomTimer, &QTimer::timeout, this, [this] {
        bool Zoomed = false;
        if (ZoomDX != 0)
            Zoomed = XAxis.ZoomAboutCentre(ZoomDX < 0) || Zoomed;
        if (ZoomDY != 0)
            Zoomed = YAxis.ZoomAboutCentre(ZoomDY > 0) || Zoomed;
        if (!Zoomed)
            ZoomTimer->stop();
    });
}

TOGLGraphPanel::~TOGLGraphPanel() {
    // The axes must not call back into a panel being destroyed.
    XAxis.OnChange = nullptr;
    YAxis.OnChange = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Chaining

void TOGLGraphPanel::SetConnectedTo(TOGLGraphPanel* Panel) {
    if (Panel == this || (Panel && Panel->parent() != parent()))
        return;
    Next = Panel;
}

std::vector<TOGLGraphPanel*> TOGLGraphPanel::Chain() {
    std::vector<TOGLGraphPanel*> Result{this};
    for (TOGLGraphPanel* Panel = ConnectedTo(); Panel && Panel != this;
         Panel = Panel->ConnectedTo()) {
        if (std::find(Result.begin(), Result.end(), Panel) != Result.end())
            break;
        Result.push_back(Panel);
    }
    return Result;
}

void TOGLGraphPanel::XAxisChanged() {
    // The chain shares the x range.
    for (TOGLGraphPanel* Panel : Chain())
        if (Panel != this) {
            Panel->XAxis.SetRange(XAxis.Min(), XAxis.Max(), XAxis.Start(), XAxis.Length());
            Panel->ComputePtsAndRepaint();
        }
    ComputePtsAndRepaint();
}

void TOGLGraphPanel::YAxisChanged() {
    // While the paint itself sets the automatic range, the paint under way shows it.
    if (!SettingYRange)
        ComputePtsAndRepaint();
}

void TOGLGraphPanel::ComputePtsAndRepaint() { ForceOGLRepaint(); }

// ---------------------------------------------------------------------------------------------
// Graphs and the y range

TOGLGPGraph* TOGLGraphPanel::AddGraph(const QString& Name) {
    const std::string Key = Name.toStdString();
    const auto At =
        std::lower_bound(GraphList.begin(), GraphList.end(), Key,
                         [](const std::unique_ptr<TOGLGPGraph>& Graph, const std::string& Value) {
                             return CompareStr(Graph->Name().toStdString(), Value) < 0;
                         });
    if (At != GraphList.end() && CompareStr((*At)->Name().toStdString(), Key) == 0)
        return nullptr;
    return GraphList.insert(At, std::make_unique<TOGLGPGraph>(this, Name))->get();
}

void TOGLGraphPanel::RemoveAllGraphs() {
    GraphList.clear();
    NewPointsPending = false;
    ForceOGLRepaint();
}

void TOGLGraphPanel::SetAutoYRange(bool Value) {
    if (Value == AutoYRangeValue)
        return;
    AutoYRangeValue = Value;
    ForceOGLRepaint();
}

bool TOGLGraphPanel::YRange(double& YMin, double& YMax) const {
    bool Any = false;
    for (const auto& Graph : GraphList) {
        if (!Graph->Valid())
            continue;
        YMin = Any ? std::min(YMin, Graph->ListOfPts.YMin()) : Graph->ListOfPts.YMin();
        YMax = Any ? std::max(YMax, Graph->ListOfPts.YMax()) : Graph->ListOfPts.YMax();
        Any = true;
    }
    if (Any)
        RoundYRange(YMin, YMax);
    return Any;
}

bool TOGLGraphPanel::UpdateYRange() {
    double Min = 0, Max = 0;
    if (!AutoYRangeValue || !YRange(Min, Max) || !(Min < Max))
        return false;
    if (Min == YAxis.Min() && Max == YAxis.Max() && YAxis.Start() == Min &&
        YAxis.Length() == Max - Min)
        return false;
    SettingYRange = true;
    YAxis.SetWhole(Min, Max);
    SettingYRange = false;
    return true;
}

bool TOGLGraphPanel::Fit() {
    double XMin = 0, XMax = 0;
    bool Any = false;
    for (TOGLGraphPanel* Panel : Chain())
        for (const auto& Graph : Panel->GraphList) {
            if (!Graph->Valid())
                continue;
            XMin = Any ? std::min(XMin, Graph->ListOfPts.XMin()) : Graph->ListOfPts.XMin();
            XMax = Any ? std::max(XMax, Graph->ListOfPts.XMax()) : Graph->ListOfPts.XMax();
            Any = true;
        }
    if (!Any || !std::isfinite(XMin) || !std::isfinite(XMax))
        return false;
    if (XMin == XMax) {
        // One value: a range around it, so that the axis has a length.
        const double Half = XMin != 0 ? std::fabs(XMin) / 20 : 1;
        XMin -= Half;
        XMax += Half;
    }
    double YMin = 0, YMax = 0;
    if (YRange(YMin, YMax) && std::isfinite(YMin) && std::isfinite(YMax)) {
        if (!(YMin < YMax)) {
            YMin -= 1;
            YMax += 1;
        }
        YAxis.SetRange(YMin, YMax, YMin, YMax - YMin);
    }
    // The x axis's change repaints the chain, this panel with its new y range too.
    XAxis.SetWhole(XMin, XMax);
    ForceOGLRepaint();
    return true;
}

TOGLGPCoordSystem TOGLGraphPanel::CoordSystem() const {
    const QSize Size = PaintingSize();
    return {std::max(1, Size.width()),
            std::max(1, Size.height()),
            XAxis.Start(),
            XAxis.Length(),
            YAxis.Start(),
            YAxis.Length()};
}

std::vector<const TOGLGPPointList*> TOGLGraphPanel::ValidLists() const {
    std::vector<const TOGLGPPointList*> Lists;
    for (const auto& Graph : GraphList)
        if (Graph->Valid())
            Lists.push_back(&Graph->ListOfPts);
    return Lists;
}

// ---------------------------------------------------------------------------------------------
// Painting

void TOGLGraphPanel::OnPaint(TOGLCanvas& Canvas) {
    if (!CanRender)
        return;
    try {
        const bool YRangeChanged = UpdateYRange();
        const double Width = std::max(1, Canvas.Width()), Height = std::max(1, Canvas.Height());
        if (WinAPI() || PaintingElsewhere())
            // Pixels as the conversions give them.
            Canvas.SetProjection(XAxis.Start(), XAxis.Start() + XAxis.Length(), YAxis.Start(),
                                 YAxis.Start() + YAxis.Length());
        else
            Canvas.SetProjection(XAxis.Start(), XAxis.Start() + (1 + 1 / Width) * XAxis.Length(),
                                 YAxis.Start(), YAxis.Start() + (1 + 1 / Height) * YAxis.Length());
        const bool AnyTool = Coords.Active || Dims.Active || Region.Active;
        if (PaintingElsewhere()) {
            Canvas.Clear(Color());
            PaintAll(Canvas);
            // The saved picture has the old y range: the next quick paint cannot build on it.
            if (YRangeChanged)
                SetFullRepaint(true);
            return;
        }
        // The raster back-end starts from its last complete picture when it has one.
        if (!WinAPI() || FullRepaint() || !RestoreBitmap()) {
            Canvas.Clear(Color());
            PaintAll(Canvas);
            NewPointsPending = false;
            if (WinAPI())
                SaveBitmap();
            PaintTools(Canvas);
            return;
        }
        if (NewPointsPending) {
            DrawnPaths.clear();
            CollectingPaths = !XTitleBox.isNull() || !YTitleBox.isNull();
            PaintNewPoints(Canvas);
            CollectingPaths = false;
            const bool UnderATitle = (!XTitleBox.isNull() && Crossings(XTitleBox) > 0) ||
                                     (!YTitleBox.isNull() && Crossings(YTitleBox) > 0);
            DrawnPaths.clear();
            if (UnderATitle) {
                // The title moves out of the new points' way, as a full paint places it.
                Canvas.Clear(Color());
                PaintAll(Canvas);
                NewPointsPending = false;
                SaveBitmap();
                PaintTools(Canvas);
                return;
            }
            // The titles and the legend stay over the graphs, as a full paint leaves them.
            PaintTitles(Canvas);
            if (ShowLegend)
                PaintLegend(Canvas);
            NewPointsPending = false;
            SaveBitmap();
        }
        if (AnyTool)
            PaintTools(Canvas);
    } catch (const std::exception&) {
        // A grid that cannot be laid out draws nothing more; the rest of the picture stays.
    }
}

void TOGLGraphPanel::PaintAll(TOGLCanvas& Canvas) {
    // Each grid's positions once, for its lines and its labels.
    const std::vector<double> XGrid = XAxis.Grid.Positions(YAxis.Start(), YAxis.Length());
    const std::vector<double> YGrid = YAxis.Grid.Positions(XAxis.Start(), XAxis.Length());
    PaintGrid(Canvas, XAxis, XGrid);
    PaintGrid(Canvas, YAxis, YGrid);
    PaintAxis(Canvas, XAxis);
    PaintAxis(Canvas, YAxis);
    PaintGridLabels(Canvas, XAxis, XGrid);
    PaintGridLabels(Canvas, YAxis, YGrid);
    PaintAxisLabel(Canvas, XAxis);
    PaintAxisLabel(Canvas, YAxis);
    DrawnPaths.clear();
    CollectingPaths = !XTitle.isEmpty() || !YTitle.isEmpty();
    for (const auto& Graph : GraphList) {
        int First = 0, Last = -1;
        Graph->ListOfPts.VisibleStretch(XAxis.Start(), XAxis.Length(), First, Last);
        if (Graph->Valid())
            PaintGraph(Canvas, *Graph, First, Last);
        // What the panel's own picture holds, which a picture elsewhere does not change.
        if (!PaintingElsewhere())
            Graph->LastPainted = Last;
    }
    CollectingPaths = false;
    const int LabelsWidth = LeftLabelsWidth(Canvas, XGrid);
    if (!PaintingElsewhere()) {
        LeftBand = LabelsWidth;
        BottomBand = BottomBandOf(Canvas);
    }
    // A picture elsewhere leaves the places of the panel's own titles, which its quick paints
    // draw again.
    const QRect XBox = XTitleBox, YBox = YTitleBox;
    PlaceTitles(Canvas, LabelsWidth);
    DrawnPaths.clear();
    PaintTitles(Canvas);
    if (PaintingElsewhere()) {
        XTitleBox = XBox;
        YTitleBox = YBox;
    }
    if (ShowLegend)
        PaintLegend(Canvas);
}

namespace {

// The y axis's grid labels, or its "0", along the bottom edge.
bool LabelsAlongTheBottom(const TOGLGPAxis& XAxis, const TOGLGPAxis& YAxis) {
    return YAxis.Grid.CoordsSpecs.Enabled() ||
           (YAxis.LineSpecs.Enabled() && YAxis.CoordsSpecs.Enabled() && XAxis.HoldsZero());
}

// How far (pixels rightwards or upwards) a label Extent pixels wide or high is moved from the
// pixel of its position (a column along the bottom, a row up the left edge): centred on it, but
// moved in whole from an edge of the panel that would cut it, and up the left edge, kept above
// the bottom BottomBand rows. Pixel rows count downwards, and a label's box spans its extent
// and one pixel more.
int LabelOffset(const TOGLCanvas& Canvas, bool AlongY, int Pixel, int Extent, int BottomBand) {
    const int Centred = static_cast<int>(std::lround(-0.5 * Extent));
    const int Lowest = AlongY ? Pixel - (Canvas.Height() - 1) + BottomBand : -Pixel;
    const int Highest = AlongY ? Pixel - Extent - 2 : Canvas.Width() - 2 - Pixel - Extent;
    return Lowest <= Highest ? std::clamp(Centred, Lowest, Highest) : Centred;
}

// The points from First to Last, in their order, that draw the line they all draw: a stretch of
// consecutive points on one pixel column is a vertical stroke, entered at its first point and
// left at its last, which those and its lowest and highest points draw; likewise a stretch on
// one pixel row, with its leftmost and rightmost points. Whether x increases or not.
QList<QPointF> DrawnPoints(const std::vector<TOGLGPPoint>& Pts, int First, int Last,
                           const TOGLGPCoordSystem& View) {
    QList<QPointF> Line;
    int Start = First, Column = 0, Row = 0;
    bool SameColumn = true, SameRow = true;
    int Low = First, High = First, Left = First, Right = First;
    const auto Flush = [&](int End) {
        int Kept[4] = {Start, Start, Start, End};
        if (SameColumn && !SameRow) {
            Kept[1] = std::min(Low, High);
            Kept[2] = std::max(Low, High);
        } else if (SameRow && !SameColumn) {
            Kept[1] = std::min(Left, Right);
            Kept[2] = std::max(Left, Right);
        }
        for (int K = 0; K < 4; ++K)
            if (K == 0 || Kept[K] != Kept[K - 1])
                Line << QPointF(Pts[Kept[K]].X, Pts[Kept[K]].Y);
    };
    for (int I = First; I <= Last; ++I) {
        const int C = View.ConvOpenGLXToWinX(Pts[I].X), R = View.ConvOpenGLYToWinY(Pts[I].Y);
        if (I > First) {
            const bool OnColumn = SameColumn && C == Column, OnRow = SameRow && R == Row;
            if (OnColumn || OnRow) {
                SameColumn = OnColumn;
                SameRow = OnRow;
                if (Pts[I].Y < Pts[Low].Y)
                    Low = I;
                if (Pts[I].Y > Pts[High].Y)
                    High = I;
                if (Pts[I].X < Pts[Left].X)
                    Left = I;
                if (Pts[I].X > Pts[Right].X)
                    Right = I;
                continue;
            }
            Flush(I - 1);
        }
        Start = Low = High = Left = Right = I;
        Column = C;
        Row = R;
        SameColumn = SameRow = true;
    }
    Flush(Last);
    return Line;
}

void UseLine(TOGLCanvas& Canvas, const TOGLGPSpecsLine& Specs) {
    Canvas.SetColor(Specs.Color(), Specs.Alpha());
    Canvas.SetLineWidth(Specs.Size());
    Canvas.SetLineStyle(Specs.Style());
}

} // namespace

void TOGLGraphPanel::PaintGrid(TOGLCanvas& Canvas, const TOGLGPAxis& Axis,
                               const std::vector<double>& Positions) {
    if (!Axis.Grid.LineSpecs.Enabled())
        return;
    QList<QPointF> Segments;
    for (double Position : Positions) {
        if (Axis.Kind == TOGLGPAxisKind::X)
            Segments << QPointF(Axis.Start(), Position)
                     << QPointF(Axis.Start() + Axis.Length(), Position);
        else
            Segments << QPointF(Position, Axis.Start())
                     << QPointF(Position, Axis.Start() + Axis.Length());
    }
    UseLine(Canvas, Axis.Grid.LineSpecs);
    Canvas.Lines(Segments);
}

void TOGLGraphPanel::PaintAxis(TOGLCanvas& Canvas, const TOGLGPAxis& Axis) {
    const TOGLGPAxis& Other = &Axis == &XAxis ? YAxis : XAxis;
    if (!Axis.LineSpecs.Enabled() || !Other.HoldsZero())
        return;
    UseLine(Canvas, Axis.LineSpecs);
    if (Axis.Kind == TOGLGPAxisKind::X)
        Canvas.Lines({QPointF(Axis.Start(), 0), QPointF(Axis.Start() + Axis.Length(), 0)});
    else
        Canvas.Lines({QPointF(0, Axis.Start()), QPointF(0, Axis.Start() + Axis.Length())});
}

int TOGLGraphPanel::ZeroLabelOffset(TOGLCanvas& Canvas, const TOGLGPAxis& Axis) {
    const QString Zero = QStringLiteral("0");
    if (Axis.Kind == TOGLGPAxisKind::X)
        return LabelOffset(Canvas, true, Canvas.ToPixel(Axis.Start(), 0).y(),
                           Canvas.TextHeight(Zero), BottomBandOf(Canvas));
    return LabelOffset(Canvas, false, Canvas.ToPixel(0, Axis.Start()).x(), Canvas.TextWidth(Zero),
                       0);
}

int TOGLGraphPanel::BottomBandOf(TOGLCanvas& Canvas) const {
    return LabelsAlongTheBottom(XAxis, YAxis) ? Canvas.TextHeight(QStringLiteral("0")) + 1 : 0;
}

void TOGLGraphPanel::PaintAxisLabel(TOGLCanvas& Canvas, const TOGLGPAxis& Axis) {
    const TOGLGPAxis& Other = &Axis == &XAxis ? YAxis : XAxis;
    if (!Axis.LineSpecs.Enabled() || !Axis.CoordsSpecs.Enabled() || !Other.HoldsZero())
        return;
    // "0" where the axis line starts: the x axis's at the left edge, the y axis's at the bottom,
    // centred on the line but whole inside the panel, as the grid labels are.
    const QString Zero = QStringLiteral("0");
    const bool AlongY = Axis.Kind == TOGLGPAxisKind::X;
    const int Extent = AlongY ? Canvas.TextHeight(Zero) : Canvas.TextWidth(Zero);
    const double Factor =
        Extent > 0 ? static_cast<double>(ZeroLabelOffset(Canvas, Axis)) / Extent : -0.5;
    if (AlongY)
        PaintStr(Canvas, Axis.LineSpecs, Axis.CoordsSpecs, 0, Factor, Zero, 0, Axis.Start());
    else
        PaintStr(Canvas, Axis.LineSpecs, Axis.CoordsSpecs, Factor, 0, Zero, Axis.Start(), 0);
}

void TOGLGraphPanel::PaintGridLabels(TOGLCanvas& Canvas, const TOGLGPAxis& Axis,
                                     const std::vector<double>& Positions) {
    const TOGLGPAxis& Other = &Axis == &XAxis ? YAxis : XAxis;
    if (!Axis.Grid.CoordsSpecs.Enabled())
        return;
    const TOGLGPCoordSystem View = CoordSystem();
    // The x axis's grid lines are at y values, labelled up the left edge (their heights may
    // not overlap); the y axis's at x values, labelled along the bottom (their widths).
    const bool AlongY = Axis.Kind == TOGLGPAxisKind::X;
    std::vector<QString> Texts;
    std::vector<int> Pixels; // each label's height or width
    std::vector<double> Extents;
    for (double Position : Positions) {
        Texts.push_back(QString::fromStdString(OGLGPFloatToStr(Position)));
        Pixels.push_back(AlongY ? Canvas.TextHeight(Texts.back()) : Canvas.TextWidth(Texts.back()));
        Extents.push_back(AlongY
                              ? std::fabs(View.ConvWinTextHeightToOpenGLTextHeight(Pixels.back()))
                              : std::fabs(View.ConvWinTextWidthToOpenGLTextWidth(Pixels.back())));
    }
    const bool ZeroLabel =
        Axis.LineSpecs.Enabled() && Axis.CoordsSpecs.Enabled() && Other.HoldsZero();
    const QString Zero = QStringLiteral("0");
    double ZeroExtent = 0;
    if (ZeroLabel) {
        // The axis's "0", moved in from an edge as the others are: its room widened both ways
        // by as much, since the labels are laid out from 0.
        const int Extent = AlongY ? Canvas.TextHeight(Zero) : Canvas.TextWidth(Zero);
        const int Shift =
            std::abs(ZeroLabelOffset(Canvas, Axis) - static_cast<int>(std::lround(-0.5 * Extent)));
        ZeroExtent = AlongY
                         ? std::fabs(View.ConvWinTextHeightToOpenGLTextHeight(Extent + 2 * Shift))
                         : std::fabs(View.ConvWinTextWidthToOpenGLTextWidth(Extent + 2 * Shift));
    }
    // Each label centred on its grid line, but moved in, by whole pixels, from an edge of the
    // panel that would cut it; the overlaps are judged where the labels are drawn. Up the left
    // edge, the labels stay above the row of labels along the bottom edge, if any.
    const int BottomBand = AlongY ? BottomBandOf(Canvas) : 0;
    std::vector<int> Offsets(Positions.size());
    std::vector<double> Centres(Positions.size());
    for (size_t I = 0; I < Positions.size(); ++I) {
        const int Extent = Pixels[I];
        const int Centred = static_cast<int>(std::lround(-0.5 * Extent));
        const int Offset = LabelOffset(Canvas, AlongY,
                                       AlongY ? Canvas.ToPixel(Axis.Start(), Positions[I]).y()
                                              : Canvas.ToPixel(Positions[I], Axis.Start()).x(),
                                       Extent, BottomBand);
        Offsets[I] = Offset;
        Centres[I] = Positions[I] + (AlongY ? View.ConvWinYSizeToOpenGLYSize(Offset - Centred)
                                            : View.ConvWinXSizeToOpenGLXSize(Offset - Centred));
    }
    const std::vector<bool> Shown = LabelsShown(Centres, Extents, Other.HoldsZero(), ZeroExtent);
    for (size_t I = 0; I < Positions.size(); ++I) {
        if (!Shown[I])
            continue;
        const double Factor = Pixels[I] > 0 ? static_cast<double>(Offsets[I]) / Pixels[I] : -0.5;
        if (AlongY)
            PaintStr(Canvas, Axis.Grid.LineSpecs, Axis.Grid.CoordsSpecs, 0, Factor, Texts[I],
                     Positions[I], Axis.Start());
        else
            PaintStr(Canvas, Axis.Grid.LineSpecs, Axis.Grid.CoordsSpecs, Factor, 0, Texts[I],
                     Axis.Start(), Positions[I]);
    }
}

void TOGLGraphPanel::PaintBox(TOGLCanvas& Canvas, int Left, int Top, int Right, int Bottom,
                              const QColor& Frame) {
    Canvas.SetColor(Color(), 1);
    Canvas.FillPolygon({Canvas.ToPlot(Left, Top), Canvas.ToPlot(Right + 1, Top),
                        Canvas.ToPlot(Right + 1, Bottom + 1), Canvas.ToPlot(Left, Bottom + 1)});
    Canvas.SetColor(Frame, 1);
    Canvas.SetLineWidth(1);
    Canvas.SetLineStyle(Qt::SolidLine);
    Canvas.LineStrip({Canvas.ToPlot(Left, Top), Canvas.ToPlot(Right, Top),
                      Canvas.ToPlot(Right, Bottom), Canvas.ToPlot(Left, Bottom),
                      Canvas.ToPlot(Left, Top)});
}

int TOGLGraphPanel::LeftLabelsWidth(TOGLCanvas& Canvas, const std::vector<double>& XGrid) const {
    // The x axis's grid's labels and its "0".
    int Width = 0;
    if (XAxis.Grid.CoordsSpecs.Enabled())
        for (double Position : XGrid)
            Width = std::max(
                Width, Canvas.TextWidth(QString::fromStdString(OGLGPFloatToStr(Position))) + 1);
    if (XAxis.LineSpecs.Enabled() && XAxis.CoordsSpecs.Enabled() && YAxis.HoldsZero())
        Width = std::max(Width, Canvas.TextWidth(QStringLiteral("0")) + 1);
    return Width;
}

namespace {

// Whether the segment from A to B crosses the pixels of Box (Liang and Barsky's clipping).
bool Crosses(QPoint A, QPoint B, const QRect& Box) {
    double T0 = 0, T1 = 1;
    const double DX = B.x() - A.x(), DY = B.y() - A.y();
    const auto Clip = [&](double P, double Q) {
        if (P == 0)
            return Q >= 0;
        const double R = Q / P;
        if (P < 0) {
            if (R > T1)
                return false;
            T0 = std::max(T0, R);
        } else {
            if (R < T0)
                return false;
            T1 = std::min(T1, R);
        }
        return true;
    };
    return Clip(-DX, A.x() - Box.left()) && Clip(DX, Box.right() - A.x()) &&
           Clip(-DY, A.y() - Box.top()) && Clip(DY, Box.bottom() - A.y());
}

} // namespace

int TOGLGraphPanel::Crossings(const QRect& Box) const {
    int Count = 0;
    for (const QPolygon& Path : DrawnPaths) {
        if (Path.size() == 1)
            Count += Box.contains(Path.front()) ? 1 : 0;
        for (qsizetype I = 0; I + 1 < Path.size(); ++I)
            Count += Crosses(Path[I], Path[I + 1], Box) ? 1 : 0;
    }
    return Count;
}

void TOGLGraphPanel::PlaceTitles(TOGLCanvas& Canvas, int LabelsWidth) {
    constexpr int Inset = 4; // pixels from the edges and the labels
    const int Width = Canvas.Width(), Height = Canvas.Height();
    const int Bottom = Height - 1 - Inset - BottomBandOf(Canvas);
    const QRect Legend = ShowLegend ? LegendBox(Canvas) : QRect();
    // Of the places offered, in order, the first that no curve crosses, away from the legend and
    // the other title; else the one crossed least. A box is the title's pixels and a pixel
    // around them (its halo).
    const auto Place = [&](const QString& Text, const std::vector<QPoint>& TopLefts,
                           const QRect& Other) {
        const QSize Size(Canvas.TextWidth(Text) + 2, Canvas.TextHeight(Text) + 2);
        QRect Best;
        int Fewest = std::numeric_limits<int>::max();
        for (const QPoint& TopLeft : TopLefts) {
            const QRect Box(TopLeft - QPoint(1, 1), Size);
            if (Box.intersects(Legend) || Box.intersects(Other))
                continue;
            const int Count = Crossings(Box);
            if (Count < Fewest) {
                Fewest = Count;
                Best = Box;
                if (Count == 0)
                    break;
            }
        }
        // Nowhere else: where it always goes.
        if (Best.isNull() && !TopLefts.empty())
            Best = QRect(TopLefts.front() - QPoint(1, 1), Size);
        return Best;
    };
    YTitleBox = XTitleBox = QRect();
    if (!YTitle.isEmpty()) {
        // Across the top, right of the labels down the left edge, then a line lower each time.
        const int TextWidth = Canvas.TextWidth(YTitle), TextHeight = Canvas.TextHeight(YTitle);
        const int Left = LabelsWidth + Inset, Right = std::max(Left, Width - 1 - Inset - TextWidth);
        std::vector<QPoint> TopLefts;
        for (int Top = Inset; Top == Inset || Top + TextHeight <= Bottom; Top += TextHeight)
            for (int Column : {Left, (Left + Right) / 2, Right})
                TopLefts.emplace_back(Column, Top);
        YTitleBox = Place(YTitle, TopLefts, QRect());
    }
    if (!XTitle.isEmpty()) {
        // Right-aligned above the labels along the bottom edge, then a line higher each time.
        const int TextWidth = Canvas.TextWidth(XTitle), TextHeight = Canvas.TextHeight(XTitle);
        const int Right = Width - 1 - Inset - TextWidth,
                  Left = std::min(Right, LabelsWidth + Inset);
        std::vector<QPoint> TopLefts;
        for (int Top = Bottom - TextHeight; Top == Bottom - TextHeight || Top >= Inset;
             Top -= TextHeight)
            for (int Column : {Right, (Left + Right) / 2, Left})
                TopLefts.emplace_back(Column, Top);
        XTitleBox = Place(XTitle, TopLefts, YTitleBox);
    }
}

void TOGLGraphPanel::PaintTitles(TOGLCanvas& Canvas) {
    // Over the graphs, on a halo of the panel's colour a pixel wide: it reads whatever crosses
    // it, and hides no more of the curves than its letters.
    const auto Title = [&](const QString& Text, const QRect& Box, const TOGLGPSpecsLine& Specs) {
        if (Text.isEmpty() || Box.isNull())
            return;
        const QPointF At = Canvas.ToPlot(Box.left() + 1, Box.top() + 1 + Canvas.TextHeight(Text));
        Canvas.SetColor(Color(), 1);
        for (int DX = -1; DX <= 1; ++DX)
            for (int DY = -1; DY <= 1; ++DY)
                if (DX != 0 || DY != 0)
                    Canvas.Text2D(Text, true, DX, DY, At.x(), At.y());
        Canvas.SetColor(Specs.Color(), Specs.Alpha());
        Canvas.Text2D(Text, false, 0, 0, At.x(), At.y());
    };
    Title(YTitle, YTitleBox, YAxis.LineSpecs);
    Title(XTitle, XTitleBox, XAxis.LineSpecs);
}

QRect TOGLGraphPanel::LegendBox(TOGLCanvas& Canvas) const {
    int CaptionsWidth = 0, Count = 0;
    for (const auto& Graph : GraphList)
        if (Graph->Valid() && !Graph->Caption.isEmpty()) {
            CaptionsWidth = std::max(CaptionsWidth, Canvas.TextWidth(Graph->Caption));
            ++Count;
        }
    if (Count == 0)
        return {};
    const int TextHeight = Canvas.TextHeight(QStringLiteral("0"));
    const int Right = Canvas.Width() - 1 - LegendMargin, Top = LegendMargin;
    const int Left = Right - (2 * LegendPadding + LegendSample + LegendGap + CaptionsWidth);
    const int Bottom = Top + 2 * LegendPadding + Count * TextHeight + (Count - 1) * LegendSpacing;
    return QRect(QPoint(Left, Top), QPoint(Right, Bottom));
}

void TOGLGraphPanel::PaintLegend(TOGLCanvas& Canvas) {
    std::vector<const TOGLGPGraph*> Entries;
    for (const auto& Graph : GraphList)
        if (Graph->Valid() && !Graph->Caption.isEmpty())
            Entries.push_back(Graph.get());
    const QRect Box = LegendBox(Canvas);
    if (Entries.empty() || Box.isNull())
        return;
    constexpr int Padding = LegendPadding, Sample = LegendSample, Gap = LegendGap,
                  Spacing = LegendSpacing;
    const int TextHeight = Canvas.TextHeight(QStringLiteral("0"));
    const int Count = static_cast<int>(Entries.size());
    const int Left = Box.left(), Top = Box.top();
    PaintBox(Canvas, Left, Top, Box.right(), Box.bottom(), Qt::gray);
    for (int I = 0; I < Count; ++I) {
        const TOGLGPGraph& Graph = *Entries[I];
        const int TextTop = Top + Padding + I * (TextHeight + Spacing);
        const int Middle = TextTop + TextHeight / 2;
        const int SampleLeft = Left + Padding, SampleRight = SampleLeft + Sample;
        const QPointF From = Canvas.ToPlot(SampleLeft, Middle);
        const QPointF To = Canvas.ToPlot(SampleRight, Middle);
        // The graph as it is drawn: its line, else its points, else its area.
        if (Graph.LineSpecs.Enabled()) {
            UseLine(Canvas, Graph.LineSpecs);
            Canvas.Lines({From, To});
        } else if (Graph.PointSpecs.Enabled()) {
            Canvas.SetColor(Graph.PointSpecs.Color(), Graph.PointSpecs.Alpha());
            Canvas.SetPointSize(Graph.PointSpecs.Size());
            // Three, kept inside the sample's length.
            Canvas.Points({From + (To - From) / 6, (From + To) / 2, To - (To - From) / 6});
        } else {
            Canvas.SetColor(Graph.FillingSpecs.Color(), Graph.FillingSpecs.Alpha());
            Canvas.FillPolygon({Canvas.ToPlot(SampleLeft, TextTop + 2),
                                Canvas.ToPlot(SampleRight, TextTop + 2),
                                Canvas.ToPlot(SampleRight, TextTop + TextHeight - 2),
                                Canvas.ToPlot(SampleLeft, TextTop + TextHeight - 2)});
        }
        Canvas.SetColor(YAxis.LineSpecs.Color(), YAxis.LineSpecs.Alpha());
        const QPointF At = Canvas.ToPlot(SampleRight + Gap, TextTop + TextHeight);
        Canvas.Text2D(Graph.Caption, false, 0, 0, At.x(), At.y());
    }
}

void TOGLGraphPanel::PaintStr(TOGLCanvas& Canvas, const TOGLGPSpecsLine& LineSpecs,
                              const TOGLGPSpecsCoords& CoordsSpecs, double XFactor, double YFactor,
                              const QString& Text, double Y, double X) {
    const int TextWidth = Canvas.TextWidth(Text), TextHeight = Canvas.TextHeight(Text);
    const int DX = static_cast<int>(std::lround(XFactor * TextWidth));
    const int DY = static_cast<int>(std::lround(YFactor * TextHeight));
    if (CoordsSpecs.Inverted()) {
        // A box of the line's colour behind the text, in the panel's colour.
        const TOGLGPCoordSystem View = CoordSystem();
        const double Left = X + View.ConvWinXSizeToOpenGLXSize(DX);
        const double Bottom = Y + View.ConvWinYSizeToOpenGLYSize(DY);
        const double Right = Left + View.ConvWinTextWidthToOpenGLTextWidth(TextWidth);
        const double Top = Bottom + View.ConvWinTextHeightToOpenGLTextHeight(TextHeight);
        Canvas.SetColor(LineSpecs.Color(), LineSpecs.Alpha());
        Canvas.FillPolygon({QPointF(Left, Bottom), QPointF(Right, Bottom), QPointF(Right, Top),
                            QPointF(Left, Top)});
        Canvas.SetColor(Color(), 1);
    } else {
        Canvas.SetColor(LineSpecs.Color(), LineSpecs.Alpha());
    }
    Canvas.Text2D(Text, true, DX, DY, X, Y);
}

void TOGLGraphPanel::PaintGraph(TOGLCanvas& Canvas, TOGLGPGraph& Graph, int First, int Last) {
    const std::vector<TOGLGPPoint>& Pts = Graph.ListOfPts.Pts();
    First = std::max(First, 0);
    Last = std::min(Last, static_cast<int>(Pts.size()) - 1);
    if (First > Last)
        return;
    // More points than pixel columns: only those that change what is drawn.
    QList<QPointF> Line;
    const int Columns = std::max(1, PaintingSize().width());
    if (Last - First + 1 > 2 * Columns)
        Line = DrawnPoints(Pts, First, Last, CoordSystem());
    else
        for (int I = First; I <= Last; ++I)
            Line << QPointF(Pts[I].X, Pts[I].Y);
    if (Graph.FillingSpecs.Enabled()) {
        Canvas.SetColor(Graph.FillingSpecs.Color(), Graph.FillingSpecs.Alpha());
        for (qsizetype I = 0; I + 1 < Line.size(); ++I)
            Canvas.FillPolygon(
                {QPointF(Line[I].x(), 0), QPointF(Line[I + 1].x(), 0), Line[I + 1], Line[I]});
    }
    if (CollectingPaths && (Graph.LineSpecs.Enabled() || Graph.PointSpecs.Enabled())) {
        QPolygon Path;
        Path.reserve(Line.size());
        for (const QPointF& Point : Line)
            Path << Canvas.ToPixel(Point.x(), Point.y());
        DrawnPaths.push_back(std::move(Path));
    }
    if (Graph.LineSpecs.Enabled()) {
        UseLine(Canvas, Graph.LineSpecs);
        Canvas.LineStrip(Line);
    }
    if (Graph.PointSpecs.Enabled()) {
        Canvas.SetColor(Graph.PointSpecs.Color(), Graph.PointSpecs.Alpha());
        Canvas.SetPointSize(Graph.PointSpecs.Size());
        Canvas.Points(Line);
    }
}

void TOGLGraphPanel::PaintNewPoints(TOGLCanvas& Canvas) {
    for (const auto& Graph : GraphList) {
        int First = 0, Last = -1;
        Graph->ListOfPts.VisibleStretch(XAxis.Start(), XAxis.Length(), First, Last);
        // From the last point painted, so that the line goes on from there.
        const int From = std::max(Graph->LastPainted, First);
        if (!Graph->Valid() || Last - From <= 2)
            continue;
        PaintGraph(Canvas, *Graph, From, Last);
        Graph->LastPainted = Last;
    }
}

void TOGLGraphPanel::QuickPaint() {
    double Min = 0, Max = 0;
    if (AutoYRangeValue && YRange(Min, Max) && Min < Max &&
        (Min != YAxis.Min() || Max != YAxis.Max())) {
        ForceOGLRepaint();
        return;
    }
    NewPointsPending = true;
    OGLRepaint();
}

void TOGLGraphPanel::PaintTools(TOGLCanvas& Canvas) {
    const double XEnd = XAxis.Start() + XAxis.Length(), YEnd = YAxis.Start() + YAxis.Length();
    if (Region.Active) {
        const QList<QPointF> Corners{QPointF(Region.X1, Region.Y1), QPointF(Region.X2, Region.Y1),
                                     QPointF(Region.X2, Region.Y2), QPointF(Region.X1, Region.Y2)};
        if (Region.FillingSpecs.Enabled()) {
            Canvas.SetColor(Region.FillingSpecs.Color(), Region.FillingSpecs.Alpha());
            Canvas.FillPolygon(Corners);
        }
        UseLine(Canvas, Region.LineSpecs);
        Canvas.LineStrip(Corners + QList<QPointF>{Corners.front()});
        if (Region.CoordsSpecs.Enabled()) {
            PaintStr(Canvas, Region.LineSpecs, Region.CoordsSpecs, 0, 0,
                     CoordText(Region.X1, Region.Y1), Region.Y1, Region.X1);
            PaintStr(Canvas, Region.LineSpecs, Region.CoordsSpecs, 0, 0,
                     CoordText(Region.X2, Region.Y2), Region.Y2, Region.X2);
        }
    }
    if (Dims.Active) {
        // Across, then up or down, each end with a tick of three line widths.
        const TOGLGPCoordSystem View = CoordSystem();
        const double TickX = View.ConvWinXSizeToOpenGLXSize(3 * Dims.LineSpecs.Size()) / 2;
        const double TickY = View.ConvWinYSizeToOpenGLYSize(3 * Dims.LineSpecs.Size()) / 2;
        UseLine(Canvas, Dims.LineSpecs);
        Canvas.Lines({QPointF(Dims.X1, Dims.Y1), QPointF(Dims.X2, Dims.Y1),
                      QPointF(Dims.X2, Dims.Y1), QPointF(Dims.X2, Dims.Y2),
                      QPointF(Dims.X1, Dims.Y1 - TickY), QPointF(Dims.X1, Dims.Y1 + TickY),
                      QPointF(Dims.X2 - TickX, Dims.Y2), QPointF(Dims.X2 + TickX, Dims.Y2)});
        if (Dims.CoordsSpecs.Enabled()) {
            PaintStr(Canvas, Dims.LineSpecs, Dims.CoordsSpecs, -0.5, 0,
                     QString::fromStdString(OGLGPFloatToStr(std::fabs(Dims.X2 - Dims.X1))), Dims.Y1,
                     (Dims.X1 + Dims.X2) / 2);
            PaintStr(Canvas, Dims.LineSpecs, Dims.CoordsSpecs, 0, -0.5,
                     QString::fromStdString(OGLGPFloatToStr(std::fabs(Dims.Y2 - Dims.Y1))),
                     (Dims.Y1 + Dims.Y2) / 2, Dims.X2);
        }
    }
    if (Coords.Active) {
        UseLine(Canvas, Coords.LineSpecs);
        QList<QPointF> Segments{QPointF(Coords.X, YAxis.Start()), QPointF(Coords.X, YEnd)};
        if (Coords.BothAxes)
            Segments << QPointF(XAxis.Start(), Coords.Y) << QPointF(XEnd, Coords.Y);
        Canvas.Lines(Segments);
        if (Coords.BothAxes && Coords.CoordsSpecs.Enabled())
            PaintStr(Canvas, Coords.LineSpecs, Coords.CoordsSpecs, 0, 0,
                     CoordText(Coords.X, Coords.Y), Coords.Y, Coords.X);
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse gestures

double TOGLGraphPanel::PlotX(int WinX) const { return CoordSystem().ConvWinXToOpenGLX(WinX); }

double TOGLGraphPanel::PlotY(int WinY) const {
    // The conversion counts from the bottom edge.
    return CoordSystem().ConvWinYToOpenGLY(height() - 1 - WinY);
}

double TOGLGraphPanel::Snapped(double X, double Y) const {
    return SnappedY(ValidLists(), X, Y, YAxis.Start(), YAxis.Length());
}

void TOGLGraphPanel::StopTimers() {
    for (TOGLGraphPanel* Panel : Chain()) {
        Panel->PanTimer->stop();
        Panel->ZoomTimer->stop();
    }
}

TOGLGraphPanel* TOGLGraphPanel::NearestInChain(const QPoint& Global) {
    TOGLGraphPanel* Nearest = this;
    double Best = std::numeric_limits<double>::infinity();
    for (TOGLGraphPanel* Panel : Chain()) {
        const QPoint Local = Panel->mapFromGlobal(Global);
        const QRect Area = Panel->rect();
        const double DX = Local.x() < Area.left() ? Area.left() - Local.x()
                                                  : std::max(0, Local.x() - Area.right());
        const double DY = Local.y() < Area.top() ? Area.top() - Local.y()
                                                 : std::max(0, Local.y() - Area.bottom());
        const double Distance = std::hypot(DX, DY);
        if (Distance < Best) {
            Best = Distance;
            Nearest = Panel;
        }
    }
    return Nearest;
}

void TOGLGraphPanel::mousePressEvent(QMouseEvent* Event) {
    StopTimers();
    const Qt::KeyboardModifiers Keys =
        Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    const QPoint Position = Event->position().toPoint();
    PressPosition = LastPosition = Position;
    PanDX = PanDY = 0;
    PanMoves.clear();
    ZoomDX = ZoomDY = 0;
    for (TOGLGraphPanel* Panel : Chain())
        Panel->Leader = this;
    const double X = PlotX(Position.x()), Y = PlotY(Position.y());
    if (Event->button() == Qt::LeftButton) {
        if (Keys == Qt::ControlModifier) {
            Gesture = TGesture::Pan;
        } else if (Keys == (Qt::AltModifier | Qt::ShiftModifier)) {
            Gesture = TGesture::Dims;
            const double SnappedY = Dims.Snap ? Snapped(X, Y) : Y;
            Dims.X1 = Dims.X2 = X;
            Dims.Y1 = Dims.Y2 = SnappedY;
            Dims.Active = true;
            OGLRepaint();
        } else if (Keys & Qt::ShiftModifier) {
            Gesture = TGesture::Coords;
            mouseMoveEvent(Event);
        }
    } else if (Event->button() == Qt::RightButton) {
        if (Keys == Qt::ControlModifier) {
            Gesture = TGesture::ZoomRegion;
            Region.X1 = Region.X2 = X;
            Region.Y1 = Region.Y2 = Y;
            Region.Active = true;
            OGLRepaint();
        } else if (Keys == Qt::NoModifier) {
            Gesture = TGesture::Zoom;
        }
    }
    Event->accept();
}

void TOGLGraphPanel::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint Position = Event->position().toPoint();
    const int DX = Position.x() - LastPosition.x(), DY = Position.y() - LastPosition.y();
    switch (Gesture) {
    case TGesture::None: break;
    case TGesture::Pan:
        if (DX != 0 || DY != 0) {
            XAxis.SetStart(XAxis.Start() - DX * XAxis.Length() / std::max(1, width()));
            YAxis.SetStart(YAxis.Start() + DY * YAxis.Length() / std::max(1, height()));
            // Only the last moves can matter.
            const quint64 Now = Event->timestamp();
            std::erase_if(PanMoves, [&](const TMove& Move) { return Move.Time + FlickTime < Now; });
            PanMoves.push_back({Now, DX, DY});
        }
        break;
    case TGesture::Zoom:
        // Left or down zooms in, right or up out, a step each time the mouse moves on.
        if (DX != 0) {
            ZoomDX = DX;
            XAxis.ZoomAboutCentre(DX < 0);
        }
        if (DY != 0) {
            ZoomDY = DY;
            YAxis.ZoomAboutCentre(DY > 0);
        }
        break;
    case TGesture::Coords: {
        // In the panel nearest to the mouse with both lines and the label, a vertical line in
        // the others.
        const QPoint Global = mapToGlobal(Position);
        TOGLGraphPanel* Under = NearestInChain(Global);
        for (TOGLGraphPanel* Panel : Chain()) {
            const QPoint Local = Panel->mapFromGlobal(Global);
            const double X = Panel->PlotX(Local.x()), Y = Panel->PlotY(Local.y());
            const bool Snap = Panel->Coords.Snap && !(Event->modifiers() & Qt::ControlModifier);
            Panel->Coords.X = X;
            Panel->Coords.Y = Snap ? Panel->Snapped(X, Y) : Y;
            Panel->Coords.BothAxes = Panel == Under;
            Panel->Coords.Active = true;
            Panel->OGLRepaint();
        }
        break;
    }
    case TGesture::Dims: {
        const double X = PlotX(Position.x()), Y = PlotY(Position.y());
        const bool Snap = Dims.Snap && !(Event->modifiers() & Qt::ControlModifier);
        Dims.X2 = X;
        Dims.Y2 = Snap ? Snapped(X, Y) : Y;
        OGLRepaint();
        break;
    }
    case TGesture::ZoomRegion:
        Region.X2 =
            std::clamp(PlotX(Position.x()), std::min(XAxis.Start(), XAxis.Start() + XAxis.Length()),
                       std::max(XAxis.Start(), XAxis.Start() + XAxis.Length()));
        Region.Y2 =
            std::clamp(PlotY(Position.y()), std::min(YAxis.Start(), YAxis.Start() + YAxis.Length()),
                       std::max(YAxis.Start(), YAxis.Start() + YAxis.Length()));
        OGLRepaint();
        break;
    }
    LastPosition = Position;
    Event->accept();
}

void TOGLGraphPanel::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint Moved = Event->position().toPoint() - PressPosition;
    switch (Gesture) {
    case TGesture::None: break;
    case TGesture::Pan: {
        // Thrown: it goes on until an edge, at the pace and in the direction of the moves of
        // the last moment, if the mouse was still moving; in a chain only the leader's timer
        // runs.
        const quint64 Now = Event->timestamp();
        int DX = 0, DY = 0, Count = 0;
        for (const TMove& Move : PanMoves)
            if (Move.Time + FlickTime >= Now) {
                DX += Move.DX;
                DY += Move.DY;
                ++Count;
            }
        PanMoves.clear();
        if (Moved.manhattanLength() > 1 && Count > 0 && (DX != 0 || DY != 0)) {
            PanDX = static_cast<double>(DX) / Count * XAxis.Length() / std::max(1, width());
            PanDY = static_cast<double>(DY) / Count * YAxis.Length() / std::max(1, height());
            PanTimer->start();
        }
        break;
    }
    case TGesture::Zoom:
        if (Moved.manhattanLength() > 2 && (ZoomDX != 0 || ZoomDY != 0))
            ZoomTimer->start();
        break;
    case TGesture::Coords:
        for (TOGLGraphPanel* Panel : Chain()) {
            Panel->Coords.Active = false;
            Panel->OGLRepaint();
        }
        break;
    case TGesture::Dims:
        Dims.Active = false;
        OGLRepaint();
        break;
    case TGesture::ZoomRegion: {
        Region.Active = false;
        const double Width = std::fabs(Region.X2 - Region.X1),
                     Height = std::fabs(Region.Y2 - Region.Y1);
        if (Width > 0 && Height > 0) {
            if (XAxis.CanZoomIn())
                XAxis.SetStartAndLength(std::min(Region.X1, Region.X2), Width);
            if (YAxis.CanZoomIn())
                YAxis.SetStartAndLength(std::min(Region.Y1, Region.Y2), Height);
        }
        OGLRepaint();
        break;
    }
    }
    Gesture = TGesture::None;
    Event->accept();
}

void TOGLGraphPanel::mouseDoubleClickEvent(QMouseEvent* Event) {
    // On an axis: every point back in sight; elsewhere: the other back-end.
    if (Event->button() == Qt::LeftButton && Event->modifiers() == Qt::NoModifier) {
        if (OnAxis(Event->position().toPoint()))
            Fit();
        else
            SetWinAPI(!WinAPI());
    }
    Event->accept();
}

bool TOGLGraphPanel::OnAxis(const QPoint& Position) const {
    // The bands of the labels, at least a line of text deep even without labels.
    const int Line = QFontMetrics(font()).height();
    if (Position.x() < std::max(Line, LeftBand) ||
        Position.y() >= height() - std::max(Line, BottomBand))
        return true;
    // Near an axis line.
    constexpr int Near = 3;
    const TOGLGPCoordSystem View = CoordSystem();
    if (YAxis.LineSpecs.Enabled() && XAxis.HoldsZero() &&
        std::abs(Position.x() - View.ConvOpenGLXToWinX(0)) <= Near)
        return true;
    return XAxis.LineSpecs.Enabled() && YAxis.HoldsZero() &&
           std::abs(Position.y() - View.ConvOpenGLYToWinY(0)) <= Near;
}
