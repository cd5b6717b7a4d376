/*
 * Loads an XML file and fills the model given to the constructor with its units, components,
 * groups and connections, turning each equation into a binary tree. Execute walks the document
 * from the top down: a parse method adds an object to its parent's list, then fills it from
 * attributes and child elements. Equations follow a recursive path, where ParseMathMLEquation
 * hands an 'apply' element to ParseApply, which calls it back for the operands. FirstEqMet carries
 * state between these calls and has to be reset before each equation. The first exception ends the
 * reading and becomes one message on the file, so the model keeps what was added before it.
 */
#include "CellMLFileToCellMLAPIEngine.h"

#include "CellMLModel.h"
#include "CellMLStructure.h"
#include "CommonModule.h"
#include "XmlDocument.h"

#include <algorithm>
#include <stdexcept>

using K = TMathMLNodeKind;

namespace {

// The operands an element of each kind takes in an 'apply' element, as the equation trees
// shape its node: n-ary operators fold into a chain of binary nodes (one operand: no node at
// all), minus is unary or binary, functions have their argument on the left, root and log take
// an optional qualifier first, diff its bound variable first. Operand: no operator at all.
enum class TOperatorShape { Operand, NAry, Minus, Binary, Unary, Qualified, Derivative };

// ParseApply picks its branch from this shape, and ParseMathMLEquation uses it to refuse an
// operator that stands where a value should. A kind that takes operands therefore needs a shape
// here before an equation can use it.
TOperatorShape OperatorShape(K Kind) {
    switch (Kind) {
    // clang-format off
    case K::plus: case K::times: case K::and_: case K::or_: case K::xor_:
        // clang-format on
        return TOperatorShape::NAry;
    case K::minus: return TOperatorShape::Minus;
    case K::eqdef:
    case ZYM_RELATION_KINDS:
    case K::divide:
    case K::power: return TOperatorShape::Binary;
    // clang-format off
    case K::abs: case K::exp: case K::ln: case K::floor: case K::ceiling: case K::factorial: case K::not_:
    case ZYM_TRIGONOMETRIC_KINDS:
        // clang-format on
        return TOperatorShape::Unary;
    case K::root:
    case K::log: return TOperatorShape::Qualified;
    case K::diff: return TOperatorShape::Derivative;
    // clang-format off
    case ZYM_PIECEWISE_KINDS: case ZYM_QUALIFIER_KINDS: case ZYM_CONSTANT_KINDS: case K::none: case K::cn:
    case K::ci:
        // clang-format on
        return TOperatorShape::Operand;
    }
    // Each case above returns, so this line serves only a value that no case lists, which then
    // counts as no operator.
    return TOperatorShape::Operand;
}

// Whether a real number of the file is too large for a double: CellML sets no bound, so it is
// a number, infinity, which has no finite text of its own.
bool IsBeyondDouble(const std::string& Number) {
    // The answer comes from two converters that disagree: StrToDouble refuses the text while
    // StrToCellMLReal accepts it. A text such as '1e400', past the largest double of about
    // 1.8e308, is the case meant. Text that both refuse gives false and is handled by the callers
    // like any ordinary number.
    double Value = 0;
    return !TCommonModule::StrToDouble(Number, Value) &&
           TCommonModule::StrToCellMLReal(Number, Value);
}

// An attribute that must be a number: its canonical text (the text as written for a number
// beyond a double), or empty when absent.
std::string NumberAttribute(const TXmlNode& Node, const char* Name) {
    const std::string Value = Node.Attribute(Name);
    // This test has to come before SimplifyDblNbStr, which is kept for numbers a double can hold.
    // The empty test below also keeps an absent attribute empty instead of passing it on as a
    // number.
    if (IsBeyondDouble(Value))
        return TrimBlanks(Value);
    return Value.empty() ? Value : TCommonModule::SimplifyDblNbStr(Value);
}

// An optional sign and digits, as a units prefix may be written instead of a name.
bool IsIntegerText(const std::string& Text) {
    // Start skips one sign. For '-' alone, Start and the size are both 1, so the size test fails;
    // without it, all_of would accept the empty range. '-3' passes and '1.0' fails at the dot.
    // Blanks are refused too, so the caller trims first.
    const size_t Start = !Text.empty() && (Text[0] == '+' || Text[0] == '-') ? 1 : 0;
    return Text.size() > Start &&
           std::all_of(Text.begin() + static_cast<std::ptrdiff_t>(Start), Text.end(),
                       [](char C) { return C >= '0' && C <= '9'; });
}

// The MathML children that take part: elements only (comments never take an operand's place).
std::vector<TXmlNode> MathMLChildren(const TXmlNode& Node) {
    // Callers count and index this list, for instance taking entry 0 as the operator of an 'apply'
    // element. Blank text between elements would shift those positions, so it is dropped along
    // with the comments.
    std::vector<TXmlNode> Result;
    for (const TXmlNode& Child : Node.Children())
        if (Child.IsElement())
            Result.push_back(Child);
    return Result;
}

// "the 'sin' element on line 12", the line left out when unknown.
std::string ElementOnLine(const TXmlNode& Node) {
    const long Line = Node.Line();
    return "the '" + Node.Name() + "' element" +
           (Line > 0 ? " on line " + std::to_string(Line) : std::string());
}

// "none was given", "1 was given", "3 were given".
std::string Given(size_t Count) {
    if (Count == 0)
        return "none was given";
    return std::to_string(Count) + (Count == 1 ? " was given" : " were given");
}

// A 'math' element without a namespace is accepted as well as one in the MathML namespace. One in
// another namespace gives false, and ParseCellMLComponent then reads no equations from it.
bool IsMathElement(const TXmlNode& Node) {
    if (!Node.IsElement() || Node.LocalName() != "math")
        return false;
    const std::string Namespace = Node.Namespace();
    return Namespace == CellMLNamespaces::MathML || Namespace.empty();
}

std::string Unrecognised(const TXmlNode& Node) {
    return "the '" + Node.Name() + "' element, which value is '" + TrimBlanks(Node.Text()) +
           "', is not recognised.";
}

} // namespace

// Nothing is read here. The model is filled in place by Execute, so it must still exist when that
// runs.
TCellMLFileToCellMLAPIEngine::TCellMLFileToCellMLAPIEngine(std::string FileName, bool ReportErrors,
                                                           TCellMLModel* Model)
    : FileName(std::move(FileName)), Model(Model), ReportErrors(ReportErrors) {}

// ErrorFound is set on each failure path whether or not ReportErrors is on, so a silent run still
// records that something went wrong. The model is parsed before the structure rules are checked,
// and an exception in the first step skips the second.
void TCellMLFileToCellMLAPIEngine::Execute() {
    if (ReportErrors)
        CommonModule().ClearSpecMsgs(FileName);
    try {
        TXmlDocument Document;
        Document.Load(FileName);
        for (const TXmlNode& Child : Document.Children())
            ParseCellMLDocument(Child);
        // What the model cannot show: the rules about the XML itself.
        for (const TXmlNode& Child : Document.Children()) {
            if (!Child.IsElement())
                continue;
            // Unlike an exception from the parse methods, a structure problem does not end the
            // run: the loop goes on, each problem gets its own message, and the parsed model stays
            // as it is.
            for (const std::string& Problem : CellMLStructureProblems(Child)) {
                ErrorFound = true;
                if (ReportErrors)
                    CommonModule().AddMsg(TMsgKind::Error, FileName, false, Problem);
            }
        }
    } catch (const TXmlError& Error) {
        // At the place the parser names, which the file's raw text shows when it is opened.
        ErrorFound = true;
        const int Line = Error.Line > 0 ? static_cast<int>(Error.Line) : -1;
        const int Column = Line > 0 && Error.Column > 0 ? static_cast<int>(Error.Column) : -1;
        if (ReportErrors)
            CommonModule().AddMsg(TMsgKind::Error, FileName, false, Error.Text, Column, Line);
    } catch (const std::exception& Error) {
        // Errors thrown by the parse methods arrive here with no position of their own. That is
        // why many of their messages name the line in the text itself, through ElementOnLine.
        ErrorFound = true;
        if (ReportErrors)
            CommonModule().AddMsg(TMsgKind::Error, FileName, false, Error.what());
    }
}

// Document-level nodes that are not a CellML model, such as comments before the root, are passed
// over without an error, and the model is then left untouched.
void TCellMLFileToCellMLAPIEngine::ParseCellMLDocument(const TXmlNode& Node) {
    if (CellMLElementName(Node) != "model")
        return;
    Model->Name = Node.Attribute("name");
    for (const TXmlNode& Child : Node.Children())
        ParseCellMLModel(Child);
}

// The null component tells ParseCellMLUnits that these units belong to the model itself. Child
// elements with other names are skipped without a message at this point.
void TCellMLFileToCellMLAPIEngine::ParseCellMLModel(const TXmlNode& Node) {
    const std::string Name = CellMLElementName(Node);
    if (Name == "units")
        ParseCellMLUnits(Node, nullptr);
    else if (Name == "component")
        ParseCellMLComponent(Node);
    else if (Name == "group")
        ParseCellMLGroup(Node);
    else if (Name == "connection")
        ParseCellMLConnection(Node);
}

void TCellMLFileToCellMLAPIEngine::ParseCellMLUnits(const TXmlNode& Node,
                                                    TCellMLComponent* Component) {
    // The owner decides both the list and the parent given to the new object. The list receives
    // the object first and the returned pointer is used to fill it, so an exception further down
    // leaves partly filled units in the model.
    TCellMLUnits* Units = Component
                              ? Component->UnitsList.Add(std::make_unique<TCellMLUnits>(Component))
                              : Model->UnitsList.Add(std::make_unique<TCellMLUnits>(Model));
    Units->Name = Node.Attribute("name");
    // An absent attribute is accepted and means 'no'. The comparison is exact, so 'Yes' or ' yes'
    // raises the error.
    const std::string BaseUnits = Node.Attribute("base_units");
    if (!BaseUnits.empty() && BaseUnits != "yes" && BaseUnits != "no")
        throw std::runtime_error(
            "the 'base_units' attribute must have a value equal to 'yes' or 'no'.");
    Units->BaseUnits = BaseUnits == "yes";
    for (const TXmlNode& Child : Node.Children())
        if (CellMLElementName(Child) == "unit")
            ParseCellMLUnit(Child, Units);
}

void TCellMLFileToCellMLAPIEngine::ParseCellMLUnit(const TXmlNode& Node, TCellMLUnits* Units) {
    TCellMLUnit* Unit = Units->UnitList.Add(std::make_unique<TCellMLUnit>(Units));
    // The name stored here is that of the units referred to, taken from the 'units' attribute; the
    // element gives no name to itself.
    Unit->Name = Node.Attribute("units");
    // A prefix is a name or an integer: any other number ("1.0") stays as written, for
    // validation to refuse.
    const std::string Prefix = Node.Attribute("prefix");
    // Blanks are removed only around an integer: ' -3 ' becomes '-3', whereas ' milli ' is stored
    // with its blanks.
    Unit->Prefix = IsIntegerText(TrimBlanks(Prefix)) ? TrimBlanks(Prefix) : Prefix;
    // These three stay empty when the file does not give them. No default is filled in here, so a
    // reader of the model can tell an absent exponent from one written as 1.
    Unit->Exponent = NumberAttribute(Node, "exponent");
    Unit->Multiplier = NumberAttribute(Node, "multiplier");
    Unit->Offset = NumberAttribute(Node, "offset");
}

void TCellMLFileToCellMLAPIEngine::ParseCellMLComponent(const TXmlNode& Node) {
    TCellMLComponent* Component =
        Model->ComponentList.Add(std::make_unique<TCellMLComponent>(Model));
    Component->Name = Node.Attribute("name");
    for (const TXmlNode& Child : Node.Children()) {
        const std::string Name = CellMLElementName(Child);
        if (Name == "units") {
            ParseCellMLUnits(Child, Component);
        } else if (Name == "variable") {
            TCellMLVariable* Variable =
                Component->VariableList.Add(std::make_unique<TCellMLVariable>(Component));
            Variable->Name = Child.Attribute("name");
            Variable->Units = Child.Attribute("units");
            Variable->InitialValue = NumberAttribute(Child, "initial_value");
            Variable->PublicInterface = Child.Attribute("public_interface");
            Variable->PrivateInterface = Child.Attribute("private_interface");
        } else if (IsMathElement(Child)) {
            // Each element directly inside 'math' becomes one equation of the component, in file
            // order.
            for (const TXmlNode& EquationNode : Child.Children()) {
                auto Equation = std::make_unique<TMathMLEquation>(Component);
                // Without this reset, the top equality of the second equation would be read as a
                // comparison (eq) instead of a definition (eqdef), because the flag would still be
                // set by the first.
                FirstEqMet = false;
                Equation->Tree = ParseMathMLEquation(EquationNode, false);
                // The tree is null for text and comments between the equations. The equation made
                // for such a node is then dropped instead of being added to the list.
                if (Equation->Tree)
                    Component->EquationList.Add(std::move(Equation));
            }
        } else if (Name == "reaction") {
            // This ends the reading of the whole file, not just of the component: what follows the
            // reaction is not read.
            throw std::runtime_error("this model appears to contain reactions, a feature that is "
                                     "not currently supported by ZYM.");
        }
    }
}

// Both notations are first brought to a single number text, and the node is built from that text
// and the units at the end. The checks on type and base come first because the text alone would
// not show how it was meant to be read.
TMathMLTree TCellMLFileToCellMLAPIEngine::ParseNumber(const TXmlNode& Node) {
    const std::string Type = Node.Attribute("type");
    std::string Number;
    if (Type == "e-notation") {
        // <cn type="e-notation">mantissa<sep/>exponent</cn>
        std::string Mantissa, Exponent;
        // Text goes to the mantissa until 'sep' is met and to the exponent afterwards. It is
        // appended, not assigned, because a comment inside the element can split one number into
        // several text nodes.
        bool AfterSep = false;
        for (const TXmlNode& Part : Node.Children()) {
            if (Part.IsElement() && Part.Name() == "sep")
                AfterSep = true;
            else if (Part.Kind() == TXmlNode::TKind::Text)
                (AfterSep ? Exponent : Mantissa) += Part.Text();
        }
        // Blanks are trimmed before the two parts are joined. ' 1.5 <sep/> 3 ' thus gives '1.5e3',
        // where the untrimmed parts would leave blanks inside the number.
        Mantissa = TrimBlanks(Mantissa);
        Exponent = TrimBlanks(Exponent);
        if (!AfterSep || Mantissa.empty() || Exponent.empty())
            throw std::runtime_error("'" + TrimBlanks(Node.Text()) +
                                     "' is not a valid floating point value");
        Number = Mantissa + "e" + Exponent;
    } else if (Type.empty() || Type == "real" || Type == "integer") {
        const std::string Base = Node.Attribute("base");
        if (!Base.empty() && TrimBlanks(Base) != "10")
            throw std::runtime_error("the 'cn' element in base " + Base + " is not supported.");
        Number = TrimBlanks(Node.Text());
    } else {
        throw std::runtime_error("the 'cn' element of type '" + Type + "' is not supported.");
    }
    // The attribute is looked up by its namespace first, then by its literal prefixed name if that
    // gives nothing. Units still empty after both are stored that way and raise no error here.
    std::string Units = Node.AttributeNS(CellMLNamespaces::CellML, "units");
    if (Units.empty())
        Units = Node.Attribute("cellml:units");
    if (IsBeyondDouble(Number)) {
        // Infinity, read as <infinity/> is (1/0), the number keeping its units.
        double Value = 0;
        // The value is converted again because only its sign is needed now: '-1e400' becomes -1/0
        // and '1e400' becomes 1/0. The units go on the numerator and the denominator is
        // dimensionless, so the quotient has the units of the number.
        TCommonModule::StrToCellMLReal(Number, Value);
        auto Result = std::make_unique<TMathMLEquationBinTree>(FileName, K::divide);
        Result->Left =
            std::make_unique<TMathMLEquationBinTree>(FileName, Units, Value < 0 ? "-1" : "1");
        Result->Right = std::make_unique<TMathMLEquationBinTree>(FileName, "dimensionless", "0");
        return Result;
    }
    return std::make_unique<TMathMLEquationBinTree>(FileName, Units,
                                                    TCommonModule::SimplifyDblNbStr(Number));
}

// Null is returned only for a node that is not an element; an element gives a tree or an
// exception. Callers that pass nodes from MathMLChildren therefore need no null test.
// InsidePiecewise is handed down unchanged through operators and qualifiers, and ParsePiece is
// what turns it on.
TMathMLTree TCellMLFileToCellMLAPIEngine::ParseMathMLEquation(const TXmlNode& Node,
                                                              bool InsidePiecewise) {
    if (!Node.IsElement())
        return nullptr;
    const std::string Name = Node.Name();
    if (Name == "cn")
        return ParseNumber(Node);
    if (Name == "ci")
        return std::make_unique<TMathMLEquationBinTree>(FileName, TrimBlanks(Node.Text()));
    if (Name == "apply")
        return ParseApply(Node, InsidePiecewise);
    if (Name == "semantics") {
        // The mathematics, then annotations of it, which are left aside.
        const std::vector<TXmlNode> Children = MathMLChildren(Node);
        if (Children.empty())
            throw std::runtime_error(ElementOnLine(Node) +
                                     " is empty, where mathematics is expected.");
        return ParseMathMLEquation(Children[0], InsidePiecewise);
    }
    if (Name == "notanumber" || Name == "infinity") {
        // 0/0 and 1/0, which floating point makes NaN and infinity.
        auto Number = [this](const char* Text) {
            return std::make_unique<TMathMLEquationBinTree>(FileName, "dimensionless", Text);
        };
        auto Result = std::make_unique<TMathMLEquationBinTree>(FileName, K::divide);
        Result->Left = Number(Name == "notanumber" ? "0" : "1");
        Result->Right = Number("0");
        return Result;
    }
    if (Name == "piecewise") {
        // The flag travels through 'apply' elements, so a piecewise is refused at any depth inside
        // a piece, for example as an operand of a sum in its value or within its condition.
        if (InsidePiecewise)
            throw std::runtime_error("nested piecewise statements are not allowed.");
        const std::vector<TXmlNode> Children = MathMLChildren(Node);
        // Pieces, then at most one otherwise, which comes last.
        if (Children.empty())
            throw std::runtime_error(
                ElementOnLine(Node) +
                " takes at least one 'piece' or 'otherwise' element, but none was given.");
        auto Result = std::make_unique<TMathMLEquationBinTree>(FileName, K::piecewise);
        for (size_t I = 0; I < Children.size(); ++I) {
            const std::string CaseName = Children[I].Name();
            if (CaseName != "piece" && CaseName != "otherwise")
                throw std::runtime_error(
                    ElementOnLine(Children[I]) +
                    " is out of place: a 'piecewise' element holds 'piece' and 'otherwise' "
                    "elements only.");
            if (CaseName == "otherwise" && I + 1 < Children.size())
                throw std::runtime_error(ElementOnLine(Children[I]) +
                                         " must be the last element of its 'piecewise' "
                                         "element.");
            TMathMLTree Case = ParsePiece(Children[I]);
            // The cases fold to the left: p1, p2, p3 give piecewise(piecewise(p1, p2), p3), the
            // opposite of the n-ary operators in ParseApply. With two cases or more, the last one
            // is thus on the right of the top node. A single case sits on the left and the right
            // stays null.
            if (I == 0) {
                Result->Left = std::move(Case);
            } else if (I == 1) {
                Result->Right = std::move(Case);
            } else {
                auto Link = std::make_unique<TMathMLEquationBinTree>(FileName, K::piecewise);
                Link->Left = std::move(Result);
                Link->Right = std::move(Case);
                Result = std::move(Link);
            }
        }
        return Result;
    }
    // The elements tested from here to 'logbase' are consumed by the code for the element that
    // holds them when they are in their proper place. Reaching this point means that one is
    // misplaced, and it gets a more precise message than the general ones below.
    if (Name == "piece" || Name == "otherwise")
        throw std::runtime_error(ElementOnLine(Node) +
                                 " is out of place: it can only be part of a 'piecewise' element.");
    if (Name == "bvar")
        throw std::runtime_error(ElementOnLine(Node) +
                                 " is out of place: it can only qualify a 'diff' element.");
    if (Name == "degree")
        throw std::runtime_error(ElementOnLine(Node) +
                                 " is out of place: it can only qualify a 'root' element.");
    if (Name == "logbase")
        throw std::runtime_error(ElementOnLine(Node) +
                                 " is out of place: it can only qualify a 'log' element.");

    const K Kind = NodeKindOfMathMLName(Name);
    // This catches a bare operator such as 'sin' used as a value outside the first place of an
    // 'apply' element. Of the names left after it, only the four constants below make a node.
    if (OperatorShape(Kind) != TOperatorShape::Operand)
        throw std::runtime_error(ElementOnLine(Node) +
                                 " is an operator, where an operand is expected.");
    if (Kind == K::true_ || Kind == K::false_ || Kind == K::pi || Kind == K::exponentiale)
        return std::make_unique<TMathMLEquationBinTree>(FileName, Kind);
    throw std::runtime_error(Unrecognised(Node));
}

// The first child element is the operator, and its shape selects the branch that checks the number
// of operands before indexing them. The result is a tree whose nodes own their operands on the
// left and right.
TMathMLTree TCellMLFileToCellMLAPIEngine::ParseApply(const TXmlNode& Node, bool InsidePiecewise) {
    const std::vector<TXmlNode> Children = MathMLChildren(Node);
    if (Children.empty())
        throw std::runtime_error(ElementOnLine(Node) +
                                 " is empty, where an operator and its operands are expected.");
    const TXmlNode& Operator = Children[0];
    const std::string Name = Operator.Name();
    const K NamedKind = NodeKindOfMathMLName(Name);
    const TOperatorShape Shape = OperatorShape(NamedKind);
    if (Shape == TOperatorShape::Operand) {
        // A name with no known kind is reported as not recognised. 'apply' and 'bvar' also have no
        // kind but are valid MathML elements, so they get the message about a missing operator
        // instead.
        if (NamedKind == K::none && Name != "apply" && Name != "bvar")
            throw std::runtime_error(Unrecognised(Operator));
        throw std::runtime_error(ElementOnLine(Node) + " starts with a '" + Name +
                                 "' element, where an operator is expected.");
    }
    // The first equality met in an equation is the one that defines.
    K Kind = NamedKind;
    // The flag is set before the operands are parsed, because parsing them comes back into this
    // method. In x = (a = b), the outer equality becomes eqdef and the inner one stays eq.
    if (Kind == K::eq) {
        Kind = FirstEqMet ? K::eq : K::eqdef;
        FirstEqMet = true;
    }
    const std::vector<TXmlNode> Operands(Children.begin() + 1, Children.end());
    const size_t NbOfOperands = Operands.size();
    // This always throws, so the code after a failed count test can index the operands without
    // checking again.
    auto Fail = [&](const std::string& Expected) {
        throw std::runtime_error(ElementOnLine(Operator) + " takes " + Expected + ", but " +
                                 Given(NbOfOperands) + ".");
    };
    auto Parse = [&](const TXmlNode& Operand) {
        return ParseMathMLEquation(Operand, InsidePiecewise);
    };
    // Kind is captured by reference and was settled above, so an equality that defines gets an
    // eqdef node here, although Shape was found from the name.
    auto NewNode = [&] { return std::make_unique<TMathMLEquationBinTree>(FileName, Kind); };

    switch (Shape) {
    case TOperatorShape::NAry: {
        if (NbOfOperands == 0)
            Fail("at least one operand");
        // One operand: a unary plus (a node of its own, as for minus); for the other operators,
        // the apply is that operand.
        if (NbOfOperands == 1) {
            if (Kind != K::plus)
                return Parse(Operands[0]);
            TMathMLTree Result = NewNode();
            Result->Left = Parse(Operands[0]);
            return Result;
        }
        // op(a1, op(a2, ... op(an-1, an))): folded to the right.
        TMathMLTree Result = NewNode();
        Result->Left = Parse(Operands[NbOfOperands - 2]);
        Result->Right = Parse(Operands[NbOfOperands - 1]);
        // With a, b, c, d the node above is op(c, d); the loop then takes index 1 and index 0,
        // giving op(b, op(c, d)) and op(a, op(b, op(c, d))). With two operands it does not run.
        // The decrement inside the test lets the unsigned index stop after 0 without wrapping.
        for (size_t Operand = NbOfOperands - 2; Operand-- > 0;) {
            TMathMLTree Link = NewNode();
            Link->Left = Parse(Operands[Operand]);
            Link->Right = std::move(Result);
            Result = std::move(Link);
        }
        return Result;
    }
    case TOperatorShape::Minus: {
        if (NbOfOperands != 1 && NbOfOperands != 2)
            Fail("one or two operands");
        TMathMLTree Result = NewNode();
        Result->Left = Parse(Operands[0]);
        // The right side stays null for a unary minus, which is how the tree tells -a from a - b.
        if (NbOfOperands == 2)
            Result->Right = Parse(Operands[1]);
        return Result;
    }
    // Relations are held to two operands as well, so a chain such as a < b < c in one 'apply'
    // element is refused instead of being split.
    case TOperatorShape::Binary: {
        if (NbOfOperands != 2)
            Fail("two operands");
        TMathMLTree Result = NewNode();
        Result->Left = Parse(Operands[0]);
        Result->Right = Parse(Operands[1]);
        return Result;
    }
    case TOperatorShape::Unary: {
        if (NbOfOperands != 1)
            Fail("one argument");
        TMathMLTree Result = NewNode();
        Result->Left = Parse(Operands[0]);
        return Result;
    }
    case TOperatorShape::Qualified: {
        // root(degree, x) and log(logbase, x); the qualifier is optional and comes first.
        const std::string QualifierName = Kind == K::root ? "degree" : "logbase";
        // The search starts at index 1 because only index 0 is a valid place. It also catches a
        // second qualifier, and it runs before the count so that a misplaced one is named as such,
        // not counted as an extra argument.
        for (size_t I = 1; I < NbOfOperands; ++I)
            if (Operands[I].Name() == QualifierName)
                throw std::runtime_error(ElementOnLine(Operands[I]) + " must come right after " +
                                         ElementOnLine(Operator) + ".");
        // For a cube root of x there are two operands, the first one a 'degree', which leaves one
        // argument: the left holds the degree node and the right holds x. Without a qualifier, x
        // is on the left and the right is null, so code reading the tree must look at the kind of
        // the left node.
        const bool Qualified = NbOfOperands >= 1 && Operands[0].Name() == QualifierName;
        const size_t NbOfArguments = NbOfOperands - (Qualified ? 1 : 0);
        if (NbOfArguments != 1)
            throw std::runtime_error(
                ElementOnLine(Operator) + " takes one argument" +
                (Qualified ? " besides its '" + QualifierName + "' element" : std::string()) +
                ", but " + Given(NbOfArguments) + ".");
        TMathMLTree Result = NewNode();
        if (Qualified) {
            Result->Left = ParseQualifier(Operands[0], Kind == K::root ? K::degree : K::logbase,
                                          InsidePiecewise);
            Result->Right = Parse(Operands[1]);
        } else {
            Result->Left = Parse(Operands[0]);
        }
        return Result;
    }
    case TOperatorShape::Derivative: {
        // diff(bvar, x): the bound variable, then what is derived. A 'degree' element may sit
        // between them (outside the 'bvar' element): a degree of 1 (its number in any units)
        // is the first derivative; another reads as diff(bvar, diff(degree, x)), which
        // validation reports, as the left hand side of an equation it is.
        if (NbOfOperands == 0 || Operands[0].Name() != "bvar")
            throw std::runtime_error(ElementOnLine(Operator) +
                                     " must be followed by a 'bvar' element.");
        const bool WithDegree = NbOfOperands >= 2 && Operands[1].Name() == "degree";
        // With bvar, degree and x there are three operands, less two, so one argument; with bvar
        // and x, two less one. Exactly one must remain, which makes the use of Operands[2] or
        // Operands[1] below valid.
        const size_t NbOfArguments = NbOfOperands - (WithDegree ? 2 : 1);
        if (NbOfArguments != 1)
            throw std::runtime_error(
                ElementOnLine(Operator) + " takes one argument besides its 'bvar' element" +
                (WithDegree ? std::string(" and its 'degree' element") : std::string()) + ", but " +
                Given(NbOfArguments) + ".");
        const std::vector<TXmlNode> Bound = MathMLChildren(Operands[0]);
        if (Bound.empty())
            throw std::runtime_error(ElementOnLine(Operands[0]) +
                                     " is empty, where a variable is expected.");
        TMathMLTree Result = NewNode();
        TMathMLTree Degree =
            WithDegree ? ParseQualifier(Operands[1], K::degree, InsidePiecewise) : nullptr;
        double Order = 0;
        // Only a plain number is compared, by value, so '1' and '1.0' both count as first order. A
        // degree given as an expression is not evaluated and takes the path below, even if it
        // would come to 1.
        if (Degree && Degree->Left && Degree->Left->Kind == K::cn &&
            TCommonModule::StrToDouble(Degree->Left->Text, Order) && Order == 1) {
            Result->Left = Parse(Bound[0]);
            Result->Right = Parse(Operands[2]);
            return Result;
        }
        if (Degree) {
            // For a second derivative of x by t, Result becomes diff(degree(2), x) and Link
            // becomes diff(t, diff(degree(2), x)). The degree node is moved, so Degree must not be
            // used after this line.
            Result->Left = std::move(Degree);
            Result->Right = Parse(Operands[2]);
            TMathMLTree Link = NewNode();
            Link->Left = Parse(Bound[0]);
            Link->Right = std::move(Result);
            return Link;
        }
        Result->Left = Parse(Bound[0]);
        Result->Right = Parse(Operands[1]);
        return Result;
    }
    case TOperatorShape::Operand: break;
    }
    // The Operand shape has already thrown before the switch, and the other branches return or
    // throw, so this only closes the path that the switch leaves open.
    throw std::runtime_error(Unrecognised(Operator));
}

// The single value goes on the left of a node of the given kind and the right stays null. This
// wrapper is what lets a degree or a base be told from an ordinary operand in the finished tree.
TMathMLTree TCellMLFileToCellMLAPIEngine::ParseQualifier(const TXmlNode& Node, TMathMLNodeKind Kind,
                                                         bool InsidePiecewise) {
    const std::vector<TXmlNode> Children = MathMLChildren(Node);
    if (Children.size() != 1)
        throw std::runtime_error(ElementOnLine(Node) + " takes one value, but " +
                                 Given(Children.size()) + ".");
    auto Result = std::make_unique<TMathMLEquationBinTree>(FileName, Kind);
    Result->Left = ParseMathMLEquation(Children[0], InsidePiecewise);
    return Result;
}

// The caller has already checked the name, so anything but 'piece' is an 'otherwise'. A piece
// holds its value on the left and its condition on the right; an otherwise has only the left. Both
// are parsed with the flag set to true, which is what makes a nested piecewise an error.
TMathMLTree TCellMLFileToCellMLAPIEngine::ParsePiece(const TXmlNode& Node) {
    const bool IsPiece = Node.Name() == "piece";
    const std::vector<TXmlNode> Children = MathMLChildren(Node);
    if (Children.size() != (IsPiece ? 2u : 1u))
        throw std::runtime_error(ElementOnLine(Node) +
                                 (IsPiece ? " takes a value and a condition" : " takes a value") +
                                 ", but " + Given(Children.size()) + ".");
    auto Result =
        std::make_unique<TMathMLEquationBinTree>(FileName, IsPiece ? K::piece : K::otherwise);
    Result->Left = ParseMathMLEquation(Children[0], true);
    if (IsPiece)
        Result->Right = ParseMathMLEquation(Children[1], true);
    return Result;
}

void TCellMLFileToCellMLAPIEngine::ParseCellMLGroup(const TXmlNode& Node) {
    TCellMLGroup* Group = Model->GroupList.Add(std::make_unique<TCellMLGroup>(Model));
    for (const TXmlNode& Child : Node.Children()) {
        const std::string Name = CellMLElementName(Child);
        if (Name == "relationship_ref") {
            // A relationship given by an attribute of another namespace is not CellML's own.
            const std::vector<TXmlNode::TAttribute> Attributes = Child.Attributes();
            // The foreign attribute counts only when the element has no plain 'relationship'
            // attribute. The element is then skipped with a mark on the group, since reading on
            // would find an empty relationship and throw.
            if (!Child.HasAttribute("relationship") &&
                std::any_of(Attributes.begin(), Attributes.end(),
                            [](const TXmlNode::TAttribute& Attribute) {
                                return Attribute.LocalName == "relationship" &&
                                       !Attribute.Namespace.empty() &&
                                       Attribute.Namespace != CellMLNamespaces::CellML;
                            })) {
                Group->OtherRelationship = true;
                continue;
            }
            const std::string Relationship = Child.Attribute("relationship");
            // Each 'relationship_ref' sets its own flag, so one group can be both an encapsulation
            // and a containment. Only the containment supplies the group's name.
            if (Relationship == "encapsulation") {
                if (!Child.Attribute("name").empty())
                    throw std::runtime_error("a group of 'encapsulation' type cannot have a name.");
                Group->Encapsulation = true;
            } else if (Relationship == "containment") {
                Group->Containment = true;
                Group->Name = Child.Attribute("name");
            } else {
                throw std::runtime_error("the 'relationship' attribute must have a value equal to "
                                         "'encapsulation' or 'containment'.");
            }
        } else if (Name == "component_ref") {
            TCellMLComponentRef* Ref =
                Group->ComponentRefList.Add(std::make_unique<TCellMLComponentRef>(Group));
            ParseCellMLComponentRef(Child, Ref);
        }
    }
}

// Fills one reference, then calls itself for each nested 'component_ref', so the tree of
// references mirrors the nesting in the file. A nested reference is added to its parent before it
// is filled, and an element without such children ends the recursion.
void TCellMLFileToCellMLAPIEngine::ParseCellMLComponentRef(const TXmlNode& Node,
                                                           TCellMLComponentRef* Ref) {
    Ref->Name = Node.Attribute("component");
    for (const TXmlNode& Child : Node.Children()) {
        if (CellMLElementName(Child) != "component_ref")
            continue;
        TCellMLComponentRef* Nested =
            Ref->ComponentRefList.Add(std::make_unique<TCellMLComponentRef>(Ref));
        ParseCellMLComponentRef(Child, Nested);
    }
}

// Component and variable names are stored as text and not looked up, so a connection may come
// before the components it names. The two sides must keep their order, as variable 1 belongs to
// component 1 and variable 2 to component 2.
void TCellMLFileToCellMLAPIEngine::ParseCellMLConnection(const TXmlNode& Node) {
    TCellMLConnection* Connection =
        Model->ConnectionList.Add(std::make_unique<TCellMLConnection>(Model));
    for (const TXmlNode& Child : Node.Children()) {
        const std::string Name = CellMLElementName(Child);
        if (Name == "map_components") {
            Connection->Component1 = Child.Attribute("component_1");
            Connection->Component2 = Child.Attribute("component_2");
        } else if (Name == "map_variables") {
            TCellMLMapVariables* Mapping =
                Connection->MapVariablesList.Add(std::make_unique<TCellMLMapVariables>(Connection));
            Mapping->Variable1 = Child.Attribute("variable_1");
            Mapping->Variable2 = Child.Attribute("variable_2");
        }
    }
}
