/*
 * Shows an equation tree in a widget and gives the same picture to the clipboard or a file. Layout
 * measures the tree through Painter, at the set font size or at one fitted to the panel, and
 * paintEvent, Bitmap and SavePicture all start from it. The setters store a value and ask for a
 * repaint; those that alter the measurements also drop the remembered answer of TooLarge. When the
 * equation is marked invalid or is too large, paintEvent shows a substitute picture instead.
 */
#include "EqnGraph.h"

#include "Options.h"
#include "SafeFile.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

TEqnGraph::TEqnGraph(QWidget* Parent) : QWidget(Parent) {
    // The panel paints every pixel of itself from one image.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The tree is kept by pointer and read again at each paint, so it must outlive its use here.
// Setting it clears the invalid mark: SetInvalid(true) has to come after this call, not before.
void TEqnGraph::SetEqnBinTree(TEqnBinTree* Value) {
    Tree = Value;
    InvalidValue = false;
    TooLargeKnown = false;
    update();
}

void TEqnGraph::SetInvalidBitmap(const QImage& Value) {
    // A deep copy, so the panel does not depend on pixel memory that the caller may own and
    // change.
    InvalidPicture = Value.copy();
    update();
}

void TEqnGraph::SetInvalid(bool Value) {
    if (Value == InvalidValue)
        return;
    InvalidValue = Value;
    update();
}

void TEqnGraph::SetOptimisedFontSize(bool Value) {
    if (Value == OptimisedFontSizeValue)
        return;
    OptimisedFontSizeValue = Value;
    update();
}

void TEqnGraph::SetUseUnderscoreForSub(bool Value) {
    if (Value == Painter.UseUnderscoreForSub)
        return;
    Painter.UseUnderscoreForSub = Value;
    TooLargeKnown = false;
    update();
}

void TEqnGraph::SetUseGreekSymbols(bool Value) {
    if (Value == Painter.UseGreekSymbols)
        return;
    Painter.UseGreekSymbols = Value;
    TooLargeKnown = false;
    update();
}

void TEqnGraph::SetSubFontPercentage(int Value) {
    if (Painter.SetSubFontPercentage(Value)) {
        TooLargeKnown = false;
        update();
    }
}

void TEqnGraph::SetMonochrome(bool Value) {
    if (Value == Painter.Monochrome)
        return;
    // The remembered TooLarge answer stays here and in the colour setters, unlike in the setters
    // for font and symbols.
    Painter.Monochrome = Value;
    update();
}

void TEqnGraph::SetColor(const QColor& Value) {
    Painter.Background = Value;
    update();
}

void TEqnGraph::SetFontSize(int Value) {
    // Zero and negative sizes become 1, so the layout and the scaling in Layout start from a
    // positive size.
    FontSizeValue = std::max(1, Value);
    TooLargeKnown = false;
    update();
}

void TEqnGraph::SetFontColor(const QColor& Value) {
    Painter.Foreground = Value;
    update();
}

void TEqnGraph::SetFontFamily(const QString& Value) {
    Painter.SetFontFamily(Value);
    TooLargeKnown = false;
    update();
}

void TEqnGraph::SetOptions(const TEqnGraphOptions& Options, const QColor& Background,
                           const QColor& Foreground) {
    OptimisedFontSizeValue = Options.OptimisedFontSize;
    Painter.UseUnderscoreForSub = Options.UseUnderscoreForSub;
    Painter.UseGreekSymbols = Options.UseGreekSymbols;
    // The returned flag can be ignored, because the reset and the repaint below happen in any
    // case.
    Painter.SetSubFontPercentage(Options.SubFontPercentage());
    FontSizeValue = std::max(1, Options.FontSize);
    Painter.Background = Background;
    Painter.Foreground = Foreground;
    TooLargeKnown = false;
    update();
}

// The answer is worked out on first demand, at the set font size, and then kept until a setter
// drops it. Without a tree it is false.
bool TEqnGraph::TooLarge() {
    if (!TooLargeKnown) {
        TEqnImage Image;
        TooLargeValue = Tree && !Painter.Layout(Tree, FontSizeValue, Image);
        TooLargeKnown = true;
    }
    return TooLargeValue;
}

// Besides filling Image, this refreshes the too-large answer, which paintEvent reads straight
// afterwards. Size is written only on success.
bool TEqnGraph::Layout(TEqnImage& Image, int* Size) {
    TooLargeValue = false;
    TooLargeKnown = true;
    Image = {};
    if (!Tree || InvalidValue)
        return false;
    if (!Painter.Layout(Tree, FontSizeValue, Image)) {
        TooLargeValue = true;
        return false;
    }
    int Used = FontSizeValue;
    // An empty layout is left alone, since its zero width or height would be a divisor below.
    if (OptimisedFontSizeValue && Image.Width > 0 && Image.Height > 0) {
        // Scaled to fill the panel, with a margin.
        const double Factor = std::min(static_cast<double>(height()) / Image.Height,
                                       static_cast<double>(width()) / Image.Width);
        // The tighter direction decides. With font size 20, a layout of 200 by 50 and a panel of
        // 400 by 200, the factors are 2 and 4, so 20 * 0.95 * 2 gives 38. The tree is then laid
        // out anew at that size rather than stretched as an image.
        Used = std::max(1, static_cast<int>(std::lround(FontSizeValue * 0.95 * Factor)));
        if (!Painter.Layout(Tree, Used, Image)) {
            TooLargeValue = true;
            return false;
        }
    }
    if (Size)
        *Size = Used;
    return true;
}

QImage TEqnGraph::Bitmap() {
    TEqnImage Image;
    if (!Layout(Image))
        return {};
    return Painter.ToImage(Image);
}

QSize TEqnGraph::IdealSize() {
    // An equation fitted to the panel has no size of its own, so the present size is the answer;
    // the same goes for no tree and for a failed layout.
    if (!Tree || OptimisedFontSizeValue)
        return size();
    TEqnImage Image;
    if (!Painter.Layout(Tree, FontSizeValue, Image))
        return size();
    return {Image.Width, Image.Height};
}

// Each call lays the tree out again; a caller that needs both measures does better with IdealSize.
int TEqnGraph::IdealWidth() { return IdealSize().width(); }

int TEqnGraph::IdealHeight() { return IdealSize().height(); }

void TEqnGraph::CopyToClipboard() {
    const QImage Picture = Bitmap();
    // With nothing to draw, the clipboard keeps what it had.
    if (!Picture.isNull())
        QGuiApplication::clipboard()->setImage(Picture);
}

bool TEqnGraph::SavePicture(const QString& FileName, QString* Error) {
    TEqnImage Image;
    // An equation marked invalid or too large ends here as well as a missing one. With the fitted
    // font size, the saved picture follows the present size of the panel.
    if (!Layout(Image)) {
        if (Error)
            *Error = QStringLiteral("there is no equation to draw");
        return false;
    }
    return SaveEqnPicture(Painter, Image, FileName, Error);
}

void TEqnGraph::paintEvent(QPaintEvent*) {
    QPainter Canvas(this);
    TEqnImage Image;
    const bool Drawn = Layout(Image);
    // Layout has to run first, as it sets TooLargeValue. A panel with no tree and no invalid mark
    // gets past this test and is only filled with the background.
    if (!Drawn && (InvalidValue || TooLargeValue)) {
        if (InvalidPicture.isNull()) {
            Canvas.fillRect(rect(), Painter.Background);
            return;
        }
        // The picture scaled to 95 % of the panel, centred on the colour of its corner.
        Canvas.fillRect(rect(), InvalidPicture.pixelColor(0, 0));
        // For a picture of 31 by 32 in a panel of 310 by 160 the ratios are 10 and 5, so the scale
        // is 4.75 and the picture 147 by 152, drawn at (81, 4).
        const double Scale =
            0.95 * std::min(static_cast<double>(width()) / InvalidPicture.width(),
                            static_cast<double>(height()) / InvalidPicture.height());
        const int Width = static_cast<int>(InvalidPicture.width() * Scale);
        const int Height = static_cast<int>(InvalidPicture.height() * Scale);
        // In a very small panel a side may be cut down to 0; the fill alone is shown then.
        if (Width > 0 && Height > 0) {
            Canvas.setRenderHint(QPainter::SmoothPixmapTransform);
            Canvas.drawImage(QRect((width() - Width) / 2, (height() - Height) / 2, Width, Height),
                             InvalidPicture);
        }
        return;
    }
    Canvas.fillRect(rect(), Painter.Background);
    if (!Drawn)
        return;
    const QImage Picture = Painter.ToImage(Image);
    // A picture larger than the panel gets a negative offset and loses as much on both sides: 140
    // wide in 100 starts at -20.
    Canvas.drawImage((width() - Picture.width()) / 2, (height() - Picture.height()) / 2, Picture);
}

// The corner pixel keeps the plain fill colour, which paintEvent spreads over the rest of the
// panel when this picture is set as the invalid one. The triangle and the mark are both centred on
// x = 15.5, the middle of the 31 pixels.
QImage WarningBitmap() {
    QImage Picture(31, 32, QImage::Format_RGB32);
    Picture.fill(QColor(224, 223, 227));
    QPainter Painter(&Picture);
    Painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath Triangle;
    Triangle.moveTo(15.5, 2.5);
    Triangle.lineTo(29.5, 28.5);
    Triangle.lineTo(1.5, 28.5);
    Triangle.closeSubpath();
    Painter.setPen(QPen(QColor(96, 80, 0), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    Painter.setBrush(QColor(255, 214, 0));
    Painter.drawPath(Triangle);
    // The exclamation mark: a tapering stroke and a dot.
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(Qt::black);
    QPainterPath Stroke;
    Stroke.moveTo(14.0, 10.0);
    Stroke.lineTo(17.0, 10.0);
    Stroke.lineTo(16.2, 21.0);
    Stroke.lineTo(14.8, 21.0);
    Stroke.closeSubpath();
    Painter.drawPath(Stroke);
    Painter.drawEllipse(QRectF(14.0, 22.6, 3.0, 3.0));
    return Picture;
}

bool SaveEqnPicture(TEqnPainter& Painter, const TEqnImage& Image, const QString& FileName,
                    QString* Error) {
    const auto Fail = [Error](const QString& Why) {
        if (Error)
            *Error = Why;
        return false;
    };
    // Made in memory, then written beside the old file and renamed over it: a failure leaves
    // that file as it was, and a disk's refusal is told apart from a picture that was not made.
    QBuffer Picture;
    Picture.open(QIODevice::WriteOnly);
    // Only the suffix svg, in any case, selects SVG; any other name, even one ending in .jpg,
    // receives PNG data.
    if (QFileInfo(FileName).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        QSvgGenerator Generator;
        Generator.setOutputDevice(&Picture);
        Generator.setResolution(96);
        Generator.setSize(QSize(Image.Width, Image.Height));
        // The view box equals the size, so one unit of the layout is one unit of the SVG picture.
        Generator.setViewBox(QRect(0, 0, Image.Width, Image.Height));
        Generator.setTitle(QStringLiteral("Equation"));
        // Declared after Generator, so it is destroyed first at the end of this block. That ends
        // the painting and completes the SVG in the buffer before its data is read below.
        QPainter Canvas;
        if (!Canvas.begin(&Generator))
            return Fail(QStringLiteral("the SVG picture could not be made"));
        Canvas.setRenderHint(QPainter::Antialiasing);
        Canvas.fillRect(QRect(0, 0, Image.Width, Image.Height),
                        Painter.Monochrome ? QColor(Qt::white) : Painter.Background);
        Painter.Paint(Canvas, Image, QPoint(0, 0));
    } else if (!Painter.ToImage(Image).save(&Picture, "PNG")) {
        return Fail(QStringLiteral("the PNG picture could not be made"));
    }
    std::string Why;
    // The file name is passed in the encoding of the file system. The picture travels as a
    // std::string with its length, so NUL bytes in PNG data are kept.
    if (!WriteFileSafely(QFile::encodeName(FileName).toStdString(), Picture.data().toStdString(),
                         Why))
        return Fail(QString::fromStdString(Why));
    return true;
}
