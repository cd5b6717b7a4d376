/*
 * A recursive-descent parser that turns the text notation into a model, or a lone equation into an
 * equation tree. Execute makes the scanner and runs ParseModel when Model is set, ParseEquation
 * otherwise; from there the parse methods call each other downwards, choosing their way by the
 * current token. A parse method that fails returns false and its callers pass that straight up, so
 * reading stops at the first error. Definitions join their owner's list once their body has been
 * read, so an error drops the one in progress and leaves earlier ones in the model. The methods
 * share the current token, so each depends on where its caller left it.
 */
#include "CellMLASCIIToCellMLAPIEngine.h"

#include "CellMLModel.h"
#include "CellMLScannerEngine.h"
#include "CommonModule.h"

#include <exception>

using S = TCellMLSym;
using K = TMathMLNodeKind;

namespace {

// These texts are the subject of the sentence built by Expected(), "... is expected, but 'x' was
// found instead", so they must read well in front of "is expected".
constexpr std::string_view PrefixItem =
    "either a number, 'yotta', 'zetta', 'exa', 'peta', 'tera', 'giga', 'mega', 'kilo', 'hecto', "
    "'deka', 'deci', 'centi', 'milli', 'micro', 'nano', 'pico', 'femto', 'atto', 'zepto' or "
    "'yocto'";
constexpr std::string_view InterfaceItem = "either 'none', 'in' or 'out'";
constexpr std::string_view PrimaryItem =
    "either an identifier, derivative, number, mathematical function, opening bracket or "
    "mathematical constant";

// The binary levels of expressions, from the loosest binding up; level 8 is the prefix level.
bool IsOperatorOfLevel(int Level, S Sym) {
    // A level above 7 has no operators, and within one level the operators rank equally. Since a
    // higher level binds tighter, "a or b and c" groups as a or (b and c), and "a and b xor c" as
    // a and (b xor c).
    switch (Level) {
    case 1: return Sym == S::Or;
    case 2: return Sym == S::And;
    case 3: return Sym == S::Xor;
    case 4: return Sym == S::EqEq || Sym == S::Neq;
    case 5: return Sym == S::Lt || Sym == S::Gt || Sym == S::Leq || Sym == S::Geq;
    case 6: return Sym == S::Plus || Sym == S::Minus;
    case 7: return Sym == S::Times || Sym == S::Divide;
    default: return false;
    }
}
// ParseLevel stops its descent here, so this must stay one above the last level listed in
// IsOperatorOfLevel. A new binary level means renumbering both together.
constexpr int PrefixLevel = 8;

} // namespace

// The parameters hide the members of the same name and have been moved from by the time the body
// runs, so the body has to go through this->Text. Text shorter than three characters is fine:
// substr then gives what there is and the comparison fails.
TCellMLASCIIToCellMLAPIEngine::TCellMLASCIIToCellMLAPIEngine(std::string FileName, std::string Text,
                                                             TCellMLModel* Model)
    : FileName(std::move(FileName)), Text(std::move(Text)), Model(Model), ReportErrors(true) {
    // Some editors start a UTF-8 file with a byte-order mark; it is no part of the text.
    if (std::string_view(this->Text).substr(0, 3) == "\xEF\xBB\xBF")
        this->Text.erase(0, 3);
}

// Reads a single equation quietly: with ReportErrors off nothing goes to the message list, and the
// outcome is left in the error fields, TrailingText and the tree.
TCellMLASCIIToCellMLAPIEngine::TCellMLASCIIToCellMLAPIEngine(std::string Text, TMathMLTree* Tree)
    : Text(std::move(Text)), Tree(Tree), ReportErrors(false) {}

// Defined here, where the scanner's class is complete, because destroying the owned scanner needs
// its full definition.
TCellMLASCIIToCellMLAPIEngine::~TCellMLASCIIToCellMLAPIEngine() = default;

// Runs the whole parse. In equation mode the caller's tree is either replaced by the complete new
// one or reset, so a half-read equation does not reach it.
void TCellMLASCIIToCellMLAPIEngine::Execute() {
    if (ReportErrors)
        CommonModule().ClearSpecMsgs(FileName);
    try {
        Scanner = std::make_unique<TCellMLScannerEngine>(Text);
        if (Model) {
            ParseModel();
        } else {
            // Parsing into a local keeps the caller's tree out of reach until the result is known.
            TMathMLTree Result;
            const bool Parsed = ParseEquation(Result);
            // Text left after a complete equation does not count as a failure here: the tree is
            // still delivered and the flag tells the caller. For "a = b; c" the tree holds a = b
            // and TrailingText is true.
            TrailingText = Parsed && Sym() != S::EndOfFile;
            if (Parsed && Tree)
                *Tree = std::move(Result);
            else if (Tree)
                Tree->reset();
        }
    } catch (const std::exception& Exception) {
        Fail(Exception.what());
        if (Tree)
            Tree->reset();
    }
    // Sym(), LineNb() and the other token helpers read through Scanner without a check, so they
    // must not be called once this has run.
    Scanner.reset();
}

// ---------------------------------------------------------------------------------------------
// Tokens and reporting

S TCellMLASCIIToCellMLAPIEngine::Sym() const { return Scanner->Token().Sym; }

// The end of the outgoing token has to be saved before the scanner moves on, as Expect() needs it
// to place a missing ";". Calling the scanner's GetNextToken() directly would leave that position
// stale.
void TCellMLASCIIToCellMLAPIEngine::NextToken() {
    PrevEndLineNb = Scanner->Token().EndLineNb;
    PrevEndColNb = Scanner->Token().EndColNb;
    Scanner->GetNextToken();
}

int TCellMLASCIIToCellMLAPIEngine::LineNb() const { return Scanner->Token().LineNb; }

// Reports at the current token. The result is false so that callers can write "return Fail(...)"
// and report and give up in one statement.
bool TCellMLASCIIToCellMLAPIEngine::Fail(std::string_view Message) {
    // The scanner is missing only when making it failed.
    return FailAt(Message, Scanner ? Scanner->Token().LineNb : 0,
                  Scanner ? Scanner->Token().ColNb : 0);
}

// ErrorMsg and its position keep the first error, since a later one may be just a consequence of
// it. The message list, when reporting is on, receives each one.
bool TCellMLASCIIToCellMLAPIEngine::FailAt(std::string_view Message, int Line, int Col) {
    if (!ErrorFound) {
        ErrorMsg = std::string(Message);
        ErrorLineNb = Line;
        ErrorColNb = Col;
    }
    ErrorFound = true;
    if (ReportErrors)
        CommonModule().AddMsg(TMsgKind::Error, FileName, false, std::string(Message), Col, Line);
    return false;
}

bool TCellMLASCIIToCellMLAPIEngine::Expected(std::string_view Item) {
    return Fail(std::string(Item) + " is expected, but '" + Scanner->Token().Str +
                "' was found instead");
}

// Checks the current token without moving past it. Use this where the token is still needed, for
// its line or because the caller steps over it later; Take() is the variant that also advances.
bool TCellMLASCIIToCellMLAPIEngine::Expect(S Wanted, std::string_view Item) {
    if (Sym() == Wanted)
        return true;
    // A ";" left out at the end of a line is missed there, not at the next line's first token.
    if (Wanted == S::SemiColon && Scanner->Token().EndLineNb > PrevEndLineNb)
        return FailAt(std::string(Item) + " is expected, but '" + Scanner->Token().Str +
                          "' was found instead",
                      PrevEndLineNb, PrevEndColNb);
    return Expected(Item);
}

bool TCellMLASCIIToCellMLAPIEngine::Take(S Wanted, std::string_view Item) {
    if (!Expect(Wanted, Item))
        return false;
    NextToken();
    return true;
}

// With Report false this is a silent probe: the caller can try another reading of the same token.
// A number that is out of range also fails the probe without a message.
bool TCellMLASCIIToCellMLAPIEngine::NumberToken(bool Report) {
    if (Sym() == S::Number)
        return true;
    if (!Report)
        return false;
    if (Sym() == S::NumberOutOfRange)
        return Fail("the number is too big");
    return Expected("a number");
}

// An optional sign, then a number; Number receives the signed number text.
bool TCellMLASCIIToCellMLAPIEngine::NumberValueToken(bool Report, std::string& Number) {
    // The number token stays current on success, so callers must step past it themselves. For "-
    // 5" the sign is consumed, 5 is current and Number becomes "-5". Once a sign has been consumed
    // there is no way back to another reading, which is why reporting is switched on from there.
    std::string Sign;
    if (Sym() == S::Plus || Sym() == S::Minus) {
        Sign = Scanner->Token().Str;
        NextToken();
        // A sign promises a number: never let it vanish in front of something else.
        Report = true;
    }
    if (!NumberToken(Report))
        return false;
    Number = Sign + Scanner->Token().Str;
    return true;
}

// The node takes the line of the token that is current at the time of the call, so where a caller
// makes the node, before or after NextToken(), decides the line it carries.
TMathMLTree TCellMLASCIIToCellMLAPIEngine::NewNode(K Kind) {
    auto Node = std::make_unique<TMathMLEquationBinTree>(FileName, Kind);
    Node->LineNb = LineNb();
    return Node;
}

// ---------------------------------------------------------------------------------------------
// Definitions

bool TCellMLASCIIToCellMLAPIEngine::ParseModel() {
    // Accepts "def model NAME as", any number of definitions, then "enddef;" and nothing more. The
    // name and each finished definition go into Model at once, so after an error Model may be
    // partly filled.
    if (!Expect(S::Def, "'def'"))
        return false;
    NextToken();
    if (!Expect(S::Model, "'model'"))
        return false;
    NextToken();
    if (!IdentifierToken())
        return false;
    Model->Name = Scanner->Token().Str;
    Model->LineNb = LineNb();
    NextToken();
    if (!Take(S::As, "'as'"))
        return false;
    // The loop ends at the first token that is not "def"; if that is not "enddef" either, the
    // check after it reports the error.
    while (Sym() == S::Def)
        if (!ParseDefinition())
            return false;
    if (!Take(S::EndDef, "'enddef'") || !Expect(S::SemiColon, "';'"))
        return false;
    NextToken();
    return Expect(S::EndOfFile, "end of file");
}

// Entered with "def" current. The branches read the body up to the closing "enddef", and the
// shared last line takes "enddef;" for the four kinds of definition.
bool TCellMLASCIIToCellMLAPIEngine::ParseDefinition() {
    NextToken();
    // There is no default: the remaining symbols are listed, so a compiler that warns about
    // unhandled enumerators will point here when a symbol is added.
    switch (Sym()) {
    case S::Unit:
        NextToken();
        if (!ParseUnits(Model, nullptr))
            return false;
        break;
    case S::Comp: {
        auto Component = std::make_unique<TCellMLComponent>(Model);
        // Taken before NextToken(), so the line is that of the keyword, not of the name, which may
        // stand on a later line. Groups and connections do the same.
        Component->LineNb = LineNb();
        NextToken();
        if (!ParseComponent(Component.get()))
            return false;
        Model->ComponentList.Add(std::move(Component));
        break;
    }
    case S::Group: {
        auto Group = std::make_unique<TCellMLGroup>(Model);
        Group->LineNb = LineNb();
        NextToken();
        if (!ParseGroup(Group.get()))
            return false;
        Model->GroupList.Add(std::move(Group));
        break;
    }
    case S::Map: {
        auto Connection = std::make_unique<TCellMLConnection>(Model);
        Connection->LineNb = LineNb();
        NextToken();
        if (!ParseConnection(Connection.get()))
            return false;
        Model->ConnectionList.Add(std::move(Connection));
        break;
    }
    // clang-format off
    case ZYM_PARAMETER_SYMS: case ZYM_PREFIX_SYMS: case ZYM_INTERFACE_SYMS: case ZYM_LOGICAL_SYMS:
    case ZYM_ONE_ARG_FUNCTION_SYMS: case ZYM_OTHER_FUNCTION_SYMS: case ZYM_CONSTANT_SYMS:
    case ZYM_VALUE_SYMS: case ZYM_RELATION_SYMS: case ZYM_OPERATOR_SYMS: case ZYM_PUNCTUATION_SYMS:
    case S::Model: case S::As: case S::From: case S::Base: case S::EndDef: case S::EndComp:
    case S::Ode: case S::Sel: case S::EndSel: case S::Case: case S::Otherwise: case S::Containment:
    case S::Encapsulation: case S::For: case S::Incl: case S::Between: case S::Vars: case S::Def:
    case S::Var: case S::Error: case S::EndOfFile:
        // clang-format on
        return Expected("either a 'unit', 'component', 'group' or 'connection' definiton");
    }
    return Take(S::EndDef, "'enddef'") && Take(S::SemiColon, "';'");
}

// Entered on the units' name and left on the token after the body; "enddef;" is for the caller to
// take, since model and component definitions both come through here. When Component is given the
// units belong to it and Owner is not used.
bool TCellMLASCIIToCellMLAPIEngine::ParseUnits(TCellMLModel* Owner, TCellMLComponent* Component) {
    if (!IdentifierToken())
        return false;
    auto Units = Component ? std::make_unique<TCellMLUnits>(Component)
                           : std::make_unique<TCellMLUnits>(Owner);
    Units->Name = Scanner->Token().Str;
    Units->LineNb = LineNb();
    NextToken();
    // "from" introduces a list of units to derive from, while "as base unit" marks new base units,
    // which have no such list.
    if (Sym() == S::From) {
        NextToken();
        while (Sym() == S::Unit)
            if (!ParseUnit(Units.get()))
                return false;
    } else if (Sym() == S::As) {
        NextToken();
        if (!Expect(S::Base, "'base'"))
            return false;
        NextToken();
        if (!Expect(S::Unit, "'unit'"))
            return false;
        NextToken();
        Units->BaseUnits = true;
    } else {
        return Expected("either 'from' or 'as'");
    }
    if (Component)
        Component->UnitsList.Add(std::move(Units));
    else
        Owner->UnitsList.Add(std::move(Units));
    return true;
}

// Entered with "unit" current. Parameters that are absent leave the fields of the new unit as its
// constructor set them; a parameter given twice keeps the last value.
bool TCellMLASCIIToCellMLAPIEngine::ParseUnit(TCellMLUnits* Units) {
    NextToken();
    if (!IdentifierToken())
        return false;
    auto Unit = std::make_unique<TCellMLUnit>(Units);
    Unit->Name = Scanner->Token().Str;
    Unit->LineNb = LineNb();
    NextToken();
    if (Sym() == S::OpeningCurlyBracket) {
        NextToken();
        while (IsUnitParamSym(Sym())) {
            // The symbol must be kept, because the two steps that follow move on to the value
            // while the choice of field still depends on it.
            const S Param = Sym();
            NextToken();
            if (!Take(S::Colon, "':'"))
                return false;
            std::string Number;
            if (Param == S::Pref) {
                // A prefix may be a number or a name, so the number is tried silently first. For
                // "pref: milli" the probe fails without an error and the name is read; for "pref:
                // -3" Prefix is made from "-3".
                if (NumberValueToken(false, Number)) {
                    Unit->Prefix = TCommonModule::SimplifyDblNbStr(Number);
                } else {
                    // Tells the two kinds of false apart. After "pref: -milli" the sign has been
                    // consumed and the error reported, so trying the name would wrongly accept
                    // "milli".
                    if (ErrorFound)
                        return false;
                    if (!IsPrefixSym(Sym()))
                        return Expected(PrefixItem);
                    Unit->Prefix = Scanner->Token().Str;
                }
            } else {
                if (!NumberValueToken(true, Number))
                    return false;
                std::string Value = TCommonModule::SimplifyDblNbStr(Number);
                if (Param == S::Expo)
                    Unit->Exponent = std::move(Value);
                else if (Param == S::Mult)
                    Unit->Multiplier = std::move(Value);
                else
                    Unit->Offset = std::move(Value);
            }
            // Steps past the value, which both the number and the name branch leave current.
            NextToken();
            if (Sym() == S::Comma) {
                NextToken();
                // A comma promises another parameter, so "{expo: 2,}" is rejected here instead of
                // being closed by the bracket.
                if (!IsUnitParamSym(Sym()))
                    return Expected("either a 'pref', 'expo', 'mult' or 'off' parameter");
            }
        }
        if (!Take(S::ClosingCurlyBracket, "'}'"))
            return false;
    }
    if (!Take(S::SemiColon, "';'"))
        return false;
    Units->UnitList.Add(std::move(Unit));
    return true;
}

// Entered on the component's name. Units, variables and equations may come in any order, and a
// token that starts none of them ends the body with success. A stray token is therefore reported
// by ParseDefinition, as a missing "enddef".
bool TCellMLASCIIToCellMLAPIEngine::ParseComponent(TCellMLComponent* Component) {
    if (!IdentifierToken())
        return false;
    Component->Name = Scanner->Token().Str;
    NextToken();
    if (!Take(S::As, "'as'"))
        return false;
    for (;;) {
        switch (Sym()) {
        case S::Def:
            NextToken();
            if (!Expect(S::Unit, "'units'"))
                return false;
            NextToken();
            if (!ParseUnits(Model, Component) || !Take(S::EndDef, "'enddef'") ||
                !Take(S::SemiColon, "';'"))
                return false;
            break;
        case S::Var:
            if (!ParseVariable(Component))
                return false;
            break;
        case S::Identifier:
        case S::Ode: {
            // The equation is read straight into the new object's tree; if that fails, the object
            // is freed here and does not reach the component.
            auto Equation = std::make_unique<TMathMLEquation>(Component);
            if (!ParseEquation(Equation->Tree))
                return false;
            // The root is the "=" node, so this is the line of the "=", which differs from that of
            // the left side when the equation is split before it.
            Equation->LineNb = Equation->Tree->LineNb;
            Component->EquationList.Add(std::move(Equation));
            break;
        }
        // clang-format off
        case ZYM_PARAMETER_SYMS: case ZYM_PREFIX_SYMS: case ZYM_INTERFACE_SYMS:
        case ZYM_LOGICAL_SYMS: case ZYM_ONE_ARG_FUNCTION_SYMS: case ZYM_OTHER_FUNCTION_SYMS:
        case ZYM_CONSTANT_SYMS: case ZYM_RELATION_SYMS: case ZYM_OPERATOR_SYMS:
        case ZYM_PUNCTUATION_SYMS: case S::Model: case S::As: case S::Unit: case S::From:
        case S::Base: case S::EndDef: case S::Comp: case S::EndComp: case S::Sel: case S::EndSel:
        case S::Case: case S::Otherwise: case S::Group: case S::Containment: case S::Encapsulation:
        case S::For: case S::Incl: case S::Map: case S::Between: case S::Vars: case S::Number:
        case S::NumberOutOfRange: case S::String: case S::Quote: case S::Error: case S::EndOfFile:
            // clang-format on
            return true;
        }
    }
}

// Entered with "var" current; reads "var NAME: UNITS", an optional list in curly brackets and ";".
// The variable joins the component after the ";", so one with a broken parameter list is not
// added.
bool TCellMLASCIIToCellMLAPIEngine::ParseVariable(TCellMLComponent* Component) {
    NextToken();
    if (!IdentifierToken())
        return false;
    auto Variable = std::make_unique<TCellMLVariable>(Component);
    Variable->Name = Scanner->Token().Str;
    Variable->LineNb = LineNb();
    NextToken();
    if (!Take(S::Colon, "':'") || !IdentifierToken())
        return false;
    Variable->Units = Scanner->Token().Str;
    NextToken();
    if (Sym() == S::OpeningCurlyBracket) {
        NextToken();
        while (IsVariableParamSym(Sym())) {
            const S Param = Sym();
            NextToken();
            if (!Take(S::Colon, "':'"))
                return false;
            if (Param == S::Init) {
                std::string Number;
                if (!NumberValueToken(true, Number))
                    return false;
                Variable->InitialValue = TCommonModule::SimplifyDblNbStr(Number);
            } else {
                // What the scanner read is checked before its text is stored, so the interface
                // fields receive just the words that IsInterfaceValueSym accepts. A parameter
                // other than "init" and "pub" ends up in PrivateInterface.
                if (!IsInterfaceValueSym(Sym()))
                    return Expected(InterfaceItem);
                (Param == S::Pub ? Variable->PublicInterface : Variable->PrivateInterface) =
                    Scanner->Token().Str;
            }
            NextToken();
            if (Sym() == S::Comma) {
                NextToken();
                if (!IsVariableParamSym(Sym()))
                    return Expected("either a 'init', 'pub' or 'priv' parameter");
            }
        }
        if (!Take(S::ClosingCurlyBracket, "'}'"))
            return false;
    }
    if (!Take(S::SemiColon, "';'"))
        return false;
    Component->VariableList.Add(std::move(Variable));
    return true;
}

// Reads the relationships, then "for" and the component references. Both flags can be set on one
// group, as in "as encapsulation and containment for".
bool TCellMLASCIIToCellMLAPIEngine::ParseGroup(TCellMLGroup* Group) {
    if (!Take(S::As, "'as'"))
        return false;
    bool Relationship = false;
    while (Sym() == S::Encapsulation || Sym() == S::Containment) {
        Relationship = true;
        if (Sym() == S::Encapsulation) {
            Group->Encapsulation = true;
            NextToken();
        } else {
            Group->Containment = true;
            NextToken();
            // A name may follow "containment" but not "encapsulation", where an identifier ends
            // the loop and is reported as a missing "for".
            if (Sym() == S::Identifier) {
                Group->Name = Scanner->Token().Str;
                NextToken();
            }
        }
        // Both relationships may be joined by "and", as the writer puts them.
        if (Sym() == S::And) {
            NextToken();
            if (Sym() != S::Encapsulation && Sym() != S::Containment)
                return Expected("either 'encapsulation' or 'containment'");
        }
    }
    // Without this test "def group as for ..." would pass as a group with no relationship.
    if (!Relationship)
        return Expected("at least 'encapsulation' or 'containment'");
    if (!Take(S::For, "'for'"))
        return false;
    while (Sym() == S::Comp) {
        NextToken();
        auto Ref = std::make_unique<TCellMLComponentRef>(Group);
        if (!ParseComponentRef(Ref.get()))
            return false;
        Group->ComponentRefList.Add(std::move(Ref));
    }
    return true;
}

// Entered on the component's name, after "comp". Calls itself for the references between "incl"
// and "endcomp", each of which gets this one as its parent and ends with its own ";".
bool TCellMLASCIIToCellMLAPIEngine::ParseComponentRef(TCellMLComponentRef* Ref) {
    if (!IdentifierToken())
        return false;
    Ref->Name = Scanner->Token().Str;
    Ref->LineNb = LineNb();
    NextToken();
    if (Sym() == S::Incl) {
        NextToken();
        while (Sym() == S::Comp) {
            // Limits the recursion, so deeply nested input ends in a message and not in a stack
            // overflow. The count is given back after each child, so siblings do not add up; only
            // depth counts.
            if (++Nesting > MaxNesting)
                return Fail("the component references are too deeply nested");
            NextToken();
            auto Nested = std::make_unique<TCellMLComponentRef>(Ref);
            const bool Ok = ParseComponentRef(Nested.get());
            --Nesting;
            if (!Ok)
                return false;
            Ref->ComponentRefList.Add(std::move(Nested));
        }
        if (!Take(S::EndComp, "'endcomp'"))
            return false;
    }
    return Take(S::SemiColon, "';'");
}

// Order carries the pairing: "between A and B for vars x and y;" gives Component1 A, Component2 B,
// Variable1 x and Variable2 y. Swapping the components without swapping each pair would change
// which component a variable is looked up in.
bool TCellMLASCIIToCellMLAPIEngine::ParseConnection(TCellMLConnection* Connection) {
    if (!Take(S::Between, "'between'") || !IdentifierToken())
        return false;
    Connection->Component1 = Scanner->Token().Str;
    NextToken();
    if (!Take(S::And, "'and'") || !IdentifierToken())
        return false;
    Connection->Component2 = Scanner->Token().Str;
    NextToken();
    if (!Take(S::For, "'for'"))
        return false;
    while (Sym() == S::Vars) {
        auto Mapping = std::make_unique<TCellMLMapVariables>(Connection);
        Mapping->LineNb = LineNb();
        NextToken();
        if (!IdentifierToken())
            return false;
        Mapping->Variable1 = Scanner->Token().Str;
        NextToken();
        if (!Take(S::And, "'and'") || !IdentifierToken())
            return false;
        Mapping->Variable2 = Scanner->Token().Str;
        NextToken();
        if (!Take(S::SemiColon, "';'"))
            return false;
        Connection->MapVariablesList.Add(std::move(Mapping));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Equations

bool TCellMLASCIIToCellMLAPIEngine::ParseEquation(TMathMLTree& Result) {
    // Both sides are built in locals and joined at the end, so Result is untouched when the
    // equation fails.
    TMathMLTree LeftSide;
    if (Sym() == S::Identifier) {
        LeftSide = std::make_unique<TMathMLEquationBinTree>(FileName, Scanner->Token().Str);
        LeftSide->LineNb = LineNb();
    } else if (!ParseDerivative(LeftSide)) {
        return false;
    }
    // Serves both left sides: the identifier is still current, and ParseDerivative stops on its
    // closing bracket.
    NextToken();
    if (!Expect(S::Eq, "'='"))
        return false;
    TMathMLTree Root = NewNode(K::eqdef);
    NextToken();
    TMathMLTree RightSide;
    // A piecewise right side takes its own final ";" after "endsel", so the ";" is asked for here
    // in the other case only.
    if (Sym() == S::Sel) {
        if (!ParsePiecewise(RightSide, false))
            return false;
    } else if (!ParseExpression(RightSide) || !Take(S::SemiColon, "';'")) {
        return false;
    }
    Root->Left = std::move(LeftSide);
    Root->Right = std::move(RightSide);
    Result = std::move(Root);
    return true;
}

// ode(V, t): Right is the differentiated variable, Left the variable of integration. The
// closing bracket is left current.
bool TCellMLASCIIToCellMLAPIEngine::ParseDerivative(TMathMLTree& Result) {
    // Made first, so that the node carries the line on which the derivative starts.
    TMathMLTree Diff = NewNode(K::diff);
    NextToken();
    if (!Take(S::OpeningBracket, "'('") || !IdentifierToken())
        return false;
    Diff->Right = std::make_unique<TMathMLEquationBinTree>(FileName, Scanner->Token().Str);
    Diff->Right->LineNb = LineNb();
    NextToken();
    if (!Take(S::Comma, "','") || !IdentifierToken())
        return false;
    Diff->Left = std::make_unique<TMathMLEquationBinTree>(FileName, Scanner->Token().Str);
    Diff->Left->LineNb = LineNb();
    NextToken();
    if (!Expect(S::ClosingBracket, "')'"))
        return false;
    Result = std::move(Diff);
    return true;
}

// The flag stays on while the conditions and values are read, so a "sel" anywhere inside them is
// refused, however many brackets surround it. It is cleared afterwards, so two piecewise
// expressions side by side in one sum are accepted.
bool TCellMLASCIIToCellMLAPIEngine::ParsePiecewise(TMathMLTree& Result, bool Inline) {
    if (InsidePiecewise)
        return Fail("nested piecewise statements are not allowed.");
    InsidePiecewise = true;
    const bool Ok = ParseCases(Result, Inline);
    InsidePiecewise = false;
    return Ok;
}

// Entered with "sel" current. The cases become a chain that grows to the left: c1, c2 and an
// otherwise o give piecewise(piecewise(c1, c2), o).
bool TCellMLASCIIToCellMLAPIEngine::ParseCases(TMathMLTree& Result, bool Inline) {
    NextToken();
    if (!Expect(S::Case, "'case'"))
        return false;
    TMathMLTree Chain;
    // The first case is kept bare, and each later one puts a new piecewise node on top, with the
    // chain so far on the left. This keeps the cases in text order when the tree is walked left to
    // right.
    auto Append = [this, &Chain](TMathMLTree Case) {
        if (!Chain) {
            Chain = std::move(Case);
            return;
        }
        TMathMLTree Link = NewNode(K::piecewise);
        Link->Left = std::move(Chain);
        Link->Right = std::move(Case);
        Chain = std::move(Link);
    };
    while (Sym() == S::Case) {
        TMathMLTree Piece = NewNode(K::piece);
        NextToken();
        TMathMLTree Condition, Value;
        if (!ParseExpression(Condition) || !Take(S::Colon, "':'") || !ParseExpression(Value) ||
            !Take(S::SemiColon, "';'"))
            return false;
        // The text has the condition first, "case C: V;", but the tree stores the value on the
        // left and the condition on the right.
        Piece->Left = std::move(Value);
        Piece->Right = std::move(Condition);
        Append(std::move(Piece));
    }
    if (Sym() == S::Otherwise) {
        TMathMLTree Otherwise = NewNode(K::otherwise);
        NextToken();
        TMathMLTree Value;
        if (!Take(S::Colon, "':'") || !ParseExpression(Value) || !Take(S::SemiColon, "';'"))
            return false;
        Otherwise->Left = std::move(Value);
        Append(std::move(Otherwise));
    }
    // A single case has had no link put above it, so it is wrapped here with an empty Right; the
    // result is then a piecewise node in each case. Chain cannot be empty, because the first
    // "case" was required above.
    if (Chain->Kind != K::piecewise) {
        TMathMLTree Link = NewNode(K::piecewise);
        Link->Left = std::move(Chain);
        Chain = std::move(Link);
    }
    // An inline piecewise closes the bracket that ParsePrimary opened, while one that is the whole
    // right side ends the equation with ";".
    if (!Take(S::EndSel, "'endsel'") ||
        !(Inline ? Take(S::ClosingBracket, "')'") : Take(S::SemiColon, "';'")))
        return false;
    Result = std::move(Chain);
    return true;
}

// Brackets, function arguments and "not" come back through here, so this is where depth is
// counted: "((a))" reaches 3. A long sum such as a + b + c does not add to it, because ParseLevel
// handles that in a loop.
bool TCellMLASCIIToCellMLAPIEngine::ParseExpression(TMathMLTree& Result) {
    if (++Nesting > MaxNesting) {
        --Nesting;
        return Fail("the expression is too deeply nested");
    }
    const bool Ok = ParseLevel(1, Result);
    --Nesting;
    return Ok;
}

// Reads an operand from the next tighter level, then gathers operators of its own level. In "a + b
// * c", level 6 reads a, sees "+", and level 7 returns b * c whole, giving plus(a, times(b, c)).
bool TCellMLASCIIToCellMLAPIEngine::ParseLevel(int Level, TMathMLTree& Result) {
    if (Level == PrefixLevel)
        return ParseUnary(Result);
    TMathMLTree Expr;
    if (!ParseLevel(Level + 1, Expr))
        return false;
    while (IsOperatorOfLevel(Level, Sym())) {
        // Must be read before NextToken(), while the operator is still the current token.
        const K Kind = Scanner->Token().CellMLSym();
        NextToken();
        TMathMLTree Operand;
        if (!ParseLevel(Level + 1, Operand))
            return false;
        TMathMLTree Node = NewNode(Kind);
        // What has been read so far becomes the left operand, which makes the operators
        // left-associative: a - b - c becomes minus(minus(a, b), c).
        Node->Left = std::move(Expr);
        Node->Right = std::move(Operand);
        Expr = std::move(Node);
    }
    Result = std::move(Expr);
    return true;
}

// A sign applies to one primary, so "-a * b" is times(minus(a), b). The node has the same kind as
// the binary operator and differs by its empty Right, which code walking the tree must test.
bool TCellMLASCIIToCellMLAPIEngine::ParseUnary(TMathMLTree& Result) {
    if (Sym() == S::Plus || Sym() == S::Minus) {
        const K Kind = Scanner->Token().CellMLSym();
        NextToken();
        TMathMLTree Operand;
        if (!ParsePrimary(Operand))
            return false;
        Result = NewNode(Kind);
        Result->Left = std::move(Operand);
        return true;
    }
    if (Sym() == S::Not) {
        NextToken();
        // The brackets are compulsory, so the extent of "not" does not depend on operator levels:
        // "not(a) and b" negates a alone.
        if (!Take(S::OpeningBracket, "'('"))
            return false;
        TMathMLTree Operand;
        if (!ParseExpression(Operand) || !Expect(S::ClosingBracket, "')'"))
            return false;
        Result = NewNode(K::not_);
        Result->Left = std::move(Operand);
        NextToken();
        return true;
    }
    return ParsePrimary(Result);
}

// "(" first ["," second] ")", the closing bracket consumed.
bool TCellMLASCIIToCellMLAPIEngine::ParseFunctionArguments(TMathMLTree& First, TMathMLTree* Second,
                                                           bool SecondRequired) {
    // Second is null for functions of one argument; a comma is then reported as a missing ")".
    // With SecondRequired false the second argument is read when a comma follows, and stays empty
    // otherwise.
    NextToken();
    if (!Take(S::OpeningBracket, "'('") || !ParseExpression(First))
        return false;
    if (Second && (SecondRequired || Sym() == S::Comma)) {
        if (!Take(S::Comma, "','") || !ParseExpression(*Second))
            return false;
    }
    // The bracket is still current on return. The callers make their node first, so that it
    // carries this line, and then step past the bracket.
    return Expect(S::ClosingBracket, "')'");
}

// On success the current token is the one after the whole operand, which ParseLevel needs to look
// for an operator. Helpers that stop on a closing bracket are therefore followed by NextToken()
// here.
bool TCellMLASCIIToCellMLAPIEngine::ParsePrimary(TMathMLTree& Result) {
    const S Crt = Sym();
    if (Crt == S::Ode) {
        if (!ParseDerivative(Result))
            return false;
        NextToken();
        return true;
    }
    if (Crt == S::OpeningBracket) {
        NextToken();
        // "(sel ... endsel)": a piecewise inside an expression, as CellML files may have them.
        if (Sym() == S::Sel)
            return ParsePiecewise(Result, true);
        // Brackets leave no node of their own; the grouping is held by the shape of the tree.
        return ParseExpression(Result) && Take(S::ClosingBracket, "')'");
    }
    if (Crt == S::Identifier) {
        Result = std::make_unique<TMathMLEquationBinTree>(FileName, Scanner->Token().Str);
        Result->LineNb = LineNb();
        NextToken();
        return true;
    }
    if (Crt == S::Number) {
        // Copied before moving on, since the current token is about to become the bracket and then
        // the units. A number must carry units: "5 {volt}" gives one node with units volt and
        // number "5", while a bare "5" is an error.
        std::string Number = TCommonModule::SimplifyDblNbStr(Scanner->Token().Str);
        NextToken();
        if (!Take(S::OpeningCurlyBracket, "'{'") || !IdentifierToken())
            return false;
        Result = std::make_unique<TMathMLEquationBinTree>(FileName, Scanner->Token().Str,
                                                          std::move(Number));
        Result->LineNb = LineNb();
        NextToken();
        return Take(S::ClosingCurlyBracket, "'}'");
    }
    if (Crt == S::NumberOutOfRange)
        return Fail("the number is too big");
    if (IsOneArgFunctionSym(Crt)) {
        const K Kind = Scanner->Token().CellMLSym();
        TMathMLTree Argument;
        if (!ParseFunctionArguments(Argument, nullptr, false))
            return false;
        Result = NewNode(Kind);
        Result->Left = std::move(Argument);
        // The text has one argument but the node gets two: the exponent 2 is supplied here, with
        // units, like a number read from the text.
        if (Crt == S::Sqr) {
            Result->Right =
                std::make_unique<TMathMLEquationBinTree>(FileName, "dimensionless", "2");
            Result->Right->LineNb = LineNb();
        }
        NextToken();
        return true;
    }
    if (Crt == S::Log || Crt == S::Pow || Crt == S::Root) {
        TMathMLTree First, Second;
        // The base of "log" may be left out; "pow" and "root" need both arguments.
        if (!ParseFunctionArguments(First, &Second, Crt != S::Log))
            return false;
        if (Crt == S::Pow) {
            Result = NewNode(K::power);
            Result->Left = std::move(First);
            Result->Right = std::move(Second);
        } else if (Crt == S::Root) {
            // root(x, n): the n-th root of x.
            Result = NewNode(K::root);
            // The qualifier goes on the left, wrapped in its own node, and the operand on the
            // right: root(x, 3) becomes root(degree(3), x).
            Result->Left = NewNode(K::degree);
            Result->Left->Left = std::move(Second);
            Result->Right = std::move(First);
        } else if (Second) {
            // log(x, b): the logarithm of x to the base b.
            Result = NewNode(K::log);
            Result->Left = NewNode(K::logbase);
            Result->Left->Left = std::move(Second);
            Result->Right = std::move(First);
        } else {
            // Without a base the operand sits on the left, not on the right as above, so code that
            // walks the tree must check whether Left is a logbase node.
            Result = NewNode(K::log);
            Result->Left = std::move(First);
        }
        NextToken();
        return true;
    }
    if (IsConstantSym(Crt)) {
        Result = NewNode(Scanner->Token().CellMLSym());
        NextToken();
        return true;
    }
    return Expected(PrimaryItem);
}
