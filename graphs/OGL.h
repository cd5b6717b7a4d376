#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>

class QPainter;
class TOGL;

// The colour's components as OpenGL takes them, 0 to 1.
double ColorToR(const QColor& Color);
double ColorToG(const QColor& Color);
double ColorToB(const QColor& Color);

// What a panel draws with, in plot units after SetProjection, whichever back-end paints: the
// same calls give the same picture with OpenGL and on the raster back buffer.
class TOGLCanvas {
  public:
    virtual ~TOGLCanvas() = default;

    int Width() const { return WidthValue; }
    int Height() const { return HeightValue; }

    // The plot ranges shown across and up the panel.
    virtual void SetProjection(double X0, double X1, double Y0, double Y1);
    virtual void Clear(const QColor& Color) = 0;
    // Alpha: 0 (transparent) to 1 (opaque), for every primitive that follows.
    virtual void SetColor(const QColor& Color, double Alpha = 1.0) = 0;
    // Qt::SolidLine, DashLine, DotLine, DashDotLine, DashDotDotLine or NoPen; in pixels, so
    // that dashes look the same whatever the plot ranges.
    virtual void SetLineStyle(Qt::PenStyle Style) = 0;
    virtual void SetLineWidth(int Width) = 0;
    virtual void SetPointSize(int Size) = 0;
    // Segments between the points taken in pairs (an odd last point is left out).
    virtual void Lines(const QList<QPointF>& Points) = 0;
    virtual void LineStrip(const QList<QPointF>& Points) = 0;
    // A square of the point size centred on each point.
    virtual void Points(const QList<QPointF>& Points) = 0;
    // The polygon, closed by itself, filled by the odd-even rule and blended with what is
    // there: meant for the area between a curve and y = 0.
    virtual void FillPolygon(const QList<QPointF>& Points) = 0;
    // The text in the panel's font and the current colour, the bottom left corner of its box at
    // the plot point (X, Y), moved XSize pixels right and YSize pixels up when Offset.
    virtual void Text2D(const QString& Text, bool Offset, int XSize, int YSize, double X,
                        double Y) = 0;
    // The size of the text in pixels, in the panel's font.
    virtual int TextWidth(const QString& Text) const;
    virtual int TextHeight(const QString& Text) const;

    // The pixel (column, row from the top) of the plot point.
    QPoint ToPixel(double X, double Y) const;
    // The plot point at the centre of the pixel (column, row from the top), which ToPixel
    // gives back: for what is laid out in pixels, such as a legend.
    QPointF ToPlot(double Column, double Row) const;

  protected:
    TOGLCanvas(TOGL* Owner, int Width, int Height);

    TOGL* Owner;
    int WidthValue;
    int HeightValue;
    double X0 = 0.0;
    double X1 = 1.0;
    double Y0 = 0.0;
    double Y1 = 1.0;
};

// A drawing panel with two back-ends: OpenGL (a child QOpenGLWidget filling the panel, with a
// fixed-function context) or, with WinAPI, QPainter on a back buffer, which needs no OpenGL at
// all. Derived panels draw in OnPaint through the canvas, the same way for both.
class TOGL : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool WinAPI READ WinAPI WRITE SetWinAPI)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
    Q_PROPERTY(bool VSync READ VSync WRITE SetVSync)
    Q_PROPERTY(bool FullRepaint READ FullRepaint WRITE SetFullRepaint)
    Q_PROPERTY(bool Terminated READ Terminated)

  public:
    explicit TOGL(QWidget* Parent = nullptr);
    ~TOGL() override;

    bool WinAPI() const { return WinAPIValue; }
    // Switches back-end when it changes (to the raster one with a full repaint), then repaints.
    void SetWinAPI(bool Value);
    QColor Color() const { return ColorValue; }
    void SetColor(const QColor& Value);
    bool VSync() const { return VSyncValue; }
    // Recreates the OpenGL context with the new swap interval; nothing changes for the raster
    // back-end.
    void SetVSync(bool Value);
    // Whether the next paint must draw everything rather than start from SavedBitmap; cleared
    // after every paint.
    bool FullRepaint() const { return FullRepaintValue; }
    void SetFullRepaint(bool Value) { FullRepaintValue = Value; }
    bool Terminated() const { return TerminatedValue; }

    // Repaints through the current back-end, fully for the first.
    void ForceOGLRepaint();
    void OGLRepaint();

    // The raster back-end's last complete picture, kept for quick repaints.
    const QImage& SavedBitmap() const { return SavedBitmapValue; }
    // Keeps the back buffer as it is now in SavedBitmap.
    void SaveBitmap();
    // Copies SavedBitmap back to the back buffer; false when there is none of that size.
    bool RestoreBitmap();
    const QImage& BackBuffer() const { return BackBufferValue; }

    // The panel fully painted by the current back-end; a null image when it is disabled or
    // OpenGL cannot draw.
    QImage RenderToBitmap();
    void CopyToClipboard();
    // The whole panel as the raster back-end paints it afresh, without the mouse's tools,
    // through Painter on Size pixels from its origin (an SVG, a part of a larger picture),
    // whichever back-end the panel uses. What the panel shows, its back buffer, SavedBitmap and
    // what its next quick paint draws stay as they were.
    void PaintTo(QPainter& Painter, QSize Size);

    // Whether an OpenGL context with the fixed-function calls is in use.
    bool OGLReady() const;

  protected:
    // Once for every OpenGL context, before its first paint.
    virtual void OnInit() {}
    // Every paint of either back-end; clears the panel to its colour unless overridden.
    virtual void OnPaint(TOGLCanvas& Canvas);
    // Whether the paint under way is PaintTo's: one to draw in full, leaving the panel's own
    // picture and its bookkeeping alone.
    bool PaintingElsewhere() const { return PaintingElsewhereValue; }
    // The size in pixels of what the paint under way covers: the panel's, or PaintTo's.
    QSize PaintingSize() const { return PaintingElsewhereValue ? ElsewhereSize : size(); }

    void paintEvent(class QPaintEvent* Event) override;
    void resizeEvent(class QResizeEvent* Event) override;
    void showEvent(class QShowEvent* Event) override;

  private:
    friend class TOGLWidget;

    void CreateOGL();
    void DestroyOGL();
    // One paint of the raster back-end into the back buffer.
    void PaintRaster();
    // One paint of the OpenGL back-end, in the child's paintGL.
    void PaintOGL(class TOGLWidget& Widget);

    class TOGLWidget* OGLWidget = nullptr;
    QImage BackBufferValue;
    QImage SavedBitmapValue;
    QColor ColorValue = Qt::white;
    // The colour of the last raster paint, to know when everything must be drawn anew.
    QColor PaintedColor;
    bool WinAPIValue = false;
    bool VSyncValue = false;
    bool FullRepaintValue = true;
    bool TerminatedValue = false;
    bool PaintingElsewhereValue = false;
    QSize ElsewhereSize;
};
