// The input as one equation, as the equation viewer reads the text around the caret: parsed
// and turned into a display tree, which must be there exactly when the parse succeeded.
//
// The input as a text in the notation: parsed; if it parses, written by the notation writer,
// the written text parsed again and written again. What the writer writes must read back to
// the same model, object by object and equation by equation (up to the regrouping of operator
// chains that the writer does on purpose, see Canonical), and be written again as the same
// text. (The input's own text is not compared with the written one: the writer lays
// it out its own way.)

#include "CellMLAPIToCellMLASCIIEngine.h"
#include "CellMLASCIIToCellMLAPIEngine.h"
#include "CellMLDocument.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "EqnBinTree.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using K = TMathMLNodeKind;

const char* const FileName = "fuzz.txt";

// UTF-8 as the standard defines it, told by decoding rather than by byte ranges: no overlong
// form, no surrogate, nothing past U+10FFFF, a leading byte-order mark allowed.
bool IsUtf8(const std::string& Text) {
    size_t I = Text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (I < Text.size()) {
        const auto Lead = static_cast<unsigned char>(Text[I]);
        const int Length = Lead < 0x80         ? 1
                           : (Lead >> 5) == 6  ? 2
                           : (Lead >> 4) == 14 ? 3
                           : (Lead >> 3) == 30 ? 4
                                               : 0;
        if (Length == 0 || I + Length > Text.size())
            return false;
        unsigned long Code = Length == 1 ? Lead : Lead & (0x7F >> Length);
        for (int J = 1; J < Length; ++J) {
            const auto Next = static_cast<unsigned char>(Text[I + J]);
            if ((Next >> 6) != 2)
                return false;
            Code = (Code << 6) | (Next & 0x3F);
        }
        const unsigned long Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (Code < Least[Length] || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
            return false;
        I += Length;
    }
    return true;
}

std::string Write(TCellMLModel& Model) {
    TCellMLAPIToCellMLASCIIEngine Writer(&Model);
    Writer.Execute();
    return Writer.Text();
}

// An equation tree in a form that is the same for the trees the writer may legitimately turn
// one into another. It leaves out the brackets that only regroup a chain of one level (a+(b-c)
// is written a+b-c, a*(b/c) a*b/c, a and (b and c) a and b and c), which read back grouped from
// the left; and it writes pow(x, 2) as sqr(x). So sums are compared as their signed terms and
// products as their factors and divisors, each in order, a sign in front of a product being a
// factor of its own, and chains of one logical operator as their operands. Everything else,
// numbers as spelt and their units included, must be the same node by node.
void Canonical(const TMathMLEquationBinTree* Node, std::string& Out);

bool IsSign(const TMathMLEquationBinTree* Node) {
    return (Node->Kind == K::plus || Node->Kind == K::minus) && Node->IsUnary();
}

// The three walk down the left operands of their chain without recursion: the notation reads a
// sum of many terms as a tree as deep as it has terms.
void Terms(const TMathMLEquationBinTree* Node, bool Negated, std::string& Out) {
    std::vector<const TMathMLEquationBinTree*> Chain;
    for (; Node && (Node->Kind == K::plus || Node->Kind == K::minus) && !Node->IsUnary();
         Node = Node->Left.get())
        Chain.push_back(Node);
    Out += Negated ? " -" : " +";
    Canonical(Node, Out);
    for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
        Terms((*It)->Right.get(), Negated != ((*It)->Kind == K::minus), Out);
}

void Factors(const TMathMLEquationBinTree* Node, bool Inverted, std::string& Out) {
    std::vector<const TMathMLEquationBinTree*> Chain;
    for (; Node && (Node->Kind == K::times || Node->Kind == K::divide); Node = Node->Left.get())
        Chain.push_back(Node);
    if (Node && IsSign(Node) && !Inverted) {
        Out += Node->Kind == K::minus ? " neg" : " pos";
        Factors(Node->Left.get(), false, Out);
    } else {
        Out += Inverted ? " /" : " *";
        Canonical(Node, Out);
    }
    for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
        Factors((*It)->Right.get(), Inverted != ((*It)->Kind == K::divide), Out);
}

void Operands(const TMathMLEquationBinTree* Node, K Kind, std::string& Out) {
    std::vector<const TMathMLEquationBinTree*> Chain;
    for (; Node && Node->Kind == Kind; Node = Node->Left.get())
        Chain.push_back(Node);
    Out += ' ';
    Canonical(Node, Out);
    for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
        Operands((*It)->Right.get(), Kind, Out);
}

void Canonical(const TMathMLEquationBinTree* Node, std::string& Out) {
    if (!Node) {
        Out += '_';
        return;
    }
    switch (Node->Kind) {
    case K::plus:
    case K::minus:
        if (!Node->IsUnary()) {
            Out += "(sum";
            Terms(Node, false, Out);
            Out += ')';
            return;
        }
        [[fallthrough]];
    case K::times:
    case K::divide:
        Out += "(product";
        Factors(Node, false, Out);
        Out += ')';
        return;
    case K::and_:
    case K::or_:
    case K::xor_:
        Out += '(' + std::string(MathMLName(Node->Kind));
        Operands(Node, Node->Kind, Out);
        Out += ')';
        return;
    case K::power: {
        double Exponent = 0;
        if (Node->Right && TCommonModule::StrToDouble(Node->Right->Text, Exponent) &&
            Exponent == 2) {
            Out += "(sqr ";
            Canonical(Node->Left.get(), Out);
            Out += ')';
            return;
        }
        break;
    }
    default: break;
    }
    Out += '(' + std::string(MathMLName(Node->Kind)) + " '" + Node->Text + "'";
    if (!Node->Units.empty())
        Out += '{' + Node->Units + '}';
    Out += ' ';
    Canonical(Node->Left.get(), Out);
    Out += ' ';
    Canonical(Node->Right.get(), Out);
    Out += ')';
}

// The model as text, one line per object with every field the notation holds and each
// equation in its canonical form: the writer's text must read back to the same description.
void DescribeUnits(const TCellMLUnits* Units, const std::string& Indent, std::string& Out) {
    Out += Indent + "units " + Units->Name + (Units->BaseUnits ? " base" : "") + '\n';
    for (const TCellMLUnit* Unit : Units->UnitList)
        Out += Indent + "  unit " + Unit->Name + " pref '" + Unit->Prefix + "' expo '" +
               Unit->Exponent + "' mult '" + Unit->Multiplier + "' off '" + Unit->Offset + "'\n";
}

void DescribeRef(const TCellMLComponentRef* Ref, const std::string& Indent, std::string& Out) {
    Out += Indent + "comp " + Ref->Name + '\n';
    for (const TCellMLComponentRef* Nested : Ref->ComponentRefList)
        DescribeRef(Nested, Indent + "  ", Out);
}

std::string Describe(const TCellMLModel& Model) {
    std::string Out = "model " + Model.Name + '\n';
    for (const TCellMLUnits* Units : Model.UnitsList)
        DescribeUnits(Units, "", Out);
    for (const TCellMLComponent* Component : Model.ComponentList) {
        Out += "component " + Component->Name + '\n';
        for (const TCellMLUnits* Units : Component->UnitsList)
            DescribeUnits(Units, "  ", Out);
        for (const TCellMLVariable* Variable : Component->VariableList)
            Out += "  var " + Variable->Name + " units '" + Variable->Units + "' init '" +
                   Variable->InitialValue + "' pub '" + Variable->PublicInterface + "' priv '" +
                   Variable->PrivateInterface + "'\n";
        for (const TMathMLEquation* Equation : Component->EquationList) {
            Out += "  equation ";
            Canonical(Equation->Tree.get(), Out);
            Out += '\n';
        }
    }
    for (const TCellMLGroup* Group : Model.GroupList) {
        Out += "group '" + Group->Name + "'" + (Group->Encapsulation ? " encapsulation" : "") +
               (Group->Containment ? " containment" : "") + '\n';
        for (const TCellMLComponentRef* Ref : Group->ComponentRefList)
            DescribeRef(Ref, "  ", Out);
    }
    for (const TCellMLConnection* Connection : Model.ConnectionList) {
        Out += "map " + Connection->Component1 + " " + Connection->Component2 + '\n';
        for (const TCellMLMapVariables* Map : Connection->MapVariablesList)
            Out += "  vars " + Map->Variable1 + " " + Map->Variable2 + '\n';
    }
    return Out;
}

// The whole line of the text at that byte.
std::string LineAt(const std::string& Text, size_t At) {
    const size_t Start = At == 0 ? 0 : Text.rfind('\n', At - 1) + 1; // npos + 1: the first line
    const size_t End = Text.find('\n', Start);
    return Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
}

// Where two texts first differ, for the report.
std::string Difference(const std::string& A, const std::string& B) {
    const size_t At = static_cast<size_t>(
        std::mismatch(A.begin(), A.end(), B.begin(), B.end()).first - A.begin());
    const auto Line = std::count(A.begin(), A.begin() + static_cast<std::ptrdiff_t>(At), '\n') + 1;
    return "first difference on line " + std::to_string(Line) + "\n--- from the input:\n" +
           LineAt(A, At) + "\n--- from the written text:\n" + LineAt(B, At);
}

// A parse in document mode: an error is exactly one error message, success none.
bool Parse(const std::string& Text, TCellMLModel& Model) {
    CommonModule().ClearMsgs();
    TCellMLASCIIToCellMLAPIEngine Parser(FileName, Text, &Model);
    Parser.Execute();
    const size_t Messages = CommonModule().Msgs().size();
    if (Parser.ErrorFound && (Messages != 1 || ErrorCount() != 1))
        Finding("a parse failed without exactly one error message", MessagesText());
    if (!Parser.ErrorFound && Messages != 0)
        Finding("a parse succeeded with messages", MessagesText());
    return !Parser.ErrorFound;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    StartInput();
    const std::string Input(reinterpret_cast<const char*>(Data), Size);

    TEqnTree Shown;
    const bool Drawable = CellMLEqnASCIIToCellMLEqnBinTree(Input, Shown);
    if (Drawable != (Input.empty() || EqnTreeDepth(Shown.get()) >= 2))
        Finding("an equation read without a display tree, or a display tree without an equation",
                Input);

    // The input as a number text: its canonical text has one exponent at most and reads back,
    // finite, as its value to fifteen digits.
    if (double Value = 0; TCommonModule::StrToDouble(Input, Value) && Value != 0) {
        std::string Canonical;
        try {
            Canonical = TCommonModule::SimplifyDblNbStr(Input);
        } catch (const std::exception&) {
            Finding("a number's text has no canonical text", Input);
        }
        double Back = 0;
        if (std::count(Canonical.begin(), Canonical.end(), 'e') > 1 ||
            !TCommonModule::StrToDouble(Canonical, Back) || !std::isfinite(Back) ||
            (std::fabs(Back - Value) > 1e-14 * std::fabs(Value) &&
             std::fabs(Back - Value) > 1e-300))
            Finding("a number's canonical text does not read back as its value",
                    Input + " -> " + Canonical);
    }
    // The input as a file: text exactly when it is UTF-8 without a NUL.
    const std::string Reason = TCellMLDocument::NotTextReason(Input);
    if (Reason.empty() != (Input.find('\0') == std::string::npos && IsUtf8(Input)))
        Finding("a file told for text or no text wrongly", Input + "\n" + Reason);

    TCellMLModel First(FileName);
    if (!Parse(Input, First))
        return 0;
    const std::string Written = Write(First);

    TCellMLModel Second(FileName);
    if (!Parse(Written, Second))
        Finding("the writer's text does not parse",
                MessagesText() + "--- the writer's text:\n" + Written);
    const std::string Model = Describe(First);
    const std::string ModelAgain = Describe(Second);
    if (ModelAgain != Model)
        Finding("the writer's text reads back to another model", Difference(Model, ModelAgain));
    const std::string Again = Write(Second);
    if (Again != Written)
        Finding("the writer's text is written differently once parsed", Difference(Written, Again));
    return 0;
}
