#include "CellMLAPIToCellMLASCIIEngine.h"

#include "CellMLModel.h"
#include "CommonModule.h"

using K = TMathMLNodeKind;

namespace {

// A negative number of a tree read from CellML XML is written like a unary minus, so it is
// bracketed wherever a unary minus would be.
bool IsSigned(const TMathMLEquationBinTree* Node) {
    if ((Node->Kind == K::minus || Node->Kind == K::plus) && Node->IsUnary())
        return true;
    return Node->Kind == K::cn && !Node->Text.empty() && Node->Text.front() == '-';
}

bool IsBinaryAdditive(const TMathMLEquationBinTree* Node) {
    return (Node->Kind == K::plus || Node->Kind == K::minus) && !Node->IsUnary();
}

bool IsLogical(K Kind) { return Kind == K::and_ || Kind == K::or_ || Kind == K::xor_; }

// How tightly an operand binds, following the levels of the parser: or 1, and 2, xor 3,
// == and <> 4, the orderings 5, binary + and - 6, * and / 7, prefix signs 8, primaries 9.
int Precedence(const TMathMLEquationBinTree* Node) {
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
    case ZYM_PIECEWISE_KINDS: case ZYM_ELEMENTARY_FUNCTION_KINDS: case ZYM_QUALIFIER_KINDS:
    case ZYM_TRIGONOMETRIC_KINDS: case ZYM_CONSTANT_KINDS: case K::none: case K::cn: case K::ci:
    case K::power: case K::root: case K::not_: case K::diff:
        break;
    }
    return IsSigned(Node) ? 8 : 9;
}

bool NeedsBrackets(const TMathMLEquationBinTree* Parent, const TMathMLEquationBinTree* Child,
                   bool IsRight) {
    const K Kind = Child->Kind;
    const bool RelationalOrLogical = IsRelationalKind(Kind) || IsLogical(Kind);
    switch (Parent->Kind) {
    case K::eqdef:
        return false;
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
        return IsRight ? ChildLevel <= ParentLevel : ChildLevel < ParentLevel;
    }
    case K::plus:
        return RelationalOrLogical;
    case K::minus:
        return RelationalOrLogical || (IsRight && (Kind == K::plus || Kind == K::minus || IsSigned(Child)));
    case K::times:
        return RelationalOrLogical || IsBinaryAdditive(Child);
    case K::divide:
        return RelationalOrLogical || IsBinaryAdditive(Child) ||
               (IsRight && (Kind == K::times || Kind == K::divide));
    case K::and_:
        return IsRelationalKind(Kind) || Kind == K::plus || Kind == K::minus || IsSigned(Child) ||
               Kind == K::or_ || Kind == K::xor_;
    case K::or_:
        return IsRelationalKind(Kind) || Kind == K::plus || Kind == K::minus || IsSigned(Child) ||
               Kind == K::and_ || Kind == K::xor_;
    case K::xor_:
        return IsRelationalKind(Kind) || Kind == K::plus || Kind == K::minus || IsSigned(Child) ||
               Kind == K::and_ || Kind == K::or_;
    case ZYM_PIECEWISE_KINDS: case ZYM_ELEMENTARY_FUNCTION_KINDS: case ZYM_QUALIFIER_KINDS:
    case ZYM_TRIGONOMETRIC_KINDS: case ZYM_CONSTANT_KINDS: case K::none: case K::cn: case K::ci:
    case K::power: case K::root: case K::not_: case K::diff:
        break;
    }
    return false;
}

} // namespace

TCellMLAPIToCellMLASCIIEngine::TCellMLAPIToCellMLASCIIEngine(TCellMLModel* Model,
                                                             std::string* Destination)
    : TCellMLAPIEngine(Model), Destination(Destination) {
    CommonModule().Indent.clear();
}

TCellMLAPIToCellMLASCIIEngine::~TCellMLAPIToCellMLASCIIEngine() {
    if (Destination)
        *Destination = std::move(Output);
}

void TCellMLAPIToCellMLASCIIEngine::OutputLine(const std::string& Line) {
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
    ++LineCount;
}

void TCellMLAPIToCellMLASCIIEngine::EndDefinition(TPosition Position) {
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
    CommonModule().DecIndent();
    OutputLine("enddef;");
}

void TCellMLAPIToCellMLASCIIEngine::StartCellMLUnits(TCellMLUnits* Units, TContext&) {
    Units->LineNb = LineCount;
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
    if (Position == TPosition::NextSection)
        OutputLine("");
}

void TCellMLAPIToCellMLASCIIEngine::StartMathMLEquation(TContext&) {}

void TCellMLAPIToCellMLASCIIEngine::MathMLEquation(TMathMLEquation* Equation, TPosition Position,
                                                   TContext&) {
    TMathMLEquationBinTree* Root = Equation->Tree.get();
    if (!Root)
        return;
    const std::string Text = GenerateEquation(Root, Position);
    if (!Text.empty())
        OutputLine(Text + ";");
    Equation->LineNb = Root->LineNb;
}

void TCellMLAPIToCellMLASCIIEngine::StartCellMLGroup(TCellMLGroup* Group, TContext&) {
    Group->LineNb = LineCount;
    std::string Line = "def group as ";
    if (Group->Encapsulation)
        Line += "encapsulation";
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
        if (Position == TPosition::NextSection)
            OutputLine("");
        return;
    }
    OutputLine("comp " + ComponentRef->Name + " incl");
    CommonModule().IncIndent();
    TCellMLAPIEngine::CellMLComponentRef(ComponentRef, Position, Context);
    CommonModule().DecIndent();
    OutputLine("endcomp;");
    if (Position != TPosition::Last)
        OutputLine("");
}

void TCellMLAPIToCellMLASCIIEngine::StartCellMLConnection(TCellMLConnection* Connection, TContext&) {
    Connection->LineNb = LineCount;
    OutputLine("def map between " + Connection->Component1 + " and " + Connection->Component2 +
               " for");
    CommonModule().IncIndent();
}

void TCellMLAPIToCellMLASCIIEngine::EndCellMLConnection(TPosition Position) {
    EndDefinition(Position);
}

void TCellMLAPIToCellMLASCIIEngine::CellMLMapVariables(TCellMLMapVariables* MapVariables, TContext) {
    MapVariables->LineNb = LineCount;
    OutputLine("vars " + MapVariables->Variable1 + " and " + MapVariables->Variable2 + ";");
}

// ---------------------------------------------------------------------------------------------
// Equations

std::string TCellMLAPIToCellMLASCIIEngine::Operand(TMathMLEquationBinTree* Parent,
                                                   TMathMLEquationBinTree* Child, bool IsRight) {
    std::string Text = GenerateEquation(Child, TPosition::Last);
    if (NeedsBrackets(Parent, Child, IsRight))
        return "(" + Text + ")";
    return Text;
}

std::string TCellMLAPIToCellMLASCIIEngine::GenerateEquation(TMathMLEquationBinTree* Node,
                                                            TPosition Position) {
    Node->LineNb = LineCount;
    auto Argument = [this](TMathMLEquationBinTree* Child) {
        return Child ? GenerateEquation(Child, TPosition::Last) : std::string();
    };
    switch (Node->Kind) {
    case K::cn:
        return Node->Units.empty() ? Node->Text : Node->Text + "{" + Node->Units + "}";
    case K::ci:
        return Node->Text;
    case K::eqdef:
        if (Node->Right && Node->Right->Kind == K::piecewise) {
            AddEqPiecewise(Node, Position);
            return {};
        }
        [[fallthrough]];
    case ZYM_RELATION_KINDS: case K::times: case K::divide: case K::and_: case K::or_: case K::xor_:
        return Operand(Node, Node->Left.get(), false) + Node->Text +
               Operand(Node, Node->Right.get(), true);
    case K::plus:
    case K::minus: {
        if (!Node->IsUnary())
            return Operand(Node, Node->Left.get(), false) + Node->Text +
                   Operand(Node, Node->Right.get(), true);
        TMathMLEquationBinTree* Child = Node->Left.get();
        std::string Text = Argument(Child);
        // A sign applies to one primary: anything looser is bracketed. That includes products
        // and quotients, which the parser would otherwise read with the sign on their first
        // factor, changing the tree and, in some contexts, the text written next time.
        const bool Brackets = Child && (IsRelationalKind(Child->Kind) || IsLogical(Child->Kind) ||
                                        Child->Kind == K::plus || Child->Kind == K::minus ||
                                        Child->Kind == K::times || Child->Kind == K::divide ||
                                        Child->Kind == K::not_ || IsSigned(Child));
        return Node->Text + (Brackets ? "(" + Text + ")" : Text);
    }
    case K::power: {
        double Exponent = 0;
        if (Node->Right && TCommonModule::StrToDouble(Node->Right->Text, Exponent) && Exponent == 2) {
            Node->Right->LineNb = LineCount;
            return "sqr(" + Argument(Node->Left.get()) + ")";
        }
        return Node->Text + "(" + Argument(Node->Left.get()) + ", " + Argument(Node->Right.get()) + ")";
    }
    case K::root:
        if (Node->Left && Node->Left->Kind == K::degree)
            return Node->Text + "(" + Argument(Node->Right.get()) + ", " +
                   Argument(Node->Left.get()) + ")";
        return "sqrt(" + Argument(Node->Left.get()) + ")";
    case K::log:
        if (Node->Left && Node->Left->Kind == K::logbase)
            return Node->Text + "(" + Argument(Node->Right.get()) + ", " +
                   Argument(Node->Left.get()) + ")";
        return Node->Text + "(" + Argument(Node->Left.get()) + ")";
    case K::not_:
        return "not(" + Argument(Node->Left.get()) + ")";
    case K::diff:
        return "ode(" + Argument(Node->Right.get()) + ", " + Argument(Node->Left.get()) + ")";
    case ZYM_QUALIFIER_KINDS:
        return Argument(Node->Left.get());
    case ZYM_CONSTANT_KINDS:
        return Node->Text;
    case ZYM_PIECEWISE_KINDS:
        // A piecewise inside an expression (only CellML files bring them) is written inline.
        return "(sel" + InlineCases(Node) + " endsel)";
    case ZYM_TRIGONOMETRIC_KINDS: case K::none: case K::abs: case K::exp: case K::ln: case K::floor:
    case K::ceiling: case K::factorial:
        break;
    }
    return Node->Text + "(" + Argument(Node->Left.get()) + ")";
}

std::string TCellMLAPIToCellMLASCIIEngine::InlineCases(TMathMLEquationBinTree* Node) {
    if (!Node)
        return {};
    auto Text = [this](TMathMLEquationBinTree* Child) {
        return Child ? GenerateEquation(Child, TPosition::Last) : std::string();
    };
    switch (Node->Kind) {
    case K::piecewise:
        Node->LineNb = LineCount;
        return InlineCases(Node->Left.get()) + InlineCases(Node->Right.get());
    case K::piece: {
        Node->LineNb = LineCount;
        const std::string Condition = Text(Node->Right.get());
        return " case " + Condition + ": " + Text(Node->Left.get()) + ";";
    }
    case K::otherwise:
        Node->LineNb = LineCount;
        return " otherwise: " + Text(Node->Left.get()) + ";";
    case ZYM_RELATION_KINDS: case ZYM_ARITHMETIC_KINDS: case ZYM_ELEMENTARY_FUNCTION_KINDS:
    case ZYM_LOGICAL_KINDS: case ZYM_QUALIFIER_KINDS: case ZYM_TRIGONOMETRIC_KINDS:
    case ZYM_CONSTANT_KINDS: case K::none: case K::cn: case K::ci: case K::eqdef: case K::diff:
        break;
    }
    return {};
}

void TCellMLAPIToCellMLASCIIEngine::AddEqPiecewise(TMathMLEquationBinTree* Root, TPosition Position) {
    OutputLine("");
    // The equation stands on its "sel" line, not on the blank line before it.
    Root->LineNb = LineCount;
    const int SelLineNb = LineCount;
    OutputLine(GenerateEquation(Root->Left.get(), TPosition::Last) + " = sel");
    CommonModule().IncIndent();
    AddPieceOrOtherwise(Root->Right.get(), SelLineNb);
    CommonModule().DecIndent();
    OutputLine("endsel;");
    if (Position == TPosition::NextSibling)
        OutputLine("");
}

void TCellMLAPIToCellMLASCIIEngine::AddPieceOrOtherwise(TMathMLEquationBinTree* Node, int SelLineNb) {
    if (!Node)
        return;
    switch (Node->Kind) {
    case K::piecewise:
        Node->LineNb = SelLineNb;
        AddPieceOrOtherwise(Node->Left.get(), SelLineNb);
        AddPieceOrOtherwise(Node->Right.get(), SelLineNb);
        return;
    case K::piece: {
        Node->LineNb = LineCount;
        const std::string Condition = Node->Right ? GenerateEquation(Node->Right.get(), TPosition::Last) : std::string();
        OutputLine("case " + Condition + ":");
        CommonModule().IncIndent();
        const std::string Value = Node->Left ? GenerateEquation(Node->Left.get(), TPosition::Last) : std::string();
        OutputLine(Value + ";");
        CommonModule().DecIndent();
        return;
    }
    case K::otherwise: {
        Node->LineNb = LineCount;
        OutputLine("otherwise:");
        CommonModule().IncIndent();
        const std::string Value = Node->Left ? GenerateEquation(Node->Left.get(), TPosition::Last) : std::string();
        OutputLine(Value + ";");
        CommonModule().DecIndent();
        return;
    }
    case ZYM_RELATION_KINDS: case ZYM_ARITHMETIC_KINDS: case ZYM_ELEMENTARY_FUNCTION_KINDS:
    case ZYM_LOGICAL_KINDS: case ZYM_QUALIFIER_KINDS: case ZYM_TRIGONOMETRIC_KINDS:
    case ZYM_CONSTANT_KINDS: case K::none: case K::cn: case K::ci: case K::eqdef: case K::diff:
        return;
    }
}
