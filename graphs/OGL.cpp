/*
 * Draws a panel through one of two back-ends that share the canvas interface: QPainter on a back
 * buffer image when WinAPIValue is set, otherwise OpenGL 2.0 fixed-function calls in a child
 * widget. A repaint request goes to the child if there is one, else to the panel itself; PaintOGL
 * or PaintRaster then builds a canvas and hands it to OnPaint. FullRepaintValue is raised by
 * forced repaints and by changes of size or colour, and lowered once OnPaint has returned. PaintTo
 * uses the raster canvas on a foreign painter, whichever back-end is active.
 */
#include "OGL.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_0>
#include <QOpenGLVersionFunctionsFactory>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPolygon>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

double ColorToR(const QColor& Color) { return Color.red() / 255.0; }
double ColorToG(const QColor& Color) { return Color.green() / 255.0; }
double ColorToB(const QColor& Color) { return Color.blue() / 255.0; }

namespace {

// The stipple patterns, read from the lowest bit, and the same as on/off lengths in pixels.
GLushort StipplePattern(Qt::PenStyle Style) {
    // OpenGL reads a pattern from its lowest bit: 0x0C3F is six bits on, four off, two on, four
    // off, the {6, 4, 2, 4} of DashLengths. Two values also steer the OpenGL canvas: 0xFFFF turns
    // stippling off and 0 makes Draw skip lines.
    switch (Style) {
    case Qt::DashLine: return 0x0FFF;
    case Qt::DotLine: return 0x3333;
    case Qt::DashDotLine: return 0x0C3F;
    case Qt::DashDotDotLine: return 0x33FF;
    case Qt::NoPen: return 0;
    default: return 0xFFFF;
    }
}

// An empty list tells ApplyPen to set no dash pattern.
QList<qreal> DashLengths(Qt::PenStyle Style) {
    switch (Style) {
    case Qt::DashLine: return {12, 4};
    case Qt::DotLine: return {2, 2};
    case Qt::DashDotLine: return {6, 4, 2, 4};
    case Qt::DashDotDotLine: return {8, 2, 2, 2, 2, 2};
    default: return {};
    }
}

// Far outside any panel, yet safe to round to int.
double ClampPixel(double Value) {
    // NaN needs its own test, since std::clamp would hand it back and converting it to int is
    // undefined. Infinities are caught by the clamp.
    if (std::isnan(Value))
        return 0.0;
    return std::clamp(Value, -1.0e6, 1.0e6);
}

// A text waiting for the end of the OpenGL drawing. The position is in device pixels with rows
// counted downwards, and the colour is the one current when the text was queued, as later drawing
// may change it.
struct TQueuedText {
    QString Text;
    QPoint Position;
    QColor Color;
};

} // namespace

// TOGLCanvas

TOGLCanvas::TOGLCanvas(TOGL* Owner, int Width, int Height)
    : Owner(Owner), WidthValue(Width), HeightValue(Height) {}

// X0 and X1 are the plot values at the left and right edges, Y0 and Y1 those at the bottom and
// top.
void TOGLCanvas::SetProjection(double X0, double X1, double Y0, double Y1) {
    this->X0 = X0;
    this->X1 = X1;
    this->Y0 = Y0;
    this->Y1 = Y1;
}

int TOGLCanvas::TextWidth(const QString& Text) const {
    return QFontMetrics(Owner->font()).horizontalAdvance(Text);
}

// The height of a line in the panel's font, whatever the letters; an empty text takes no room.
int TOGLCanvas::TextHeight(const QString& Text) const {
    return Text.isEmpty() ? 0 : QFontMetrics(Owner->font()).height();
}

// Maps X0 to the first column and X1 to the last, and turns y over because rows count downwards.
// With 101 by 101 pixels showing 0 to 10 both ways, (5, 2.5) gives column 50 and row 75. A range
// of zero length gives 0 instead of a division by zero.
QPoint TOGLCanvas::ToPixel(double X, double Y) const {
    const double Column = (X1 != X0) ? (X - X0) * (WidthValue - 1) / (X1 - X0) : 0.0;
    const double Row = (Y1 != Y0) ? (1.0 - (Y - Y0) / (Y1 - Y0)) * (HeightValue - 1) : 0.0;
    return QPoint(static_cast<int>(std::trunc(ClampPixel(Column))),
                  static_cast<int>(std::trunc(ClampPixel(Row))));
}

// The inverse of ToPixel. With 101 columns showing 0 to 10, column 50 gives 5.05, which ToPixel
// turns into 50.5 and truncates to 50; without the half, a rounding error could land on 49. A
// canvas one pixel wide or high has no scale, so the range's start is returned.
QPointF TOGLCanvas::ToPlot(double Column, double Row) const {
    // The centre, so that ToPixel's truncation lands on the same pixel.
    const double X = WidthValue > 1 ? X0 + (Column + 0.5) * (X1 - X0) / (WidthValue - 1) : X0;
    const double Y =
        HeightValue > 1 ? Y0 + (1.0 - (Row + 0.5) / (HeightValue - 1)) * (Y1 - Y0) : Y0;
    return QPointF(X, Y);
}

// The raster canvas: QPainter on Size pixels from the painter's origin (the back buffer, or
// whatever PaintTo is given), without antialiasing so that lines and points fall on whole
// pixels as they do with OpenGL.
class TRasterCanvas final : public TOGLCanvas {
  public:
    // The font must be the panel's, because TextWidth and TextHeight measure with it. ApplyPen
    // puts the default colour and width into the painter before the first line is drawn.
    TRasterCanvas(TOGL* Owner, QPainter& Painter, QSize Size)
        : TOGLCanvas(Owner, Size.width(), Size.height()), Painter(Painter) {
        Painter.setRenderHint(QPainter::Antialiasing, false);
        Painter.setFont(Owner->font());
        ApplyPen();
    }

    void Clear(const QColor& Color) override {
        // Opaque, so that it replaces what was there.
        Painter.fillRect(QRect(0, 0, WidthValue, HeightValue),
                         QColor(Color.red(), Color.green(), Color.blue()));
    }

    // The opacity comes from Alpha alone; an alpha held in Color itself is dropped.
    void SetColor(const QColor& Color, double Alpha) override {
        Current = QColor(Color.red(), Color.green(), Color.blue());
        Current.setAlphaF(std::clamp(Alpha, 0.0, 1.0));
        ApplyPen();
    }

    void SetLineStyle(Qt::PenStyle Style) override {
        LineStyle = Style;
        ApplyPen();
    }

    void SetLineWidth(int Width) override {
        // At least 1, as ApplyPen divides the dash lengths by it.
        LineWidth = std::max(1, Width);
        ApplyPen();
    }

    void SetPointSize(int Size) override { PointSize = std::max(1, Size); }

    // Each pair of points is a separate line; an odd point at the end is left out.
    void Lines(const QList<QPointF>& Points) override {
        if (LineStyle == Qt::NoPen)
            return;
        for (qsizetype I = 0; I + 1 < Points.size(); I += 2)
            Painter.drawLine(Pixel(Points[I]), Pixel(Points[I + 1]));
    }

    void LineStrip(const QList<QPointF>& Points) override {
        if (LineStyle == Qt::NoPen || Points.size() < 2)
            return;
        // One polyline rather than single lines, so that the dashes run on through the corners.
        QPolygon Polyline;
        for (const QPointF& Point : Points)
            Polyline << Pixel(Point);
        Painter.drawPolyline(Polyline);
    }

    void Points(const QList<QPointF>& Points) override {
        // Centred on the pixel's centre, as OpenGL centres a point on its position.
        for (const QPointF& Point : Points) {
            const QPoint Centre = Pixel(Point);
            // A point of size 3 on column 10 starts at 10.5 - 1.5 = 9 and covers columns 9 to 11.
            const double Half = PointSize / 2.0;
            Painter.fillRect(
                QRectF(Centre.x() + 0.5 - Half, Centre.y() + 0.5 - Half, PointSize, PointSize),
                Current);
        }
    }

    void FillPolygon(const QList<QPointF>& Points) override {
        if (Points.size() < 3)
            return;
        QPolygon Polygon;
        for (const QPointF& Point : Points)
            Polygon << Pixel(Point);
        // Saving and restoring brings back the pen set by ApplyPen, which the next line relies on.
        // The odd-even rule leaves holes where a polygon overlaps itself twice, as the stencil
        // method of the OpenGL canvas does.
        Painter.save();
        Painter.setPen(Qt::NoPen);
        Painter.setBrush(Current);
        Painter.drawPolygon(Polygon, Qt::OddEvenFill);
        Painter.restore();
    }

    void Text2D(const QString& Text, bool Offset, int XSize, int YSize, double X,
                double Y) override {
        if (Owner->Terminated())
            return;
        QPoint Position = Pixel(QPointF(X, Y));
        // The offset moves the text right by XSize and up by YSize pixels, hence the minus sign.
        if (Offset)
            Position += QPoint(XSize, -YSize);
        Painter.save();
        Painter.setPen(Current);
        // drawText wants the baseline, while Position is the bottom of the text: at row 100 with a
        // descent of 4 the baseline goes to row 96.
        Painter.drawText(QPoint(Position.x(), Position.y() - Painter.fontMetrics().descent()),
                         Text);
        Painter.restore();
    }

  private:
    QPoint Pixel(const QPointF& Point) const { return ToPixel(Point.x(), Point.y()); }

    void ApplyPen() {
        // Flat caps keep each dash at its exact length; square ones would lengthen it by the line
        // width and eat into the gaps.
        QPen Pen(Current, LineWidth, LineStyle == Qt::NoPen ? Qt::NoPen : Qt::SolidLine,
                 Qt::FlatCap, Qt::MiterJoin);
        const QList<qreal> Lengths = DashLengths(LineStyle);
        if (!Lengths.isEmpty()) {
            // QPen counts dashes in pen widths; these are pixels.
            QList<qreal> Scaled;
            // With a width of 2, the lengths 12 and 4 become 6 and 2 pen widths, again 12 and 4
            // pixels.
            for (qreal Length : Lengths)
                Scaled << Length / LineWidth;
            Pen.setDashPattern(Scaled);
        }
        Painter.setPen(Pen);
    }

    // Borrowed, so the painter has to outlive the canvas.
    QPainter& Painter;
    QColor Current = Qt::black;
    Qt::PenStyle LineStyle = Qt::SolidLine;
    int LineWidth = 1;
    int PointSize = 1;
};

// The OpenGL canvas: fixed-function calls; texts wait until the drawing is done, then go
// through QPainter on the widget.
class TOGLCallsCanvas final : public TOGLCanvas {
  public:
    TOGLCallsCanvas(TOGL* Owner, QOpenGLFunctions_2_0& F, int Width, int Height)
        : TOGLCanvas(Owner, Width, Height), F(F) {}

    // Filled by Text2D and emptied by PaintOGL after OnPaint, since a QPainter opened midway would
    // upset the OpenGL state the drawing depends on.
    std::vector<TQueuedText> Texts;

    void SetProjection(double X0, double X1, double Y0, double Y1) override {
        // The base class needs the ranges as well, because Text2D places its texts through
        // ToPixel.
        TOGLCanvas::SetProjection(X0, X1, Y0, Y1);
        F.glMatrixMode(GL_PROJECTION);
        F.glLoadIdentity();
        // glOrtho raises an error for a range of zero length, so the identity matrix stays in that
        // case.
        if (X1 != X0 && Y1 != Y0)
            F.glOrtho(X0, X1, Y0, Y1, -1.0, 1.0);
        F.glMatrixMode(GL_MODELVIEW);
        F.glLoadIdentity();
    }

    void Clear(const QColor& Color) override {
        F.glClearColor(ColorToR(Color), ColorToG(Color), ColorToB(Color), 1.0f);
        F.glClear(GL_COLOR_BUFFER_BIT);
    }

    void SetColor(const QColor& Color, double Alpha) override {
        // Kept besides the OpenGL colour for the texts queued from here on.
        Current = QColor(Color.red(), Color.green(), Color.blue());
        Current.setAlphaF(std::clamp(Alpha, 0.0, 1.0));
        F.glColor4d(ColorToR(Color), ColorToG(Color), ColorToB(Color), Current.alphaF());
    }

    void SetLineStyle(Qt::PenStyle Style) override {
        Pattern = StipplePattern(Style);
        if (Pattern == 0xFFFF) {
            F.glDisable(GL_LINE_STIPPLE);
        } else {
            F.glEnable(GL_LINE_STIPPLE);
            // With a factor of 1 each bit stands for one pixel whatever the line width, matching
            // the scaled dashes of the raster canvas.
            F.glLineStipple(1, Pattern);
        }
    }

    void SetLineWidth(int Width) override {
        // glLineWidth refuses a width of 0 or less.
        F.glLineWidth(static_cast<GLfloat>(std::max(1, Width)));
    }

    void SetPointSize(int Size) override { F.glPointSize(static_cast<GLfloat>(std::max(1, Size))); }

    void Lines(const QList<QPointF>& Points) override { Draw(GL_LINES, Points, true); }
    void LineStrip(const QList<QPointF>& Points) override { Draw(GL_LINE_STRIP, Points, true); }
    void Points(const QList<QPointF>& Points) override { Draw(GL_POINTS, Points, false); }

    void FillPolygon(const QList<QPointF>& Points) override {
        if (Points.size() < 3)
            return;
        GLint StencilBits = 0;
        F.glGetIntegerv(GL_STENCIL_BITS, &StencilBits);
        if (StencilBits == 0) {
            // Right for convex polygons only, but better than nothing.
            Draw(GL_POLYGON, Points, false);
            return;
        }
        // Odd-even fill of any polygon: a fan inverts the stencil under every triangle, so the
        // pixels covered an odd number of times are the inside; then one rectangle over them.
        F.glEnable(GL_STENCIL_TEST);
        // Set before the clear, which obeys the mask too. One bit is enough, as it just records
        // odd or even.
        F.glStencilMask(1);
        F.glClearStencil(0);
        F.glClear(GL_STENCIL_BUFFER_BIT);
        // The fan must mark the stencil without showing. A pixel under two of its triangles flips
        // to 1 and back to 0, so it counts as outside.
        F.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        F.glStencilFunc(GL_ALWAYS, 0, 1);
        F.glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
        Draw(GL_TRIANGLE_FAN, Points, false);
        F.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // From here a pixel is painted where its bit is 1, and the stencil is left as it is.
        F.glStencilFunc(GL_EQUAL, 1, 1);
        F.glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        double Left = Points[0].x(), Right = Left, Bottom = Points[0].y(), Top = Bottom;
        for (const QPointF& Point : Points) {
            Left = std::min(Left, Point.x());
            Right = std::max(Right, Point.x());
            Bottom = std::min(Bottom, Point.y());
            Top = std::max(Top, Point.y());
        }
        // The bounding rectangle covers the whole fan and touches each pixel once, so a
        // translucent colour is blended once; drawing the triangles in colour would darken their
        // overlaps.
        F.glRectd(Left, Bottom, Right, Top);
        F.glDisable(GL_STENCIL_TEST);
    }

    void Text2D(const QString& Text, bool Offset, int XSize, int YSize, double X,
                double Y) override {
        if (Owner->Terminated())
            return;
        QPoint Position = ToPixel(X, Y);
        if (Offset)
            Position += QPoint(XSize, -YSize);
        Texts.push_back({Text, Position, Current});
    }

  private:
    // Line is true for the modes that follow the line style, so NoPen hides lines but neither
    // points nor fills.
    void Draw(GLenum Mode, const QList<QPointF>& Points, bool Line) {
        if (Line && Pattern == 0)
            return;
        F.glBegin(Mode);
        for (const QPointF& Point : Points)
            F.glVertex2d(Point.x(), Point.y());
        F.glEnd();
    }

    QOpenGLFunctions_2_0& F;
    QColor Current = Qt::black;
    GLushort Pattern = 0xFFFF;
};

// The OpenGL back-end's child, filling the panel.
class TOGLWidget final : public QOpenGLWidget {
  public:
    TOGLWidget(TOGL* Owner) : QOpenGLWidget(Owner), Owner(Owner) {
        // The format has to be set before the context is created. The compatibility profile keeps
        // glBegin and line stippling, which a core profile lacks, and the stencil bits serve
        // FillPolygon.
        QSurfaceFormat Format;
        Format.setRenderableType(QSurfaceFormat::OpenGL);
        Format.setVersion(2, 0);
        Format.setProfile(QSurfaceFormat::CompatibilityProfile);
        Format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
        Format.setStencilBufferSize(8);
        Format.setSwapInterval(Owner->VSync() ? 1 : 0);
        setFormat(Format);
        // Mouse and keys belong to the panel.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    // Null until initializeGL has succeeded, and null again after a failure; PaintOGL and OGLReady
    // test it.
    QOpenGLFunctions_2_0* F = nullptr;

  protected:
    void initializeGL() override {
        F = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_0>(context());
        if (F && F->initializeOpenGLFunctions())
            Owner->OnInit();
        else
            F = nullptr;
    }

    void paintGL() override { Owner->PaintOGL(*this); }

  private:
    TOGL* Owner;
};

// TOGL

TOGL::TOGL(QWidget* Parent) : QWidget(Parent) {
    // Both back-ends paint every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TOGL::~TOGL() {
    // Set first, so that a paint or a CreateOGL asked for during the destruction is turned away.
    // The child is deleted here because the QWidget destructor would do it after the panel's own
    // members are gone.
    TerminatedValue = true;
    // The child calls back into the panel while it goes.
    DestroyOGL();
}

// Going to the raster back-end removes the child, which would otherwise cover the panel. Going to
// OpenGL creates one at once if the panel is visible; a hidden panel gets it in showEvent.
void TOGL::SetWinAPI(bool Value) {
    if (Value == WinAPIValue)
        return;
    WinAPIValue = Value;
    if (WinAPIValue) {
        DestroyOGL();
        FullRepaintValue = true;
    } else if (isVisible()) {
        CreateOGL();
    }
    OGLRepaint();
}

void TOGL::SetColor(const QColor& Value) {
    if (Value == ColorValue)
        return;
    ColorValue = Value;
    OGLRepaint();
}

void TOGL::SetVSync(bool Value) {
    if (Value == VSyncValue)
        return;
    VSyncValue = Value;
    // The format of a context is fixed once it exists.
    if (OGLWidget) {
        DestroyOGL();
        CreateOGL();
        FullRepaintValue = true;
        OGLRepaint();
    }
}

void TOGL::ForceOGLRepaint() {
    FullRepaintValue = true;
    OGLRepaint();
}

// repaint paints before it returns, unlike update, so calling this from within OnPaint would
// recurse.
void TOGL::OGLRepaint() {
    if (OGLWidget)
        OGLWidget->repaint();
    else
        repaint();
}

// A deep copy leaves the back buffer unshared, so bits() in RestoreBitmap does not detach it from
// a painter that is open on it.
void TOGL::SaveBitmap() { SavedBitmapValue = BackBufferValue.copy(); }

// False when nothing was saved or the panel's buffer has changed size since; the buffer is then
// left untouched.
bool TOGL::RestoreBitmap() {
    if (SavedBitmapValue.isNull() || SavedBitmapValue.size() != BackBufferValue.size())
        return false;
    // In place: a painter may be open on the back buffer.
    const QImage Saved = SavedBitmapValue.convertToFormat(BackBufferValue.format());
    std::memcpy(BackBufferValue.bits(), Saved.constBits(), Saved.sizeInBytes());
    return true;
}

// Returns a null image when the panel is disabled or empty, or when OpenGL cannot be had.
QImage TOGL::RenderToBitmap() {
    if (!isEnabled() || width() <= 0 || height() <= 0)
        return QImage();
    FullRepaintValue = true;
    if (!WinAPIValue) {
        CreateOGL();
        if (!OGLWidget)
            return QImage();
        const QImage Picture = OGLWidget->grabFramebuffer();
        // Tested after the grab, because a new child may not run initializeGL, which sets F,
        // before then.
        if (!OGLReady())
            return QImage();
        return Picture.convertToFormat(QImage::Format_RGB32);
    }
    // A fresh image, drawn by the same paint as the panel's, without disturbing what it shows.
    QImage Fresh(size(), QImage::Format_RGB32);
    Fresh.fill(ColorValue);
    // PaintRaster draws into BackBufferValue, so the fresh image takes its place for one paint. It
    // already has the panel's size, so it is not replaced there, and the second swap gives the
    // panel its own picture back.
    std::swap(Fresh, BackBufferValue);
    PaintRaster();
    std::swap(Fresh, BackBufferValue);
    return Fresh;
}

void TOGL::PaintTo(QPainter& Painter, QSize Size) {
    if (Size.isEmpty() || TerminatedValue)
        return;
    Painter.save();
    // Intersecting keeps a clip the caller has already set.
    Painter.setClipRect(QRect(QPoint(0, 0), Size), Qt::IntersectClip);
    // Both values hold just while OnPaint runs, and mark that it is drawing at Size on another
    // surface instead of the panel.
    PaintingElsewhereValue = true;
    ElsewhereSize = Size;
    {
        TRasterCanvas Canvas(this, Painter, Size);
        OnPaint(Canvas);
    }
    PaintingElsewhereValue = false;
    Painter.restore();
}

void TOGL::CopyToClipboard() {
    const QImage Picture = RenderToBitmap();
    if (!Picture.isNull())
        QGuiApplication::clipboard()->setImage(Picture);
}

bool TOGL::OGLReady() const { return OGLWidget && OGLWidget->F; }

void TOGL::OnPaint(TOGLCanvas& Canvas) { Canvas.Clear(ColorValue); }

void TOGL::paintEvent(QPaintEvent*) {
    // With OpenGL the child does the painting, and a disabled panel paints nothing.
    if (!WinAPIValue || !isEnabled())
        return;
    PaintRaster();
    QPainter Painter(this);
    Painter.drawImage(0, 0, BackBufferValue);
}

void TOGL::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    if (OGLWidget)
        OGLWidget->setGeometry(rect());
}

void TOGL::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (!WinAPIValue)
        CreateOGL();
}

// Keeps to one child at a time, so callers need not check for an existing one.
void TOGL::CreateOGL() {
    if (OGLWidget || TerminatedValue)
        return;
    OGLWidget = new TOGLWidget(this);
    OGLWidget->setGeometry(rect());
    OGLWidget->setEnabled(isEnabled());
    // A child added to a parent that is already visible stays hidden until it is shown.
    OGLWidget->show();
}

void TOGL::DestroyOGL() {
    delete OGLWidget;
    OGLWidget = nullptr;
}

void TOGL::PaintRaster() {
    // A new image holds undefined pixels, so it is filled and a full repaint is asked for before
    // OnPaint sees it.
    if (BackBufferValue.size() != size()) {
        BackBufferValue = QImage(size(), QImage::Format_RGB32);
        BackBufferValue.fill(ColorValue);
        FullRepaintValue = true;
    }
    if (PaintedColor != ColorValue) {
        PaintedColor = ColorValue;
        FullRepaintValue = true;
    }
    // A panel without width or height gives a null image, on which no painter can be opened.
    if (BackBufferValue.isNull())
        return;
    {
        QPainter Painter(&BackBufferValue);
        TRasterCanvas Canvas(this, Painter, BackBufferValue.size());
        OnPaint(Canvas);
    }
    // Lowered after OnPaint, which can therefore still see that a full repaint was wanted.
    FullRepaintValue = false;
}

void TOGL::PaintOGL(TOGLWidget& Widget) {
    if (!Widget.F || !isEnabled() || TerminatedValue)
        return;
    QOpenGLFunctions_2_0& F = *Widget.F;
    // Widget sizes are logical while OpenGL counts device pixels: 400 wide at a ratio of 1.5 makes
    // a canvas of 600.
    const qreal Ratio = Widget.devicePixelRatioF();
    const int Width = static_cast<int>(std::lround(Widget.width() * Ratio));
    const int Height = static_cast<int>(std::lround(Widget.height() * Ratio));
    // Whatever QPainter left behind from the texts of the last paint.
    F.glUseProgram(0);
    F.glBindBuffer(GL_ARRAY_BUFFER, 0);
    F.glDisable(GL_DEPTH_TEST);
    F.glDisable(GL_SCISSOR_TEST);
    F.glDisable(GL_STENCIL_TEST);
    F.glDisable(GL_TEXTURE_2D);
    F.glDisable(GL_CULL_FACE);
    F.glDisable(GL_LINE_SMOOTH);
    F.glDisable(GL_POINT_SMOOTH);
    F.glDisable(GL_LINE_STIPPLE);
    F.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    F.glViewport(0, 0, Width, Height);
    // The alpha of the picture stays opaque whatever is blended into it.
    F.glEnable(GL_BLEND);
    // For alpha the source factor is one: drawing at 0.5 over an opaque pixel gives 0.5 + 1 * 0.5
    // = 1.
    F.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    F.glLineWidth(1.0f);
    F.glPointSize(1.0f);
    F.glColor4d(0.0, 0.0, 0.0, 1.0);

    TOGLCallsCanvas Canvas(this, F, Width, Height);
    // Until OnPaint sets a projection of its own, both axes run from 0 to 1.
    Canvas.SetProjection(0.0, 1.0, 0.0, 1.0);
    OnPaint(Canvas);
    FullRepaintValue = false;
    if (Canvas.Texts.empty())
        return;
    // Opened after the last OpenGL call of this paint, as QPainter changes the state set up above.
    QPainter Painter(&Widget);
    Painter.setFont(font());
    for (const TQueuedText& Text : Canvas.Texts) {
        Painter.setPen(Text.Color);
        // Back from device to logical pixels, which QPainter uses on the widget: column 300 at a
        // ratio of 1.5 becomes 200.
        const QPointF Position = QPointF(Text.Position) / Ratio;
        Painter.drawText(QPointF(Position.x(), Position.y() - Painter.fontMetrics().descent()),
                         Text.Text);
    }
}
