#pragma once

#include "EqnBinTree.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QString>

#include <map>
#include <utility>
#include <vector>

class QPainter;

// The picture of a subtree, laid out but not yet painted: what it draws, in its own pixel
// coordinates, and the pictures of its parts placed in it. Parents take their children's
// pictures over as they compose them, so that a layout copies nothing.
struct TEqnImage {
    int Width = 0;
    int Height = 0;
    // How far the text line lies above the bottom edge.
    int Baseline = 0;

    struct TText {
        QPoint TopLeft;
        QString Text;
        int Size;
        bool Italic;
    };
    struct TLine {
        QPolygon Points;
        int PenWidth;
    };
    std::vector<TText> Texts;
    std::vector<TLine> Lines;
    std::vector<QRect> Bars;
    std::vector<TEqnImage> Children;
    std::vector<QPoint> ChildOffsets;
};

// Lays out and paints display trees in mathematical notation. Sizes are font sizes in points,
// on a 96 dots-per-inch canvas, so that a picture is the same on every screen.
class TEqnPainter {
  public:
    TEqnPainter();

    const QString& FontFamily() const { return Family; }
    void SetFontFamily(const QString& Value);
    QColor Background = Qt::white;
    QColor Foreground = Qt::black;
    bool UseUnderscoreForSub = true;
    bool UseGreekSymbols = true;
    // Black on white in a 1-bit image, whatever the colours.
    bool Monochrome = false;

    int SubFontPercentage() const { return SubFontPercentageValue; }
    // Only 10 to 90 are taken; false when the value was ignored or unchanged.
    bool SetSubFontPercentage(int Value);

    // Pictures larger than this on a side, or deeper trees, are not drawn.
    static constexpr int MaxSide = 20000;
    static constexpr qint64 MaxPixels = 50'000'000;
    static constexpr int MaxDepth = 1000;

    // The layout of a whole tree at a font size; false (and no picture) when the equation is
    // too large to draw. The nodes' Baseline fields are reset first.
    bool Layout(TEqnBinTree* Root, int Size, TEqnImage& Image);
    // The picture painted: in the colours, or 1-bit when Monochrome.
    QImage ToImage(const TEqnImage& Image) const;
    // Paints the picture with its top-left corner at Origin (into an SVG generator, say).
    void Paint(QPainter& Painter, const TEqnImage& Image, QPoint Origin) const;

    // The layout steps.
    TEqnImage Render(TEqnBinTree* Node, int Size);
    int GetBarSize(int Size);

  private:
    TEqnImage AddSym(TEqnBinTree* Node, int Size);
    TEqnImage AddSubSym(const QString& Part, int Size);
    TEqnImage AddOperand(TEqnBinTree* Node, int Size);
    // Both operands of a binary operator, each in parentheses when asked; with BracedPiecewise, a
    // piecewise right operand first in its brace.
    std::pair<TEqnImage, TEqnImage> RenderOperands(TEqnBinTree* Node, int Size, bool LeftParens,
                                                   bool RightParens, bool BracedPiecewise);
    TEqnImage AddFunc(TEqnBinTree* Node, int Size);
    TEqnImage AddTimes(TEqnBinTree* Node, int Size);
    TEqnImage AddDivide(TEqnBinTree* Node, int Size);
    TEqnImage AddDivider(TEqnImage Numerator, TEqnImage Denominator, int Size);
    TEqnImage AddDiff(TEqnBinTree* Node, int Size);
    TEqnImage AddDiffD(TEqnImage Image, int Size);
    TEqnImage AddPow(TEqnBinTree* Node, int Size);
    TEqnImage AddRoot(TEqnBinTree* Node, int Size);
    TEqnImage AddAbs(TEqnBinTree* Node, int Size);
    TEqnImage AddExp(TEqnBinTree* Node, int Size);
    TEqnImage AddFloorOrCeil(TEqnBinTree* Node, int Size, bool Ceiling);
    TEqnImage AddFact(TEqnBinTree* Node, int Size);
    TEqnImage AddPiecewise(TEqnBinTree* Node, int Size);
    TEqnImage AddPiece(TEqnBinTree* Node, int Size);
    TEqnImage AddOtherwise(TEqnBinTree* Node, int Size);
    TEqnImage AddParentheses(TEqnBinTree* Node, TEqnImage Image, int Size);
    TEqnImage AddCurlyBracket(TEqnBinTree* Node, TEqnImage Image, int Size);
    // Image after an opening bracket BracketWidth wide, the mirror image of Closing, and before
    // Closing itself when BothSides.
    TEqnImage Bracketed(TEqnBinTree* Node, TEqnImage Image, int B, const QPolygon& Closing,
                        int BracketWidth, bool BothSides);
    // A row: left operand, text on the line at TextX, right operand right-aligned.
    TEqnImage Row(TEqnImage Left, const QString& Text, int Size, int TextX, TEqnImage Right,
                  int Width);

    int SubSize(int Size) const;
    QStringList SymParts(const QString& Name) const;

    const QFont& Font(int Size, bool Italic) const;
    const QFontMetrics& Metrics(int Size, bool Italic = false) const;
    int TW(const QString& Text, int Size) const { return Metrics(Size).horizontalAdvance(Text); }
    int TH(int Size) const { return Metrics(Size).height(); }
    // A text with its top at Y.
    void AddText(TEqnImage& Image, const QString& Text, int Size, int X, int Y,
                 bool Italic = false) const;
    // A text whose bottom lies on the image's text line.
    void AddTextOnLine(TEqnImage& Image, const QString& Text, int Size, int X) const;
    static void Place(TEqnImage& Into, TEqnImage Child, int X, int Y);
    // The top of a child whose text line meets the image's.
    static int AlignedTop(const TEqnImage& Into, const TEqnImage& Child) {
        return Into.Height - Into.Baseline + Child.Baseline - Child.Height;
    }

    QString Family = QStringLiteral("Times New Roman");
    int SubFontPercentageValue = 50;
    mutable std::map<int, QFont> Fonts;
    mutable std::map<int, QFontMetrics> FontMetrics;
    std::map<int, int> BarSizes;
};
