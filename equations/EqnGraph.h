#pragma once

#include "EqnPainter.h"

#include <QImage>
#include <QWidget>

class TEqnGraphOptions;

// A panel that draws one equation in mathematical notation, scaled to fill the panel unless
// OptimisedFontSize is off. It shows the invalid picture instead when told the equation is
// invalid, or when the equation is too large to draw.
class TEqnGraph : public QWidget {
    Q_OBJECT

  public:
    explicit TEqnGraph(QWidget* Parent = nullptr);

    // The tree drawn; not owned: whoever sets it keeps it alive while it is set.
    TEqnBinTree* EqnBinTree() const { return Tree; }
    // Clears Invalid and repaints.
    void SetEqnBinTree(TEqnBinTree* Value);

    const QImage& InvalidBitmap() const { return InvalidPicture; }
    void SetInvalidBitmap(const QImage& Value);
    bool Invalid() const { return InvalidValue; }
    void SetInvalid(bool Value);

    bool OptimisedFontSize() const { return OptimisedFontSizeValue; }
    void SetOptimisedFontSize(bool Value);
    bool UseUnderscoreForSub() const { return Painter.UseUnderscoreForSub; }
    void SetUseUnderscoreForSub(bool Value);
    bool UseGreekSymbols() const { return Painter.UseGreekSymbols; }
    void SetUseGreekSymbols(bool Value);
    int SubFontPercentage() const { return Painter.SubFontPercentage(); }
    // Only 10 to 90 are taken.
    void SetSubFontPercentage(int Value);
    bool Monochrome() const { return Painter.Monochrome; }
    void SetMonochrome(bool Value);

    // The background, and the equation's font, size (points) and ink.
    QColor Color() const { return Painter.Background; }
    void SetColor(const QColor& Value);
    int FontSize() const { return FontSizeValue; }
    void SetFontSize(int Value);
    QColor FontColor() const { return Painter.Foreground; }
    void SetFontColor(const QColor& Value);
    QString FontFamily() const { return Painter.FontFamily(); }
    void SetFontFamily(const QString& Value);

    // The flags, the percentage, the size and the colours of the options (the colours as
    // shown: the stored ones may be system colours).
    void SetOptions(const TEqnGraphOptions& Options, const QColor& Background,
                    const QColor& Foreground);

    // The size of the equation drawn at the font's size; the panel's own when there is no
    // tree or the size is optimised.
    int IdealWidth();
    int IdealHeight();

    // The equation as painted, or a null image when it is invalid, there is none, or it is
    // too large to draw.
    QImage Bitmap();
    // Whether the equation is too large to draw: found by every layout, or by one at the font
    // size when none was made since the tree or the look changed.
    bool TooLarge();
    // Puts Bitmap on the clipboard (nothing when it is null).
    void CopyToClipboard();
    // The equation as the panel paints it, as a PNG or SVG file by the name's extension; false
    // when there is none or it cannot be written (Error, when given, then says why).
    bool SavePicture(const QString& FileName, QString* Error = nullptr);

    // The layout of the whole equation as painted, and its font size; false when there is
    // nothing to draw.
    bool Layout(TEqnImage& Image, int* Size = nullptr);

    // The painter behind the panel, for whoever draws without one (the command line).
    TEqnPainter& EqnPainter() { return Painter; }

  protected:
    void paintEvent(class QPaintEvent* Event) override;

  private:
    QSize IdealSize();

    TEqnPainter Painter;
    TEqnBinTree* Tree = nullptr;
    QImage InvalidPicture;
    bool InvalidValue = false;
    bool OptimisedFontSizeValue = true;
    bool TooLargeValue = false;
    bool TooLargeKnown = true;
    int FontSizeValue = 10;
};

// The picture shown for an equation that does not parse: a yellow warning triangle with an
// exclamation mark on light grey, 31 by 32.
QImage WarningBitmap();

// An equation as a picture file, PNG or SVG by the name's extension, black on white unless
// the painter says otherwise; false when it cannot be written, with the system's reason ("No
// space left on device") in Error when given. A failure leaves the file that was there.
bool SaveEqnPicture(TEqnPainter& Painter, const TEqnImage& Image, const QString& FileName,
                    QString* Error = nullptr);
