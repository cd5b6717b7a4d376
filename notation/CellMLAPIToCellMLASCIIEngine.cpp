/*
 * Writes a model as indented text made of def ... enddef blocks, with equations in infix form. The
 * Start, End and item methods pass their lines to OutputLine, which appends to Output and advances
 * LineCount; elements and equation nodes take their LineNb from LineCount before their line is
 * written. A Start method deepens the indent held by CommonModule() and its End method must undo
 * that, so the calls have to come in pairs. An equation goes through GenerateEquation, which
 * either returns one line of text from WriteExpression or lets AddEqPiecewise write a block of
 * lines itself. The text reaches Destination only when the engine is destroyed.
 */
#include "CellMLAPIToCellMLASCIIEngine.h"

#include "CellMLModel.h"
#include "CommonModule.h"

#include <cassert>

using K = TMathMLNodeKind;

namespace {

// A negative number of a tree read from CellML XML is written like a unary minus, so it is
// bracketed wherever a unary minus would be.
bool IsSigned(const TMathMLEquationBinTree* Node) {
    if ((Node->Kind == K::minus || Node->Kind == K::plus) && Node->IsUnary())
        return true;
    // Only a leading minus counts; a number such as 3 is an ordinary primary.
    return Node->Kind == K::cn && !Node->Text.empty() && Node->Text.front() == '-';
}

bool IsBinaryAdditive(const TMathMLEquationBinTree* Node) {
    return (Node->Kind == K::plus || Node->Kind == K::minus) && !Node->IsUnary();
}

// not is left out because it is written as a call, not(x), which delimits its own operand.
bool IsLogical(K Kind) { return Kind == K::and_ || Kind == K::or_ || Kind == K::xor_; }

// How tightly an operand binds, following the levels of the parser: or 1, and 2, xor 3,
// == and <> 4, the orderings 5, binary + and - 6, * and / 7, prefix signs 8, primaries 9.
int Precedence(const TMathMLEquationBinTree* Node) {
    // NeedsBrackets uses these levels only under a relational parent; the arithmetic and logical
    // parents have rules of their own there.
    switch (Node->Kind) {
    case K::eqdef: return 0;
    case K::or_: return 1;
    case K::and_: return 2;
    case K::xor_: return 3;
    case K::eq:
    case K::neq: return 4;
    case K::lt:
    case K::gt:
    case K::leq:
    case K::geq: return 5;
    case K::plus:
    case K::minus: return Node->IsUnary() ? 8 : 6;
    case K::times:
    case K::divide: return 7;
    // clang-format off
    case ZYM_PIECEWISE_KINDS: case ZYM_ELEMENTARY_FUNCTION_KINDS: case ZYM_QUALIFIER_KINDS:
    case ZYM_TRIGONOMETRIC_KINDS: case ZYM_CONSTANT_KINDS: case K::none: case K::cn: case K::ci:
    case K::power: case K::root: case K::not_: case K::diff:
        break;
        // clang-format on
    }
    // A negative number such as -3 ranks with the prefix signs at 8. Names, plain numbers and
    // whatever is written as a call, like pow(a, b), rank 9.
    return IsSigned(Node) ? 8 : 9;
}

// Tells whether Child must be bracketed as an operand of the infix operator Parent. IsRight
// matters where a-(b-c) and (a-b)-c differ: without brackets the text reads as the second.
bool NeedsBrackets(const TMathMLEquationBinTree* Parent, const TMathMLEquationBinTree* Child,
                   bool IsRight) {
    const K Kind = Child->Kind;
    const bool RelationalOrLogical = IsRelationalKind(Kind) || IsLogical(Kind);
    switch (Parent->Kind) {
    // The defining equality is the loosest level, so neither of its sides needs brackets.
    case K::eqdef: return false;
    case K::eq:
    case K::neq:
    case K::lt:
    case K::gt:
    case K::leq:
    case K::geq: {
        // The levels are left-associative: a looser operand needs brackets on either side, one
        // of the same level only on the right.
        const int ParentLevel = Precedence(Parent);
        const int ChildLevel = Precedence(Child);
        // a == (b == c) keeps its brackets, as 4 <= 4 on the right, while (a == b) == c becomes a
        // == b == c. Under <, an == operand is looser (4 < 5) and is bracketed on both sides.
        return IsRight ? ChildLevel <= ParentLevel : ChildLevel < ParentLevel;
    }
    // Sums on the right stay bare: a+(b-c) is written a+b-c, which has the same value but reads
    // back as a tree folded to the left. A signed operand stays bare too, as in a+-b.
    case K::plus: return RelationalOrLogical;
    // On the right, a sum, a difference or a sign is bracketed, as in a-(b+c) and a-(-3); without
    // brackets, a-b+c would add c instead of subtracting it. On the left, a-b-c already groups as
    // intended.
    case K::minus:
        return RelationalOrLogical ||
               (IsRight && (Kind == K::plus || Kind == K::minus || IsSigned(Child)));
    // A sign binds tighter than the product, so only binary sums and differences are bracketed:
    // (a+b)*c, but a*-b.
    case K::times: return RelationalOrLogical || IsBinaryAdditive(Child);
    // A product or quotient on the right keeps its brackets, since a/(b*c) written as a/b*c would
    // multiply by c. On the left, a*b/c needs none.
    case K::divide:
        return RelationalOrLogical || IsBinaryAdditive(Child) ||
               (IsRight && (Kind == K::times || Kind == K::divide));
    // The logical operators bracket more than the precedence levels demand, for instance (a < b)
    // and (c < d). An operand of the same kind stays bare, so a and (b and c) becomes a and b and
    // c.
    case K::and_:
        return IsRelationalKind(Kind) || Kind == K::plus || Kind == K::minus || IsSigned(Child) ||
               Kind == K::or_ || Kind == K::xor_;
    case K::or_:
        return IsRelationalKind(Kind) || Kind == K::plus || Kind == K::minus || IsSigned(Child) ||
               Kind == K::and_ || Kind == K::xor_;
    case K::xor_:
        return IsRelationalKind(Kind) || Kind == K::plus || Kind == K::minus || IsSigned(Child) ||
               Kind == K::and_ || Kind == K::or_;
    // clang-format off
    case ZYM_PIECEWISE_KINDS: case ZYM_ELEMENTARY_FUNCTION_KINDS: case ZYM_QUALIFIER_KINDS:
    case ZYM_TRIGONOMETRIC_KINDS: case ZYM_CONSTANT_KINDS: case K::none: case K::cn: case K::ci:
    case K::power: case K::root: case K::not_: case K::diff:
        break;
        // clang-format on
    }
    // The remaining kinds are no infix operators: their operands stand between the parentheses of
    // a call or the keywords of a piecewise.
    return false;
}

} // namespace

TCellMLAPIToCellMLASCIIEngine::TCellMLAPIToCellMLASCIIEngine(TCellMLModel* Model,
                                                             std::string* Destination)
    : TCellMLAPIEngine(Model), Destination(Destination) {
    // The indent lives outside the engine, so what an earlier run left there must not shift the
    // first line.
    CommonModule().Indent.clear();
}

TCellMLAPIToCellMLASCIIEngine::~TCellMLAPIToCellMLASCIIEngine() {
    // A null Destination is allowed and the text is then dropped. Otherwise the string pointed to
    // must outlive the engine, and whatever it held is replaced.
    if (Destination)
        *Destination = std::move(Output);
}

void TCellMLAPIToCellMLASCIIEngine::OutputLine(const std::string& Line) {
    // Callers ask for a blank line freely and repeated requests collapse into one. A dropped line
    // returns before LineCount is advanced, which keeps the line numbers in step with the text.
    // Blank lines carry no indent.
    if (Line.empty()) {
        const size_t Size = Output.size();
        if (Size >= 4 && Output.compare(Size - 4, 4, "\r\n\r\n") == 0)
            return;
        if ((Size == 2 || Size == 3) && Output.compare(Size - 2, 2, "\r\n") == 0)
            return;
        Output += "\r\n";
    } else {
        Output += CommonModule().Indent;
        Output += Line;
        Output += "\r\n";
    }
    // One call counts as one line, so a Line with a line break inside would put the numbers
    // recorded after it out of step.
    ++LineCount;
}

void TCellMLAPIToCellMLASCIIEngine::EndDefinition(TPosition Position) {
    // The indent is reduced first so that enddef lines up with its def.
    CommonModule().DecIndent();
    OutputLine("enddef;");
    if (Position != TPosition::Last)
        OutputLine("");
}

namespace {

// " {" name ": " value, ... "}" for the values that are set; nothing when none is.
std::string Parameters(std::initializer_list<std::pair<const char*, const std::string*>> List) {
    std::string Result;
    for (const auto& [Name, Value] : List) {
        if (Value->empty())
            continue;
        // An empty Result marks the first value that is set, which opens the brace; later ones get
        // a comma. With init 1, pub unset and priv in, the result is " {init: 1, priv: in}".
        Result += Result.empty() ? " {" : ", ";
        Result += Name;
        Result += ": ";
        Result += *Value;
    }
    if (!Result.empty())
        Result += "}";
    return Result;
}

} // namespace

void TCellMLAPIToCellMLASCIIEngine::StartCellMLModel(TCellMLModel* Model, TContext&) {
    Model->LineNb = LineCount;
    OutputLine("def model " + Model->Name + " as");
    CommonModule().IncIndent();
}

void TCellMLAPIToCellMLASCIIEngine::EndCellMLModel() {
    // EndDefinition is not used here because it takes a position and may add a blank line; the
    // model's enddef gets none.
    CommonModule().DecIndent();
    OutputLine("enddef;");
}

void TCellMLAPIToCellMLASCIIEngine::StartCellMLUnits(TCellMLUnits* Units, TContext&) {
    Units->LineNb = LineCount;
    // The block is indented and closed by enddef in both forms, even when a base unit has no lines
    // inside.
    OutputLine("def unit " + Units->Name + (Units->BaseUnits ? " as base unit" : " from"));
    CommonModule().IncIndent();
}

void TCellMLAPIToCellMLASCIIEngine::CellMLUnit(TCellMLUnit* Unit, TContext) {
    Unit->LineNb = LineCount;
    OutputLine("unit " + Unit->Name +
               Parameters({{"pref", &Unit->Prefix},
                           {"expo", &Unit->Exponent},
                           {"mult", &Unit->Multiplier},
                           {"off", &Unit->Offset}}) +
               ";");
}

void TCellMLAPIToCellMLASCIIEngine::EndCellMLUnits(TPosition Position) { EndDefinition(Position); }

void TCellMLAPIToCellMLASCIIEngine::StartCellMLComponent(TCellMLComponent* Component, TContext&) {
    Component->LineNb = LineCount;
    OutputLine("def comp " + Component->Name + " as");
    CommonModule().IncIndent();
}

void TCellMLAPIToCellMLASCIIEngine::EndCellMLComponent(TPosition Position) {
    EndDefinition(Position);
}

void TCellMLAPIToCellMLASCIIEngine::CellMLVariable(TCellMLVariable* Variable, TPosition Position,
                                                   TContext) {
    Variable->LineNb = LineCount;
    OutputLine("var " + Variable->Name + ": " + Variable->Units +
               Parameters({{"init", &Variable->InitialValue},
                           {"pub", &Variable->PublicInterface},
                           {"priv", &Variable->PrivateInterface}}) +
               ";");
    // Variables follow one another without gaps; only the last one before another section is set
    // off.
    if (Position == TPosition::NextSection)
        OutputLine("");
}

void TCellMLAPIToCellMLASCIIEngine::StartMathMLEquation(TContext&) {}

void TCellMLAPIToCellMLASCIIEngine::MathMLEquation(TMathMLEquation* Equation, TPosition Position,
                                                   TContext&) {
    TMathMLEquationBinTree* Root = Equation->Tree.get();
    // An equation without a tree writes nothing and keeps the line number it had.
    if (!Root)
        return;
    const std::string Text = GenerateEquation(Root, Position);
    // An empty text means that AddEqPiecewise has already written the equation's lines; without
    // this test a lone ";" would follow them.
    if (!Text.empty())
        OutputLine(Text + ";");
    // Must come after the generation, which settles the root's line: a piecewise equation may move
    // down by one blank line.
    Equation->LineNb = Root->LineNb;
}

void TCellMLAPIToCellMLASCIIEngine::StartCellMLGroup(TCellMLGroup* Group, TContext&) {
    Group->LineNb = LineCount;
    std::string Line = "def group as ";
    if (Group->Encapsulation)
        Line += "encapsulation";
    // With both relationships set and the name N, the line reads "def group as encapsulation and
    // containment N for". The name belongs to containment and is not written without it.
    if (Group->Encapsulation && Group->Containment)
        Line += " and ";
    if (Group->Containment) {
        Line += "containment";
        if (!Group->Name.empty())
            Line += " " + Group->Name;
    }
    OutputLine(Line + " for");
    CommonModule().IncIndent();
}

void TCellMLAPIToCellMLASCIIEngine::EndCellMLGroup(TPosition Position) { EndDefinition(Position); }

void TCellMLAPIToCellMLASCIIEngine::CellMLComponentRef(TCellMLComponentRef* ComponentRef,
                                                       TPosition Position, TContext Context) {
    ComponentRef->LineNb = LineCount;
    if (ComponentRef->ComponentRefList.Empty()) {
        OutputLine("comp " + ComponentRef->Name + ";");
        // A plain reference is set off only from the next section, whereas an incl block below is
        // followed by a blank line unless it comes last.
        if (Position == TPosition::NextSection)
            OutputLine("");
        return;
    }
    OutputLine("comp " + ComponentRef->Name + " incl");
    CommonModule().IncIndent();
    // The qualified call runs the base class's version; an unqualified one would enter this
    // override again without end. Whatever lines it brings about are indented between incl and
    // endcomp.
    TCellMLAPIEngine::CellMLComponentRef(ComponentRef, Position, Context);
    CommonModule().DecIndent();
    OutputLine("endcomp;");
    if (Position != TPosition::Last)
        OutputLine("");
}

void TCellMLAPIToCellMLASCIIEngine::StartCellMLConnection(TCellMLConnection* Connection,
                                                          TContext&) {
    Connection->LineNb = LineCount;
    OutputLine("def map between " + Connection->Component1 + " and " + Connection->Component2 +
               " for");
    CommonModule().IncIndent();
}

void TCellMLAPIToCellMLASCIIEngine::EndCellMLConnection(TPosition Position) {
    EndDefinition(Position);
}

void TCellMLAPIToCellMLASCIIEngine::CellMLMapVariables(TCellMLMapVariables* MapVariables,
                                                       TContext) {
    MapVariables->LineNb = LineCount;
    OutputLine("vars " + MapVariables->Variable1 + " and " + MapVariables->Variable2 + ";");
}

// ---------------------------------------------------------------------------------------------
// Equations

namespace {

// The otherwise of a piecewise that has no piece: the notation has no such piecewise, and writes
// its value.
TMathMLEquationBinTree* OtherwiseOnly(const std::vector<TMathMLEquationBinTree*>& Cases) {
    // An otherwise without a value does not qualify and takes the ordinary piecewise route, as
    // does an empty list of cases.
    return Cases.size() == 1 && Cases[0]->Kind == K::otherwise && Cases[0]->Left ? Cases[0]
                                                                                 : nullptr;
}

// One step of writing an expression: a node to write, or, without a node, a text to append.
struct TWriteStep {
    // A null Node is what marks a text step. Text is only a view, so it must refer to a literal or
    // to the Text of a tree node, which stays unchanged during the walk.
    TMathMLEquationBinTree* Node = nullptr;
    std::string_view Text;
};

} // namespace

std::string TCellMLAPIToCellMLASCIIEngine::GenerateEquation(TMathMLEquationBinTree* Node,
                                                            TPosition Position) {
    // Only a piecewise that is the whole right side of a definition gets the form on several
    // lines. Deeper ones, as in x = 1+piecewise, are written inline by WriteExpression.
    if (Node->Kind == K::eqdef && Node->Right && Node->Right->Kind == K::piecewise) {
        // This number stands if AddEqPiecewise writes a single line; for a sel block it is
        // replaced there.
        Node->LineNb = LineCount;
        AddEqPiecewise(Node, Position);
        return {};
    }
    std::string Text;
    WriteExpression(Node, Text);
    return Text;
}

// The walk keeps its own stack of what is left to write: a sum of many terms is as deep a tree
// as it has terms, folded to the left (as the notation reads it) or to the right (as CellML
// files bring it).
void TCellMLAPIToCellMLASCIIEngine::WriteExpression(TMathMLEquationBinTree* Root,
                                                    std::string& Out) {
    std::vector<TWriteStep> Steps{{Root, {}}};
    // What a node is written as, in order; pushed on the stack in reverse.
    TWriteStep Pieces[12];
    // The longest entry has seven pieces, an infix operator with both operands bracketed: "(", a,
    // ")", operator, "(", b, ")". A call with two arguments takes six. The cases of a piecewise
    // have no upper bound and bypass the array.
    int NbOfPieces = 0;
    auto Text = [&](std::string_view Piece) { Pieces[NbOfPieces++] = {nullptr, Piece}; };
    auto Write = [&](TMathMLEquationBinTree* Child) {
        if (Child)
            Pieces[NbOfPieces++] = {Child, {}};
    };
    // Name(First) or Name(First, Second).
    auto Call = [&](std::string_view Name, TMathMLEquationBinTree* First,
                    TMathMLEquationBinTree* Second = nullptr) {
        Text(Name);
        Text("(");
        Write(First);
        if (Second) {
            Text(", ");
            Write(Second);
        }
        Text(")");
    };
    auto Operand = [&](TMathMLEquationBinTree* Parent, TMathMLEquationBinTree* Child,
                       bool IsRight) {
        // Brackets become steps of their own around the child, so they close only after the
        // child's whole subtree has been written.
        const bool Brackets = Child && NeedsBrackets(Parent, Child, IsRight);
        if (Brackets)
            Text("(");
        Write(Child);
        if (Brackets)
            Text(")");
    };
    while (!Steps.empty()) {
        const TWriteStep Step = Steps.back();
        Steps.pop_back();
        TMathMLEquationBinTree* Node = Step.Node;
        if (!Node) {
            Out += Step.Text;
            continue;
        }
        // LineCount is the number of the line this text will go to, as the caller outputs it
        // afterwards. Nodes that the walk skips must be given their number by hand, as some of the
        // branches below do.
        Node->LineNb = LineCount;
        NbOfPieces = 0;
        switch (Node->Kind) {
        case K::cn:
            // A number with units is written as 3{ms}. Here, as for the other leaves, continue
            // goes straight to the next step because there are no pieces to push.
            Out += Node->Text;
            if (!Node->Units.empty()) {
                Out += '{';
                Out += Node->Units;
                Out += '}';
            }
            continue;
        case K::ci:
        case ZYM_CONSTANT_KINDS: Out += Node->Text; continue;
        case K::plus:
        case K::minus:
            if (Node->IsUnary()) {
                // A sign applies to one primary: anything looser is bracketed. That includes
                // products and quotients, which the parser would otherwise read with the sign
                // on their first factor, changing the tree and, in some contexts, the text
                // written next time.
                TMathMLEquationBinTree* Child = Node->Left.get();
                // The child is bracketed in -(a*b) and -(-3), but not in -sin(x) or -pow(a, b),
                // which are calls. not is bracketed although it is a call as well.
                const bool Brackets =
                    Child &&
                    (IsRelationalKind(Child->Kind) || IsLogical(Child->Kind) ||
                     Child->Kind == K::plus || Child->Kind == K::minus || Child->Kind == K::times ||
                     Child->Kind == K::divide || Child->Kind == K::not_ || IsSigned(Child));
                Text(Node->Text);
                if (Brackets)
                    Text("(");
                Write(Child);
                if (Brackets)
                    Text(")");
                break;
            }
            [[fallthrough]];
        // clang-format off
        case K::eqdef: case ZYM_RELATION_KINDS: case K::times: case K::divide: case K::and_:
        case K::or_: case K::xor_:
            // clang-format on
            assert(Node->Left && Node->Right && "an infix operator has two operands");
            Operand(Node, Node->Left.get(), false);
            Text(Node->Text);
            Operand(Node, Node->Right.get(), true);
            break;
        case K::power: {
            assert(Node->Left && Node->Right && "a power has a base and an exponent");
            double Exponent = 0;
            // The exponent is compared by value, not by spelling. For 2 the result is sqr(base),
            // and the exponent's own text and units are not written.
            if (Node->Right && TCommonModule::StrToDouble(Node->Right->Text, Exponent) &&
                Exponent == 2) {
                // sqr leaves the exponent out of the steps, so the walk will not number it.
                Node->Right->LineNb = LineCount;
                Call("sqr", Node->Left.get());
                break;
            }
            Call(Node->Text, Node->Left.get(), Node->Right.get());
            break;
        }
        case K::root:
        case K::log: {
            assert(Node->Left && "a root or a logarithm has an argument");
            // With a qualifier, Left holds the degree or base and Right the argument; without one,
            // Left is the argument. The argument is written first in both cases: a root of x with
            // degree 3 becomes root(x, 3).
            const K Qualifier = Node->Kind == K::root ? K::degree : K::logbase;
            if (Node->Left && Node->Left->Kind == Qualifier) {
                assert(Node->Right && "a qualified root or logarithm has an argument");
                Call(Node->Text, Node->Right.get(), Node->Left.get());
                break;
            }
            // A root without a degree is a square root and changes its name; log keeps its own.
            Call(Node->Kind == K::root ? std::string_view("sqrt") : std::string_view(Node->Text),
                 Node->Left.get());
            break;
        }
        case K::not_: Call("not", Node->Left.get()); break;
        case K::diff:
            assert(Node->Left && Node->Right && "a derivative has a variable and a bound variable");
            // The operands are written in reverse: Left t and Right x give ode(x, t).
            Call("ode", Node->Right.get(), Node->Left.get());
            break;
        // A qualifier adds no text of its own, so a degree holding 3 appears simply as 3 in its
        // call.
        case ZYM_QUALIFIER_KINDS: Write(Node->Left.get()); break;
        case ZYM_PIECEWISE_KINDS: {
            // A piecewise inside an expression (only CellML files bring them) is written inline.
            // Its cases go straight on the stack, so that there is no limit on their number.
            for (TMathMLEquationBinTree* Link = Node; Link && Link->Kind == K::piecewise;
                 Link = Link->Left.get())
                Link->LineNb = LineCount;
            // The list leaves out the links, which is why the loop above numbers them. A piece or
            // otherwise met on its own comes back as a list of one.
            const std::vector<TMathMLEquationBinTree*> Cases = PiecewiseCases(Node);
            if (TMathMLEquationBinTree* Otherwise = OtherwiseOnly(Cases)) {
                Otherwise->LineNb = LineCount;
                // The closing bracket is pushed first so that it is popped last. The brackets are
                // written here because NeedsBrackets does not ask for them around a piecewise.
                Steps.push_back({nullptr, ")"});
                Steps.push_back({Otherwise->Left.get(), {}});
                Out += '(';
                continue;
            }
            // The finished text looks like "(sel case a < b: 1; otherwise: 2; endsel)".
            Steps.push_back({nullptr, " endsel)"});
            {
                // The stack reverses the order, so the cases are taken from last to first and the
                // parts of a case are pushed from its semicolon back to its keyword.
                for (auto It = Cases.rbegin(); It != Cases.rend(); ++It) {
                    TMathMLEquationBinTree* Case = *It;
                    Case->LineNb = LineCount;
                    // A piece keeps its value in Left and its condition in Right, yet the
                    // condition is written first. A case that is neither a piece nor an otherwise
                    // adds no text.
                    if (Case->Kind == K::piece) {
                        Steps.push_back({nullptr, ";"});
                        if (Case->Left)
                            Steps.push_back({Case->Left.get(), {}});
                        Steps.push_back({nullptr, ": "});
                        if (Case->Right)
                            Steps.push_back({Case->Right.get(), {}});
                        Steps.push_back({nullptr, " case "});
                    } else if (Case->Kind == K::otherwise) {
                        Steps.push_back({nullptr, ";"});
                        if (Case->Left)
                            Steps.push_back({Case->Left.get(), {}});
                        Steps.push_back({nullptr, " otherwise: "});
                    }
                }
            }
            // Can go straight to Out, as the steps pushed above have not run yet.
            Out += "(sel";
            continue;
        }
        // clang-format off
        case ZYM_TRIGONOMETRIC_KINDS: case K::none: case K::abs: case K::exp: case K::ln: case K::floor:
        case K::ceiling: case K::factorial:
            // clang-format on
            Call(Node->Text, Node->Left.get());
            break;
        }
        // For a-(b+c) the pieces are a, "-", "(", b+c, ")". Pushed from the last to the first,
        // they are popped in reading order, and b+c is expanded in turn before ")" is reached.
        for (int I = NbOfPieces; I-- > 0;)
            Steps.push_back(Pieces[I]);
    }
}

// Writes a definition whose right side is a piecewise, semicolons included, so the caller has
// nothing to add. Root must be an eqdef with both operands present.
void TCellMLAPIToCellMLASCIIEngine::AddEqPiecewise(TMathMLEquationBinTree* Root,
                                                   TPosition Position) {
    if (TMathMLEquationBinTree* Otherwise = OtherwiseOnly(PiecewiseCases(Root->Right.get()))) {
        // Nothing to choose from (only CellML files bring such a piecewise): the value itself.
        for (TMathMLEquationBinTree* Link = Root->Right.get(); Link && Link->Kind == K::piecewise;
             Link = Link->Left.get())
            Link->LineNb = LineCount;
        Otherwise->LineNb = LineCount;
        std::string Text;
        // Both sides are appended to one string around the root's " = ", which gives a single line
        // such as x = 1;.
        WriteExpression(Root->Left.get(), Text);
        Text += Root->Text;
        WriteExpression(Otherwise->Left.get(), Text);
        OutputLine(Text + ";");
        return;
    }
    OutputLine("");
    // The equation stands on its "sel" line, not on the blank line before it.
    Root->LineNb = LineCount;
    // Kept in a variable because the OutputLine call below advances LineCount, while the links
    // still belong to the sel line.
    const int SelLineNb = LineCount;
    // The left side is turned into text before OutputLine runs, so its nodes carry the number of
    // the sel line.
    OutputLine(GenerateEquation(Root->Left.get(), TPosition::Last) + " = sel");
    CommonModule().IncIndent();
    for (TMathMLEquationBinTree* Link = Root->Right.get(); Link && Link->Kind == K::piecewise;
         Link = Link->Left.get())
        Link->LineNb = SelLineNb;
    for (TMathMLEquationBinTree* Case : PiecewiseCases(Root->Right.get())) {
        // PiecewiseCases returns whatever is not a link, so other kinds have to be filtered out
        // here.
        if (Case->Kind != K::piece && Case->Kind != K::otherwise)
            continue;
        Case->LineNb = LineCount;
        // The condition is generated before its line is written and the value only after it, so
        // the nodes of each carry the number of their own line. A missing condition leaves "case
        // :".
        if (Case->Kind == K::piece)
            OutputLine("case " +
                       (Case->Right ? GenerateEquation(Case->Right.get(), TPosition::Last)
                                    : std::string()) +
                       ":");
        else
            OutputLine("otherwise:");
        CommonModule().IncIndent();
        // The value stands one level below its case. If it is itself a piecewise, GenerateEquation
        // writes it inline, as it is not under an eqdef.
        OutputLine(
            (Case->Left ? GenerateEquation(Case->Left.get(), TPosition::Last) : std::string()) +
            ";");
        CommonModule().DecIndent();
    }
    CommonModule().DecIndent();
    OutputLine("endsel;");
    // If the next equation is a piecewise block too, it asks for a blank line of its own, and
    // OutputLine merges the two.
    if (Position == TPosition::NextSibling)
        OutputLine("");
}
