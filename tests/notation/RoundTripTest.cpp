// Whatever the writer writes must parse back to an equivalent model and be written again as the
// same text; and no text, however broken, may crash the parser.

#include "CellMLAPIToCellMLASCIIEngine.h"
#include "CellMLASCIIToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

using K = TMathMLNodeKind;

// Binary mode keeps line endings as they are stored, which matters because the writer's text is
// compared byte for byte. A file that cannot be opened gives an empty string rather than an error
// at this point.
std::string ReadFile(const std::string& Name) {
    std::ifstream Stream(Name, std::ios::binary);
    std::ostringstream Text;
    Text << Stream.rdbuf();
    return Text.str();
}

// Execute builds the text that Text() then returns, so the order of the two calls matters. Each
// call uses a new writer, so nothing carries over from an earlier model.
std::string Write(TCellMLModel& Model) {
    TCellMLAPIToCellMLASCIIEngine Writer(&Model);
    Writer.Execute();
    return Writer.Text();
}

// Parses and writes; an empty result when the text does not parse.
std::string Reformat(const std::string& Text) {
    TCellMLModel Model("round.txt");
    TCellMLASCIIToCellMLAPIEngine Parser("round.txt", Text, &Model);
    Parser.Execute();
    // ADD_FAILURE records the failure without returning, which is why it can be used in a function
    // that returns a string; the ASSERT macros need a void function. The message list is read only
    // in this branch, where the failed parse has left an entry for back() to return.
    if (Parser.ErrorFound) {
        ADD_FAILURE() << CommonModule().Msgs().back().Line << "\nin:\n" << Text;
        return {};
    }
    return Write(Model);
}

// A text of every construct of the notation.
const char* const KitchenSink = R"(def model kitchen_sink as
def unit ms from unit second {pref: milli}; enddef;
def unit per_mV_ms from unit volt {pref: -3, expo: -1.0, mult: 2.5e-3, off: +0.5}; unit ms {expo: -1}; enddef;
def unit flux as base unit enddef;
def unit empty from enddef;
def comp all_functions as
  def unit local from unit ms {mult: 1000}; enddef;
  var t: ms {pub: in};
  var V: mV {init: -8.5e+01, pub: out, priv: none};
  var x: dimensionless {init: 0.000012};
  a = sqr(x)+sqrt(x)+abs(x)+exp(x)+ln(x)+floor(x)+ceil(x)+fact(x)-log(x)-log(x, 2{dimensionless});
  b = sin(x)*cos(x)*tan(x)*sec(x)*csc(x)*cot(x)/(sinh(x)+cosh(x)+tanh(x)+sech(x)+csch(x)+coth(x));
  c = asin(x)-acos(x)-atan(x)-asec(x)-acsc(x)-acot(x)-(asinh(x)+acosh(x)+atanh(x)+asech(x)+acsch(x)+acoth(x));
  d = pow(x, 3{dimensionless})+root(x, 3{dimensionless})+pi+e+1.5e-3{dimensionless}+2.5e15{dimensionless}*0.0001{dimensionless};
  f = (a < b) and (b <= c) or (c > d) xor (d >= a) and not(a == b) or (a <> c) == (b < d);
  g = -a*-b/-(c-d)-(+a)+-(-b);
  ode(V, t) = sel
    case (t >= 10{ms}) and (t <= 10.5{ms}): -20{mV}/1{ms};
    case t > 100{ms}: ode(x, t)*1{mV};
    otherwise: 0{mV}/1{ms};
  endsel;
  h = sel case true: 1{dimensionless}; endsel;
  k = sel case false: 1{dimensionless}; case x > 0{dimensionless}: 2{dimensionless}; endsel;
  ode(x, t) = -x/1{ms};
  m = k*(sel case x > 0{dimensionless}: x; otherwise: -x; endsel)+(sel case true: 1{dimensionless}; endsel);
enddef;
def comp second_comp as enddef;
def comp third as var y: ms; enddef;
def group as encapsulation and containment for comp all_functions incl comp second_comp; comp third incl comp a incl comp b; endcomp; endcomp; comp c; endcomp; enddef;
def group as containment named for comp all_functions; enddef;
def group as encapsulation for comp third; comp second_comp; enddef;
def map between all_functions and third for vars x and y; vars V and y; enddef;
def map between a and b for enddef;
enddef;
)";

TEST(RoundTrip, WrittenTextIsWrittenAgainUnchanged) {
    // Neither input has to be in the writer's layout here. The first pass brings it into that
    // layout, and the second must then change nothing, so two outputs of the writer are compared.
    const std::string Texts[] = {KitchenSink,
                                 ReadFile(std::string(ZYM_EXAMPLES) + "/hodgkin_huxley_1952.txt")};
    for (const std::string& Text : Texts) {
        const std::string Once = Reformat(Text);
        // Reformat returns an empty text on a parse error, so stop here instead of parsing that
        // empty text and reporting a second, misleading failure.
        ASSERT_FALSE(Once.empty());
        EXPECT_EQ(Reformat(Once), Once);
    }
}

TEST(RoundTrip, TheExampleIsAlreadyLaidOutAsTheWriterDoes) {
    std::string Text = ReadFile(std::string(ZYM_EXAMPLES) + "/hodgkin_huxley_1952.txt");
    std::string WithCrLf;
    for (char C : Text) {
        // The writer ends lines with CR LF while the example is expected to hold bare line feeds,
        // so "a\nb" becomes "a\r\nb" before the comparison. An example stored with CR LF would get
        // a doubled carriage return and fail.
        if (C == '\n')
            WithCrLf += '\r';
        WithCrLf += C;
    }
    EXPECT_EQ(Reformat(Text), WithCrLf);
}

// ---------------------------------------------------------------------------------------------
// Random expression trees: written, parsed back, and compared with the original modulo what
// may legitimately change (the fold direction of associative chains, a sign moving into the
// first factor of a product, pow with exponent 2 becoming sqr).

class TTreeGenerator {
  public:
    // A fixed seed makes a failing tree come back on the next run of the same build. Another
    // standard library may yield other trees, since the distribution's algorithm and the
    // evaluation order of the arguments in Expression are not fixed by the language.
    explicit TTreeGenerator(unsigned Seed) : Random(Seed) {}

    // Depth bounds the recursion: at 0 the result is a leaf, and above that one call in five stops
    // early, so trees come out lopsided as well as full. Of the remaining calls half give a binary
    // operator, and a sixth each a sign, a one-argument function, and a power, root or log.
    TMathMLTree Expression(int Depth) {
        if (Depth == 0 || Pick(5) == 0)
            return Leaf();
        static const K Binary[] = {K::eq,    K::neq,   K::lt,     K::gt,   K::leq, K::geq, K::plus,
                                   K::minus, K::times, K::divide, K::and_, K::or_, K::xor_};
        switch (Pick(6)) {
        case 0:
        case 1:
        case 2:
            return Make(Binary[Pick(std::size(Binary))], Expression(Depth - 1),
                        Expression(Depth - 1));
        // With Left alone set, plus and minus are signs, which is what IsSign looks for; with both
        // operands they are a sum or a difference.
        case 3: return Make(Pick(2) ? K::minus : K::plus, Expression(Depth - 1));
        case 4: {
            static const K Functions[] = {K::abs,   K::exp,     K::ln,        K::log,
                                          K::floor, K::ceiling, K::factorial, K::not_};
            // The trigonometric kinds are picked by offset, 0 to 23 from sin. The 24 enumerators
            // starting at sin must therefore stay consecutive and all take one argument; inserting
            // or moving one there changes what is generated here.
            const K Kind = Pick(2) ? Functions[Pick(std::size(Functions))]
                                   : static_cast<K>(static_cast<int>(K::sin) + Pick(24));
            return Make(Kind, Expression(Depth - 1));
        }
        default:
            switch (Pick(5)) {
            case 0: return Make(K::power, Expression(Depth - 1), Expression(Depth - 1));
            // A literal exponent of 2 would seldom come up by chance, yet it is the case that
            // Canonical folds into its sqr form, so it gets a branch of its own.
            case 1: return Make(K::power, Expression(Depth - 1), Number("dimensionless", "2"));
            case 2:
                // A degree or a logarithm base sits in Left inside a wrapper node, and the operand
                // moves to Right. Without a qualifier, as in the default branch and in the plain
                // log above, the operand is in Left.
                return Make(K::root, Make(K::degree, Expression(Depth - 1)), Expression(Depth - 1));
            case 3:
                return Make(K::log, Make(K::logbase, Expression(Depth - 1)), Expression(Depth - 1));
            default: return Make(K::root, Expression(Depth - 1));
            }
        }
    }

  private:
    // Gives an index from 0 to N - 1. N must be at least 1, because for 0 the unsigned N - 1 wraps
    // round to the largest value.
    size_t Pick(size_t N) { return std::uniform_int_distribution<size_t>(0, N - 1)(Random); }

    static TMathMLTree Make(K Kind, TMathMLTree Left = nullptr, TMathMLTree Right = nullptr) {
        auto Node = std::make_unique<TMathMLEquationBinTree>("", Kind);
        Node->Left = std::move(Left);
        Node->Right = std::move(Right);
        return Node;
    }
    static TMathMLTree Number(const char* Units, const char* Text) {
        return std::make_unique<TMathMLEquationBinTree>("", Units, Text);
    }

    // Numbers carry no sign; negative values arise only from the sign nodes made in Expression. A
    // derivative counts as a leaf although it has two children, the variable t on the left and the
    // differentiated one on the right, so it can sit one level below the requested depth.
    TMathMLTree Leaf() {
        static const char* const Names[] = {"a", "b", "V", "x_1", "_t"};
        static const char* const Numbers[] = {"0",   "1",    "2",       "115",
                                              "0.5", "1e-5", "1.5e+03", "2.5e15"};
        switch (Pick(4)) {
        case 0: return Number(Pick(2) ? "mV" : "dimensionless", Numbers[Pick(std::size(Numbers))]);
        case 1: {
            static const K Constants[] = {K::true_, K::false_, K::pi, K::exponentiale};
            return Make(Constants[Pick(4)]);
        }
        case 2:
            return Make(
                K::diff, std::make_unique<TMathMLEquationBinTree>("", "t"),
                std::make_unique<TMathMLEquationBinTree>("", Names[Pick(std::size(Names))]));
        default: return std::make_unique<TMathMLEquationBinTree>("", Names[Pick(std::size(Names))]);
        }
    }

    std::mt19937 Random;
};

// Declared ahead because the recursion is mutual: Terms, Factors and Operands call Canonical for
// whatever ends their chain, and Canonical calls them for the chains it meets.
std::string Canonical(const TMathMLEquationBinTree* Node);

bool IsSign(const TMathMLEquationBinTree* Node) {
    return (Node->Kind == K::plus || Node->Kind == K::minus) && Node->IsUnary();
}

// A sum as its signed terms: a+(b-c) and (a+b)-c are both "+a +b -c".
void Terms(const TMathMLEquationBinTree* Node, bool Negated, std::string& Out) {
    if ((Node->Kind == K::plus || Node->Kind == K::minus) && !Node->IsUnary()) {
        Terms(Node->Left.get(), Negated, Out);
        // A minus flips the sign of its right side only, and two flips cancel: a-(b-c) gives "+a
        // -b +c". The order of the terms is kept, so a+b and b+a still count as different.
        Terms(Node->Right.get(), Negated != (Node->Kind == K::minus), Out);
        return;
    }
    Out += Negated ? " -" : " +";
    Out += Canonical(Node);
}

// A product as its factors, divisors marked, and a sign in front of a product as a factor of
// its own: -(a*b), (-a)*b and a*(b/c), (a*b)/c compare equal.
void Factors(const TMathMLEquationBinTree* Node, bool Inverted, std::string& Out) {
    if (Node->Kind == K::times || Node->Kind == K::divide) {
        Factors(Node->Left.get(), Inverted, Out);
        // Division flips its right side in the same way: a/(b/c) gives "*a /b *c".
        Factors(Node->Right.get(), Inverted != (Node->Kind == K::divide), Out);
        return;
    }
    // A sign is pulled out only in front of a factor, not of a divisor: a/(-b) becomes "*a
    // /(product neg *b)". Nor is it spread over a sum, so -(a+b) and -a-b stay different.
    if (IsSign(Node) && !Inverted) {
        Out += Node->Kind == K::minus ? " neg" : " pos";
        Factors(Node->Left.get(), false, Out);
        return;
    }
    Out += Inverted ? " /" : " *";
    Out += Canonical(Node);
}

// Chains of one logical operator as the list of their operands.
void Operands(const TMathMLEquationBinTree* Node, K Kind, std::string& Out) {
    // Only nodes of the same operator are merged. An "and" below an "or" goes through Canonical
    // and keeps its own parentheses, so a changed precedence still shows as a difference.
    if (Node->Kind == Kind) {
        Operands(Node->Left.get(), Kind, Out);
        Operands(Node->Right.get(), Kind, Out);
        return;
    }
    Out += " " + Canonical(Node);
}

std::string Canonical(const TMathMLEquationBinTree* Node) {
    // Also reached for nodes without operands, such as pi or true, which come out as their name
    // followed by "null".
    if (!Node)
        return "null";
    std::string Out;
    switch (Node->Kind) {
    // Text is normalised because a number may be spelled differently after the round trip; the
    // units have to match exactly.
    case K::cn: return TCommonModule::SimplifyDblNbStr(Node->Text) + "{" + Node->Units + "}";
    case K::ci: return Node->Text;
    case K::plus:
    case K::minus:
        if (!Node->IsUnary()) {
            Terms(Node, false, Out);
            return "(sum" + Out + ")";
        }
        [[fallthrough]];
    case K::times:
    // Starting with Inverted false is what makes the recursion end for a sign: Factors then strips
    // it and goes down to its operand. With true it would call Canonical on the same node again.
    case K::divide: Factors(Node, false, Out); return "(product" + Out + ")";
    case K::and_:
    case K::or_:
    case K::xor_:
        Operands(Node, Node->Kind, Out);
        return "(" + std::string(MathMLName(Node->Kind)) + Out + ")";
    case K::power: {
        double Exponent = 0;
        // Every power node is expected to have a right operand, which is read without a null
        // check. The exponent's units are left out of the result, as sqr(x) has no place to write
        // them.
        if (TCommonModule::StrToDouble(Node->Right->Text, Exponent) && Exponent == 2)
            return "(sqr " + Canonical(Node->Left.get()) + ")";
        break;
    }
    default: break;
    }
    Out = "(" + std::string(MathMLName(Node->Kind)) + " " + Canonical(Node->Left.get());
    if (Node->Right)
        Out += " " + Canonical(Node->Right.get());
    return Out + ")";
}

TEST(RoundTrip, RandomExpressionsParseBackToEquivalentTrees) {
    TTreeGenerator Generator(20261215);
    for (int I = 0; I < 3000; ++I) {
        TCellMLModel Model("random.txt");
        Model.Name = "m";
        auto* C = Model.ComponentList.Add(std::make_unique<TCellMLComponent>(&Model));
        C->Name = "c";
        auto* Eqn = C->EquationList.Add(std::make_unique<TMathMLEquation>(C));
        Eqn->Tree = std::make_unique<TMathMLEquationBinTree>("", K::eqdef);
        Eqn->Tree->Left = std::make_unique<TMathMLEquationBinTree>("", "y");
        // The depth cycles through 1 to 6, so small trees, whose failures are easiest to read,
        // come up throughout the run.
        Eqn->Tree->Right = Generator.Expression(1 + I % 6);

        const std::string Text = Write(Model);
        TCellMLModel Parsed("random.txt");
        TCellMLASCIIToCellMLAPIEngine Parser("random.txt", Text, &Parsed);
        Parser.Execute();
        // The streamed part is evaluated only when the assertion fails, so back() is not called on
        // the message list after a successful parse.
        ASSERT_FALSE(Parser.ErrorFound) << CommonModule().Msgs().back().Line << "\nin:\n" << Text;
        ASSERT_EQ(Parsed.ComponentList.Count(), 1u);
        ASSERT_EQ(Parsed.ComponentList[0]->EquationList.Count(), 1u);
        const TMathMLEquationBinTree* Back = Parsed.ComponentList[0]->EquationList[0]->Tree.get();
        ASSERT_EQ(Canonical(Back), Canonical(Eqn->Tree.get())) << Text;
        // Stricter than the comparison before it: whatever Canonical forgives in the tree, the
        // text must be the same to the last character.
        ASSERT_EQ(Write(Parsed), Text);
    }
}

// ---------------------------------------------------------------------------------------------
// Broken texts: a message each time, never a crash or an escaping exception.

// Parses in document mode; checks that it either succeeded silently or reported exactly one
// error on the file.
void ExpectOneMessageOrSuccess(const std::string& Text) {
    // The message list is shared between parses, so it is emptied first and left filled for the
    // callers, who look at it afterwards. A failed ASSERT in here returns from this helper only;
    // the calling test carries on and has to check the list's size before indexing it.
    CommonModule().ClearMsgs();
    TCellMLModel Model("broken.txt");
    TCellMLASCIIToCellMLAPIEngine Parser("broken.txt", Text, &Model);
    ASSERT_NO_THROW(Parser.Execute());
    const auto& Msgs = CommonModule().Msgs();
    if (Parser.ErrorFound) {
        ASSERT_EQ(Msgs.size(), 1u) << Text;
        EXPECT_EQ(Msgs[0].Kind, TMsgKind::Error);
        EXPECT_EQ(Msgs[0].FileName, "broken.txt");
        EXPECT_GE(Msgs[0].LineNb, 1);
        EXPECT_FALSE(Msgs[0].Text.empty());
    } else {
        EXPECT_TRUE(Msgs.empty()) << Text;
    }
}

TEST(BrokenText, EveryPrefixOfAModelGivesAMessage) {
    const std::string Text =
        Reformat(KitchenSink) + ReadFile(std::string(ZYM_EXAMPLES) + "/hodgkin_huxley_1952.txt");
    // Only the complete kitchen sink parses: everything shorter must fail with a message.
    const size_t Complete = Text.find("enddef;\r\ndef model") + 9;
    for (size_t Length = 0; Length < Text.size(); ++Length) {
        const std::string Prefix = Text.substr(0, Length);
        ExpectOneMessageOrSuccess(Prefix);
        // Subtracting 2 leaves out the final CR LF, without which the model is already whole.
        // Shorter prefixes, the empty one included, must give a message; longer ones run into the
        // second model and may either parse or fail.
        if (Length < Complete - 2) {
            ASSERT_FALSE(CommonModule().Msgs().empty()) << "prefix of length " << Length;
        }
    }
}

TEST(BrokenText, MutatedTextsGiveAMessageOrParse) {
    const std::string Text = Reformat(KitchenSink);
    std::mt19937 Random(42);
    // Single bytes are drawn from this, so the two halves of the last, two-byte character can land
    // in the text separately and make broken UTF-8.
    const std::string Alphabet = "abcdefxyzE_0123456789.+-*/=<>(){},:;\"' \r\n\t\x01\x7f\xc3\xa9";
    auto Pick = [&Random](size_t N) {
        return std::uniform_int_distribution<size_t>(0, N - 1)(Random);
    };
    for (int I = 0; I < 3000; ++I) {
        std::string Mutated = Text;
        for (int Edits = 1 + static_cast<int>(Pick(4)); Edits > 0; --Edits) {
            const size_t Where = Pick(Mutated.size());
            switch (Pick(4)) {
            case 0: Mutated[Where] = Alphabet[Pick(Alphabet.size())]; break;
            case 1: Mutated.insert(Where, 1, Alphabet[Pick(Alphabet.size())]); break;
            case 2: Mutated.erase(Where, 1 + Pick(20)); break;
            // substr makes a copy before the insertion, so a text can be inserted into itself.
            // Here and in erase, a length that reaches past the end is cut off there.
            default: Mutated.insert(Where, Mutated.substr(Pick(Mutated.size()), Pick(30))); break;
            }
            // Pick needs a non-empty range, both for the next edit and for the slice taken below.
            if (Mutated.empty())
                Mutated = "x";
        }
        ExpectOneMessageOrSuccess(Mutated);
        // Equation mode on a slice of it: silent, and a tree or null.
        TMathMLTree Tree = std::make_unique<TMathMLEquationBinTree>("", "stale");
        const size_t Start = Pick(Mutated.size());
        TCellMLASCIIToCellMLAPIEngine Equation(Mutated.substr(Start, Pick(200)), &Tree);
        // The document parse above may have left its error message, which would be mistaken for
        // one from equation mode.
        CommonModule().ClearMsgs();
        ASSERT_NO_THROW(Equation.Execute());
        EXPECT_TRUE(CommonModule().Msgs().empty());
        // Tree starts out holding a node, so an engine that fails without resetting it is caught
        // here.
        EXPECT_EQ(Equation.ErrorFound, Tree == nullptr);
    }
}

TEST(BrokenText, DeepNestingIsRefusedWithAMessage) {
    const std::string Deep = "def model m as def comp c as x = " + std::string(100000, '(') + "a" +
                             std::string(100000, ')') + "; enddef; enddef;";
    ExpectOneMessageOrSuccess(Deep);
    // Success would leave no message, so a count of one proves the refusal and makes the index
    // below valid.
    ASSERT_EQ(CommonModule().Msgs().size(), 1u);
    EXPECT_EQ(CommonModule().Msgs()[0].Text, "the expression is too deeply nested");

    std::string Refs = "def model m as def group as encapsulation for ";
    for (int I = 0; I < 100000; ++I)
        Refs += "comp c incl ";
    // The text breaks off after the last "incl" and would be an error anyway; the wording checked
    // below shows that the depth limit is met before the end of the text.
    ExpectOneMessageOrSuccess(Refs);
    ASSERT_EQ(CommonModule().Msgs().size(), 1u);
    EXPECT_EQ(CommonModule().Msgs()[0].Text, "the component references are too deeply nested");

    const std::string Signs =
        "def model m as def comp c as x = " + std::string(100000, '-') + "a; enddef; enddef;";
    ExpectOneMessageOrSuccess(Signs);
    // Only the refusal itself is required for a long run of signs, not a particular wording.
    EXPECT_EQ(CommonModule().Msgs().size(), 1u);
}

} // namespace
