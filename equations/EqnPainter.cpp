/*
 * Turns an equation tree into a nested picture of texts, polylines and bars, then paints it.
 * Layout checks the tree and calls Render, which picks a builder by node kind; the builder renders
 * its operands first, then sets their pictures side by side or stacked through Place. Coordinates
 * are pixels from the top left of the picture that holds them, and Baseline counts upwards from
 * its bottom edge to the bottom of its line of text. Paint walks the finished picture with the
 * fonts it was measured in. Fonts, metrics and bar thicknesses are cached until the family
 * changes.
 */
#include "EqnPainter.h"

#include "CommonModule.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

using E = TEqnNodeKind;

// 96 dots per inch, in dots per metre.
constexpr int DotsPerMetre = 3780;

// The canvas every measure is taken on.
const QImage& ReferenceCanvas() {
    // One pixel is enough, as only its resolution matters: point sizes become pixels through it.
    // 3780 dots per metre times 0.0254 is about 96 per inch, the same as ToImage sets on its own
    // canvas, so measured and painted text agree.
    static const QImage Canvas = [] {
        QImage Image(1, 1, QImage::Format_RGB32);
        Image.setDotsPerMeterX(DotsPerMetre);
        Image.setDotsPerMeterY(DotsPerMetre);
        return Image;
    }();
    return Canvas;
}

// Name is plain lower-case text; SymParts matches it whatever the case, so "Alpha" is drawn with
// the same small letter as "alpha".
struct TGreekLetter {
    const char* Name;
    char16_t Letter;
};

// The lower-case letters, final sigma skipped; "lamda" as Unicode spells it.
constexpr std::array<TGreekLetter, 24> GreekLetters = {{
    {"alpha", u'\u03B1'},   {"beta", u'\u03B2'},  {"gamma", u'\u03B3'},   {"delta", u'\u03B4'},
    {"epsilon", u'\u03B5'}, {"zeta", u'\u03B6'},  {"eta", u'\u03B7'},     {"theta", u'\u03B8'},
    {"iota", u'\u03B9'},    {"kappa", u'\u03BA'}, {"lamda", u'\u03BB'},   {"mu", u'\u03BC'},
    {"nu", u'\u03BD'},      {"xi", u'\u03BE'},    {"omicron", u'\u03BF'}, {"pi", u'\u03C0'},
    {"rho", u'\u03C1'},     {"sigma", u'\u03C3'}, {"tau", u'\u03C4'},     {"upsilon", u'\u03C5'},
    {"phi", u'\u03C6'},     {"chi", u'\u03C7'},   {"psi", u'\u03C8'},     {"omega", u'\u03C9'},
}};

// These tests take a null node and answer false, so the builders can ask about a missing operand
// without checking for it first.
bool IsSum(const TEqnBinTree* Node) { return Node && Node->IsSum(); }
bool KindIs(const TEqnBinTree* Node, std::initializer_list<E> Kinds) {
    return Node && std::find(Kinds.begin(), Kinds.end(), Node->Kind) != Kinds.end();
}
bool IsRelation(const TEqnBinTree* Node) { return Node && IsEqnRelation(Node->Kind); }
bool IsLogical(const TEqnBinTree* Node) { return Node && IsEqnLogical(Node->Kind); }
bool IsFunction(const TEqnBinTree* Node) { return Node && IsEqnFunction(Node->Kind); }
// Plus or minus, unary included.
bool IsPlusOrMinus(const TEqnBinTree* Node) { return KindIs(Node, {E::eqnPlus, E::eqnMinus}); }

const QChar MinusSign(0x2212);
const QChar ThinSpace(0x2009);

// The text a kind draws: the minus as the minus sign, not the hyphen.
QString DrawnText(E Kind) {
    if (Kind == E::eqnMinus)
        return QString(MinusSign);
    return QString::fromUtf8(EqnNodeText(Kind));
}

// A number as drawn: its signs (a negative value, a negative power of ten) are minus signs too.
QString DrawnNumber(const std::string& Text) {
    // Replaces every hyphen, so "-1E-5" gets two minus signs. Meant for text that passed IsNumber,
    // where a hyphen can only be a sign.
    QString Drawn = QString::fromStdString(Text);
    Drawn.replace(QLatin1Char('-'), MinusSign);
    return Drawn;
}

// The argument of a function of one argument (ln, log, not, sin ...).
template <typename TNode> TNode* FuncArgument(TNode* Func) {
    // A log with a base keeps the base in Left, wrapped in an eqnLogBase node, and its argument in
    // Right. Without that wrapper the argument is in Left, as for the other functions.
    if (Func->Kind == E::eqnLog && KindIs(Func->Left.get(), {E::eqnLogBase}))
        return Func->Right.get();
    return Func->Left.get();
}

// Whether a function's argument goes in parentheses: all but one symbol ("ln x") and what brings
// its own brackets ("ln |x|") do, a negative number ("sin(-3)") included.
bool FuncArgumentInParentheses(const TEqnBinTree* Func) {
    // Func must not be null, though its argument may be. Numbers are eqnSym nodes too, so a
    // negative one is told by the first character of its stored text, which is still a hyphen
    // there and not the minus sign drawn.
    const TEqnBinTree* Argument = FuncArgument(Func);
    if (!Argument)
        return false;
    if (Argument->Kind == E::eqnSym)
        return !Argument->Text.empty() && Argument->Text.front() == '-';
    return !KindIs(Argument, {E::eqnAbs, E::eqnFloor, E::eqnCeil});
}

// Only whether the text converts counts; the value is dropped.
bool IsNumber(const std::string& Text) {
    double Value = 0;
    return TCommonModule::StrToDouble(Text, Value);
}

} // namespace

TEqnPainter::TEqnPainter() = default;

// The cache keys hold size and slant but not the family, so all three caches must be emptied
// together; an entry left behind would measure or draw in the old font. References got earlier
// from Font or Metrics end here.
void TEqnPainter::SetFontFamily(const QString& Value) {
    if (Value == Family)
        return;
    Family = Value;
    Fonts.clear();
    FontMetrics.clear();
    BarSizes.clear();
}

// False means that nothing changed, either because the value is outside 10 to 90 or because it is
// already set. No cache depends on the percentage, but pictures laid out before keep their old
// subscript sizes.
bool TEqnPainter::SetSubFontPercentage(int Value) {
    if (Value < 10 || Value > 90 || Value == SubFontPercentageValue)
        return false;
    SubFontPercentageValue = Value;
    return true;
}

const QFont& TEqnPainter::Font(int Size, bool Italic) const {
    // Twice the size leaves the lowest bit for the slant: size 10 has key 20 upright and 21 in
    // italics. Metrics uses the same scheme.
    const int Key = Size * 2 + (Italic ? 1 : 0);
    auto Found = Fonts.find(Key);
    if (Found == Fonts.end()) {
        QFont Font(Family);
        Font.setPointSize(Size);
        Font.setItalic(Italic);
        Found = Fonts.emplace(Key, Font).first;
    }
    return Found->second;
}

// Measured on the reference canvas and not on a screen, so a layout does not change with the
// resolution of the display.
const QFontMetrics& TEqnPainter::Metrics(int Size, bool Italic) const {
    const int Key = Size * 2 + (Italic ? 1 : 0);
    auto Found = FontMetrics.find(Key);
    if (Found == FontMetrics.end())
        Found =
            FontMetrics.emplace(Key, QFontMetrics(Font(Size, Italic), &ReferenceCanvas())).first;
    return Found->second;
}

// The result is the unit of the whole layout: it serves as pen width, as margin and as the step of
// the bracket shapes. It is found once per size by drawing, and is at least 1 so that lines and
// gaps do not vanish in small fonts.
int TEqnPainter::GetBarSize(int Size) {
    // The thickness of the underscore as the font draws it: its rows of ink, counted.
    const auto Known = BarSizes.find(Size);
    if (Known != BarSizes.end())
        return Known->second;
    const QFontMetrics& Measures = Metrics(Size);
    // The 4 extra pixels leave room for 2 on each side of the text, so ink that reaches slightly
    // outside the measured box is still counted.
    QImage Canvas(std::max(1, Measures.horizontalAdvance(QLatin1Char('_'))) + 4,
                  std::max(1, Measures.height()) + 4, QImage::Format_RGB32);
    Canvas.setDotsPerMeterX(DotsPerMetre);
    Canvas.setDotsPerMeterY(DotsPerMetre);
    Canvas.fill(Qt::white);
    {
        // The inner block ends the painter before the rows are read. Antialiasing is off because
        // grey edge rows would blur the count.
        QPainter Painter(&Canvas);
        QFont Aliased = Font(Size, false);
        Aliased.setStyleStrategy(QFont::NoAntialias);
        Painter.setFont(Aliased);
        Painter.setPen(Qt::black);
        Painter.drawText(2, 2 + Measures.ascent(), QStringLiteral("_"));
    }
    int Rows = 0;
    for (int Y = 0; Y < Canvas.height(); ++Y) {
        // Format_RGB32 keeps each pixel as one 32-bit QRgb, which makes the cast valid. A row
        // counts once if any of its pixels is darker than middle grey.
        const auto* Line = reinterpret_cast<const QRgb*>(Canvas.constScanLine(Y));
        if (std::any_of(Line, Line + Canvas.width(), [](QRgb Pixel) { return qGray(Pixel) < 128; }))
            ++Rows;
    }
    const int Bar = std::max(1, Rows);
    BarSizes.emplace(Size, Bar);
    return Bar;
}

// The size one level down, for exponents, root indices and log bases. Halves round up: size 10 at
// 75 percent is 7.5 and gives 8. The floor of 1 keeps deep nesting from reaching size 0.
int TEqnPainter::SubSize(int Size) const {
    return std::max(1, static_cast<int>(std::lround(Size * SubFontPercentageValue / 100.0)));
}

// X and Y are the top left of the text, not the point on its writing line; Paint adds the ascent.
// Empty text leaves no entry.
void TEqnPainter::AddText(TEqnImage& Image, const QString& Text, int Size, int X, int Y,
                          bool Italic) const {
    if (!Text.isEmpty())
        Image.Texts.push_back({QPoint(X, Y), Text, Size, Italic});
}

// Image.Height and Image.Baseline must be final before this call, since the position is worked out
// from the bottom edge at once and not adjusted later.
void TEqnPainter::AddTextOnLine(TEqnImage& Image, const QString& Text, int Size, int X) const {
    AddText(Image, Text, Size, X, Image.Height - Image.Baseline - TH(Size));
}

// Children and ChildOffsets run in parallel and Paint reads both with one index, so they must grow
// together. Callers take the sizes they need from a picture before moving it in here.
void TEqnPainter::Place(TEqnImage& Into, TEqnImage Child, int X, int Y) {
    Into.ChildOffsets.emplace_back(X, Y);
    Into.Children.push_back(std::move(Child));
}

// Image is emptied first, so a false result leaves an empty picture behind. The depth is checked
// before Render, which recurses once per tree level and would otherwise use stack without a bound.
bool TEqnPainter::Layout(TEqnBinTree* Root, int Size, TEqnImage& Image) {
    Image = {};
    if (!Root || EqnTreeDepth(Root) > MaxDepth)
        return false;
    // Clears the baselines of an earlier layout in the whole tree, since Render does not visit
    // nodes that are not drawn, such as the Right of a sine. The explicit list avoids recursion.
    std::vector<TEqnBinTree*> Pending{Root};
    while (!Pending.empty()) {
        TEqnBinTree* Node = Pending.back();
        Pending.pop_back();
        Node->Baseline = 0;
        for (TEqnBinTree* Child : {Node->Left.get(), Node->Right.get()})
            if (Child)
                Pending.push_back(Child);
    }
    TEqnImage Result = Render(Root, Size);
    // A picture is only a description so far, so an oversized one is turned down before any pixels
    // are allocated. The area is multiplied in 64 bits because the product of two int sides can
    // overflow. The nodes keep the baselines just written even when this fails.
    if (Result.Width > MaxSide || Result.Height > MaxSide ||
        static_cast<qint64>(Result.Width) * Result.Height > MaxPixels)
        return false;
    Image = std::move(Result);
    return true;
}

// A missing node gives an empty picture of no width and height, so an incomplete tree still lays
// out and the missing operand takes no room.
TEqnImage TEqnPainter::Render(TEqnBinTree* Node, int Size) {
    if (!Node)
        return {};
    Size = std::max(Size, 1);
    TEqnImage Image;
    switch (Node->Kind) {
    case E::eqnSym: Image = AddSym(Node, Size); break;
    // clang-format off
    case E::eqnEq: case E::eqnNeq: case E::eqnGt: case E::eqnLt: case E::eqnGeq: case E::eqnLeq:
    case E::eqnAnd: case E::eqnOr: case E::eqnXor:
        // clang-format on
        Image = AddOperand(Node, Size);
        break;
    // With a Right operand the sign stands between two operands; without one it is a unary sign
    // before Left, laid out like a function name.
    case E::eqnPlus:
    case E::eqnMinus: Image = Node->Right ? AddOperand(Node, Size) : AddFunc(Node, Size); break;
    // clang-format off
    case E::eqnLn: case E::eqnLog: case E::eqnNot:
    case E::eqnSin: case E::eqnCos: case E::eqnTan: case E::eqnSec: case E::eqnCsc: case E::eqnCot:
    case E::eqnSinh: case E::eqnCosh: case E::eqnTanh: case E::eqnSech: case E::eqnCsch: case E::eqnCoth:
    case E::eqnArcSin: case E::eqnArcCos: case E::eqnArcTan: case E::eqnArcSec: case E::eqnArcCsc:
    case E::eqnArcCot: case E::eqnArcSinh: case E::eqnArcCosh: case E::eqnArcTanh: case E::eqnArcSech:
    case E::eqnArcCsch: case E::eqnArcCoth:
        // clang-format on
        Image = AddFunc(Node, Size);
        break;
    case E::eqnTimes: Image = AddTimes(Node, Size); break;
    case E::eqnDivide: Image = AddDivide(Node, Size); break;
    case E::eqnPow: Image = AddPow(Node, Size); break;
    case E::eqnRoot: Image = AddRoot(Node, Size); break;
    case E::eqnAbs: Image = AddAbs(Node, Size); break;
    case E::eqnExp: Image = AddExp(Node, Size); break;
    case E::eqnFloor: Image = AddFloorOrCeil(Node, Size, false); break;
    case E::eqnCeil: Image = AddFloorOrCeil(Node, Size, true); break;
    case E::eqnFact: Image = AddFact(Node, Size); break;
    case E::eqnDiff: Image = AddDiff(Node, Size); break;
    case E::eqnPiecewise: Image = AddPiecewise(Node, Size); break;
    case E::eqnPiece: Image = AddPiece(Node, Size); break;
    case E::eqnOtherwise: Image = AddOtherwise(Node, Size); break;
    // Wrappers that mark the role of their Left child and draw nothing of their own. The smaller
    // size has already been chosen by AddRoot or AddFunc.
    case E::eqnDegree:
    case E::eqnLogBase: Image = Render(Node->Left.get(), Size); break;
    }
    // Records where the line of this node lies in its own picture. If the parent then adds
    // brackets, Bracketed overwrites the value with the raised one.
    Node->Baseline = Image.Baseline;
    return Image;
}

// ---------------------------------------------------------------------------------------------
// Symbols

QStringList TEqnPainter::SymParts(const QString& Name) const {
    // In this mode the name stays one part and its underscores are drawn: "alpha_1" becomes the
    // Greek letter followed by "_1". The "eta" inside "theta" is left alone, as an "h" and not an
    // underscore stands before it.
    if (!UseUnderscoreForSub) {
        QString Whole = Name;
        if (UseGreekSymbols)
            // Each name where underscores or the ends delimit it, name by name.
            for (const TGreekLetter& Greek : GreekLetters) {
                const QString GreekName = QString::fromLatin1(Greek.Name);
                qsizetype From = 0;
                while ((From = Whole.indexOf(GreekName, From, Qt::CaseInsensitive)) >= 0) {
                    const qsizetype End = From + GreekName.size();
                    if ((From == 0 || Whole[From - 1] == u'_') &&
                        (End == Whole.size() || Whole[End] == u'_')) {
                        Whole.replace(From, GreekName.size(), QChar(Greek.Letter));
                        // Steps over the single letter just put in, as the name it replaced is
                        // gone from the string.
                        From += 1;
                    } else {
                        From = End;
                    }
                }
            }
        return {Whole};
    }
    // Runs of underscores shrink to one and the outer ones go, so no empty subscripts arise:
    // "_a__b_" gives "a" and "b". A name made only of underscores gives a single empty part, which
    // AddSubSym draws with a height but no width.
    QString Collapsed = Name;
    while (Collapsed.contains(QStringLiteral("__")))
        Collapsed.replace(QStringLiteral("__"), QStringLiteral("_"));
    if (Collapsed.startsWith(u'_'))
        Collapsed.remove(0, 1);
    if (Collapsed.endsWith(u'_'))
        Collapsed.chop(1);
    QStringList Parts = Collapsed.split(u'_');
    if (UseGreekSymbols)
        for (QString& Part : Parts) {
            // The whole part has to match, so "alpha1" stays as written while "Alpha" becomes the
            // letter.
            const QString Lower = Part.toLower();
            for (const TGreekLetter& Greek : GreekLetters)
                if (Lower == QLatin1String(Greek.Name)) {
                    Part = QChar(Greek.Letter);
                    break;
                }
        }
    return Parts;
}

TEqnImage TEqnPainter::AddSubSym(const QString& Part, int Size) {
    // In italics, widened by the overhangs of the first and last glyphs.
    const QFontMetrics& Measures = Metrics(Size, true);
    TEqnImage Image;
    Image.Height = Measures.height();
    int Start = 0;
    int Width = Measures.horizontalAdvance(Part);
    if (!Part.isEmpty()) {
        const int LeftBearing = Measures.leftBearing(Part.front());
        const int RightBearing = Measures.rightBearing(Part.back());
        // A negative bearing means that ink sticks out of the advance box, which slanted letters
        // often do. With an advance of 10, a left bearing of -2 and a right one of -1, the text
        // starts at 2 and the width is 13, so neighbours do not touch the overhang.
        if (LeftBearing < 0) {
            Start = -LeftBearing;
            Width += Start;
        }
        if (RightBearing < 0)
            Width -= RightBearing;
    }
    Image.Width = Width;
    AddText(Image, Part, Size, Start, 0, true);
    return Image;
}

TEqnImage TEqnPainter::AddSym(TEqnBinTree* Node, int Size) {
    // Numbers are tested first: they are drawn upright and in one piece, without the splitting and
    // italics of names.
    if (IsNumber(Node->Text)) {
        TEqnImage Image;
        const QString Text = DrawnNumber(Node->Text);
        Image.Width = TW(Text, Size);
        Image.Height = TH(Size);
        AddText(Image, Text, Size, 0, 0);
        return Image;
    }
    // The name, then its subscripts, each level smaller, all on the name's bottom edge.
    const QStringList Parts = SymParts(QString::fromStdString(Node->Text));
    std::vector<TEqnImage> Pictures;
    Pictures.reserve(Parts.size());
    TEqnImage Image;
    // The factor builds up unrounded and each level is rounded on its own. Size 5 at 50 percent
    // gives 5, 3 and 1, whereas SubSize applied twice would round the rounded 3 again and give 2.
    double Scale = 1;
    for (const QString& Part : Parts) {
        const int PartSize = std::max(1, static_cast<int>(std::lround(Size * Scale)));
        Pictures.push_back(AddSubSym(Part, PartSize));
        Image.Width += Pictures.back().Width;
        Image.Height = std::max(Image.Height, Pictures.back().Height);
        Scale *= SubFontPercentageValue / 100.0;
    }
    int X = 0;
    for (TEqnImage& Picture : Pictures) {
        // Subtracting from the full height puts every part on the bottom edge, so Baseline stays
        // 0. Both values are read before the picture is moved away.
        const int Width = Picture.Width, Top = Image.Height - Picture.Height;
        Place(Image, std::move(Picture), X, Top);
        X += Width;
    }
    return Image;
}

// ---------------------------------------------------------------------------------------------
// Operators

TEqnImage TEqnPainter::Row(TEqnImage Left, const QString& Text, int Size, int TextX,
                           TEqnImage Right, int Width) {
    // Puts two pictures on one shared line with text between them. The deeper operand sets the
    // baseline, and the height is the tallest part above that line plus the baseline. Left with
    // height 20 and baseline 0, and Right with height 40 and baseline 15, need 35 and 40, so the
    // row is 40 high unless the text needs more.
    TEqnImage Image;
    Image.Width = Width;
    Image.Baseline = std::max(Left.Baseline, Right.Baseline);
    const int B = Image.Baseline;
    Image.Height = std::max({Left.Height - Left.Baseline + B, Right.Height - Right.Baseline + B,
                             Text.isEmpty() ? 0 : TH(Size) + B});
    const int LeftTop = AlignedTop(Image, Left), RightTop = AlignedTop(Image, Right);
    // The right picture ends flush with Width, so the caller must have counted the text and its
    // gaps into Width or the pieces overlap.
    const int RightX = Width - Right.Width;
    AddTextOnLine(Image, Text, Size, TextX);
    Place(Image, std::move(Left), 0, LeftTop);
    Place(Image, std::move(Right), RightX, RightTop);
    return Image;
}

std::pair<TEqnImage, TEqnImage> TEqnPainter::RenderOperands(TEqnBinTree* Node, int Size,
                                                            bool LeftParens, bool RightParens,
                                                            bool BracedPiecewise) {
    TEqnBinTree* L = Node->Left.get();
    TEqnBinTree* R = Node->Right.get();
    TEqnImage Left = Render(L, Size);
    TEqnImage Right = Render(R, Size);
    // Brackets come after both renders because they also correct the baseline Render stored in the
    // operand. A piecewise definition gets its brace here, around the finished stack, so a chain
    // of nested links has one brace and not one per link.
    if (BracedPiecewise && KindIs(R, {E::eqnPiecewise}))
        Right = AddCurlyBracket(R, std::move(Right), Size);
    if (LeftParens)
        Left = AddParentheses(L, std::move(Left), Size);
    if (RightParens)
        Right = AddParentheses(R, std::move(Right), Size);
    return {std::move(Left), std::move(Right)};
}

// Parentheses are not stored in the tree; they are worked out from the kinds of the operands, so
// that the drawn text reads back with the same grouping.
TEqnImage TEqnPainter::AddOperand(TEqnBinTree* Node, int Size) {
    const TEqnBinTree* L = Node->Left.get();
    const TEqnBinTree* R = Node->Right.get();
    bool LeftParens = false, RightParens = false;
    switch (Node->Kind) {
    case E::eqnPlus:
        LeftParens = IsRelation(L) || IsLogical(L);
        RightParens = IsRelation(R) || IsLogical(R);
        break;
    // Only the right side is stricter than for plus: a - (b + c) needs its parentheses and a + (b
    // - c) does not. A unary sign counts too, which gives a - (-b).
    case E::eqnMinus:
        LeftParens = IsRelation(L) || IsLogical(L);
        RightParens = IsRelation(R) || IsPlusOrMinus(R) || IsLogical(R);
        break;
    case E::eqnAnd:
    case E::eqnOr:
    case E::eqnXor: {
        // A relation, a plus or minus, or another logical operator.
        auto Enclosed = [Node](const TEqnBinTree* Operand) {
            return IsRelation(Operand) || IsPlusOrMinus(Operand) ||
                   (IsLogical(Operand) && Operand->Kind != Node->Kind);
        };
        LeftParens = Enclosed(L);
        RightParens = Enclosed(R);
        break;
    }
    default: break; // relations: never
    }
    auto [Left, Right] = RenderOperands(Node, Size, LeftParens, RightParens, true);
    // The relation signs come from the equation font itself, which has them, so that their
    // line height is the font's.
    const QString Text = DrawnText(Node->Kind);
    const int Bar = GetBarSize(Size);
    // One bar thickness is left free on each side of the sign. Both values are computed before
    // Left and Right are moved into Row.
    const int TextX = Left.Width + Bar;
    const int Width = Left.Width + Bar + TW(Text, Size) + Bar + Right.Width;
    return Row(std::move(Left), Text, Size, TextX, std::move(Right), Width);
}

// The eight points approximate one arc, closing side. With B = 1 and H = 40 the integer divisions
// give 0, 2 and 8, so the arc runs from (2, 1) by (4, 3) to (5, 11), straight down to (5, 29) and
// back to (2, 39).
TEqnImage TEqnPainter::AddParentheses(TEqnBinTree* Node, TEqnImage Image, int Size) {
    const int B = GetBarSize(Size);
    const int H = Image.Height + 2 * B;
    const int H50 = H / 50, H15 = H / 15, H5 = H / 5;
    const QPolygon Closing({QPoint(2 * B, B), QPoint(3 * B, B + H50), QPoint(4 * B, B + H50 + H15),
                            QPoint(5 * B, B + H50 + H15 + H5),
                            QPoint(5 * B, H - H5 - H15 - H50 - B), QPoint(4 * B, H - H15 - H50 - B),
                            QPoint(3 * B, H - H50 - B), QPoint(2 * B, H - B)});
    return Bracketed(Node, std::move(Image), B, Closing, 6 * B, true);
}

// Like the parenthesis, but with straight flanks and a tip at half height that reaches out to 6 *
// B, which is why the bracket is 7 * B wide.
TEqnImage TEqnPainter::AddCurlyBracket(TEqnBinTree* Node, TEqnImage Image, int Size) {
    const int B = GetBarSize(Size);
    const int H = Image.Height + 2 * B;
    const int H50 = H / 50, H15 = H / 15;
    // Drawn as a closing bracket, then mirrored: only the opening one shows.
    const QPolygon Closing({QPoint(2 * B, B), QPoint(3 * B, B + H50), QPoint(4 * B, B + H50 + H15),
                            QPoint(4 * B, H / 2 - H50), QPoint(6 * B, H / 2),
                            QPoint(4 * B, H / 2 + H50), QPoint(4 * B, H - H15 - H50 - B),
                            QPoint(3 * B, H - H50 - B), QPoint(2 * B, H - B)});
    return Bracketed(Node, std::move(Image), B, Closing, 7 * B, false);
}

// Mirroring is BracketWidth minus X: with B = 1 and a width of 6, the closing arc's 2 to 5 becomes
// 4 to 1. The content gets a margin of B above and below, and the lower one also raises the
// baseline.
TEqnImage TEqnPainter::Bracketed(TEqnBinTree* Node, TEqnImage Image, int B, const QPolygon& Closing,
                                 int BracketWidth, bool BothSides) {
    // The opening bracket is the closing one's mirror image.
    QPolygon Opening;
    for (const QPoint& Point : Closing)
        Opening << QPoint(BracketWidth - Point.x(), Point.y());
    TEqnImage Result;
    Result.Width = BracketWidth + Image.Width + (BothSides ? BracketWidth : 0);
    Result.Height = Image.Height + 2 * B;
    Result.Baseline = Image.Baseline + B;
    Result.Lines.push_back({Opening, B});
    if (BothSides)
        Result.Lines.push_back({Closing.translated(BracketWidth + Image.Width, 0), B});
    Place(Result, std::move(Image), BracketWidth, B);
    // Render stored the baseline without brackets; the node has to carry the one of the picture
    // that is really used.
    if (Node)
        Node->Baseline = Result.Baseline;
    return Result;
}

TEqnImage TEqnPainter::AddFunc(TEqnBinTree* Node, int Size) {
    TEqnImage Base;
    // Only a log with an explicit base has this second picture; otherwise Base stays empty and
    // adds no width.
    if (Node->Kind == E::eqnLog && KindIs(Node->Left.get(), {E::eqnLogBase}))
        Base = Render(Node->Left.get(), SubSize(Size));
    TEqnBinTree* Argument = FuncArgument(Node);
    // The signs need parentheses around weaker operators only, and a minus also around another
    // sign, as in -(a + b) or -(-x). Named functions follow the stricter rule of
    // FuncArgumentInParentheses.
    const bool Usual = IsRelation(Argument) || IsLogical(Argument) || KindIs(Argument, {E::eqnNot});
    bool Parens;
    if (Node->Kind == E::eqnPlus)
        Parens = Usual;
    else if (Node->Kind == E::eqnMinus)
        Parens = Usual || IsPlusOrMinus(Argument);
    else
        Parens = FuncArgumentInParentheses(Node);
    TEqnImage Picture = Render(Argument, Size);
    if (Parens)
        Picture = AddParentheses(Argument, std::move(Picture), Size);
    // A unary plus is not drawn; its operand stands alone, in parentheses where they were needed.
    if (Node->Kind == E::eqnPlus)
        return Picture;
    const QString Text = DrawnText(Node->Kind);
    // A name and an argument without parentheses are kept apart by a thin space.
    const QString Gap =
        Node->Kind != E::eqnMinus && Argument && !Parens ? QString(ThinSpace) : QString();
    TEqnImage Image;
    const int TextWidth = TW(Text, Size), GapWidth = Gap.isEmpty() ? 0 : TW(Gap, Size);
    Image.Baseline = Picture.Baseline;
    Image.Width = TextWidth + Base.Width + GapWidth + Picture.Width;
    Image.Height = std::max({TH(Size) + Image.Baseline, Picture.Height, Base.Height});
    AddTextOnLine(Image, Text, Size, 0);
    // The base sits on the bottom edge of the picture, after the name. Sizes are kept in locals
    // because Base and Picture are moved into the image below.
    const int BaseWidth = Base.Width, BaseTop = Image.Height - Base.Height;
    AddTextOnLine(Image, Gap, Size, TextWidth + BaseWidth);
    const int PictureTop = Image.Height - Picture.Height;
    if (BaseWidth > 0 || Base.Height > 0)
        Place(Image, std::move(Base), TextWidth, BaseTop);
    Place(Image, std::move(Picture), TextWidth + BaseWidth + GapWidth, PictureTop);
    return Image;
}

TEqnImage TEqnPainter::AddTimes(TEqnBinTree* Node, int Size) {
    const TEqnBinTree* L = Node->Left.get();
    const TEqnBinTree* R = Node->Right.get();
    // A function whose argument has no parentheses would seem to take the product as its argument.
    const bool Function = IsFunction(L) || KindIs(L, {E::eqnLn, E::eqnLog});
    auto [Left, Right] = RenderOperands(Node, Size,
                                        IsRelation(L) || IsSum(L) || IsLogical(L) ||
                                            (Function && !FuncArgumentInParentheses(L)),
                                        IsRelation(R) || IsSum(R) || IsLogical(R), false);
    // A full stop at two thirds of the size, raised off the line: the product's dot.
    const int DotSize = std::max(1, (Size / 3) * 2);
    const QString Dot = QStringLiteral(".");
    const int DotX = Left.Width + 1;
    const int Width = Left.Width + TW(Dot, DotSize) + Right.Width + 1;
    // Row gets no text, as the dot has another size and does not stand on the line. The dot is
    // added afterwards because its place depends on the height and baseline Row works out.
    TEqnImage Image = Row(std::move(Left), {}, Size, 0, std::move(Right), Width);
    AddText(Image, Dot, DotSize, DotX,
            Image.Height - Image.Baseline - static_cast<int>(std::lround(1.4 * TH(DotSize))));
    return Image;
}

// Stacks numerator, bar and denominator. Heights 20 and 30 with B = 2 give a total of 54, the bar
// at 21 and the denominator at 24. With TH(Size) of 20 the baseline is 30 + 2 - 10 = 22, so the
// bar lies level with the middle of the text beside the fraction.
TEqnImage TEqnPainter::AddDivider(TEqnImage Numerator, TEqnImage Denominator, int Size) {
    const int B = GetBarSize(Size);
    TEqnImage Image;
    Image.Width = std::max(Numerator.Width, Denominator.Width);
    Image.Height = Numerator.Height + 2 * B + Denominator.Height;
    Image.Baseline = Denominator.Height + B - TH(Size) / 2;
    Image.Bars.emplace_back(0, Numerator.Height + B - B / 2, Image.Width, B);
    const int NumeratorX = (Image.Width - Numerator.Width) / 2;
    const int DenominatorX = (Image.Width - Denominator.Width) / 2;
    const int DenominatorTop = Numerator.Height + 2 * B;
    Place(Image, std::move(Numerator), NumeratorX, 0);
    Place(Image, std::move(Denominator), DenominatorX, DenominatorTop);
    return Image;
}

// The bar itself groups what is above and below it, so neither operand needs parentheses.
TEqnImage TEqnPainter::AddDivide(TEqnBinTree* Node, int Size) {
    TEqnImage Numerator = Render(Node->Left.get(), Size);
    TEqnImage Denominator = Render(Node->Right.get(), Size);
    return AddDivider(std::move(Numerator), std::move(Denominator), Size);
}

// The letter shares the line of the picture, so it stays level with the variable even when
// subscripts or a fraction make that picture taller.
TEqnImage TEqnPainter::AddDiffD(TEqnImage Picture, int Size) {
    const QString D = QStringLiteral("d");
    TEqnImage Image;
    const int DWidth = TW(D, Size);
    Image.Baseline = Picture.Baseline;
    Image.Width = DWidth + Picture.Width;
    Image.Height = std::max(Picture.Height, TH(Size) + Image.Baseline);
    AddTextOnLine(Image, D, Size, 0);
    const int Top = Image.Height - Picture.Height;
    Place(Image, std::move(Picture), DWidth, Top);
    return Image;
}

TEqnImage TEqnPainter::AddDiff(TEqnBinTree* Node, int Size) {
    // d variable over d free variable.
    TEqnImage Variable = AddDiffD(Render(Node->Right.get(), Size), Size);
    // The order is the reverse of a division: Left holds the free variable and goes below the bar,
    // Right goes above it.
    TEqnImage FreeVariable = AddDiffD(Render(Node->Left.get(), Size), Size);
    return AddDivider(std::move(Variable), std::move(FreeVariable), Size);
}

TEqnImage TEqnPainter::AddPow(TEqnBinTree* Node, int Size) {
    TEqnBinTree* BaseNode = Node->Left.get();
    TEqnImage Base = Render(BaseNode, Size);
    // Bases listed here would read as if the exponent belonged to their last part only: without
    // parentheses a product's power would look like the power of its second factor.
    if (IsRelation(BaseNode) || IsPlusOrMinus(BaseNode) || IsLogical(BaseNode) ||
        IsFunction(BaseNode) ||
        KindIs(BaseNode, {E::eqnTimes, E::eqnDivide, E::eqnRoot, E::eqnExp, E::eqnLn, E::eqnLog,
                          E::eqnFact, E::eqnNot}))
        Base = AddParentheses(BaseNode, std::move(Base), Size);
    TEqnImage Exponent = Render(Node->Right.get(), SubSize(Size));
    TEqnImage Image;
    Image.Width = Base.Width + Exponent.Width;
    // The exponent starts at the top and overlaps the upper third of the base. A base 21 high with
    // an exponent 12 high gives 14 + 12 = 26: the base starts at 5 and the exponent ends at 12. A
    // very small exponent leaves the height to the base.
    Image.Height = std::max(Base.Height, (Base.Height / 3) * 2 + Exponent.Height);
    Image.Baseline = Base.Baseline;
    const int BaseWidth = Base.Width, BaseTop = Image.Height - Base.Height;
    Place(Image, std::move(Base), 0, BaseTop);
    Place(Image, std::move(Exponent), BaseWidth, 0);
    return Image;
}

TEqnImage TEqnPainter::AddExp(TEqnBinTree* Node, int Size) {
    // The local name hides the alias for the node kinds within this method.
    const QString E = QStringLiteral("e");
    TEqnImage Exponent = Render(Node->Left.get(), SubSize(Size));
    TEqnImage Image;
    const int EWidth = TW(E, Size), EHeight = TH(Size);
    Image.Width = EWidth + Exponent.Width;
    // Same two-thirds rule as in AddPow: a letter 18 high and an exponent 10 high give 22. The
    // letter stands on the bottom edge, so Baseline stays 0.
    Image.Height = std::max(EHeight, Exponent.Height + (EHeight / 3) * 2);
    AddText(Image, E, Size, 0, Image.Height - EHeight);
    Place(Image, std::move(Exponent), EWidth, 0);
    return Image;
}

TEqnImage TEqnPainter::AddRoot(TEqnBinTree* Node, int Size) {
    const int B = GetBarSize(Size);
    TEqnImage Index;
    TEqnImage Radicand;
    bool ShowIndex = false;
    // With two children Left is the degree and Right the radicand; with one, Left is the radicand
    // of a square root.
    if (Node->Right) {
        Radicand = Render(Node->Right.get(), Size);
        Index = Render(Node->Left.get(), SubSize(Size));
        const TEqnBinTree* Degree = Node->Left ? Node->Left->Left.get() : nullptr;
        // The index is left out only for a degree whose text is exactly "2"; "2.0" would be drawn.
        ShowIndex = !(Degree && Degree->Kind == E::eqnSym && Degree->Text == "2");
    } else {
        Radicand = Render(Node->Left.get(), Size);
    }
    const int D = Index.Width, R = Radicand.Width, h = Radicand.Height;
    TEqnImage Image;
    Image.Width = 9 * B + D + R;
    // The second term makes room for an index that stands above the hook. With B = 1, a radicand
    // 30 high and an index 25 high, the height is max(33, 37) = 37, the index starts at 37 - 1 -
    // 10 - 1 - 25 = 0 and the radicand at 6.
    Image.Height = std::max(3 * B + h, 2 * B + h / 3 + Index.Height);
    Image.Baseline = Radicand.Baseline;
    const int W = Image.Width, H = Image.Height;
    // The sign is one stroke: from the hook at a third of the radicand's height down to the foot,
    // up to the top and along over the radicand.
    Image.Lines.push_back(
        {QPolygon({QPoint(B, H - B - h / 3), QPoint(3 * B + D, H - B),
                   QPoint(6 * B + D, H - h - 2 * B), QPoint(W - B, H - h - 2 * B)}),
         B});
    Place(Image, std::move(Radicand), 7 * B + D, H - B - h);
    if (ShowIndex) {
        const int IndexTop = H - B - h / 3 - B - Index.Height;
        Place(Image, std::move(Index), 2 * B, IndexTop);
    }
    return Image;
}

TEqnImage TEqnPainter::AddAbs(TEqnBinTree* Node, int Size) {
    const int B = GetBarSize(Size);
    TEqnImage Argument = Render(Node->Left.get(), Size);
    TEqnImage Image;
    Image.Width = Argument.Width + 4 * B;
    Image.Height = Argument.Height + 2 * B;
    Image.Baseline = Argument.Baseline + B;
    const int W = Image.Width, H = Image.Height;
    // Subtracting half the thickness centres each bar on B and W - B: with B = 3 the left one
    // covers columns 2 to 4. The argument starts at 2 * B and so stays clear of it.
    Image.Bars.emplace_back(B - B / 2, B, B, H - 2 * B);
    Image.Bars.emplace_back(W - B - B / 2, B, B, H - 2 * B);
    Place(Image, std::move(Argument), 2 * B, B);
    return Image;
}

// Floor and ceiling: two bars with serifs at the bottom (floor) or at the top (ceiling), the
// ceiling's right serif longer, as it has always been drawn.
TEqnImage TEqnPainter::AddFloorOrCeil(TEqnBinTree* Node, int Size, bool Ceiling) {
    const int B = GetBarSize(Size);
    TEqnImage Argument = Render(Node->Left.get(), Size);
    TEqnImage Image;
    Image.Width = Argument.Width + 12 * B;
    Image.Height = Argument.Height + 3 * B;
    // The side with the serifs takes a margin of 2 * B and the other one B. Baseline counts from
    // the bottom, so the floor, whose serifs are there, adds the larger one; the ceiling moves its
    // argument down by it instead.
    Image.Baseline = Argument.Baseline + (Ceiling ? B : 2 * B);
    const int W = Image.Width, H = Image.Height;
    const int Serifs = Ceiling ? B : H - B, Ends = Ceiling ? H - B : B;
    const int RightSerif = Ceiling ? 7 * B : 5 * B;
    Image.Lines.push_back(
        {QPolygon({QPoint(B, Ends), QPoint(B, Serifs), QPoint(5 * B, Serifs)}), B});
    Image.Lines.push_back(
        {QPolygon({QPoint(W - B, Ends), QPoint(W - B, Serifs), QPoint(W - RightSerif, Serifs)}),
         B});
    Place(Image, std::move(Argument), 6 * B, Ceiling ? 2 * B : B);
    return Image;
}

TEqnImage TEqnPainter::AddFact(TEqnBinTree* Node, int Size) {
    TEqnBinTree* ArgumentNode = Node->Left.get();
    TEqnImage Argument = Render(ArgumentNode, Size);
    // The list names what goes without parentheses, the reverse of AddPow, so a node kind added
    // later gets them by default. A missing argument is drawn as a lone exclamation mark.
    if (ArgumentNode &&
        !KindIs(ArgumentNode,
                {E::eqnSym, E::eqnPiecewise, E::eqnPiece, E::eqnOtherwise, E::eqnDivide, E::eqnAbs,
                 E::eqnFloor, E::eqnCeil, E::eqnFact, E::eqnDiff, E::eqnDegree, E::eqnLogBase}))
        Argument = AddParentheses(ArgumentNode, std::move(Argument), Size);
    const QString Bang = QStringLiteral("!");
    TEqnImage Image;
    Image.Baseline = Argument.Baseline;
    Image.Width = Argument.Width + TW(Bang, Size);
    Image.Height = std::max(Argument.Height, TH(Size) + Image.Baseline);
    AddTextOnLine(Image, Bang, Size, Argument.Width);
    const int Top = Image.Height - Argument.Height;
    Place(Image, std::move(Argument), 0, Top);
    return Image;
}

// ---------------------------------------------------------------------------------------------
// Piecewise definitions

TEqnImage TEqnPainter::AddPiece(TEqnBinTree* Node, int Size) {
    TEqnImage Value = Render(Node->Left.get(), Size);
    TEqnImage Condition = Render(Node->Right.get(), Size);
    const QString Text = QStringLiteral(", if ");
    // One pixel separates the value from the comma, and Width counts it as well, so the condition
    // follows right after the text.
    const int TextX = Value.Width + 1;
    const int Width = Value.Width + TW(Text, Size) + Condition.Width + 1;
    return Row(std::move(Value), Text, Size, TextX, std::move(Condition), Width);
}

TEqnImage TEqnPainter::AddOtherwise(TEqnBinTree* Node, int Size) {
    // The last case has no condition, so only Left is drawn, with the same one-pixel gap before
    // the words as in AddPiece.
    TEqnImage Value = Render(Node->Left.get(), Size);
    const QString Text = QStringLiteral(", otherwise");
    TEqnImage Image;
    Image.Baseline = Value.Baseline;
    Image.Width = Value.Width + TW(Text, Size) + 1;
    Image.Height = std::max(Value.Height, TH(Size));
    AddTextOnLine(Image, Text, Size, Value.Width + 1);
    const int Top = Image.Height - Value.Height;
    Place(Image, std::move(Value), 0, Top);
    return Image;
}

// Each link stacks its Left above its Right, aligned at the left edge, so nested links build up
// the list of cases. No brace is added here; that is left to RenderOperands.
TEqnImage TEqnPainter::AddPiecewise(TEqnBinTree* Node, int Size) {
    const int HalfLine = TH(Size) / 2;
    if (!Node->Left || !Node->Right) {
        // A link with one case: that case alone, its middle on the line.
        TEqnImage Image = Render(Node->Left ? Node->Left.get() : Node->Right.get(), Size);
        Image.Baseline = Image.Height / 2 - HalfLine;
        return Image;
    }
    const int B = GetBarSize(Size);
    TEqnImage Earlier = Render(Node->Left.get(), Size);
    TEqnImage Next = Render(Node->Right.get(), Size);
    TEqnImage Image;
    Image.Width = std::max(Earlier.Width, Next.Width);
    Image.Height = Earlier.Height + B + Next.Height;
    // Puts the middle of the stack level with the middle of the text beside it, whatever the
    // baselines of the cases are. Heights 20 and 30 with B = 2 and a half line of 10 give 26 - 10
    // = 16.
    Image.Baseline = (B + Earlier.Height + Next.Height) / 2 - HalfLine;
    const int NextTop = Earlier.Height + B;
    Place(Image, std::move(Earlier), 0, 0);
    Place(Image, std::move(Next), 0, NextTop);
    return Image;
}

// ---------------------------------------------------------------------------------------------
// Painting

void TEqnPainter::Paint(QPainter& Painter, const TEqnImage& Image, QPoint Origin) const {
    // Draws the picture's own marks, then its children recursively, each moved by its offset from
    // Origin. The painter's device should have the resolution of the reference canvas: fonts are
    // set in points, so at another resolution text would no longer fit the pixel positions of the
    // layout.
    const QColor Ink = Monochrome ? QColor(Qt::black) : Foreground;
    for (const QRect& Bar : Image.Bars)
        Painter.fillRect(Bar.translated(Origin), Ink);
    if (!Image.Lines.empty()) {
        QPen Pen(Ink);
        Pen.setCapStyle(Qt::RoundCap);
        Pen.setJoinStyle(Qt::RoundJoin);
        for (const TEqnImage::TLine& Line : Image.Lines) {
            Pen.setWidth(Line.PenWidth);
            Painter.setPen(Pen);
            Painter.drawPolyline(Line.Points.translated(Origin));
        }
    }
    if (!Image.Texts.empty()) {
        Painter.setPen(Ink);
        for (const TEqnImage::TText& Text : Image.Texts) {
            // A copy, so that switching antialiasing off does not alter the cached font used for
            // measuring and for later colour painting.
            QFont Font = this->Font(Text.Size, Text.Italic);
            if (Monochrome)
                Font.setStyleStrategy(QFont::NoAntialias);
            Painter.setFont(Font);
            // drawText takes a point on the writing line while the layout stores the top left,
            // hence the ascent, taken from the same metrics as the layout.
            Painter.drawText(Origin + Text.TopLeft +
                                 QPoint(0, Metrics(Text.Size, Text.Italic).ascent()),
                             Text.Text);
        }
    }
    for (size_t I = 0; I < Image.Children.size(); ++I)
        Paint(Painter, Image.Children[I], Origin + Image.ChildOffsets[I]);
}

QImage TEqnPainter::ToImage(const TEqnImage& Image) const {
    // At least one pixel each way, because an image without width or height is null and a painter
    // cannot work on it.
    QImage Result(std::max(1, Image.Width), std::max(1, Image.Height), QImage::Format_RGB32);
    // The resolution has to be set before painting starts, as the painter turns point sizes into
    // pixels by it.
    Result.setDotsPerMeterX(DotsPerMetre);
    Result.setDotsPerMeterY(DotsPerMetre);
    Result.fill(Monochrome ? QColor(Qt::white) : Background);
    {
        QPainter Painter(&Result);
        Painter.setRenderHint(QPainter::Antialiasing, !Monochrome);
        Paint(Painter, Image, QPoint(0, 0));
    }
    // Painting is done in full colour and reduced once the painter has ended. The threshold turns
    // each pixel plainly black or white; the default dithering could scatter dots instead.
    if (Monochrome)
        return Result.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly);
    return Result;
}
