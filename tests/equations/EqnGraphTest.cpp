// Equations drawn offscreen, compared with pictures looked at and kept (golden/).

#include "EqnGraph.h"
#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "GoldenImages.h"
#include "Options.h"
#include "SharedModels.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// ZYM_TEST_DATA has to expand to a plain string literal, since the compiler joins it to "/golden"
// as adjacent literals.
const QString GoldenFolder = QStringLiteral(ZYM_TEST_DATA "/golden");

// A parse error is recorded with EXPECT, because gtest's ASSERT macros need a function that
// returns void. The tree comes back whatever happened, so a caller that goes on to dereference it
// should check it first.
TEqnTree Parsed(const std::string& Text) {
    TEqnTree Tree;
    TEqnParseError Error;
    EXPECT_TRUE(CellMLEqnASCIIToCellMLEqnBinTree(Text, Tree, &Error))
        << Text << ": " << Error.Message;
    return Tree;
}

// Rows are filled by position, so the order of these fields matters and a row has to spell out
// each field before the one it changes. The percentage_90 row writes true, true only to reach the
// 90.
struct TCase {
    // Also handed to GoldenImages::Check to tell the pictures apart, so it has to be unique among
    // the rows, and renaming a row means renaming its kept picture.
    const char* Name;
    const char* Text;
    bool Subscripts = true;
    bool Greek = true;
    int Percentage = 50;
    // Decides the expected colour depth as well: 1 bit per pixel when set, 32 otherwise.
    bool Monochrome = false;
};

const TCase Cases[] = {
    {"powers_of_ten", "x = 1e-3{dimensionless}*y+2.5e4{dimensionless}+0.5{dimensionless};"},
    {"subscripts", "V_Na_max = g_K1*E_K;"},
    {"subscripts_25", "V_Na_max = g_K1*E_K;", true, true, 25},
    {"subscripts_off", "V_Na_max = alpha_m*g_beta_x;", false, true},
    {"underscores", "__x_ = y__1;"},
    {"greek", "alpha_m = Pi*pi*lambda*lamda*tau_h*omega;"},
    {"greek_off", "alpha_m = Pi*pi*tau_h;", true, false},
    {"minus_nested", "y = a-(b-c);"},
    {"minus_chain", "y = a-b-c;"},
    {"fraction_in_sum", "y = a+b/c+d;"},
    {"roots", "y = sqrt(x)+root(x, 3{dimensionless})*root(x, 2{dimensionless});"},
    {"piecewise_one_case", "y = sel case x > 0{dimensionless}: x; endsel;"},
    {"piecewise", "i_Stim = sel case (time >= 10{ms}) and (time <= 10.5{ms}): -20{uA_per_cm2}; "
                  "otherwise: 0{uA_per_cm2}; "
                  "endsel;"},
    {"derivative", "ode(m, time) = alpha_m*(1{dimensionless}-m)-beta_m*m;"},
    {"functions", "y = sin(x+y)*ln(z)+log(x, 2{dimensionless})+log(x)+exp(-V/tau)+tanh(x);"},
    {"brackets", "y = abs(x)+floor(x/2{dimensionless})+ceil(x)+fact(n)+fact(n+1{dimensionless});"},
    {"logical",
     "y = sel case (a <> b) and (c >= d) or not(e == f): 1{dimensionless}; otherwise: x; endsel;"},
    {"powers", "y = pow(a+b, 2{dimensionless})*pow(x, y/z)+sqr(x)+pow(exp(x), 2{dimensionless});"},
    {"products", "y = (a+b)*c*sin(x)*(d-e)*-x;"},
    {"percentage_90", "ode(V_m, t) = pow(x, n_a)*g_Na;", true, true, 90},
    {"monochrome", "ode(m, time) = alpha_m*(1{dimensionless}-m)-beta_m*m;", true, true, 50, true},
};

// A layout read back left to right, as far as a line of text can say it: its texts, smaller
// ones (exponents, subscripts, a log's base) in brackets, the product's dot as "·", a thin space
// as "~", parentheses as "(" and ")", absolute-value bars as "|". Fraction bars and other
// lines are left out.
std::string ReadBack(const TEqnImage& Layout, int Size) {
    // Each item is a left edge, measured from the outermost image, and what to show there. Heights
    // are dropped, so the numerator and denominator of a fraction would come out mixed by their
    // horizontal positions.
    std::vector<std::pair<int, QString>> Items;
    // A std::function rather than auto, because the lambda calls itself by name to go down into
    // the children.
    std::function<void(const TEqnImage&, QPoint)> Walk = [&](const TEqnImage& Image,
                                                             QPoint Origin) {
        for (const TEqnImage::TText& Text : Image.Texts) {
            QString Shown = Text.Text;
            // Tested before the size, so a product's dot is not put in brackets even in an
            // exponent. Only a text that is nothing but a dot counts; the point inside "1.5" stays
            // as it is.
            if (Shown == QLatin1String("."))
                Shown = QStringLiteral("\u00B7");
            else if (Text.Size < Size * 3 / 5)
                Shown = u'[' + Shown + u']';
            // Done after the brackets are added, so a small thin space reads as "[~]" and one of
            // full size as "~".
            Shown.replace(QChar(0x2009), u'~');
            Items.emplace_back(Origin.x() + Text.TopLeft.x(), Shown);
        }
        // The fourth point lies on the curve and the first at its end, so comparing their x tells
        // which way the line bulges. Lines with another number of points, such as a root sign's,
        // are passed over.
        for (const TEqnImage::TLine& Line : Image.Lines)
            if (Line.Points.size() == 8) // a parenthesis: bulging to the left is an opening one
                Items.emplace_back(Origin.x() + Line.Points.boundingRect().left(),
                                   Line.Points[3].x() < Line.Points[0].x() ? QStringLiteral("(")
                                                                           : QStringLiteral(")"));
        // Taller than wide means an absolute-value bar; a fraction bar is wider than tall and is
        // skipped.
        for (const QRect& Bar : Image.Bars)
            if (Bar.height() > Bar.width())
                Items.emplace_back(Origin.x() + Bar.left(), QStringLiteral("|"));
        // Children and ChildOffsets run in parallel. An offset is relative to the parent, so
        // adding it to Origin at each level gives a position in the whole layout.
        for (size_t I = 0; I < Image.Children.size(); ++I)
            Walk(Image.Children[I], Origin + Image.ChildOffsets[I]);
    };
    Walk(Layout, QPoint(0, 0));
    // Only the positions are compared, and the sort is stable, so items with the same left edge
    // keep the order of the walk: an image's texts, parentheses and bars, then its children.
    std::stable_sort(Items.begin(), Items.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    QString Result;
    for (const auto& Item : Items)
        Result += Item.second;
    return Result.toStdString();
}

// Every text of a layout, joined.
QString AllTexts(const TEqnImage& Image) {
    // An image's own texts come before those of its children, which need not be the order on the
    // page. That is enough for searching and counting characters; ReadBack is the one to use where
    // order matters.
    QString Result;
    for (const TEqnImage::TText& Text : Image.Texts)
        Result += Text.Text;
    for (const TEqnImage& Child : Image.Children)
        Result += AllTexts(Child);
    return Result;
}

// A number as CellML XML may hold it, which the text notation writes as a unary minus.
TEqnTree NumberEquation(const std::string& Number) {
    // Builds x = Number by hand, with the sign kept inside the number's text. The parser would
    // instead turn "-3" into a unary minus applied to 3.
    auto Eq = std::make_unique<TMathMLEquationBinTree>("n.cellml", TMathMLNodeKind::eqdef);
    Eq->Left = std::make_unique<TMathMLEquationBinTree>("n.cellml", std::string("x"));
    Eq->Right = std::make_unique<TMathMLEquationBinTree>("n.cellml", "dimensionless", Number);
    // Eq is destroyed on return, so the converted tree has to stand on its own without pointing
    // into it.
    return MathMLEqnToEqnBinTreeConv(Eq.get());
}

// The font is looked up once for the whole suite and only noted here. GoldenPictures alone insists
// on it; the other tests compare positions, sizes and texts with whatever font is found.
class Equations : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // QFont holds the family asked for, while QFontInfo tells the one really used. This needs
        // a running QApplication, which main creates before the tests start.
        const QFontInfo Font(QFont(QStringLiteral("Times New Roman")));
        FontFound = Font.family() == QLatin1String("Liberation Serif");
    }
    static bool FontFound;
};
bool Equations::FontFound = false;

TEST_F(Equations, GoldenPictures) {
    // The pictures were drawn with the font the set-up installs in place of Times New Roman.
    ASSERT_TRUE(FontFound) << "Times New Roman resolves to "
                           << QFontInfo(QFont("Times New Roman")).family().toStdString()
                           << ", not Liberation Serif: run scripts/setup.sh (fonts-liberation2)";
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TEqnTree Tree = Parsed(Case.Text);
        ASSERT_TRUE(Tree);
        // A new painter for each row, so that no setting carries over from the row before.
        TEqnPainter Painter;
        Painter.UseUnderscoreForSub = Case.Subscripts;
        Painter.UseGreekSymbols = Case.Greek;
        Painter.SetSubFontPercentage(Case.Percentage);
        Painter.Monochrome = Case.Monochrome;
        TEqnImage Layout;
        // The settings have to be in place before this call, as the layout already fixes the texts
        // and their sizes. An ASSERT failing here ends the whole test, so the rows after it are
        // not compared.
        ASSERT_TRUE(Painter.Layout(Tree.get(), 20, Layout));
        const QImage Picture = Painter.ToImage(Layout);
        GoldenImages::Check(Picture, GoldenFolder, Case.Name);
        EXPECT_EQ(Picture.depth(), Case.Monochrome ? 1 : 32);
    }
}

TEST_F(Equations, TextLinesMeetAcrossAFractionAndTheDefiningSign) {
    TEqnTree Tree = Parsed("y = a+b/c+d;");
    TEqnPainter Painter;
    TEqnImage Layout;
    ASSERT_TRUE(Painter.Layout(Tree.get(), 20, Layout));
    // y = ((a + b/c) + d): the sums take the fraction's line, which lies half a text line
    // below the bar.
    const TEqnBinTree* Fraction = Tree->Right->Left->Right.get();
    ASSERT_EQ(Fraction->Kind, TEqnNodeKind::eqnDivide);
    // Layout stores a Baseline in the tree's nodes as well as in the image, which is why the tree
    // can be asked after the call.
    EXPECT_GT(Fraction->Baseline, 0);
    EXPECT_EQ(Tree->Right->Baseline, Fraction->Baseline);
    EXPECT_EQ(Tree->Baseline, Fraction->Baseline);
    EXPECT_EQ(Layout.Baseline, Fraction->Baseline);
    // A second layout starts from scratch.
    ASSERT_TRUE(Painter.Layout(Tree.get(), 20, Layout));
    EXPECT_EQ(Tree->Baseline, Fraction->Baseline);
}

TEST_F(Equations, EveryMinusIsAMinusSign) {
    // Text of the notation, or a number as a CellML file holds it (after "cn:").
    const struct {
        const char* Text;
        // How many U+2212 signs the whole picture holds. For -1.5e-3 it is 2, one before the
        // mantissa and one in the exponent.
        int Minuses;
        // Null skips the comparison by line, as for exp(-V/k), whose fraction ReadBack cannot
        // express. Brackets go round each text by itself: the exponent of 1e-3 is one text,
        // "[−3]", while that of pow(10, -3) is a minus and a number, "[−][3]".
        const char* Shown;
    } Cases[] = {
        {"x = 1e-3{dimensionless};", 1, "x = 10[\u22123]"},
        {"x = 1.5e-3{dimensionless}*y;", 1, "x = 1.5\u00B710[\u22123]\u00B7y"},
        {"cn:-1.5e-3", 2, "x = \u22121.5\u00B710[\u22123]"},
        {"cn:-3", 1, "x = \u22123"},
        {"cn:1e6", 0, "x = 10[6]"},
        {"x = pow(10{dimensionless}, -3{dimensionless});", 1, "x = 10[\u2212][3]"},
        {"x = a-b-c;", 2, "x = a\u2212b\u2212c"},
        {"x = -a;", 1, "x = \u2212a"},
        {"x = exp(-V/k);", 1, nullptr},
        {"x = sin(-3{dimensionless}*t);", 1, "x = sin(\u22123\u00B7t)"},
    };
    TEqnPainter Painter;
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        const std::string Text = Case.Text;
        // The prefix "cn:" is three characters long, and what follows is the bare number.
        TEqnTree Tree = Text.starts_with("cn:") ? NumberEquation(Text.substr(3)) : Parsed(Text);
        ASSERT_TRUE(Tree);
        TEqnImage Layout;
        ASSERT_TRUE(Painter.Layout(Tree.get(), 20, Layout));
        const QString Drawn = AllTexts(Layout);
        // The plain hyphen must be gone from the texts altogether; the count below then shows that
        // the real sign took its place as often as expected.
        EXPECT_FALSE(Drawn.contains(u'-')) << Drawn.toStdString();
        EXPECT_EQ(Drawn.count(QChar(0x2212)), Case.Minuses) << Drawn.toStdString();
        if (Case.Shown) {
            // The size must be the one given to Layout, since ReadBack measures small texts
            // against it: with 20 the limit is 20 * 3 / 5 = 12, so a text of size 10 gets
            // brackets.
            EXPECT_EQ(ReadBack(Layout, 20), Case.Shown);
        }
    }
}

TEST_F(Equations, AFunctionTakesParenthesesUnlessItsArgumentIsOneSymbol) {
    const struct {
        const char* Text;
        // The exact line ReadBack must give. In sin(x)*z the parentheses enclose the whole
        // function, as "sin x·z" could be read as the sine of a product; in z*ln(x) nothing
        // follows the function and none are needed.
        const char* Shown;
    } Cases[] = {
        // One symbol: a thin space.
        {"y = ln(x);", "y = ln~x"},
        {"y = log(w);", "y = log~w"},
        {"y = sin(V_m);", "y = sin~V[m]"},
        {"y = cos(alpha);", "y = cos~\u03B1"},
        {"y = tanh(2{dimensionless});", "y = tanh~2"},
        {"y = log(x, 2{dimensionless});", "y = log[2]~x"},
        {"y = acosh(pi);", "y = acosh~\u03C0"},
        // Its own brackets: a thin space too.
        {"y = ln(abs(x));", "y = ln~|x|"},
        // More than one symbol: parentheses.
        {"y = log(a*b);", "y = log(a\u00B7b)"},
        {"y = ln(x+y);", "y = ln(x+y)"},
        {"y = sin(-x);", "y = sin(\u2212x)"},
        {"y = cos(sin(x));", "y = cos(sin~x)"},
        {"y = tanh(pow(x, 2{dimensionless}));", "y = tanh(x[2])"},
        {"y = ln(1e-3{dimensionless});", "y = ln(10[\u22123])"},
        {"y = log(a*b, 10{dimensionless});", "y = log[10](a\u00B7b)"},
        {"y = sin(exp(x));", "y = sin(e[x])"},
        {"y = ln(fact(n));", "y = ln(n!)"},
        // A product after a function: in parentheses when the function's argument has none.
        {"y = sin(x)*z;", "y = (sin~x)\u00B7z"},
        {"y = sin(x+a)*z;", "y = sin(x+a)\u00B7z"},
        {"y = z*ln(x);", "y = z\u00B7ln~x"},
        // The unary signs and exp keep their own ways.
        {"y = -x;", "y = \u2212x"},
        {"y = -(a+b);", "y = \u2212(a+b)"},
        {"y = exp(x);", "y = e[x]"},
    };
    TEqnPainter Painter;
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        TEqnTree Tree = Parsed(Case.Text);
        ASSERT_TRUE(Tree);
        TEqnImage Layout;
        ASSERT_TRUE(Painter.Layout(Tree.get(), 20, Layout));
        EXPECT_EQ(ReadBack(Layout, 20), Case.Shown);
    }
}

TEST_F(Equations, TheThinSpaceIsAGapNarrowerThanALetter) {
    TEqnPainter Painter;
    TEqnTree Tree = Parsed("y = ln(x);");
    TEqnImage Layout;
    // Only the right side is laid out, so that the image's own texts are the function's name and
    // the space, and its single child is the argument.
    ASSERT_TRUE(Painter.Layout(Tree->Right.get(), 20, Layout));
    // "ln", the thin space after it, then the argument.
    ASSERT_EQ(Layout.Texts.size(), 2u);
    ASSERT_EQ(Layout.Children.size(), 1u);
    // From the start of the thin space to the start of the argument, so the width really left
    // between the two, whatever the font says of the character.
    const int Gap = Layout.ChildOffsets[0].x() - Layout.Texts[1].TopLeft.x();
    EXPECT_GT(Layout.Texts[1].TopLeft.x(), 0);
    EXPECT_GT(Gap, 1);
    EXPECT_LT(Gap, Layout.Children[0].Width);
    // Nothing follows the argument: the picture ends where x ends.
    EXPECT_EQ(Layout.Width, Layout.ChildOffsets[0].x() + Layout.Children[0].Width);
}

TEST_F(Equations, PercentageOutsideItsLimitsIsIgnored) {
    TEqnGraph Graph;
    // The limits 10 and 90 are themselves allowed, so 9 and 91 are the nearest values refused. A
    // refused value leaves the old one standing, here the initial 50, rather than being moved to
    // the nearest limit.
    for (int Value : {5, 9, 91, 95, -1})
        Graph.SetSubFontPercentage(Value);
    EXPECT_EQ(Graph.SubFontPercentage(), 50);
    Graph.SetSubFontPercentage(10);
    EXPECT_EQ(Graph.SubFontPercentage(), 10);
    Graph.SetSubFontPercentage(90);
    EXPECT_EQ(Graph.SubFontPercentage(), 90);
}

TEST_F(Equations, MonochromeIsBlackOnWhiteWhateverTheColours) {
    // The graph gets a bare pointer and the tree stays owned here. Declared first, it is destroyed
    // after the graph.
    TEqnTree Tree = Parsed("ode(m, t) = alpha_m*(1{dimensionless}-m);");
    TEqnGraph Graph;
    Graph.SetEqnBinTree(Tree.get());
    Graph.SetOptimisedFontSize(false);
    Graph.SetColor(QColor(0, 0, 128));
    Graph.SetFontColor(QColor(255, 255, 0));
    Graph.SetMonochrome(true);
    const QImage Picture = Graph.Bitmap();
    ASSERT_EQ(Picture.depth(), 1);
    // Reading through RGB gives real colours, whichever of the two palette entries is black.
    const QImage Rgb = Picture.convertToFormat(QImage::Format_RGB32);
    int Black = 0, White = 0;
    for (int Y = 0; Y < Rgb.height(); ++Y)
        for (int X = 0; X < Rgb.width(); ++X) {
            // The mask strips the alpha byte, which would otherwise keep black from being equal to
            // 0.
            const QRgb Pixel = Rgb.pixel(X, Y) & 0xFFFFFF;
            Black += Pixel == 0;
            White += Pixel == 0xFFFFFF;
        }
    // The two counts add up to all the pixels only if there is no third colour.
    EXPECT_EQ(Black + White, Rgb.width() * Rgb.height());
    EXPECT_GT(Black, 50);
    EXPECT_GT(White, Black);
    Graph.SetMonochrome(false);
    // The corner pixel is background, so the colour set earlier was kept and shows again once
    // monochrome is off.
    EXPECT_EQ(Graph.Bitmap().pixelColor(0, 0), QColor(0, 0, 128));
}

TEST_F(Equations, PanelSizesAndTheOptimisedSize) {
    TEqnTree Tree = Parsed("ode(V, t) = -(i_Na+i_K+i_L)/Cm;");
    TEqnGraph Graph;
    Graph.resize(600, 200);
    EXPECT_EQ(Graph.IdealWidth(), 600); // no tree
    Graph.SetEqnBinTree(Tree.get());
    EXPECT_EQ(Graph.IdealHeight(), 200); // optimised
    const QImage Fitted = Graph.Bitmap();
    EXPECT_LE(Fitted.width(), 600);
    EXPECT_LE(Fitted.height(), 200);
    // Scaled to 95 % of the tighter side, give or take what rounding the size does.
    EXPECT_GT(std::max(Fitted.width() / 600.0, Fitted.height() / 200.0), 0.8);
    Graph.SetOptimisedFontSize(false);
    const QImage Natural = Graph.Bitmap();
    EXPECT_EQ(Graph.IdealWidth(), Natural.width());
    EXPECT_EQ(Graph.IdealHeight(), Natural.height());
    EXPECT_LT(Natural.width(), Fitted.width());
    Graph.SetFontSize(30);
    // Natural is a picture taken before the font size changed, so it still has the old width.
    EXPECT_GT(Graph.IdealWidth(), Natural.width());
}

TEST_F(Equations, InvalidAndTooLargeShowTheWarningPicture) {
    TEqnGraph Graph;
    Graph.resize(310, 320);
    Graph.SetInvalidBitmap(WarningBitmap());
    Graph.SetInvalid(true);
    QImage Shown = Graph.grab().toImage();
    // A pixel near the corner lies outside the triangle and shows the background of the warning.
    EXPECT_EQ(Shown.pixelColor(2, 2), QColor(224, 223, 227));
    // The triangle fills the middle, scaled up.
    const QColor Middle = Shown.pixelColor(80, 240);
    EXPECT_GT(Middle.red(), 200);
    EXPECT_GT(Middle.green(), 150);
    EXPECT_LT(Middle.blue(), 80);
    EXPECT_TRUE(Graph.Bitmap().isNull());

    // Thousands of terms are wider than any picture is drawn; a tree too deep is refused
    // before it is laid out.
    std::string Text = "y = x";
    for (int I = 0; I < 3000; ++I)
        Text += "+x";
    TEqnTree Wide = Parsed(Text + ";");
    Graph.SetEqnBinTree(Wide.get());
    // Setting a tree clears the invalid mark, so what is shown from here on is due to the size
    // alone.
    EXPECT_FALSE(Graph.Invalid());
    EXPECT_TRUE(Graph.TooLarge()); // known before any paint
    EXPECT_TRUE(Graph.Bitmap().isNull());
    Shown = Graph.grab().toImage();
    EXPECT_EQ(Shown.pixelColor(2, 2), QColor(224, 223, 227));
    TEqnPainter Painter;
    TEqnImage Layout;
    EXPECT_FALSE(Painter.Layout(Wide.get(), 10, Layout));
    // A refused layout leaves an empty image, not a half-filled one.
    EXPECT_EQ(Layout.Width, 0);
}

TEST_F(Equations, TheDeepestTreeDrawnIsLaidOut) {
    std::string Text = "y = x";
    // Subtraction nests to the left, one level for each minus. The defining sign and the innermost
    // x add two more, so y = x-x has depth 3 with one minus, and MaxDepth needs MaxDepth - 2 of
    // them.
    for (int I = 0; I < TEqnPainter::MaxDepth - 2; ++I)
        Text += "-x";
    TEqnTree Tree = Parsed(Text + ";");
    ASSERT_EQ(EqnTreeDepth(Tree.get()), TEqnPainter::MaxDepth);
    TEqnPainter Painter;
    TEqnImage Layout;
    ASSERT_TRUE(Painter.Layout(Tree.get(), 7, Layout));
    EXPECT_GT(Layout.Width, 1000);
    EXPECT_FALSE(Painter.ToImage(Layout).isNull());
}

TEST_F(Equations, EveryEquationOfThePublishedModelsIsDrawn) {
    if (!SharedModels::Present())
        GTEST_SKIP() << SharedModels::AbsentText();
    TEqnPainter Painter;
    int Count = 0;
    for (const auto& File : SharedModels::CellMLFiles(SharedModels::Folder() / "real")) {
        TCellMLModel Model(File.string());
        TCellMLFileToCellMLAPIEngine Reader(File.string(), false, &Model);
        Reader.Execute();
        for (TCellMLComponent* Component : Model.ComponentList)
            for (TMathMLEquation* Equation : Component->EquationList) {
                TEqnTree Tree = MathMLEqnToEqnBinTreeConv(Equation->Tree.get());
                TEqnImage Layout;
                // A failed conversion gives a null tree, and the && keeps it from being laid out.
                // The first failure ends the test and names the file and component.
                ASSERT_TRUE(Tree && Painter.Layout(Tree.get(), 10, Layout))
                    << File << ": " << Component->Name;
                // Something is drawn, inside the picture.
                EXPECT_GT(Layout.Width, 0);
                EXPECT_GT(Layout.Height, 0);
                EXPECT_GE(Layout.Baseline, 0);
                EXPECT_LT(Layout.Baseline, Layout.Height);
                ++Count;
            }
    }
    // Guards against an empty or nearly empty folder, for which the loops above would pass without
    // checking much.
    EXPECT_GT(Count, 1000);
}

TEST_F(Equations, ClipboardAndPictureFiles) {
    TEqnTree Tree = Parsed("y = sqrt(x)/2{dimensionless};");
    TEqnGraph Graph;
    Graph.resize(300, 100);
    // A known text to recognise later: if copying without a tree touched the clipboard, it would
    // be gone.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Graph.CopyToClipboard(); // no tree: nothing
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    Graph.SetEqnBinTree(Tree.get());
    Graph.CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), Graph.Bitmap().size());

    const QString Folder = QDir::tempPath() + QStringLiteral("/zym_equations_test");
    // Clears what an interrupted run may have left, so the files read below are certain to come
    // from this one.
    QDir(Folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(Folder));
    ASSERT_TRUE(Graph.SavePicture(Folder + QStringLiteral("/y.png")));
    EXPECT_EQ(QImage(Folder + QStringLiteral("/y.png")).size(), Graph.Bitmap().size());
    ASSERT_TRUE(Graph.SavePicture(Folder + QStringLiteral("/y.svg")));
    QFile Svg(Folder + QStringLiteral("/y.svg"));
    ASSERT_TRUE(Svg.open(QIODevice::ReadOnly));
    const QByteArray Content = Svg.readAll();
    EXPECT_TRUE(Content.contains("<svg"));
    // The file names the font asked for, not the one that stands in for it on this machine.
    EXPECT_TRUE(Content.contains("Times New Roman"));
    // A folder that does not exist: refused, nothing written.
    EXPECT_FALSE(Graph.SavePicture(Folder + QStringLiteral("/missing/y.png")));
    QDir(Folder).removeRecursively();
}

} // namespace

int main(int Argc, char** Argv) {
    // Qt reads this variable when the application object is built, so it has to be set before
    // that. It replaces a value from the environment, and no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built before the tests run because fonts, widgets and the clipboard depend on it, and it
    // lives until they have ended. It takes Qt's own options out of Argv and leaves the rest to
    // gtest.
    QApplication Application(Argc, Argv);
    ::testing::InitGoogleTest(&Argc, Argv);
    return RUN_ALL_TESTS();
}
