/*
 * Turns columns of run results into line graphs on panels, and stacks of panels into picture
 * files. A graph gets its colour, caption and point order first, then its rows through
 * AddResultsPoints, which can be called again with a later starting row as a run goes on. The x
 * axis is set from a column's finite range or from given ends, both through SetXAxisExtent. For
 * pictures, PNG and SVG share the same painting of stacked slices, and the finished bytes reach
 * the disk only after drawing and encoding have succeeded.
 */
#include "ResultsPlot.h"

#include "SafeFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The plotting functions check a column with this before casting it to the unsigned index that
// Values takes: with 3 columns, 0 to 2 pass while -1 and 3 fail.
bool ValidColumn(const TRunResults& Results, int Column) {
    return Column >= 0 && static_cast<size_t>(Column) < Results.Columns().size();
}

// Error is optional, so a null one is skipped. Only failures come here: after a success the
// caller's string is as it was.
void SetError(QString* Error, const QString& Text) {
    if (Error)
        *Error = Text;
}

} // namespace

QColor PlotColour(int Index) {
    static const std::array<QColor, 10> Colours{
        QColor(0, 90, 200),   QColor(215, 40, 30), QColor(0, 140, 60),  QColor(230, 125, 0),
        QColor(130, 50, 170), QColor(0, 150, 165), QColor(150, 95, 30), QColor(215, 50, 140),
        QColor(90, 90, 90),   QColor(120, 150, 0)};
    const int Count = static_cast<int>(Colours.size());
    // In C++ the remainder keeps the sign of Index, hence the added Count: -1 gives -1, then 9,
    // the last colour. The second remainder brings 12 back from 2 + 10 to 2.
    return Colours[static_cast<size_t>(((Index % Count) + Count) % Count)];
}

QString ColumnCaption(const TResultsColumn& Column) {
    const QString Name = QString::fromStdString(Column.HeaderName());
    if (Column.Units.empty())
        return Name;
    // Both texts go in by one arg call, so a "%2" inside the name is not taken for a place marker.
    return QStringLiteral("%1 (%2)").arg(Name, QString::fromStdString(Column.Units));
}

TOGLGPGraph* AddResultsGraph(TOGLGraphPanel& Panel, const QString& Key, const QString& Caption,
                             const TRunResults& Results, int XColumn, int YColumn,
                             const QColor& Colour, Qt::PenStyle Style) {
    TOGLGPGraph* Graph = Panel.AddGraph(Key);
    if (!Graph)
        return nullptr;
    Graph->LineSpecs.SetColor(Colour);
    Graph->LineSpecs.SetStyle(Style);
    Graph->Caption = Caption;
    // Against anything but a free variable that increases, the points are a path: drawn in
    // the order of the rows.
    bool Increasing = XColumn == 0;
    if (Increasing && ValidColumn(Results, XColumn)) {
        const std::vector<double>& Xs = Results.Values(static_cast<size_t>(XColumn));
        // Equal neighbours still count as increasing: 0, 1, 1, 2 passes, 0, 2, 1 does not.
        Increasing = std::is_sorted(Xs.begin(), Xs.end());
    }
    // Chosen once, from the rows present now and before any point goes in; rows added later by
    // AddResultsPoints do not change it.
    Graph->ListOfPts.SetInOrder(!Increasing);
    AddResultsPoints(*Graph, Results, XColumn, YColumn, 0);
    return Graph;
}

void AddResultsPoints(TOGLGPGraph& Graph, const TRunResults& Results, int XColumn, int YColumn,
                      size_t FromRow) {
    if (!ValidColumn(Results, XColumn) || !ValidColumn(Results, YColumn))
        return;
    const std::vector<double>& Xs = Results.Values(static_cast<size_t>(XColumn));
    const std::vector<double>& Ys = Results.Values(static_cast<size_t>(YColumn));
    // The shorter column sets the limit, so a row that has only one of its two values is not read.
    // FromRow counts rows, not points: after 10 rows with one NaN the graph gained 9 points, yet
    // the next call starts at 10.
    const size_t Rows = std::min(Xs.size(), Ys.size());
    for (size_t Row = FromRow; Row < Rows; ++Row)
        // A point the plot cannot place (an overflow, a NaN) is left out, not drawn far away.
        if (std::isfinite(Xs[Row]) && std::isfinite(Ys[Row]))
            Graph.ListOfPts.AddPt(Xs[Row], Ys[Row]);
}

bool ColumnRange(const TRunResults& Results, int Column, double& Min, double& Max) {
    if (!ValidColumn(Results, Column))
        return false;
    bool Any = false;
    for (double Value : Results.Values(static_cast<size_t>(Column))) {
        if (!std::isfinite(Value))
            continue;
        // The first finite value seeds both ends, so the caller's Min and Max need no starting
        // values and stay untouched when false is returned. NaN, 3, -1 gives 3 to 3, then -1 to 3.
        Min = Any ? std::min(Min, Value) : Value;
        Max = Any ? std::max(Max, Value) : Value;
        Any = true;
    }
    return Any;
}

void FitXAxis(TOGLGraphPanel& Panel, const TRunResults& Results, int XColumn) {
    double Min = 0, Max = 0;
    if (ColumnRange(Results, XColumn, Min, Max))
        SetXAxisExtent(Panel, Min, Max);
}

void SetXAxisExtent(TOGLGraphPanel& Panel, double Start, double End) {
    if (!std::isfinite(Start) || !std::isfinite(End))
        return;
    if (End < Start)
        std::swap(Start, End);
    if (End == Start) {
        // One value: a range around it, so that the axis has a length.
        const double Half = Start != 0 ? std::fabs(Start) / 20 : 1;
        Start -= Half;
        End += Half;
    }
    Panel.XAxis.Grid.IntervalType = TOGLGPIntervalType::itAutomatic;
    Panel.XAxis.SetWhole(Start, End);
}

namespace {

// Each panel in its slice of Size, top to bottom; the slices differ by a pixel at most.
void PaintPanels(const std::vector<TOGLGraphPanel*>& Panels, QPainter& Painter, QSize Size) {
    const int Count = static_cast<int>(Panels.size());
    // front() needs at least one panel, which both callers check. A new QImage holds uninitialised
    // pixels; this fill gives each of them a value.
    Painter.fillRect(QRect(QPoint(0, 0), Size), Panels.front()->Color());
    for (int I = 0; I < Count; ++I) {
        // Each slice ends where the next begins, so rounding leaves no gap: 100 pixels for 3
        // panels split at 33 and 66, giving heights 33, 33 and 34. The product is taken in long
        // long because height times index could overflow an int.
        const int Top = static_cast<int>(static_cast<long long>(Size.height()) * I / Count);
        const int Bottom =
            static_cast<int>(static_cast<long long>(Size.height()) * (I + 1) / Count);
        // Without the save and restore the translations would add up from panel to panel.
        Painter.save();
        Painter.translate(0, Top);
        Panels[static_cast<size_t>(I)]->PaintTo(Painter, QSize(Size.width(), Bottom - Top));
        Painter.restore();
    }
}

} // namespace

QImage PanelsImage(const std::vector<TOGLGraphPanel*>& Panels, QSize Size) {
    // A height of at least one pixel per panel keeps every slice from being empty.
    if (Panels.empty() || std::find(Panels.begin(), Panels.end(), nullptr) != Panels.end() ||
        Size.width() <= 0 || Size.height() < static_cast<int>(Panels.size()))
        return {};
    QImage Image(Size, QImage::Format_RGB32);
    if (Image.isNull())
        return {};
    QPainter Painter(&Image);
    PaintPanels(Panels, Painter, Size);
    return Image;
}

bool SavePanelsPicture(const std::vector<TOGLGraphPanel*>& Panels, const QString& FileName,
                       QSize Size, QString* Error) {
    // PanelsImage makes the same checks but can only answer with a null image; made here, each
    // failure gets its own message, and the SVG branch is covered too.
    if (Panels.empty() || std::find(Panels.begin(), Panels.end(), nullptr) != Panels.end()) {
        SetError(Error, QStringLiteral("there is no graph panel to draw"));
        return false;
    }
    const int Count = static_cast<int>(Panels.size());
    if (Size.width() <= 0 || Size.height() < Count) {
        SetError(Error, QStringLiteral("a picture of %1x%2 pixels cannot hold %3 graph panels")
                            .arg(Size.width())
                            .arg(Size.height())
                            .arg(Count));
        return false;
    }
    // Only the part after the last dot counts, so "run.v2.PNG" is a PNG.
    const QString Suffix = QFileInfo(FileName).suffix().toLower();
    const bool Svg = Suffix == QLatin1String("svg");
    if (!Svg && Suffix != QLatin1String("png")) {
        SetError(Error, QStringLiteral("the picture must be a .png or .svg file"));
        return false;
    }
    const auto NotMade = [&](const QString& Why) {
        SetError(Error, QStringLiteral("'%1' cannot be written: %2").arg(FileName, Why));
        return false;
    };

    // Made in memory, then written beside the file and renamed over it: a failure leaves what
    // was there, and a disk's refusal gives the system's reason.
    QBuffer Picture;
    Picture.open(QIODevice::WriteOnly);
    if (Svg) {
        QSvgGenerator Generator;
        Generator.setOutputDevice(&Picture);
        // The panels' resolution, so that their texts measure the same in the picture.
        Generator.setResolution(Panels.front()->logicalDpiX());
        Generator.setSize(Size);
        // The view box equals the size, so one drawing unit is one pixel and PaintPanels uses the
        // same coordinates for both formats.
        Generator.setViewBox(QRect(QPoint(0, 0), Size));
        Generator.setTitle(QFileInfo(FileName).completeBaseName());
        QPainter Painter;
        if (!Painter.begin(&Generator))
            return NotMade(QStringLiteral("the SVG could not be started"));
        PaintPanels(Panels, Painter, Size);
        // The generator completes its output when painting ends, so this must come before Picture
        // is read.
        Painter.end();
    } else {
        const QImage Image = PanelsImage(Panels, Size);
        // The panels and Size have passed the checks above, so a null image here means that it
        // could not be allocated.
        if (Image.isNull()) {
            SetError(Error, QStringLiteral("a picture of %1x%2 pixels is too large")
                                .arg(Size.width())
                                .arg(Size.height()));
            return false;
        }
        if (!Image.save(&Picture, "PNG"))
            return NotMade(QStringLiteral("the PNG could not be encoded"));
    }
    std::string Why;
    // The picture's bytes are copied by length, so the zero bytes of a PNG survive the conversion
    // to std::string. On failure Why is the whole message, without the NotMade wording.
    if (!WriteFileSafely(QFile::encodeName(FileName).toStdString(), Picture.data().toStdString(),
                         Why)) {
        SetError(Error, QString::fromStdString(Why));
        return false;
    }
    return true;
}
