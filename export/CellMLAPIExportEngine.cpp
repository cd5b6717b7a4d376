/*
 * Turns a CellML model into program text for a target language, whose operators, function names
 * and array prefixes are held in string members read here. Execute runs Generate, which collects
 * lines in memory, and then writes up to two files. Expressions go through GenerateEquation, which
 * hands chains of infix operators to AddOperand and comes back for their operands; a piecewise
 * equation is instead written directly as conditional statements. Indentation lives in
 * CommonModule and is shared by the code that writes lines. States are referred to by Index, so
 * where DeclareVariables does the numbering it must run before the equations are generated.
 */
#include "CellMLAPIExportEngine.h"

#include "CellMLModel.h"
#include "CommonModule.h"
#include "SafeFile.h"

#include <cassert>
#include <cmath>
#include <stdexcept>

using K = TMathMLNodeKind;
using S = TCellMLModelVariableState;

namespace {

// Relies on the enumeration keeping eqdef to geq together, and counts the assignment eqdef as a
// relation. A kind inserted between them would become a relation too.
bool IsRelation(K Kind) { return Kind >= K::eqdef && Kind <= K::geq; }
bool IsLogical(K Kind) { return Kind == K::and_ || Kind == K::or_ || Kind == K::xor_; }
// A sign with one operand is not a sum, so a product with a negated factor stays without
// parentheses.
bool IsSum(const TMathMLEquationBinTree* Node) {
    return (Node->Kind == K::plus || Node->Kind == K::minus) && Node->Right;
}

} // namespace

// The name of the second file comes before that of the first in the parameters.
TCellMLAPIExportEngine::TCellMLAPIExportEngine(TCellMLModel* Model, std::string FileName2,
                                               std::string FileName)
    : Model(Model), OutputFileName(std::move(FileName)), OutputFileName2(std::move(FileName2)) {
    CommonModule().Indent.clear();
    CommonModule().Indent2.clear();
}

void TCellMLAPIExportEngine::Execute() {
    try {
        Generate();
    } catch (const std::exception& Error) {
        // A number that is no number, or anything else the model cannot give: nothing is written.
        CommonModule().Indent.clear();
        // The exception may have come between an IncIndent and its DecIndent, so the shared
        // indentation is reset on this path as well.
        CommonModule().Indent2.clear();
        CommonModule().AddMsg(TMsgKind::Error, Model->FileName, true, Error.what());
        ErrorFound = true;
        return;
    }
    CommonModule().Indent.clear();
    CommonModule().Indent2.clear();
    // Text is written only after Generate has finished, so an error in the model leaves both files
    // untouched. An empty name skips that file. If the first file fails the second is not tried,
    // but if the second fails the first has already been written.
    for (const auto& [FileName, Text] :
         {std::pair{&OutputFileName, &Text1}, std::pair{&OutputFileName2, &Text2}}) {
        if (FileName->empty())
            continue;
        std::string Error;
        if (!WriteFileSafely(*FileName, *Text, Error)) {
            CommonModule().AddMsg(TMsgKind::Error, *FileName, false, Error);
            ErrorFound = true;
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Lines

void TCellMLAPIExportEngine::Write(std::string& Text, std::string& Last, const std::string& Indent,
                                   const std::string& Line) {
    // Blank lines in a row collapse into one, so callers can ask for a blank line before and after
    // a block without knowing what surrounds it. Last belongs to one text, which keeps the two
    // files independent, and a blank line gets no indentation.
    if (Line.empty()) {
        if (Last == "\r\n")
            return;
        Text += "\r\n";
        Last = "\r\n";
        return;
    }
    Last = Indent + Line + "\r\n";
    Text += Last;
}

void TCellMLAPIExportEngine::Output(const std::string& Line) {
    Write(Text1, LastLine, CommonModule().Indent, Line);
}

void TCellMLAPIExportEngine::Output2(const std::string& Line) {
    Write(Text2, LastLine2, CommonModule().Indent2, Line);
}

// Width covers the indentation and the fill, with the marker on top: width 80 and an indentation
// of 3 give the marker and 77 fill characters. Indent is only measured here, since Write puts it
// in front. When the indentation uses up the width, the marker stands alone.
std::string TCellMLAPIExportEngine::Separator(const std::string& Marker, char Fill, int Width,
                                              const std::string& Indent) const {
    const int Length = Width - static_cast<int>(Indent.size());
    return Marker + std::string(static_cast<size_t>(Length > 0 ? Length : 0), Fill);
}

void TCellMLAPIExportEngine::Heading(const std::string& Marker, char Fill, int Width) {
    Output(Separator(Marker, Fill, Width, CommonModule().Indent));
}

void TCellMLAPIExportEngine::LightSeparator(const std::string& Marker, int Width) {
    Output("");
    Output(Separator(Marker, '-', Width, ""));
    Output("");
}

void TCellMLAPIExportEngine::Section(const std::string& Marker, int Width, const std::string& Title,
                                     bool Second) {
    // The indentation measured must be that of the file being written, or the rules would end at a
    // different column from those of other sections.
    const std::string& Indent = Second ? CommonModule().Indent2 : CommonModule().Indent;
    const std::string Light = Separator(Marker, '-', Width, Indent);
    auto Out = [this, Second](const std::string& Line) { Second ? Output2(Line) : Output(Line); };
    Out(Light);
    Out(Marker + " " + Title);
    Out(Light);
    Out("");
}

void TCellMLAPIExportEngine::FileHeading(const std::string& Marker, int Width,
                                         const std::string& Language, bool Second) {
    auto Out = [this, Second](const std::string& Line) { Second ? Output2(Line) : Output(Line); };
    const std::string Heavy = Separator(Marker, '=', Width, "");
    Out(Heavy);
    Out(Marker + " CellML file:   " + Model->FileName);
    Out(Marker + " CellML model:  " + Model->Name);
    Out(Marker + " Date and time: " + TCommonModule::DateTimeText());
    Out(Separator(Marker, '-', Width, ""));
    Out(Marker + " Conversion from CellML 1.0 to " + Language + " was done using " +
        std::string(TCommonModule::ProgramName()) + " (" + std::string(TCommonModule::Version()) +
        ")");
    Out(Marker + "    " + std::string(TCommonModule::NoticeLine()));
    Out(Marker + "    " + std::string(TCommonModule::HomePageAddress()) + " - " +
        std::string(TCommonModule::SupportEmailAddress()));
    Out(Marker + "    " + std::string(TCommonModule::CellMLSiteAddress()));
    Out(Heavy);
    Out("");
}

// ---------------------------------------------------------------------------------------------
// Numbers and expressions

std::string TCellMLAPIExportEngine::OutputNb(const std::string& Number) {
    // A text that does not parse throws, which Execute catches, so one bad number stops the whole
    // export.
    double Value = 0;
    if (!TCommonModule::StrToDouble(Number, Value))
        throw std::invalid_argument(
            "the number '" + Number +
            "' is not a valid floating point value, so the model cannot be exported");
    std::string Text;
    if (!std::isfinite(Value)) {
        Text = std::isnan(Value) ? "NAN" : Value < 0 ? "-INF" : "INF";
    } else if (Value == 0) {
        // Negative zero compares equal to 0 as well and loses its sign here.
        Text = "0";
    } else {
        // Plain decimals down to 0.0001 and up to 15 integer digits, else "E" notation.
        const std::string Canonical = TCommonModule::DoubleToStr(Value);
        const size_t E = Canonical.find('e');
        if (E == std::string::npos) {
            Text = Canonical;
        } else {
            // Only the exponent letter changes: "1.5e-07" becomes "1.5E-07".
            Text = Canonical.substr(0, E) + "E" + Canonical.substr(E + 1);
        }
    }
    // Whole numbers get a decimal part, so 5 becomes "5.0" and a quotient such as 1.0/2.0 is not
    // taken for integer division in C-like languages. The test for 'N' keeps the suffix off NAN,
    // INF and -INF.
    if (Text.find('.') == std::string::npos && Text.find('E') == std::string::npos &&
        Text.find('N') == std::string::npos)
        Text += ".0";
    return Text;
}

// A logarithm with an explicit base is written as one logarithm divided by another, so around it
// parentheses must be decided as for a division, although its kind is log.
bool TCellMLAPIExportEngine::IsQuotientForm(const TMathMLEquationBinTree* Node) const {
    return Node->Kind == K::log && Node->Left && Node->Left->Kind == K::logbase;
}

std::string TCellMLAPIExportEngine::AddPower(const std::string& Component,
                                             TMathMLEquationBinTree* Node) {
    return PowerFunc + "(" + GenerateEquation(Component, Node->Left.get()) + ", " +
           GenerateEquation(Component, Node->Right.get()) + ")";
}

std::string TCellMLAPIExportEngine::AddRoot(const std::string& Component,
                                            TMathMLEquationBinTree* Node) {
    // With two children the degree is on the left and the radicand on the right, so the operands
    // swap places: the cube root of x gives the power function with x and 1/(3.0). The decimal
    // part added by OutputNb keeps that division from being an integer one.
    return PowerFunc + "(" + GenerateEquation(Component, Node->Right.get()) + ", 1/(" +
           GenerateEquation(Component, Node->Left.get()) + "))";
}

// A conditional expression: ((c1) ? (v1) : ((c2) ? (v2) : (otherwise or NAN))).
std::string TCellMLAPIExportEngine::AddInlinePiecewise(const std::string& Component,
                                                       TMathMLEquationBinTree* Node) {
    // Built from the last case back to the first, so that each earlier case wraps the later ones
    // and is tested before them. A case has its value on the left and its condition on the right.
    // An otherwise replaces what was gathered so far, which drops cases listed after it; without
    // one, the innermost value is NAN.
    const std::vector<TMathMLEquationBinTree*> Cases = PiecewiseCases(Node);
    std::string Result = "NAN";
    for (auto It = Cases.rbegin(); It != Cases.rend(); ++It) {
        const std::string Value = GenerateEquation(Component, (*It)->Left.get());
        if ((*It)->Kind == K::otherwise)
            Result = Value;
        else
            Result = "(" + GenerateEquation(Component, (*It)->Right.get()) + ") ? (" + Value +
                     ") : (" + Result + ")";
    }
    return "(" + Result + ")";
}

// Returns the text of an expression, and an empty one for a null node. A piecewise assignment also
// returns an empty text, but has then already written its lines to the first file, so this is not
// free of side effects.
std::string TCellMLAPIExportEngine::GenerateEquation(const std::string& Component,
                                                     TMathMLEquationBinTree* Node) {
    if (!Node)
        return {};
    switch (Node->Kind) {
    case K::cn: return OutputNb(Node->Text);
    case K::ci: {
        // The name is looked up within its component, and the model variable found supplies the
        // text: "t" for the free variable, an indexed element for a state, its model name
        // otherwise. A name that maps to nothing is written as it stands.
        const TCellMLModelVariable* V = Model->MapVariable(Component, Node->Text);
        if (!V)
            return Node->Text;
        if (V->VarState == S::vsFree)
            return "t";
        if (V->VarState == S::vsState)
            return StatePrefix + std::to_string(V->Index) + StateSuffix;
        return V->Name;
    }
    case K::diff: {
        const TCellMLModelVariable* V =
            Node->Right ? Model->MapVariable(Component, Node->Right->Text) : nullptr;
        return RatePrefix + std::to_string(V ? V->Index : 0) + RateSuffix;
    }
    case K::eqdef:
        // Only a piecewise that is the whole right side becomes if statements. One nested deeper
        // reaches the piecewise kinds below and is written inline, as a conditional expression.
        if (Node->Right && Node->Right->Kind == K::piecewise) {
            AddEqPiecewise(Component, Node);
            return {};
        }
        [[fallthrough]];
    // clang-format off
    case ZYM_RELATION_KINDS: case K::plus: case K::times: case K::divide: case K::and_: case K::or_:
    case K::xor_:
        // clang-format on
        if (Node->Kind == K::plus && !Node->Right)
            return GenerateEquation(Component, Node->Left.get());
        return AddOperand(Component, Node);
    case K::minus: return Node->Right ? AddOperand(Component, Node) : AddMinus(Component, Node);
    case K::not_: return AddNot(Component, Node);
    case K::power: {
        double Exponent = 0;
        // The exponent is compared by value, so "2" and "2.0" both select the square function. An
        // empty SqrFunc means the language has none, and the general power is used.
        if (Node->Right && TCommonModule::StrToDouble(Node->Right->Text, Exponent) &&
            Exponent == 2 && !SqrFunc.empty())
            return SqrFunc + "(" + GenerateEquation(Component, Node->Left.get()) + ")";
        return AddPower(Component, Node);
    }
    case K::root:
        // With a single child, that child is the radicand and the root is a square root; AddRoot
        // expects the degree on the left instead.
        if (!Node->Right)
            return SqrtFunc + "(" + GenerateEquation(Component, Node->Left.get()) + ")";
        return AddRoot(Component, Node);
    case K::log:
        // The base sits one level down, as the left child of logbase, and the argument is on the
        // right: log of x to base 2 gives ln(x)/ln(2.0) when LnFunc is "ln".
        if (Node->Left && Node->Left->Kind == K::logbase)
            return LnFunc + "(" + GenerateEquation(Component, Node->Right.get()) + ")/" + LnFunc +
                   "(" + GenerateEquation(Component, Node->Left->Left.get()) + ")";
        return AddFunc(Component, Node);
    case K::logbase: return GenerateEquation(Component, Node->Left.get());
    case K::true_: return TrueText;
    case K::false_: return FalseText;
    case K::pi: return PiText;
    case K::exponentiale: return EText;
    case ZYM_PIECEWISE_KINDS: return AddInlinePiecewise(Component, Node);
    // clang-format off
    case ZYM_TRIGONOMETRIC_KINDS: case K::none: case K::abs: case K::exp: case K::ln: case K::floor:
    case K::ceiling: case K::factorial: case K::degree:
        break;
        // clang-format on
    }
    return AddFunc(Component, Node);
}

// Tells whether an operand must be bracketed to keep the tree's meaning once it is flat text. It
// judges by kinds alone and does not see the operand's text, so a leading minus sign is left to
// AddOperand and AddMinus.
bool TCellMLAPIExportEngine::NeedsParentheses(const TMathMLEquationBinTree* Parent,
                                              const TMathMLEquationBinTree* Operand,
                                              bool IsRight) const {
    if (!Operand)
        return false;
    const K Kind = Operand->Kind;
    const bool RelationOrLogical = IsRelation(Kind) || IsLogical(Kind);
    switch (Parent->Kind) {
    case K::plus: return RelationOrLogical;
    // Only the right side matters for sums: a-(b+c) needs its parentheses, while (a-b)-c already
    // reads that way from left to right.
    case K::minus: return RelationOrLogical || (IsRight && (Kind == K::plus || Kind == K::minus));
    case K::times: return RelationOrLogical || IsSum(Operand);
    case K::divide:
        // As a divisor, a product or quotient must be bracketed, since a/(b*c) would otherwise
        // read as (a/b)*c.
        return RelationOrLogical || IsSum(Operand) ||
               (IsRight && (Kind == K::times || Kind == K::divide || IsQuotientForm(Operand)));
    // The logical operators bracket one another and sums, so the result does not depend on how the
    // target language ranks them. An operand of the same kind as its parent needs none.
    case K::and_:
        return IsRelation(Kind) || Kind == K::plus || Kind == K::minus || Kind == K::or_ ||
               Kind == K::xor_;
    case K::or_:
        return IsRelation(Kind) || Kind == K::plus || Kind == K::minus || Kind == K::and_ ||
               Kind == K::xor_;
    case K::xor_:
        return IsRelation(Kind) || Kind == K::plus || Kind == K::minus || Kind == K::and_ ||
               Kind == K::or_;
    // clang-format off
    case ZYM_PIECEWISE_KINDS: case ZYM_RELATION_KINDS: case ZYM_ELEMENTARY_FUNCTION_KINDS:
    case ZYM_QUALIFIER_KINDS: case ZYM_TRIGONOMETRIC_KINDS: case ZYM_CONSTANT_KINDS:
    case K::none: case K::cn: case K::ci: case K::eqdef: case K::power: case K::root:
    case K::not_: case K::diff:
        break;
        // clang-format on
    }
    return false;
}

// Operators not chosen here, such as the arithmetic ones and the orderings from lt to geq, are
// written with the node's own text.
const std::string& TCellMLAPIExportEngine::InfixOp(const TMathMLEquationBinTree* Node) const {
    switch (Node->Kind) {
    case K::eqdef: return AssignOp;
    case K::eq: return EqualOp;
    case K::neq: return NotEqualOp;
    case K::and_: return AndOp;
    case K::or_: return OrOp;
    case K::xor_: return XorOp;
    // clang-format off
    case ZYM_PIECEWISE_KINDS: case ZYM_ARITHMETIC_KINDS: case ZYM_ELEMENTARY_FUNCTION_KINDS:
    case ZYM_QUALIFIER_KINDS: case ZYM_TRIGONOMETRIC_KINDS: case ZYM_CONSTANT_KINDS: case K::none:
    case K::cn: case K::ci: case K::lt: case K::gt: case K::leq: case K::geq: case K::not_:
    case K::diff:
        break;
        // clang-format on
    }
    return Node->Text;
}

namespace {

// One step of writing a chain of infix operators.
struct TInfixStep {
    enum class TKind : uint8_t {
        Text,           // append Text
        Infix,          // write Node, an infix operator
        Operand,        // write Node, the left or right operand of Parent
        Mark,           // remember where the next operand starts
        BracketIfSigned // bracket the operand since the mark if it starts with a sign
    };
    TKind Kind;
    const TMathMLEquationBinTree* Node = nullptr;
    const TMathMLEquationBinTree* Parent = nullptr;
    bool IsRight = false;
    // A view that owns nothing: it must refer to a literal, a member string or a node's text, all
    // of which outlive the walk. A temporary string would dangle by the time the step is taken.
    std::string_view Text;
};

} // namespace

// The walk keeps its own stack: a sum of many terms is as deep a tree as it has terms, folded
// to the left (as the notation reads it) or to the right (as CellML files bring it). Operands
// that are not infix operators are written by GenerateEquation, as deep as their nesting.
std::string TCellMLAPIExportEngine::AddOperand(const std::string& Component,
                                               TMathMLEquationBinTree* Node) {
    using T = TInfixStep::TKind;
    std::string Out;
    // A stack, because a marked operand may itself contain another minus whose right operand is
    // marked before the outer one is finished.
    std::vector<size_t> Marks;
    std::vector<TInfixStep> Steps;
    auto Push = [&Steps](T Kind, const TMathMLEquationBinTree* Node = nullptr) {
        Steps.push_back({Kind, Node, nullptr, false, {}});
    };
    auto PushText = [&Steps](std::string_view Text) {
        Steps.push_back({T::Text, nullptr, nullptr, false, Text});
    };
    auto PushOperand = [&Steps](const TMathMLEquationBinTree* Parent, bool IsRight) {
        Steps.push_back(
            {T::Operand, IsRight ? Parent->Right.get() : Parent->Left.get(), Parent, IsRight, {}});
    };
    Push(T::Infix, Node);
    while (!Steps.empty()) {
        // Copied rather than referenced, because the cases below push onto Steps, which may move
        // its storage.
        const TInfixStep Step = Steps.back();
        Steps.pop_back();
        switch (Step.Kind) {
        case T::Text: Out += Step.Text; break;
        case T::Mark: Marks.push_back(Out.size()); break;
        case T::BracketIfSigned: {
            const size_t Start = Marks.back();
            Marks.pop_back();
            // The sign shows only once the operand is written, so the bracket is inserted
            // afterwards. For a-(-1.0*b), the mark is 2 after "a-", the product appends "-1.0*b",
            // and the '-' at position 2 turns the text into "a-(-1.0*b)".
            if (Start < Out.size() && Out[Start] == '-') {
                Out.insert(Start, 1, '(');
                Out += ')';
            }
            break;
        }
        case T::Infix: {
            const TMathMLEquationBinTree* N = Step.Node;
            assert(N->Left && N->Right && "an infix operator has two operands");
            // Pushed in reverse: what comes last first.
            if (N->Kind == K::xor_ && !XorFunc.empty()) {
                // With XorFunc set, the operator becomes a call with two arguments. Popped in
                // order, these steps give the name, "(", the left operand, ", ", the right operand
                // and ")".
                PushText(")");
                PushOperand(N, true);
                PushText(", ");
                PushOperand(N, false);
                PushText("(");
                PushText(XorFunc);
            } else {
                PushOperand(N, true);
                PushText(InfixOp(N));
                PushOperand(N, false);
            }
            break;
        }
        case T::Operand: {
            const TMathMLEquationBinTree* Operand = Step.Node;
            if (!Operand)
                break;
            const bool Parentheses = NeedsParentheses(Step.Parent, Operand, Step.IsRight);
            // A negative number after a minus would make a decrement ("a--1.0").
            const bool SignCheck = !Parentheses && Step.Parent->Kind == K::minus && Step.IsRight;
            // Nested infix operators go back on this stack instead of recursing, which keeps a
            // long sum from using up the call stack. Their text does not exist yet, so a possible
            // sign is checked through Mark and BracketIfSigned.
            if (IsBinaryOperation(Operand)) {
                if (Parentheses) {
                    PushText(")");
                    Push(T::Infix, Operand);
                    PushText("(");
                } else if (SignCheck) {
                    Push(T::BracketIfSigned);
                    Push(T::Infix, Operand);
                    Push(T::Mark);
                } else {
                    Push(T::Infix, Operand);
                }
                break;
            }
            const std::string Text =
                GenerateEquation(Component, const_cast<TMathMLEquationBinTree*>(Operand));
            if (Parentheses || (SignCheck && !Text.empty() && Text.front() == '-')) {
                Out += '(';
                Out += Text;
                Out += ')';
            } else {
                Out += Text;
            }
            break;
        }
        }
    }
    return Out;
}

std::string TCellMLAPIExportEngine::AddMinus(const std::string& Component,
                                             TMathMLEquationBinTree* Node) {
    const TMathMLEquationBinTree* L = Node->Left.get();
    std::string Operand = GenerateEquation(Component, Node->Left.get());
    // Sums need brackets so that the sign covers all their terms. An operand whose text starts
    // with '-' needs them because two minus signs in a row would read as a decrement: negating -1
    // gives "-(-1.0)".
    if (L && (IsRelation(L->Kind) || L->Kind == K::plus || L->Kind == K::minus ||
              IsLogical(L->Kind) || (!Operand.empty() && Operand.front() == '-')))
        Operand = AddParentheses(Operand);
    return Node->Text + Operand;
}

std::string TCellMLAPIExportEngine::AddNot(const std::string& Component,
                                           TMathMLEquationBinTree* Node) {
    const TMathMLEquationBinTree* L = Node->Left.get();
    std::string Operand = GenerateEquation(Component, Node->Left.get());
    // Products and quotients are bracketed here but not in AddMinus: a C-like not binds tighter
    // than * and /, so without brackets it would apply to the first factor alone.
    if (L &&
        (IsRelation(L->Kind) || L->Kind == K::plus || L->Kind == K::minus || L->Kind == K::times ||
         L->Kind == K::divide || IsLogical(L->Kind) || IsQuotientForm(L)))
        Operand = AddParentheses(Operand);
    // A word-like not ("Not") is never joined to a bare operand.
    if (!NotOp.empty() && std::isalpha(static_cast<unsigned char>(NotOp.back())) &&
        Operand.front() != '(')
        Operand = AddParentheses(Operand);
    return NotOp + Operand;
}

// ---------------------------------------------------------------------------------------------
// Equations

void TCellMLAPIExportEngine::AddEqPiecewise(const std::string& Component,
                                            TMathMLEquationBinTree* Root) {
    Output("");
    // These two members carry the state of one conditional between the methods below, so they must
    // be cleared before each equation.
    PendingStatement.clear();
    PiecewiseStarted = false;
    const std::string Left = GenerateEquation(Component, Root->Left.get());
    AddPieceOrOtherwise(Component, Root->Right.get(), Left);
    // The last assignment is always terminated, whatever TerminatePieceStatement says about those
    // in front of another branch.
    OutputPieceOrOtherwiseStatement(true);
    // Nothing to close when no case opened a conditional.
    Output(PiecewiseStarted ? EndIfText : std::string());
    Output("");
}

// Writes each branch header at once but holds its assignment back in PendingStatement until the
// next case or the end is known. That decides the terminator, as some languages, Pascal for one,
// allow no semicolon before an else.
void TCellMLAPIExportEngine::AddPieceOrOtherwise(const std::string& Component,
                                                 TMathMLEquationBinTree* Node,
                                                 const std::string& Left) {
    for (TMathMLEquationBinTree* Case : PiecewiseCases(Node)) {
        if (Case->Kind == K::piece) {
            const std::string Condition =
                "(" + GenerateEquation(Component, Case->Right.get()) + ")";
            if (PiecewiseStarted) {
                // Writes the previous branch's assignment, which must come out before the header
                // of the next one.
                OutputPieceOrOtherwiseStatement(TerminatePieceStatement);
                Output(ElseIfStart + Condition + IfEnd);
            } else {
                Output(IfStart + Condition + IfEnd);
                PiecewiseStarted = true;
            }
            PendingStatement = Left + AssignOp + GenerateEquation(Component, Case->Left.get());
        } else if (Case->Kind == K::otherwise) {
            if (!PiecewiseStarted) {
                // Nothing to choose from: the value itself.
                PendingStatement.clear();
                Output(Left + AssignOp + GenerateEquation(Component, Case->Left.get()) + ";");
                continue;
            }
            OutputPieceOrOtherwiseStatement(TerminatePieceStatement);
            Output(ElseText);
            PendingStatement = Left + AssignOp + GenerateEquation(Component, Case->Left.get());
        }
    }
}

// Does nothing when no assignment is waiting. Otherwise it writes the assignment one level deeper
// than the branch headers and clears it, so that it cannot appear twice.
void TCellMLAPIExportEngine::OutputPieceOrOtherwiseStatement(bool Terminate) {
    if (PendingStatement.empty())
        return;
    CommonModule().IncIndent();
    Output(PendingStatement + (Terminate ? ";" : ""));
    CommonModule().DecIndent();
    PendingStatement.clear();
}

void TCellMLAPIExportEngine::MathMLEquation(const std::string& Component,
                                            TMathMLEquationBinTree* Root) {
    std::string Text = GenerateEquation(Component, Root);
    // Empty also for a piecewise equation, whose lines AddEqPiecewise has already written; going
    // on would add a stray semicolon.
    if (Text.empty())
        return;
    if (Text.back() != ';')
        Text += ";";
    Output(Text);
}

void TCellMLAPIExportEngine::GenerateMathMLEquations() {
    // DeclareVariables leaves the model's own list ordered by state, so name order is set here
    // before the expressions are generated. The equations themselves keep the order of
    // ModelEquationList.
    Model->ModelVariableList.SetCompare(&TCellMLSortedList<TCellMLModelVariable>::CompareByName);
    Model->ModelVariableList.Sort();
    for (const TCellMLModelEquation* Equation : Model->ModelEquationList)
        MathMLEquation(Equation->ComponentName, Equation->Equation);
}

// Reorders the model's own list, not a copy, so later loops over it see this order too.
void TCellMLAPIExportEngine::SortByVarState() {
    Model->ModelVariableList.SetCompare(&TCellMLModel::CompareByVarState);
    Model->ModelVariableList.Sort();
}

void TCellMLAPIExportEngine::DeclareVariables(const std::string& Marker, int Width,
                                              const TDeclarationForms& Forms) {
    auto Out = [this, &Forms](const std::string& Line) {
        Forms.Second ? Output2(Line) : Output(Line);
    };
    SortByVarState();
    int Index = Forms.FirstIndex.value_or(0);
    // Starts without a value, which differs from any state, so the first declared variable opens a
    // group.
    std::optional<S> Group; // the group being written
    for (TCellMLModelVariable* V : Model->ModelVariableList) {
        if (!IsDeclared(*V))
            continue;
        // A group ends where the state changes, which works only because the list was sorted by
        // state; otherwise a section heading could appear more than once.
        if (V->VarState != Group) {
            if (Group) {
                if (Forms.Close)
                    Forms.Close();
                Out("");
            }
            Group = V->VarState;
            Section(Marker, Width,
                    *Group == S::vsState      ? "State variables"
                    : *Group == S::vsConstant ? "Constants"
                                              : "Computed variables",
                    Forms.Second);
            if (Forms.Open)
                Forms.Open(*Group);
        }
        // The number is stored before Declare is called, so that Declare can use it, and
        // GenerateEquation later puts the same Index into expressions. Starting from 1, three
        // states get 1, 2 and 3. Without FirstIndex, the indices already in the model are kept.
        if (V->VarState == S::vsState && Forms.FirstIndex)
            V->Index = Index++;
        Forms.Declare(*V);
    }
    // The loop closes a group only when another follows, so the last one is closed here, and
    // nothing is closed when no variable was declared.
    if (Group && Forms.Close)
        Forms.Close();
    Out("");
}

// With marker "//", index 0, name V and units millivolt, this gives "// 0: V (millivolt)".
std::string TCellMLAPIExportEngine::StateComment(const std::string& Marker,
                                                 const TCellMLModelVariable& Variable) {
    return Marker + " " + std::to_string(Variable.Index) + ": " + Variable.Name + " (" +
           Variable.Units + ")";
}

void TCellMLAPIExportEngine::DeclareProcedures(const std::string& Marker, int Width, bool Second,
                                               const std::vector<std::string>& Factorial,
                                               const std::vector<std::string>& Others) {
    auto Out = [this, Second](const std::string& Line) { Second ? Output2(Line) : Output(Line); };
    Section(Marker, Width, "Procedures", Second);
    // The factorial helper is written only for a model that uses it; the other lines are written
    // regardless.
    if (Model->FactorialUsed)
        for (const std::string& Line : Factorial)
            Out(Line);
    for (const std::string& Line : Others)
        Out(Line);
}

// Variables in other states get no declaration here, among them the free variable, which
// expressions write as "t".
bool TCellMLAPIExportEngine::IsDeclared(const TCellMLModelVariable& Variable) {
    return Variable.VarState == S::vsState || Variable.VarState == S::vsConstant ||
           Variable.VarState == S::vsComputed;
}

// The body works on a parameter called n, which Heading must declare, as a floating-point number
// since n is tested for NaN. For 5 the loop multiplies 5, 4, 3 and 2 into 120; for 1 or less it
// does not run and the result is 1. NaN would also skip the loop, hence its own test first. 170!
// is about 7.3e306 and still fits a double, while 171! does not.
void TCellMLAPIExportEngine::CFamilyFactorial(const std::string& Heading,
                                              const std::string& Infinity) {
    Output(Heading);
    for (const std::string& Line :
         {std::string("{"), std::string("   double res = 1;"), std::string(""),
          std::string("   if (n != n)"), std::string("      return n;   // NaN"),
          std::string("   if (n > 170)"),
          "      return " + Infinity + ";   // beyond the largest double", std::string(""),
          std::string("   while (n > 1)"), std::string("      res *= n--;"), std::string(""),
          std::string("   return res;"), std::string("}"), std::string("")})
        Output(Line);
}
