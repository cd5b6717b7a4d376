// The machine code of the compiler and of its RPN items, byte by byte, and what that code
// computes when it runs.

#include "CellMLAPIToMCEngine.h"
#include "CellMLASCIIToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CellMLModelRuntime.h"
#include "CommonModule.h"
#include "MachineMemory.h"
#include "SimulationRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;
using TItem = TCellMLModelRuntimeRPNStackItem;
using TPairs = std::vector<std::pair<double, double>>;

// The same double that the compiler recognises as pi: a load of it has an instruction of its own
// (D9 EB in OperandLoads), while a near value such as 3.14159 goes through a pool cell. A shorter
// literal here would make the pi rows expect the wrong form.
constexpr double Pi = 3.141592653589793;
// Used both as an input and as an expected result. It is unequal to itself, so results that may be
// NaN are checked through Near or std::isnan, not through EXPECT_EQ.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------------------------
// Hex text of bytes, and expected bytes written as patterns

std::string Hex(const TBytes& Bytes) {
    std::string Text;
    // Two digits and the terminating zero take three of the four characters.
    char Buffer[4];
    for (uint8_t B : Bytes) {
        std::snprintf(Buffer, sizeof Buffer, "%02X", B);
        if (!Text.empty())
            Text += ' ';
        Text += Buffer;
    }
    return Text;
}

std::string Hex(const TCellMLModelRuntimeString& Code) { return Hex(Code.Bytes()); }

// Sequences that recur in the fragments.
const std::map<std::string, std::string>& Macros() {
    // An expansion may name other macros, which Expand resolves by recursion: TZ contains FLAGS,
    // and POWER ends with ARRAYS. A macro must therefore not lead back to itself, or the expansion
    // would not end. Names are looked up before hex digits, so a macro called by two hex digits,
    // say "AD", would hide that byte.
    static const std::map<std::string, std::string> Table = {
        {"FLAGS", "66 50 DF E0 9E 66 58"},
        {"EXP", "D9 EA DE C9 D9 C0 D9 FC DC E9 D9 C9 D9 F0 D9 E8 DE C1 D9 FD DD D9"},
        {"LN", "D9 ED D9 C9 D9 F1"},
        {"LOG10", "D9 EC D9 C9 D9 F1"},
        {"TZ", "DC 1C 25 [0] FLAGS"},
        // The power routine called with nothing below its operands, and with one value below
        // them, which waits in the frame as 80 bits: sub rsp, n; the exponent and the base
        // stored; (the value stored); movsd xmm0, xmm1 from them; call; the result through
        // [rsp]; (the value loaded back); the result loaded; add rsp, n; rax, rcx and rdx set
        // again from r13, r14 and r15.
        {"POWER", "48 83 EC 10 DD 5C 24 08 DD 1C 24 F2 0F 10 04 24 F2 0F 10 4C 24 08 "
                  "FF 14 25 [DblPowerProc] F2 0F 11 04 24 DD 04 24 48 83 C4 10 ARRAYS"},
        {"ARRAYS", "4C 89 E8 4C 89 F1 4C 89 FA"},
        // exp and ln: the C library's, called as the power routine is, with one argument.
        {"CALLEXP", "48 83 EC 10 DD 1C 24 F2 0F 10 04 24 FF 14 25 [ExpProc] "
                    "F2 0F 11 04 24 DD 04 24 48 83 C4 10 ARRAYS"},
        {"CALLLN", "48 83 EC 10 DD 1C 24 F2 0F 10 04 24 FF 14 25 [LnProc] "
                   "F2 0F 11 04 24 DD 04 24 48 83 C4 10 ARRAYS"},
        {"POWER1", "48 83 EC 20 DD 5C 24 08 DD 1C 24 DB 7C 24 10 "
                   "F2 0F 10 04 24 F2 0F 10 4C 24 08 FF 14 25 [DblPowerProc] F2 0F 11 04 24 "
                   "DB 6C 24 10 DD 04 24 48 83 C4 20 ARRAYS"},
        {"ASIN", "D9 C0 D9 E8 D9 C9 D8 C8 DE E9 D9 FA D9 F3"},
        {"ACOS", "D9 C0 D9 E8 D9 C9 D8 C8 DE E9 D9 FA D9 C9 D9 F3"},
    };
    return Table;
}

// Addresses of the process-wide cells (SavedCW, IntTmp, ...), learnt from the first fragment that
// embeds each, so that every other fragment must embed the same one.
std::map<std::string, uint32_t>& NamedCells() {
    // Lives for the whole process and is shared by the tests that run in it, so an address learnt
    // in one test binds the later ones. That suits the pointers to the called routines, the only
    // named cells used in patterns for model bodies. SavedCW, IntTmp and the like differ from
    // model to model (see ModelsWriteCellsOfTheirOwn), so a pattern for a model's code can't name
    // them through this map.
    static std::map<std::string, uint32_t> Cells;
    return Cells;
}

// Addresses stand in the code lowest byte first: 0x12345678 is appended as 78 56 34 12, the order
// that AddAddr of the byte buffer gives as well.
void AddLittleEndian(TBytes& Bytes, uint32_t Value) {
    for (int I = 0; I < 4; ++I)
        Bytes.push_back(static_cast<uint8_t>(Value >> (8 * I)));
}

// Expands a pattern into the bytes it stands for. Tokens: two hex digits; a macro of Macros();
// [v] the pool cell of the number v ([pi], [e] and [nan] for those values); [tmpN] the spill
// cell N; [Name] a named process-wide cell. Actual supplies the address of a named cell met for
// the first time.
void Expand(const std::string& Pattern, const TBytes& Actual, TBytes& Out) {
    // Tokens are split at white space, so doubled, leading or trailing spaces in a pattern do no
    // harm; Times and the concatenated patterns of the tests rely on that.
    std::istringstream Tokens(Pattern);
    std::string Token;
    while (Tokens >> Token) {
        if (auto Macro = Macros().find(Token); Macro != Macros().end()) {
            // The recursion appends to the same Out. Its size therefore remains the offset in the
            // whole code, which the learning of named cells below needs even when the name stands
            // inside a macro.
            Expand(Macro->second, Actual, Out);
        } else if (Token.size() == 2 && std::isxdigit(static_cast<unsigned char>(Token[0])) &&
                   std::isxdigit(static_cast<unsigned char>(Token[1]))) {
            Out.push_back(static_cast<uint8_t>(std::stoul(Token, nullptr, 16)));
        } else if (Token.size() > 2 && Token.front() == '[' && Token.back() == ']') {
            const std::string Name = Token.substr(1, Token.size() - 2);
            // strtod also reads "inf", so [inf] of the factorial pattern reaches the pool through
            // the general number branch. The names with a meaning of their own are tested before
            // that branch; "nan" in particular would be accepted by strtod too.
            char* End = nullptr;
            const double Value = std::strtod(Name.c_str(), &End);
            if (Name == "pi") {
                AddLittleEndian(Out, GetAddrOfCstNb(Pi));
            } else if (Name == "e") {
                AddLittleEndian(Out, GetAddrOfCstNb(M_E));
            } else if (Name == "nan") {
                AddLittleEndian(Out, GetAddrOfCstNb(NaN));
            } else if (Name.rfind("tmp", 0) == 0) {
                // The address is asked for while the pattern is expanded, so it depends on the
                // cells in force at that moment: the process-wide ones by default, a model's own
                // inside a TScratchCellsScope. NineLevelsSpillTheirTooDeepPart expands one pattern
                // both ways and gets different bytes.
                AddLittleEndian(Out, GetAddrOfTemporary(std::stoi(Name.substr(3))));
            } else if (End && *End == '\0' && End != Name.c_str()) {
                // Only a name that strtod consumes to its end counts as a number, and at least one
                // character must be consumed. Equal values share a cell, so [1] and [1.0] would
                // yield the same four bytes.
                AddLittleEndian(Out, GetAddrOfCstNb(Value));
            } else {
                auto& Cells = NamedCells();
                // Learning reads four bytes of the actual code at the offset that the pattern has
                // reached. That offset is right only while the pattern has produced as many bytes
                // as really precede the cell. Once a name is known, Actual is not consulted again,
                // and a different address shows up as a mismatch of the hex texts.
                if (Cells.find(Name) == Cells.end() && Out.size() + 4 <= Actual.size()) {
                    uint32_t Address = 0;
                    for (int I = 0; I < 4; ++I)
                        Address |= static_cast<uint32_t>(Actual[Out.size() + I]) << (8 * I);
                    Cells[Name] = Address;
                }
                // A name that could not be learnt, because the actual code ends too early, becomes
                // four zero bytes. The expected text then comes out longer than the actual one, so
                // the comparison fails and still prints both.
                AddLittleEndian(Out, Cells.count(Name) ? Cells[Name] : 0);
            }
        } else {
            // The failure is recorded and the token contributes no bytes; expansion goes on, so
            // several bad tokens of one pattern are reported in one run.
            ADD_FAILURE() << "bad token '" << Token << "' in the pattern " << Pattern;
        }
    }
}

std::string Expected(const std::string& Pattern, const TBytes& Actual) {
    // Both sides of a comparison become hex text, so a failure shows readable bytes instead of a
    // dump of two vectors. Actual is needed here only for cells met for the first time; the other
    // tokens don't look at it.
    TBytes Out;
    Expand(Pattern, Actual, Out);
    return Hex(Out);
}

// The pattern repeated Count times.
std::string Times(int Count, const std::string& Pattern) {
    // A space goes in front of each copy, so the result can be glued directly to a pattern that
    // ends without one. A count of 0 gives an empty text.
    std::string Text;
    for (int I = 0; I < Count; ++I)
        Text += " " + Pattern;
    return Text;
}

// Two hex digits of a byte.
std::string Byte(unsigned Value) {
    // The mask lets callers pass a wider value and get its low byte: Byte(8 * 16) is "80", and
    // Byte((8 * 16) >> 8) is "00", the two low bytes of a four-byte displacement of 128.
    char Buffer[4];
    std::snprintf(Buffer, sizeof Buffer, "%02X", Value & 0xFF);
    return Buffer;
}

// ---------------------------------------------------------------------------------------------
// The state of the x87 unit between calls

uint16_t ControlWord() {
    // The form without a wait stores the word and leaves the unit as it is, so reading it can't
    // disturb what Run compares before and after a call.
    uint16_t Word = 0;
    asm volatile("fnstcw %0" : "=m"(Word));
    return Word;
}

// The tag word: FFFF when the register stack is empty.
uint16_t TagWord() {
    // The environment is 28 bytes in the protected-mode layout: control word at offset 0, status
    // word at 4, tag word at 8. Storing it also masks the floating-point exceptions, so it is
    // loaded back at once; otherwise this reading would itself change the control word that the
    // tests watch.
    unsigned char Environment[28];
    asm volatile("fnstenv %0" : "=m"(Environment));
    asm volatile("fldenv %0" : : "m"(Environment));
    uint16_t Word = 0;
    std::memcpy(&Word, Environment + 8, sizeof Word);
    return Word;
}

// The permissions of the mapping that holds the address, as /proc/self/maps shows them.
std::string Permissions(const void* Address) {
    // The file is read anew at every call, because mappings and their permissions change as code
    // is written and then made executable. The answer is a four-letter text such as "r-xp".
    std::ifstream Maps("/proc/self/maps");
    std::string Line;
    const auto Where = reinterpret_cast<uintptr_t>(Address);
    while (std::getline(Maps, Line)) {
        uintptr_t Start = 0, End = 0;
        char Perms[8] = {};
        // The end of a range is exclusive, hence the strict comparison. A line that does not yield
        // all three fields is passed over, and %4s with its terminator fits well into the eight
        // characters.
        if (std::sscanf(Line.c_str(), "%lx-%lx %4s", &Start, &End, Perms) == 3 && Start <= Where &&
            Where < End)
            return Perms;
    }
    return "unmapped";
}

// Equal, or both NaN, or within a relative 1e-12.
bool Near(double Got, double Want) {
    // NaN matches only NaN. This case comes first because a difference with a NaN in it compares
    // false and would reject two NaNs that should match.
    if (std::isnan(Want) || std::isnan(Got))
        return std::isnan(Want) && std::isnan(Got);
    // Infinities must be equal, sign included. The tolerance below can't judge them: with an
    // infinite Want it becomes infinite itself, and any finite Got would pass.
    if (std::isinf(Want) || std::isinf(Got))
        return Got == Want;
    // The tolerance is relative for wanted values above 1 in size and an absolute 1e-12 below
    // that. For 1024 it is about 1e-9; for 1e-300 a result of 0 passes too. It doesn't tell +0
    // from -0 either, which is why several tests check the sign bit of zero results separately.
    return std::fabs(Got - Want) <= 1e-12 * std::max(1.0, std::fabs(Want));
}

// ---------------------------------------------------------------------------------------------
// Small models in the text notation

// Puts "{dimensionless}" behind every number of an expression that carries no units.
std::string WithUnits(std::string_view Text) {
    // The casts to unsigned char are required: the character functions of the C library are
    // undefined for negative values, which a plain char may have.
    auto IsDigit = [](char C) { return std::isdigit(static_cast<unsigned char>(C)) != 0; };
    auto IsNamePart = [](char C) {
        return std::isalnum(static_cast<unsigned char>(C)) || C == '_';
    };
    std::string Out;
    size_t I = 0;
    while (I < Text.size()) {
        // A digit starts a number only when no letter, digit or underscore stands before it, so
        // the digits of names such as x1 and k07 are copied unchanged. For "2.5*x1" the result is
        // "2.5{dimensionless}*x1".
        if (!IsDigit(Text[I]) || (I > 0 && IsNamePart(Text[I - 1]))) {
            Out += Text[I++];
            continue;
        }
        size_t J = I;
        while (J < Text.size() && (IsDigit(Text[J]) || Text[J] == '.'))
            ++J;
        // An "e" belongs to the number only if a digit follows, with or without a sign in between.
        // "25e-1 - a" is taken as the number 25e-1, and the following minus stays an operator; in
        // "2e" followed by something else the number would end at the 2.
        if (J < Text.size() && Text[J] == 'e') {
            size_t K = J + 1;
            if (K < Text.size() && (Text[K] == '+' || Text[K] == '-'))
                ++K;
            if (K < Text.size() && IsDigit(Text[K])) {
                J = K;
                while (J < Text.size() && IsDigit(Text[J]))
                    ++J;
            }
        }
        Out.append(Text.substr(I, J - I));
        // A number that already has a brace right behind it keeps its own units, so a test can
        // write explicit ones.
        if (J >= Text.size() || Text[J] != '{')
            Out += "{dimensionless}";
        I = J;
    }
    return Out;
}

// Variables as "a=2 b=-0.5 x": a name, with its initial value after "=".
std::string Declarations(const std::string& Variables) {
    // The free variable t is declared first in every model, whether or not an equation uses it.
    // "a=2 x" becomes a declaration of t, then a with {init: 2}, then x without an initial value.
    // Whether a name ends up as a constant, a state variable or a computed variable depends on
    // this value and on the equations.
    std::istringstream Names(Variables);
    std::string Name, Text = "var t: second; ";
    while (Names >> Name) {
        const size_t Equal = Name.find('=');
        if (Equal == std::string::npos)
            Text += "var " + Name + ": dimensionless; ";
        else
            Text += "var " + Name.substr(0, Equal) +
                    ": dimensionless {init: " + Name.substr(Equal + 1) + "}; ";
    }
    return Text;
}

// The sizes of the fixed code around the equations, in bytes. ProceduresFollowTheCallingConvention
// spells both sequences out, 41 and 13 bytes long; a change to either has to be carried over here,
// or Body cuts in the middle of an instruction and the body tests fail together.
constexpr size_t ComputePrologueSize = 41;
constexpr size_t ComputeEpilogueSize = 13;

// A model of one component c, parsed, validated, compiled, with its arrays initialised.
struct TCompiled {
    // The model and the runtime compiled from it stay together as long as the test needs either.
    // The generated procedures hold no arrays: they work on the four vectors below, whose
    // addresses Run passes at each call, so a test may change any value between two runs.
    TCellMLModel Model{"m.txt"};
    TCellMLModelRuntime Runtime;
    std::vector<double> Y, DY, Csts, Computed;

    // Needs a finished compilation, since the sizes come from its lists and InitProc from its
    // code. InitProc fills only Y and Csts. DY and Computed stay 0, so a variable that a run does
    // not store reads as 0; the piecewise tests count on it.
    void Init() {
        Y.assign(Runtime.StateVariables.size(), 0);
        DY.assign(Runtime.StateVariables.size(), 0);
        Csts.assign(Runtime.Constants.size(), 0);
        Computed.assign(Runtime.ComputedVariables.size(), 0);
        Runtime.InitProc(Y.data(), Csts.data());
    }

    // One call of the compute procedure; it must hand the x87 unit back as it found it.
    void Run(double T = 0) {
        // The control word is compared with its value just before the call, not with a fixed one,
        // so the check holds whatever the caller has set. The tag word must say that the register
        // stack is empty: a value left there by each call would fill the eight registers after a
        // few runs.
        const uint16_t Before = ControlWord();
        Runtime.ComputeProc(T, Y.data(), DY.data(), Csts.data(), Computed.data());
        EXPECT_EQ(ControlWord(), Before) << "control word after the compute procedure";
        EXPECT_EQ(TagWord(), 0xFFFF) << "x87 registers left in use by the compute procedure";
    }

    // Looks the name up in component "c", the only one that ModelText writes. An unknown name
    // throws instead of failing softly, because there is no element to return a reference to. The
    // reference is writable, which is how tests alter constants and states between runs.
    static double& Element(std::vector<double>& Array,
                           const std::vector<TCellMLModelRuntimeVariable>& List,
                           const std::string& Name) {
        const int Index = TCellMLModelRuntime::IndexOf(List, "c", Name);
        if (Index < 0)
            throw std::runtime_error("no variable '" + Name + "' in that list");
        return Array.at(static_cast<size_t>(Index));
    }
    // Lets a test ask first, since Cst throws for a name that is not in the list of constants.
    bool HasCst(const std::string& Name) const {
        return TCellMLModelRuntime::IndexOf(Runtime.Constants, "c", Name) >= 0;
    }
    double& Cst(const std::string& Name) { return Element(Csts, Runtime.Constants, Name); }
    double& Value(const std::string& Name) {
        return Element(Computed, Runtime.ComputedVariables, Name);
    }
    double& State(const std::string& Name) { return Element(Y, Runtime.StateVariables, Name); }
    double& Rate(const std::string& Name) { return Element(DY, Runtime.StateVariables, Name); }

    // The code of the equations: the compute procedure without its prologue and epilogue.
    TBytes Body() const {
        const TBytes All = Runtime.ComputeCode.Bytes();
        // Without this check, a procedure shorter than 54 bytes would give a start behind the end,
        // and building the vector from such a range is undefined.
        if (All.size() < ComputePrologueSize + ComputeEpilogueSize) {
            ADD_FAILURE() << "compute procedure too short: " << Hex(All);
            return {};
        }
        return TBytes(All.begin() + ComputePrologueSize, All.end() - ComputeEpilogueSize);
    }
};

// Only the equations pass through WithUnits. The declarations carry their units already, and their
// initial values stand bare inside braces, where added units would not belong.
std::string ModelText(const std::string& Variables, const std::string& Equations) {
    return "def model m as def comp c as " + Declarations(Variables) + WithUnits(Equations) +
           " enddef; enddef;";
}

// Every test that runs a small model starts here: text, parser, validation, code of the chosen
// tier, arrays with initial values. On a parse or validation error it records a failure with the
// messages and returns null, so callers must test the pointer before use. Errors of CompileModel
// itself are not caught here.
std::unique_ptr<TCompiled> Compile(const std::string& Variables, const std::string& Equations,
                                   TTier Tier = TTier::X87) {
    const std::string Text = ModelText(Variables, Equations);
    // The messages are kept in one common place. Cleared first, those printed on failure belong to
    // this model and not to an earlier one.
    CommonModule().ClearMsgs();
    auto Result = std::make_unique<TCompiled>();
    TCellMLASCIIToCellMLAPIEngine Parser("m.txt", Text, &Result->Model);
    Parser.Execute();
    if (Parser.ErrorFound || !Result->Model.IsValid()) {
        std::string Messages;
        for (const TMessage& Message : CommonModule().Msgs())
            Messages += "\n  " + Message.Line;
        ADD_FAILURE() << "the model does not compile: " << Text << Messages;
        return nullptr;
    }
    // The order matters: CompileModel fills the lists and the procedures that Init then reads and
    // calls.
    CompileModel(Result->Model, Result->Runtime, Tier);
    Result->Init();
    return Result;
}

// For tests of the byte sequences and other details of the x87 tier, along with the helpers around
// it. They run once, whereas the tests on CompiledValues run once for each tier.
class CodeGeneration : public ::testing::Test {
  protected:
    // The control word belongs to the thread and could have been changed by whatever ran before,
    // so it is set for each test. If it doesn't take, the test stops here: precision and rounding
    // of the results below would mean nothing.
    void SetUp() override {
        SetZymControlWord();
        // Bit 6 is reserved and may read back as 1.
        ASSERT_EQ(ControlWord() & ~0x40, ZymControlWord);
    }
};

// What the code computes, whichever tier compiles it.
class CompiledValues : public ::testing::TestWithParam<TTier> {
  protected:
    void SetUp() override {
        SetZymControlWord();
        ASSERT_EQ(ControlWord() & ~0x40, ZymControlWord);
    }
    // Hides the function of the same name, so the tests of this fixture need not mention the tier
    // and can't forget it. The :: is needed to reach the other one: without it the name would find
    // this member, which takes two arguments.
    std::unique_ptr<TCompiled> Compile(const std::string& Variables, const std::string& Equations) {
        return ::Compile(Variables, Equations, GetParam());
    }
    // Lets a test for both tiers check bytes as well, where those bytes exist on one tier only.
    bool IsX87() const { return GetParam() == TTier::X87; }
};

// Each TEST_P of the fixture runs twice, and the tier's name becomes part of the test's name, so a
// failure tells at once which tier produced it. The names must consist of letters, digits and
// underscores, as the test library demands of such suffixes.
INSTANTIATE_TEST_SUITE_P(Tiers, CompiledValues, ::testing::Values(TTier::X87, TTier::Optimised),
                         [](const auto& Info) { return std::string(TierName(Info.param)); });

// ---------------------------------------------------------------------------------------------
// The byte buffer

TEST_F(CodeGeneration, BufferStartsWithFourBytesAndDoublesWhenFull) {
    // Growth is by doubling the capacity, and not before the bytes no longer fit: the fourth byte
    // fills the buffer, the fifth takes it to 8.
    TCellMLModelRuntimeString Code;
    EXPECT_EQ(Code.Capacity(), 4u);
    EXPECT_EQ(Code.Length(), 0u);
    for (uint8_t B = 1; B <= 4; ++B)
        Code.AddOneByte(B);
    EXPECT_EQ(Code.Capacity(), 4u);
    Code.AddOneByte(5);
    EXPECT_EQ(Code.Capacity(), 8u);
    EXPECT_EQ(Code.Length(), 5u);
    EXPECT_EQ(Hex(Code), "01 02 03 04 05");
    // Compacting sets the capacity to the length, here 5. Later growth doubles that figure, so the
    // sixth byte gives 10 and not the next power of two. Appending after Compact therefore remains
    // possible.
    Code.Compact();
    EXPECT_EQ(Code.Capacity(), 5u);
    EXPECT_EQ(Hex(Code), "01 02 03 04 05");
    Code.AddOneByte(6);
    EXPECT_EQ(Code.Capacity(), 10u);
    EXPECT_EQ(Hex(Code), "01 02 03 04 05 06");
}

TEST_F(CodeGeneration, CompactLeavesShortBuffersAlone) {
    // Three bytes in a buffer of four: Compact does not go below the starting capacity.
    TCellMLModelRuntimeString Code;
    Code.AddThreeBytes(0xAA, 0xBB, 0xCC);
    Code.Compact();
    EXPECT_EQ(Code.Capacity(), 4u);
    EXPECT_EQ(Hex(Code), "AA BB CC");
}

TEST_F(CodeGeneration, BufferAppendsInArgumentOrder) {
    TCellMLModelRuntimeString Code;
    Code.AddOneByte(0x01);
    Code.AddFourBytes(0x02, 0x03, 0x04, 0x05); // 1 + 4 > 4: doubled once
    EXPECT_EQ(Code.Capacity(), 8u);
    // The lengths run 1, 5, 7, 10, 14. Seven still fits into 8; ten does not, which forces the
    // step to 16; and the four address bytes then fit without another one.
    Code.AddTwoBytes(0x06, 0x07);
    Code.AddThreeBytes(0x08, 0x09, 0x0A); // 7 + 3 > 8
    EXPECT_EQ(Code.Capacity(), 16u);
    Code.AddAddr(0x12345678);
    EXPECT_EQ(Hex(Code), "01 02 03 04 05 06 07 08 09 0A 78 56 34 12");
    EXPECT_EQ(Code.Length(), 14u);
}

TEST_F(CodeGeneration, AddStringDoublesUntilTheOtherFits) {
    TCellMLModelRuntimeString Code, Other;
    Code.AddThreeBytes(1, 2, 3);
    for (uint8_t B = 10; B < 23; ++B)
        Other.AddOneByte(B);
    Code.AddString(Other); // 3 + 13 = 16: 4, 8, 16
    EXPECT_EQ(Code.Capacity(), 16u);
    EXPECT_EQ(Code.Length(), 16u);
    EXPECT_EQ(Hex(Code), "01 02 03 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16");

    // The boundary case: five bytes have already taken the capacity to 8, and three more fill it
    // exactly. Growing at "equal" instead of "greater" would give 16 here.
    TCellMLModelRuntimeString Exact, Three;
    for (uint8_t B = 0; B < 5; ++B)
        Exact.AddOneByte(B);
    Three.AddThreeBytes(5, 6, 7);
    Exact.AddString(Three); // 5 + 3 fits 8 exactly
    EXPECT_EQ(Exact.Capacity(), 8u);
    EXPECT_EQ(Hex(Exact), "00 01 02 03 04 05 06 07");
}

// ---------------------------------------------------------------------------------------------
// Items: operands, stores, folds, fragments

constexpr TOperandKind InY = TOperandKind::okStateVariable;
// The four kinds differ in the base register of the operand. At index 0 a load shows it plainly in
// its second byte: 00 for state variables, 01 for rates, 03 for constants, 02 for computed
// variables. These short names keep the rows below readable.
constexpr TOperandKind IndY = TOperandKind::okRate;
constexpr TOperandKind InCsts = TOperandKind::okConstant;
constexpr TOperandKind InComputed = TOperandKind::okComputed;

// An operand item made with operator 0 is pending: it has no code yet, because a later operator
// may still absorb it. GenerateMC settles it as a load. Store, by contrast, needs no such call, as
// an item with operator 1 has its bytes from the start.
TBytes Load(TOperandKind Kind, int Index) {
    TItem Item(uint8_t{0}, Index, Kind);
    Item.GenerateMC();
    return Item.Code.Bytes();
}
TBytes Store(TOperandKind Kind, int Index) { return TItem(uint8_t{1}, Index, Kind).Code.Bytes(); }
// Right says on which side of the operator the operand stood: true is "stack value op operand",
// false is "operand op stack value". The call of GenerateMC afterwards must add nothing, because
// the operand has been used up by the operator.
TBytes Fold(TOperandKind Kind, int Index, uint8_t Operator, bool Right) {
    TItem Item(uint8_t{0}, Index, Kind);
    Item.AddOperator(Operator, Right);
    Item.GenerateMC();
    return Item.Code.Bytes();
}
// As Fold, for a comparison: the operand is compared in memory instead of being loaded, and the
// later GenerateMC must leave the code alone.
TBytes Compare(TOperandKind Kind, int Index) {
    TItem Item(uint8_t{0}, Index, Kind);
    Item.AddComparison();
    Item.GenerateMC();
    return Item.Code.Bytes();
}
TBytes NumberLoad(double Value) {
    TItem Item(Value);
    Item.GenerateMC();
    return Item.Code.Bytes();
}
// No GenerateMC here: AddOperator itself writes the folded code. The same goes for the other folds
// and comparisons of numbers, the free variable and temporaries.
TBytes NumberFold(double Value, uint8_t Operator, bool Right) {
    TItem Item(Value);
    Item.AddOperator(Operator, Right);
    return Item.Code.Bytes();
}
TBytes NumberCompare(double Value) {
    TItem Item(Value);
    Item.AddComparison();
    return Item.Code.Bytes();
}
// An empty tag type picks the constructor for the free variable, which has neither an index nor a
// value to tell it apart by.
TBytes FreeLoad() {
    TItem Item(TItem::TFreeVariable{});
    Item.GenerateMC();
    return Item.Code.Bytes();
}
TBytes FreeFold(uint8_t Operator, bool Right) {
    TItem Item(TItem::TFreeVariable{});
    Item.AddOperator(Operator, Right);
    return Item.Code.Bytes();
}
TBytes FreeCompare() {
    TItem Item(TItem::TFreeVariable{});
    Item.AddComparison();
    return Item.Code.Bytes();
}
// Made through a named function, since a bare index would be ambiguous with the other
// constructors' arguments. Outside a model's scope the cell is one of the process-wide spill
// cells, the same that [tmpN] yields.
TBytes TemporaryLoad(int Index) {
    TItem Item = TItem::Temporary(Index);
    Item.GenerateMC();
    return Item.Code.Bytes();
}
TBytes TemporaryFold(int Index, uint8_t Operator, bool Right) {
    TItem Item = TItem::Temporary(Index);
    Item.AddOperator(Operator, Right);
    return Item.Code.Bytes();
}
// Below is the number of values that lie on the x87 stack under the operator's own operands. Only
// fragments that call a library routine are tested with it here: they must store those values in
// memory for the time of the call.
TBytes Fragment(uint8_t Operator, int Below = 0) { return TItem(Operator, Below).Code.Bytes(); }
TBytes ConstantPower(double Exponent) { return TItem::ConstantPower(Exponent).Code.Bytes(); }
// The first argument after the tag is the condition on which the relation fails, not the one on
// which it holds. The code pushes 1 or 0 accordingly.
TBytes SetResult(uint8_t Condition) { return TItem(TItem::TJump{}, Condition, true).Code.Bytes(); }
// Five bytes with a distance of zero. The real distance depends on the pieces that follow and is
// present only in compiled bodies, for example E9 3D 00 00 00 in
// PiecewiseWithThreePiecesAndOtherwise.
TBytes JumpToStore() { return TItem(TItem::TJump{}, 1, false).Code.Bytes(); }
// Has no bytes of its own yet: the jump over a piece is two bytes long or six, depending on the
// size of what it skips, so its code is settled when the piece is known.
TBytes PieceJump() { return TItem(TItem::TJump{}, 4, false).Code.Bytes(); }

// The pattern, the source text of the call and the bytes that the call gave. The ROW macro writes
// the call once and fills in both of the latter, so a failing row names the expression behind it.
struct TRow {
    std::string Pattern;
    std::string Call;
    TBytes Actual;
};
// clang-format off
#define ROW(Pattern, Call) TRow{Pattern, #Call, Call}
// clang-format on

void CheckRows(const std::vector<TRow>& Rows) {
    // Rows are expanded in their given order, and the first one that mentions a named cell teaches
    // its address to the following ones. A failing row does not stop the rest.
    for (const TRow& Row : Rows)
        EXPECT_EQ(Expected(Row.Pattern, Row.Actual), Hex(Row.Actual)) << Row.Call;
}

// Three forms of address by index: none for 0, one byte for 1 to 15, four bytes from 16 on. The
// elements are 8 bytes apart, so index 15 lies at 120 (78) and index 16 at 128, which a signed
// byte can't hold. Index 1000 gives 8000, that is 40 1F 00 00. The numbers 0, 1 and pi have loads
// without a cell; -1 has not.
TEST_F(CodeGeneration, OperandLoads) {
    CheckRows({
        ROW("DD 00", Load(InY, 0)),
        ROW("DD 40 08", Load(InY, 1)),
        ROW("DD 40 78", Load(InY, 15)),
        ROW("DD 80 80 00 00 00", Load(InY, 16)),
        ROW("DD 80 40 1F 00 00", Load(InY, 1000)),
        ROW("DD 01", Load(IndY, 0)),
        ROW("DD 41 18", Load(IndY, 3)),
        ROW("DD 81 80 00 00 00", Load(IndY, 16)),
        ROW("DD 03", Load(InCsts, 0)),
        ROW("DD 43 78", Load(InCsts, 15)),
        ROW("DD 83 80 00 00 00", Load(InCsts, 16)),
        ROW("DD 02", Load(InComputed, 0)),
        ROW("DD 42 08", Load(InComputed, 1)),
        ROW("DD 82 80 00 00 00", Load(InComputed, 16)),
        ROW("DD 45 F0", FreeLoad()),
        ROW("D9 EE", NumberLoad(0)),
        ROW("D9 E8", NumberLoad(1)),
        ROW("D9 EB", NumberLoad(Pi)),
        ROW("DD 04 25 [2.5]", NumberLoad(2.5)),
        ROW("DD 04 25 [-1]", NumberLoad(-1)),
        ROW("DD 04 25 [3.14159]", NumberLoad(3.14159)),
        ROW("DD 04 25 [1e-300]", NumberLoad(1e-300)),
        ROW("DD 04 25 [tmp0]", TemporaryLoad(0)),
        ROW("DD 04 25 [tmp3]", TemporaryLoad(3)),
    });
}

// The same three address forms as for loads, around the same boundary. Index 32 gives a
// displacement of 256 and checks that the second byte is carried: 00 01 00 00. Only these two
// kinds are stored into here, since equations assign rates and computed variables.
TEST_F(CodeGeneration, StoresIntoRatesAndComputedVariables) {
    CheckRows({
        ROW("DD 19", Store(IndY, 0)),
        ROW("DD 59 08", Store(IndY, 1)),
        ROW("DD 59 10", Store(IndY, 2)),
        ROW("DD 59 78", Store(IndY, 15)),
        ROW("DD 99 80 00 00 00", Store(IndY, 16)),
        ROW("DD 99 00 01 00 00", Store(IndY, 32)),
        ROW("DD 1A", Store(InComputed, 0)),
        ROW("DD 5A 08", Store(InComputed, 1)),
        ROW("DD 5A 78", Store(InComputed, 15)),
        ROW("DD 9A 80 00 00 00", Store(InComputed, 16)),
    });
}

// For Plus the side of the operand makes no difference, and both rows of it give the same bytes;
// Minus and Divide have a reversed form for an operand on the left. Numbers fold through their
// pool cell even when they are 0 or 1, whose loads would need none: a folded operation needs an
// operand in memory.
TEST_F(CodeGeneration, FoldedOperatorsAndComparisons) {
    CheckRows({
        ROW("DC 61 10", Fold(IndY, 2, Op::Minus, true)),
        ROW("DC 69 10", Fold(IndY, 2, Op::Minus, false)),
        ROW("DC 00", Fold(InY, 0, Op::Plus, true)),
        ROW("DC 00", Fold(InY, 0, Op::Plus, false)),
        ROW("DC 08", Fold(InY, 0, Op::Times, true)),
        ROW("DC 20", Fold(InY, 0, Op::Minus, true)),
        ROW("DC 28", Fold(InY, 0, Op::Minus, false)),
        ROW("DC 30", Fold(InY, 0, Op::Divide, true)),
        ROW("DC 38", Fold(InY, 0, Op::Divide, false)),
        ROW("DC 43 08", Fold(InCsts, 1, Op::Plus, true)),
        ROW("DC 4B 78", Fold(InCsts, 15, Op::Times, true)),
        ROW("DC 2B", Fold(InCsts, 0, Op::Minus, false)),
        ROW("DC 42 08", Fold(InComputed, 1, Op::Plus, true)),
        ROW("DC BA 80 00 00 00", Fold(InComputed, 16, Op::Divide, false)),
        ROW("DC B1 80 00 00 00", Fold(IndY, 16, Op::Divide, true)),
        ROW("DC 04 25 [0]", NumberFold(0, Op::Plus, true)),
        ROW("DC 0C 25 [1]", NumberFold(1, Op::Times, true)),
        ROW("DC 34 25 [pi]", NumberFold(Pi, Op::Divide, true)),
        ROW("DC 3C 25 [2.5]", NumberFold(2.5, Op::Divide, false)),
        ROW("DC 2C 25 [2.5]", NumberFold(2.5, Op::Minus, false)),
        ROW("DC 65 F0", FreeFold(Op::Minus, true)),
        ROW("DC 6D F0", FreeFold(Op::Minus, false)),
        ROW("DC 4D F0", FreeFold(Op::Times, true)),
        ROW("DC 0C 25 [tmp1]", TemporaryFold(1, Op::Times, true)),
        ROW("DC 1C 25 [0]", NumberCompare(0)),
        ROW("DC 1C 25 [1]", NumberCompare(1)),
        ROW("DC 1B", Compare(InCsts, 0)),
        ROW("DC 58 08", Compare(InY, 1)),
        ROW("DC 99 80 00 00 00", Compare(IndY, 16)),
        ROW("DC 5D F0", FreeCompare()),
    });
}

// A result jump is ten bytes: two conditional jumps, the load of 1, a jump over the last two
// bytes, and the load of 0. For 7A 06 72 04 both conditional jumps end at offset 8, the load of 0.
// With 7A 02 the first one ends at offset 4 instead, the load of 1, so that a NaN makes "not
// equal" true.
TEST_F(CodeGeneration, JumpItems) {
    CheckRows({
        // Unordered operands (jp) make the relation fail, but != (failing on equality) hold.
        ROW("7A 06 72 04 D9 E8 EB 02 D9 EE", SetResult(2)),
        ROW("7A 06 73 04 D9 E8 EB 02 D9 EE", SetResult(3)),
        ROW("7A 02 74 04 D9 E8 EB 02 D9 EE", SetResult(4)),
        ROW("7A 06 75 04 D9 E8 EB 02 D9 EE", SetResult(5)),
        ROW("7A 06 76 04 D9 E8 EB 02 D9 EE", SetResult(6)),
        ROW("7A 06 77 04 D9 E8 EB 02 D9 EE", SetResult(7)),
        ROW("E9 00 00 00 00", JumpToStore()),
        ROW("", PieceJump()),
    });
}

// Constant exponents in line: repeated squaring over the exponent's bits from the lowest, the
// product kept under the square (fld st0, fmul st1 st0, fmulp); a half by fsqrt and fabs; a
// negative exponent by the reciprocal.
TEST_F(CodeGeneration, ConstantPowers) {
    // For 5 the base is copied, the copy squared twice and multiplied in: a * a^4. For 7 the
    // square also enters the product halfway: a * a^2 * a^4. Powers of two need no copy. After a
    // square root, fabs turns the -0 that the root of -0 gives into +0, in line with the sign
    // checks of ConstantPowersAsThePowerRoutine.
    CheckRows({
        ROW("", ConstantPower(1)),
        ROW("DD D8 D9 E8", ConstantPower(0)),
        ROW("D9 C0 D8 C8 DE C9", ConstantPower(3)),
        ROW("D8 C8 D8 C8", ConstantPower(4)),
        ROW("D9 C0 D8 C8 D8 C8 DE C9", ConstantPower(5)),
        ROW("D9 C0 D8 C8 DC C9 D8 C8 DE C9", ConstantPower(7)),
        ROW("D8 C8 D8 C8 D8 C8", ConstantPower(8)),
        ROW("D8 C8 D8 C8 D8 C8 D8 C8 D8 C8", ConstantPower(32)),
        ROW("DC 3C 25 [1]", ConstantPower(-1)),
        ROW("D8 C8 DC 3C 25 [1]", ConstantPower(-2)),
        ROW("D9 FA D9 E1", ConstantPower(0.5)),
        ROW("D9 FA D9 E1 DC 3C 25 [1]", ConstantPower(-0.5)),
        ROW("D9 C0 D9 FA D9 C9 DE C9 D9 E1", ConstantPower(1.5)),
        ROW("D9 C0 D9 FA D9 C9 D8 C8 DE C9 D9 E1", ConstantPower(2.5)),
    });
    // The rule at its edges: multiples of a half, up to 32 in size. So 31.5 and -32 are taken in
    // line, while 32.5, 33 and 0.25 are left to the power routine, as are NaN and infinity.
    for (double Exponent : {0.0, 1.0, -1.0, 2.0, 3.0, 0.5, -2.5, 32.0, -32.0, 31.5})
        EXPECT_TRUE(IsInlinePower(Exponent)) << Exponent;
    for (double Exponent :
         {1.4, 0.25, 1.0 / 3, 33.0, -33.0, 32.5, NaN, std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(IsInlinePower(Exponent)) << Exponent;
    // Callers have to ask IsInlinePower first; an exponent outside its range is an error of the
    // program and not a case that falls back to the call.
    EXPECT_THROW(TItem::ConstantPower(1.4), std::logic_error);
}

TEST_F(CodeGeneration, ItemStates) {
    // An operand item goes from pending to either loaded or folded, and that step happens once.
    // The compiler can thus call GenerateMC on an item without knowing whether an operator has
    // taken it already.
    TItem Pending(uint8_t{0}, 3, InCsts);
    EXPECT_TRUE(Pending.IsPending());
    Pending.GenerateMC();
    Pending.GenerateMC(); // a second call adds nothing
    EXPECT_EQ(Hex(Pending.Code), "DD 43 18");

    TItem Folded(uint8_t{0}, 3, InCsts);
    Folded.AddOperator(Op::Divide, false);
    EXPECT_EQ(Folded.Operator, Op::Divide);
    EXPECT_FALSE(Folded.IsPending());
    Folded.GenerateMC(); // a folded operand never gets a load of its own
    EXPECT_EQ(Hex(Folded.Code), "DC 7B 18");

    // A comparison is recorded as operator 2 and leaves the kind of the operand as it was.
    // Together with the checks below this fixes the codes for items that are no arithmetic: 1 for
    // a store, 4 for either sort of jump.
    TItem Compared(2.5);
    Compared.AddComparison();
    EXPECT_EQ(Compared.Operator, 2);
    EXPECT_EQ(Compared.OperandKind, TOperandKind::okNumber);

    EXPECT_EQ(TItem(uint8_t{1}, 2, IndY).Operator, 1);
    EXPECT_EQ(TItem(TItem::TJump{}, 1, false).Operator, 4);
    EXPECT_EQ(TItem(TItem::TJump{}, 5, true).Operator, 4);
    EXPECT_EQ(TItem(uint8_t{Op::Sin}).Operator, Op::Sin);
    // A call with more values below its operands than the x87 stack holds is a compiler fault.
    EXPECT_THROW(TItem(uint8_t{Op::Power}, 7), std::logic_error);
    // The x87 stack has eight registers. One argument over seven waiting values just fills them,
    // whereas the power routine with its two operands would need nine, hence the exception above.
    EXPECT_NO_THROW(TItem(uint8_t{Op::Exp}, 7));
    EXPECT_EQ(TItem(TItem::TFreeVariable{}).OperandKind, TOperandKind::okFreeVariable);
    EXPECT_TRUE(TItem(7.0).IsPending());
    EXPECT_EQ(TItem(7.0).Nb, 7.0);
}

// The library calls use frames of 16 bytes plus 16 for each waiting value: 16, 32 and 48 for the
// power routine with none, one and two, and 128 for exp with seven. Multiples of 16 keep the stack
// aligned for the call. Waiting values are stored in 80 bits, the uppermost first, and loaded back
// in reverse, so that their order on the stack is restored before the result goes on top.
TEST_F(CodeGeneration, OperatorFragments) {
    CheckRows({
        ROW("DE D9", Fragment(Op::RegisterCompare)),
        ROW("FLAGS", Fragment(Op::UpdateFlags)),
        ROW("DC 1C 25 [0] 66 50 DF E0 9E 66 58", Fragment(Op::TestZero)),
        ROW("DE C1", Fragment(Op::Plus)),
        ROW("DE E9", Fragment(Op::Minus)),
        ROW("D9 E0", Fragment(Op::ChangeOfSign)),
        ROW("DE C9", Fragment(Op::Times)),
        ROW("DE F9", Fragment(Op::Divide)),
        ROW("POWER", Fragment(Op::Power)),
        ROW("POWER1", Fragment(Op::Power, 1)),
        // Two values below: a frame of 48 bytes, the values at [rsp+10h] and [rsp+20h], the
        // deeper one loaded back first.
        ROW("48 83 EC 30 DD 5C 24 08 DD 1C 24 DB 7C 24 10 DB 7C 24 20 "
            "F2 0F 10 04 24 F2 0F 10 4C 24 08 FF 14 25 [DblPowerProc] F2 0F 11 04 24 "
            "DB 6C 24 20 DB 6C 24 10 DD 04 24 48 83 C4 30 ARRAYS",
            Fragment(Op::Power, 2)),
        ROW("D8 C8", Fragment(Op::Square)),
        ROW("D9 FA", Fragment(Op::SquareRoot)),
        ROW("D9 E1", Fragment(Op::Abs)),
        // The C library's exp and ln are faster than F2XM1 and FSCALE, and FYL2X.
        ROW("CALLEXP", Fragment(Op::Exp)),
        ROW("CALLLN", Fragment(Op::Ln)),
        // One value below: a frame of 32 bytes, the value at [rsp+8].
        ROW("48 83 EC 20 DD 1C 24 DB 7C 24 08 F2 0F 10 04 24 FF 14 25 [ExpProc] "
            "F2 0F 11 04 24 DB 6C 24 08 DD 04 24 48 83 C4 20 ARRAYS",
            Fragment(Op::Exp, 1)),
        // The whole x87 stack in use: a frame of 128 bytes, beyond a byte's reach.
        ROW("48 81 EC 80 00 00 00 DD 1C 24 DB 7C 24 08 DB 7C 24 18 DB 7C 24 28 DB 7C 24 38 "
            "DB 7C 24 48 DB 7C 24 58 DB 7C 24 68 F2 0F 10 04 24 FF 14 25 [ExpProc] "
            "F2 0F 11 04 24 DB 6C 24 68 DB 6C 24 58 DB 6C 24 48 DB 6C 24 38 DB 6C 24 28 "
            "DB 6C 24 18 DB 6C 24 08 DD 04 24 48 81 C4 80 00 00 00 ARRAYS",
            Fragment(Op::Exp, 7)),
        ROW("D9 EC D9 C9 D9 F1", Fragment(Op::Log10)),
        ROW("66 50 D9 3C 25 [SavedCW] 66 8B 04 25 [SavedCW] 66 25 FF F7 66 0D 00 07 "
            "66 89 04 25 [RoundingCW] D9 2C 25 [RoundingCW] DB 1C 25 [IntTmp] DB 04 25 [IntTmp] "
            "D9 2C 25 [SavedCW] 66 58",
            Fragment(Op::Floor)),
        ROW("66 50 D9 3C 25 [SavedCW] 66 8B 04 25 [SavedCW] 66 25 FF FB 66 0D 00 0B "
            "66 89 04 25 [RoundingCW] D9 2C 25 [RoundingCW] DB 1C 25 [IntTmp] DB 04 25 [IntTmp] "
            "D9 2C 25 [SavedCW] 66 58",
            Fragment(Op::Ceiling)),
        // A NaN skips everything (7A 36), above 170 goes to the load of infinity (77 2B). The
        // loop body is 16 bytes and the test 14: EB 10 forward, 77 E0 (-32) back; EB 09 jumps
        // over the infinity.
        ROW("D9 C0 DC 1C 25 [170] 66 50 DF E0 9E 66 58 7A 36 77 2B "
            "DD 55 F8 D9 E8 D9 C9 EB 10 DC 4D F8 DD 45 F8 DC 24 25 [1] DD 55 F8 "
            "DC 1C 25 [1] 66 50 DF E0 9E 66 58 77 E0 EB 09 DD D8 DD 04 25 [inf]",
            Fragment(Op::Factorial)),
        ROW("66 50 DC 1C 25 [0] DF E0 9E 74 10 DC 1C 25 [0] DF E0 9E 74 06 D9 E8 EB 04 DD D8 "
            "D9 EE 66 58",
            Fragment(Op::And)),
        ROW("66 50 DC 1C 25 [0] DF E0 9E 75 0E DC 1C 25 [0] DF E0 9E 74 08 EB 02 DD D8 D9 E8 "
            "EB 02 D9 EE 66 58",
            Fragment(Op::Or)),
        ROW("66 50 66 52 DC 1C 25 [0] DF E0 9E 0F 95 C2 DC 1C 25 [0] DF E0 9E 0F 95 C0 32 D0 "
            "74 04 D9 E8 EB 02 D9 EE 66 5A 66 58",
            Fragment(Op::Xor)),
        ROW("66 50 DC 1C 25 [0] DF E0 9E 75 04 D9 E8 EB 02 D9 EE 66 58", Fragment(Op::Not)),
        ROW("D9 FE", Fragment(Op::Sin)),
        ROW("D9 FF", Fragment(Op::Cos)),
        ROW("D9 F2 DD D8", Fragment(Op::Tan)),
        ROW("D9 FF D9 E8 DE F1", Fragment(Op::Sec)),
        ROW("D9 FE D9 E8 DE F1", Fragment(Op::Csc)),
        ROW("D9 F2 DE F1", Fragment(Op::Cot)),
        ROW("D9 C0 EXP D9 C9 D9 E0 EXP DE E9 DC 0C 25 [0.5]", Fragment(Op::Sinh)),
        ROW("D9 C0 EXP D9 C9 D9 E0 EXP DE C1 DC 0C 25 [0.5]", Fragment(Op::Cosh)),
        ROW("D9 C0 EXP DD 1C 25 [HypTmp1] D9 E0 EXP DD 14 25 [HypTmp2] DC 2C 25 [HypTmp1] "
            "DD 04 25 [HypTmp1] DC 04 25 [HypTmp2] DE F9",
            Fragment(Op::Tanh)),
        ROW("D9 C0 EXP D9 C9 D9 E0 EXP DE C1 DC 3C 25 [2]", Fragment(Op::Sech)),
        ROW("D9 C0 EXP D9 C9 D9 E0 EXP DE E9 DC 3C 25 [2]", Fragment(Op::Csch)),
        ROW("D9 C0 EXP DD 1C 25 [HypTmp1] D9 E0 EXP DD 14 25 [HypTmp2] DC 04 25 [HypTmp1] "
            "DD 04 25 [HypTmp1] DC 24 25 [HypTmp2] DE F9",
            Fragment(Op::Coth)),
        ROW("D9 C0 D9 E8 D9 C9 D8 C8 DE E9 D9 FA D9 F3", Fragment(Op::ArcSin)),
        ROW("D9 C0 D9 E8 D9 C9 D8 C8 DE E9 D9 FA D9 C9 D9 F3", Fragment(Op::ArcCos)),
        ROW("D9 E8 D9 F3", Fragment(Op::ArcTan)),
        ROW("DC 3C 25 [1] ACOS", Fragment(Op::ArcSec)),
        ROW("DC 3C 25 [1] ASIN", Fragment(Op::ArcCsc)),
        ROW("DC 3C 25 [1] D9 E8 D9 F3", Fragment(Op::ArcCot)),
        ROW("D9 C0 D8 C8 DC 04 25 [1] D9 FA DE C1 LN", Fragment(Op::ArcSinh)),
        ROW("DD 55 F8 DC 24 25 [1] DD 45 F8 DC 04 25 [1] DE F9 D9 FA DD 45 F8 DC 04 25 [1] "
            "DE C9 DD 45 F8 DE C1 LN",
            Fragment(Op::ArcCosh)),
        ROW("DD 55 F8 DC 04 25 [1] DD 45 F8 DC 2C 25 [1] DE F9 LN DC 0C 25 [0.5]",
            Fragment(Op::ArcTanh)),
        ROW("DD 55 F8 D8 C8 DC 2C 25 [1] D9 FA DC 04 25 [1] DD 45 F8 DE F9 LN",
            Fragment(Op::ArcSech)),
        ROW("DD 55 F8 D8 C8 DC 3C 25 [1] DC 04 25 [1] D9 FA DD 45 F8 DC 3C 25 [1] DE C1 LN",
            Fragment(Op::ArcCsch)),
        ROW("DD 55 F8 DC 04 25 [1] DD 45 F8 DC 24 25 [1] DE F9 LN DC 0C 25 [0.5]",
            Fragment(Op::ArcCoth)),
    });

    // The cells that the fragments share: distinct, low, and the power routine's pointer set.
    auto& Cells = NamedCells();
    // These names have been learnt by the rows above, so this part must stay behind CheckRows.
    const std::vector<std::string> Names = {"SavedCW", "RoundingCW",   "IntTmp",  "HypTmp1",
                                            "HypTmp2", "DblPowerProc", "ExpProc", "LnProc"};
    std::vector<uint32_t> Addresses;
    for (const std::string& Name : Names) {
        // ASSERT and not EXPECT: an absent name would be created with address 0 by the lookups
        // that follow, and a routine's cell is dereferenced further down.
        ASSERT_TRUE(Cells.count(Name)) << Name;
        EXPECT_NE(Cells[Name], 0u) << Name;
        // The code embeds addresses as four bytes, which the processor extends with their sign.
        // From 0x80000000 on, the extension would turn them into addresses at the very top of the
        // 64-bit space.
        EXPECT_LT(Cells[Name], 0x80000000u) << Name;
        Addresses.push_back(Cells[Name]);
    }
    // Four pool cells join the comparison, so the twelve addresses must differ both among the
    // named cells and between them and the pool. A scratch cell that coincided with a number's
    // cell would overwrite that number for the rest of the process.
    for (double V : {0.0, 0.5, 1.0, 2.0})
        Addresses.push_back(GetAddrOfCstNb(V));
    // Sorting brings equal addresses next to each other, where adjacent_find sees them.
    std::sort(Addresses.begin(), Addresses.end());
    EXPECT_EQ(std::adjacent_find(Addresses.begin(), Addresses.end()), Addresses.end())
        << "two cells share an address";
    // These cells hold pointers: the code calls through the cell, since the routine itself may lie
    // too far up for a four-byte address. So the content is examined too, and it must point into
    // memory that is executable and not writable.
    for (const char* Routine : {"DblPowerProc", "ExpProc", "LnProc"}) {
        const auto* Proc = reinterpret_cast<const uint64_t*>(uintptr_t{Cells[Routine]});
        EXPECT_NE(*Proc, 0u) << Routine;
        EXPECT_EQ(Permissions(reinterpret_cast<const void*>(*Proc)), "r-xp") << Routine;
    }
}

// ---------------------------------------------------------------------------------------------
// Pool, low cells, executable memory, the power routine

TEST_F(CodeGeneration, PoolSharesEqualValues) {
    // The pool is keyed by value: 5.0 / 2 finds the cell of 2.5, and the sign counts for other
    // numbers than zero. The cells are read back through their addresses, as the generated code
    // reads them.
    const uint32_t A = GetAddrOfCstNb(2.5);
    EXPECT_EQ(GetAddrOfCstNb(5.0 / 2), A);
    EXPECT_NE(GetAddrOfCstNb(2.25), A);
    EXPECT_NE(GetAddrOfCstNb(-2.5), A);
    EXPECT_LT(A, 0x80000000u);
    EXPECT_EQ(A % 8, 0u);
    EXPECT_EQ(*reinterpret_cast<const double*>(uintptr_t{A}), 2.5);
    EXPECT_EQ(*reinterpret_cast<const double*>(uintptr_t{GetAddrOfCstNb(-2.5)}), -2.5);
    // Zero has one cell for both signs, so a folded or loaded -0 would lose its sign;
    // SignedNumbersAreLoadedAsSuch covers what the compiler does for -0. NaNs share a cell too,
    // although they compare unequal: a plain lookup by equality would take a new cell for every
    // one.
    EXPECT_EQ(GetAddrOfCstNb(-0.0), GetAddrOfCstNb(0.0));
    EXPECT_EQ(GetAddrOfCstNb(NaN), GetAddrOfCstNb(std::nan("1")));
    EXPECT_TRUE(std::isnan(*reinterpret_cast<const double*>(uintptr_t{GetAddrOfCstNb(NaN)})));
    // A later value does not move the earlier cells.
    for (int I = 0; I < 100; ++I)
        GetAddrOfCstNb(1000.0 + I);
    // Code compiled earlier has the address built in, so neither the address nor the content may
    // change when the pool grows. A hundred new values are meant to force such growth.
    EXPECT_EQ(GetAddrOfCstNb(2.5), A);
    EXPECT_EQ(*reinterpret_cast<const double*>(uintptr_t{A}), 2.5);
}

// Asking for cell 40 takes the series far beyond the first two, and those must keep their
// addresses, as compiled code has them embedded. The numbers need not be asked for in sequence.
TEST_F(CodeGeneration, SpillCellsAreStableAndDistinct) {
    const uint32_t First = GetAddrOfTemporary(0);
    const uint32_t Second = GetAddrOfTemporary(1);
    EXPECT_NE(First, Second);
    EXPECT_NE(GetAddrOfTemporary(40), First);
    EXPECT_EQ(GetAddrOfTemporary(0), First);
    EXPECT_EQ(GetAddrOfTemporary(1), Second);
    EXPECT_LT(GetAddrOfTemporary(40), 0x80000000u);
}

TEST_F(CodeGeneration, LowCells) {
    // Cells come zeroed and aligned to 8 bytes, whatever their size: the one of 3 bytes is aligned
    // like the one of 8.
    auto* Cell = static_cast<uint64_t*>(AllocateLowCell(8));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Cell) % 8, 0u);
    EXPECT_EQ(*Cell, 0u);
    EXPECT_EQ(uintptr_t{LowAddress(Cell)}, reinterpret_cast<uintptr_t>(Cell));
    auto* Odd = static_cast<unsigned char*>(AllocateLowCell(3));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Odd) % 8, 0u);
    EXPECT_NE(static_cast<void*>(Odd), static_cast<void*>(Cell));
    // A local variable lies far above the range of four-byte addresses in a 64-bit process.
    // LowAddress has to refuse it, because cutting the pointer to 32 bits would make the generated
    // code read or write somewhere else.
    int OnTheStack = 0;
    EXPECT_THROW(LowAddress(&OnTheStack), std::logic_error);
}

TEST_F(CodeGeneration, ExecutableCodeIsReadAndExecuteOnly) {
    // A whole function small enough to check by hand. The permissions, the copied bytes and the
    // result of the call are checked in turn: the first two would explain a crash in the third.
    TExecutableCode Code(TBytes{0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3}); // mov eax, 42; ret
    ASSERT_NE(Code.Entry(), nullptr);
    EXPECT_EQ(Permissions(Code.Entry()), "r-xp");
    EXPECT_EQ(std::memcmp(Code.Entry(), "\xB8\x2A\x00\x00\x00\xC3", 6), 0);
    auto Function = reinterpret_cast<int (*)()>(const_cast<void*>(Code.Entry()));
    EXPECT_EQ(Function(), 42);
    // After a move the new object owns the code and the old one reports no entry. The function is
    // called again through the new owner, to show that the mapping outlived the transfer.
    TExecutableCode Moved(std::move(Code));
    EXPECT_EQ(Code.Entry(), nullptr);
    auto Again = reinterpret_cast<int (*)()>(const_cast<void*>(Moved.Entry()));
    EXPECT_EQ(Again(), 42);
}

TEST_F(CodeGeneration, PowerRoutines) {
    // IntPower returns a long double, and these cases are exact, so they are compared without
    // tolerance. The exponent may be negative or zero; any base to the 0 is 1.
    EXPECT_EQ(IntPower(2, 10), 1024.0L);
    EXPECT_EQ(IntPower(2, -3), 0.125L);
    EXPECT_EQ(IntPower(-1.5, 0), 1.0L);
    EXPECT_EQ(IntPower(-2, 3), -8.0L);
    EXPECT_EQ(IntPower(-2, 4), 16.0L);
    EXPECT_EQ(IntPower(10, 15), 1e15L);
    EXPECT_EQ(IntPower(3, 13), 1594323.0L);
    // A negative base has a power for whole exponents only: -2 to the 3 is -8, but to 0.5 or a
    // third it is NaN. The exponent 3e9 is whole too, yet larger than a 32-bit integer holds, so
    // it tests that such exponents are not cut to an int.
    EXPECT_EQ(DblPower(-2, 3), -8.0);
    EXPECT_EQ(DblPower(-2, -3), -0.125);
    EXPECT_TRUE(std::isnan(DblPower(-2, 0.5)));
    EXPECT_TRUE(std::isnan(DblPower(-8, 1.0 / 3)));
    EXPECT_NEAR(DblPower(2, 0.5), std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(DblPower(27, 1.0 / 3), 3.0, 1e-14);
    EXPECT_EQ(DblPower(0, 0), 1.0);
    EXPECT_EQ(DblPower(0, -1), std::numeric_limits<double>::infinity());
    EXPECT_EQ(DblPower(2, 3e9), std::numeric_limits<double>::infinity());
    EXPECT_EQ(DblPower(0.5, 3e9), 0.0);
    EXPECT_EQ(DblPower(1e10, 2), 1e20);

    // The routine of compiled code gives DblPower's answers, NaNs and infinities alike.
    const double Inf = std::numeric_limits<double>::infinity();
    // 20 bases by 22 exponents, 440 pairs, with zeros of both signs, infinities, NaN, and
    // exponents beyond the range of 32 bits. DblPower serves as the reference here, after its own
    // values have been checked above.
    const std::vector<double> Bases = {-Inf, -1e10, -8,  -2, -1.5, -1, -0.5, -0.0,  0,   1e-300,
                                       0.5,  1,     1.5, 2,  2.5,  27, 1e10, 1e300, Inf, NaN};
    const std::vector<double> Exponents = {-Inf, -3e9, -1075,   -17, -3,  -1.5, -1, -0.5,
                                           -0.0, 0,    1.0 / 3, 0.5, 1,   1.4,  2,  3,
                                           8,    17,   1000,    3e9, Inf, NaN};
    for (double B : Bases)
        for (double X : Exponents) {
            const double Want = DblPower(B, X);
            const double Got = CompiledPower(B, X);
            EXPECT_PRED2(Near, Got, Want) << B << " ^ " << X;
            // Near treats +0 and -0 as equal, yet the sign matters: an odd negative power of minus
            // infinity is -0, and dividing by it gives the opposite infinity.
            if (Want == 0) {
                EXPECT_EQ(std::signbit(Got), std::signbit(Want)) << B << " ^ " << X;
            }
        }
}

// ---------------------------------------------------------------------------------------------
// The compiler: procedures, lists, bytes of equations

TEST_F(CodeGeneration, ProceduresFollowTheCallingConvention) {
    // The smallest model with all three lists: y has an equation for its rate, a has only a value,
    // x is computed. The four instructions between prologue and epilogue are then the whole work:
    // a into the rate of y, y into x, in the order of the equations.
    auto M = Compile("y=1.5 a=2 x", "ode(y, t) = a; x = y;");
    ASSERT_TRUE(M);
    const std::string Prologue = "55 48 89 E5 48 83 C4 F0 53 41 55 41 56 41 57 48 89 D3 48 89 CA "
                                 "48 89 F1 48 89 F8 49 89 C5 49 89 CE 49 89 D7 F2 0F 11 45 F0";
    // Undoes the prologue in reverse. The four saved registers belong to the caller by the calling
    // convention, so one that is not restored would upset the caller long after this procedure has
    // returned.
    const std::string Epilogue = "41 5F 41 5E 41 5D 5B 48 83 C4 10 5D C3";
    const std::string Compute = Hex(M->Runtime.ComputeCode);
    EXPECT_EQ(Compute, Prologue + " DD 03 DD 19 DD 00 DD 1A " + Epilogue);
    EXPECT_EQ(
        Hex(M->Runtime.InitCode),
        Expected("55 48 89 E5 48 89 F8 48 89 F1 DD 04 25 [1.5] DD 18 DD 04 25 [2] DD 19 5D C3",
                 M->Runtime.InitCode.Bytes()));
    // Equal capacity and length show that the finished code has been compacted.
    EXPECT_EQ(M->Runtime.ComputeCode.Capacity(), M->Runtime.ComputeCode.Length());
    EXPECT_EQ(M->Runtime.InitCode.Capacity(), M->Runtime.InitCode.Length());
    EXPECT_EQ(M->Runtime.Name, "m");
    EXPECT_EQ(M->Runtime.FreeVariable, "t");
    EXPECT_EQ(M->Runtime.FreeVariableUnits, "second");
    ASSERT_EQ(M->Runtime.StateVariables.size(), 1u);
    EXPECT_EQ(M->Runtime.StateVariables[0].Name, "y");
    EXPECT_EQ(M->Runtime.StateVariables[0].Component, "c");
    EXPECT_EQ(M->Runtime.StateVariables[0].Units, "dimensionless");
    ASSERT_EQ(M->Runtime.Constants.size(), 1u);
    EXPECT_EQ(M->Runtime.Constants[0].Name, "a");
    ASSERT_EQ(M->Runtime.ComputedVariables.size(), 1u);
    EXPECT_EQ(M->Runtime.ComputedVariables[0].Name, "x");

    // The initial values reach the arrays through InitProc, which writes states first and
    // constants next, as its bytes above show. The compute procedure is not involved yet.
    EXPECT_EQ(M->State("y"), 1.5);
    EXPECT_EQ(M->Cst("a"), 2);
    M->Run(0.25);
    EXPECT_EQ(M->Rate("y"), 2);
    EXPECT_EQ(M->Value("x"), 1.5);
}

TEST_F(CodeGeneration, GeneratedCodeIsWrittenThenMadeExecutable) {
    // The bytes kept in the runtime must be those in executable memory, and the memory must no
    // longer be writable. The body tests read the kept bytes and not the mapping, so they depend
    // on this agreement.
    auto M = Compile("y=1 a=3 x", "ode(y, t) = a*y; x = sin(a);");
    ASSERT_TRUE(M);
    const void* Compute = reinterpret_cast<const void*>(M->Runtime.ComputeProc);
    const void* Init = reinterpret_cast<const void*>(M->Runtime.InitProc);
    EXPECT_EQ(Permissions(Compute), "r-xp");
    EXPECT_EQ(Permissions(Init), "r-xp");
    const TBytes ComputeBytes = M->Runtime.ComputeCode.Bytes();
    const TBytes InitBytes = M->Runtime.InitCode.Bytes();
    EXPECT_EQ(std::memcmp(Compute, ComputeBytes.data(), ComputeBytes.size()), 0);
    EXPECT_EQ(std::memcmp(Init, InitBytes.data(), InitBytes.size()), 0);
}

// A model given by its variables and equations, and the pattern for the bytes of its equations
// alone, without prologue and epilogue.
struct TBodyRow {
    std::string Variables;
    std::string Equations;
    std::string Pattern;
};

void CheckBodies(const std::vector<TBodyRow>& Rows) {
    for (const TBodyRow& Row : Rows) {
        auto M = Compile(Row.Variables, Row.Equations);
        // Compile has already recorded the failure, so the row is skipped and the others still
        // run. An ASSERT would end the loop at the first bad model.
        if (!M)
            continue;
        const TBytes Body = M->Body();
        EXPECT_EQ(Expected(Row.Pattern, Body), Hex(Body)) << Row.Equations;
    }
}

TEST_F(CodeGeneration, SimpleEquations) {
    // Indices follow the sorted names, so 03, 43 08 and 43 10 are the first three constants. The
    // rows show what an operand does that is still pending: it goes into the operation as a memory
    // operand, on either side. Nothing is simplified on the way: a + 0 and a * false are computed
    // in full, so that a NaN or an infinity in a still shows in the result.
    CheckBodies({
        {"y=1 x", "x = y;", "DD 03 DD 1A"},
        // Constants a, b, y are 0, 1, 2; computed w, x are 0, 1.
        {"a=1 b=2 y=3 w x", "w = a + b; x = y;", "DD 03 DC 43 08 DD 1A DD 43 10 DD 5A 08"},
        {"a=1 b=2 x", "x = a - b;", "DD 03 DC 63 08 DD 1A"},
        {"a=1 b=2 x", "x = b - a;", "DD 43 08 DC 23 DD 1A"},
        // b - (c*d): c*d first, then b with the reversed subtraction.
        {"b=1 c=2 d=3 x", "x = b - c*d;", "DD 43 08 DC 4B 10 DC 2B DD 1A"},
        {"b=1 c=2 d=3 x", "x = b / (c + d);", "DD 43 08 DC 43 10 DC 3B DD 1A"},
        {"b=1 c=2 d=3 x", "x = b * (c - d);", "DD 43 08 DC 63 10 DC 0B DD 1A"},
        {"a=1 b=2 c=3 d=4 x", "x = (a + b) * (c + d);",
         "DD 03 DC 43 08 DD 43 10 DC 43 18 DE C9 DD 1A"},
        {"a=1 b=2 c=3 d=4 x", "x = (a + b) - (c + d);",
         "DD 03 DC 43 08 DD 43 10 DC 43 18 DE E9 DD 1A"},
        {"a=1 b=2 c=3 d=4 x", "x = (a + b) / (c + d);",
         "DD 03 DC 43 08 DD 43 10 DC 43 18 DE F9 DD 1A"},
        {"a=1 b=2 c=3 x", "x = a - b - c;", "DD 03 DC 63 08 DC 63 10 DD 1A"},
        {"a=1 x", "x = -a;", "DD 03 D9 E0 DD 1A"},
        {"a=1 x", "x = +a;", "DD 03 DD 1A"},
        {"a=1 b=2 x", "x = -a*b;", "DD 03 D9 E0 DC 4B 08 DD 1A"},
        {"a=1 x", "x = a * 2.5;", "DD 03 DC 0C 25 [2.5] DD 1A"},
        {"a=1 x", "x = 2.5 - a;", "DD 04 25 [2.5] DC 23 DD 1A"},
        {"a=1 x", "x = a + 0;", "DD 03 DC 04 25 [0] DD 1A"},
        {"a=1 x", "x = 0 - a;", "D9 EE DC 23 DD 1A"},
        {"a=1 x", "x = 1 - a;", "D9 E8 DC 23 DD 1A"},
        {"a=1 x", "x = pi - a;", "D9 EB DC 23 DD 1A"},
        {"a=1 x", "x = a * pi;", "DD 03 DC 0C 25 [pi] DD 1A"},
        {"a=1 x", "x = e - a;", "DD 04 25 [e] DC 23 DD 1A"},
        {"a=1 x", "x = true - a;", "D9 E8 DC 23 DD 1A"},
        {"a=1 x", "x = a * false;", "DD 03 DC 0C 25 [0] DD 1A"},
        {"x", "x = 7;", "DD 04 25 [7] DD 1A"},
        {"x", "x = 1;", "D9 E8 DD 1A"},
        {"a=1 b=2 x", "x = sin(a) + sin(b);", "DD 03 D9 FE DD 43 08 D9 FE DE C1 DD 1A"},
        {"a=1 b=2 x", "x = a + sin(b);", "DD 43 08 D9 FE DC 03 DD 1A"},
        {"a=1 b=2 x", "x = a / sin(b);", "DD 43 08 D9 FE DC 3B DD 1A"},
        {"a=1 b=2 x", "x = sin(b) / a;", "DD 43 08 D9 FE DC 33 DD 1A"},
        // The free variable, the state variable and a rate read in a later equation.
        {"y=1", "ode(y, t) = t * y;", "DD 45 F0 DC 08 DD 19"},
        {"y=1", "ode(y, t) = y - t;", "DD 00 DC 65 F0 DD 19"},
        {"y=1", "ode(y, t) = sin(y) - t;", "DD 00 D9 FE DC 65 F0 DD 19"},
        {"y=1", "ode(y, t) = t - sin(y);", "DD 00 D9 FE DC 6D F0 DD 19"},
        {"y=1 a=2 b=3 x", "ode(y, t) = a; x = ode(y, t) * b;", "DD 03 DD 19 DD 01 DC 4B 08 DD 1A"},
        // Powers: a literal 2 squares, other small multiples of 1/2 are computed in line, and
        // anything else calls the power routine. (A literal 3 and a literal 1 called it once:
        // in line, they spare the call and give the same values within a rounding.)
        {"a=1 x", "x = sqr(a);", "DD 03 D8 C8 DD 1A"},
        {"a=1 x", "x = pow(a, 2);", "DD 03 D8 C8 DD 1A"},
        {"a=1 x", "x = pow(a, 2.0);", "DD 03 D8 C8 DD 1A"},
        {"a=1 x", "x = pow(a, 2e0);", "DD 03 D8 C8 DD 1A"},
        {"a=1 x", "x = pow(a, 3);", "DD 03 D9 C0 D8 C8 DE C9 DD 1A"},
        {"a=1 x", "x = pow(a, 3.0);", "DD 03 D9 C0 D8 C8 DE C9 DD 1A"},
        {"a=1 x", "x = pow(a, -1);", "DD 03 DC 3C 25 [1] DD 1A"},
        {"a=1 x", "x = pow(a, -0.5);", "DD 03 D9 FA D9 E1 DC 3C 25 [1] DD 1A"},
        {"a=1 x", "x = pow(a, 1.4);", "DD 03 DD 04 25 [1.4] POWER DD 1A"},
        {"a=1 x", "x = pow(a, 33);", "DD 03 DD 04 25 [33] POWER DD 1A"},
        {"a=1 b=2 x", "x = pow(a, b);", "DD 03 DD 43 08 POWER DD 1A"},
        // A right operand that calls out is computed before a left one that does not, which
        // would otherwise wait in memory around the call: the operation is then reversed.
        {"a=1 b=2 c=3 x", "x = sin(a) + pow(b, c);",
         "DD 43 08 DD 43 10 POWER DD 03 D9 FE DE C1 DD 1A"},
        {"a=1 b=2 x", "x = sin(a) - exp(b);", "DD 43 08 CALLEXP DD 03 D9 FE DE E1 DD 1A"},
        {"a=1 b=2 x", "x = sin(a)/exp(b);", "DD 43 08 CALLEXP DD 03 D9 FE DE F1 DD 1A"},
        // ... a left operand that is a signed number still folds into the operation.
        {"a=1 x", "x = -2/exp(a);", "DD 03 CALLEXP DC 3C 25 [-2] DD 1A"},
        // When both call out, the left one waits.
        {"a=1 b=2 x", "x = exp(a) - ln(b);",
         "DD 03 CALLEXP DD 43 08 48 83 EC 20 DD 1C 24 DB 7C 24 08 F2 0F 10 04 24 "
         "FF 14 25 [LnProc] F2 0F 11 04 24 DB 6C 24 08 DD 04 24 48 83 C4 20 ARRAYS DE E9 DD 1A"},
        // A pending left operand folds into the operation: nothing waits.
        {"a=1 b=2 c=3 x", "x = a + pow(b, c);", "DD 43 08 DD 43 10 POWER DC 03 DD 1A"},
        {"a=1 x", "x = pow(a, 1);", "DD 03 DD 1A"},
        {"a=1 b=2 x", "x = root(a, b);", "DD 03 D9 E8 DD 43 08 DE F9 POWER DD 1A"},
        {"a=1 x", "x = root(a, 3);", "DD 03 D9 E8 DD 04 25 [3] DE F9 POWER DD 1A"},
        {"a=1 x", "x = sqrt(a);", "DD 03 D9 FA DD 1A"},
        {"a=1 x", "x = log(a);", "DD 03 LOG10 DD 1A"},
        {"a=1 b=2 x", "x = log(a, b);", "DD 03 LOG10 DD 43 08 LOG10 DE F9 DD 1A"},
        {"a=1 x", "x = ln(a);", "DD 03 CALLLN DD 1A"},
        {"a=1 x", "x = exp(a);", "DD 03 CALLEXP DD 1A"},
        {"a=1 x", "x = abs(a);", "DD 03 D9 E1 DD 1A"},
        {"a=1 b=2 x", "x = a and b;",
         "DD 03 DD 43 08 66 50 DC 1C 25 [0] DF E0 9E 74 10 DC 1C 25 [0] DF E0 9E 74 06 D9 E8 "
         "EB 04 DD D8 D9 EE 66 58 DD 1A"},
        {"a=1 x", "x = not(a);",
         "DD 03 66 50 DC 1C 25 [0] DF E0 9E 75 04 D9 E8 EB 02 D9 EE 66 58 DD 1A"},
    });
}

// Comparisons: the condition byte of the set-result jump is the negated relation, direct when
// the right operand is folded, mirrored when the right value is on the stack.
struct TRelation {
    // The operator as the model text has it, the opcode of the failing jump for both orders of
    // operands, and the same relation in C++ as the reference.
    std::string Text;
    std::string Direct;
    std::string Mirrored;
    std::function<bool(double, double)> Holds;
};

const std::vector<TRelation>& Relations() {
    // For "<" the direct form fails on 73, "not below". With the operands the other way round, a <
    // b is tested as b > a, which fails on 76, "not above". Equality and inequality don't depend
    // on the order, so both columns agree there. C++ comparisons with a NaN supply the wanted
    // behaviour for unordered operands.
    static const std::vector<TRelation> Table = {
        {"==", "75", "75", [](double L, double R) { return L == R; }},
        {"<>", "74", "74", [](double L, double R) { return L != R; }},
        {"<", "73", "76", [](double L, double R) { return L < R; }},
        {">", "76", "73", [](double L, double R) { return L > R; }},
        {"<=", "77", "72", [](double L, double R) { return L <= R; }},
        {">=", "72", "77", [](double L, double R) { return L >= R; }},
    };
    return Table;
}

// The set-result jump of a relation failing on the condition Jcc.
std::string SetResultBytes(const std::string& Jcc) {
    // Only "<>" fails on equality, opcode 74, and only there does an unordered result lead to the
    // load of 1. The text ends with a space because the callers append the next bytes directly.
    return (Jcc == "74" ? "7A 02 " : "7A 06 ") + Jcc + " 04 D9 E8 EB 02 D9 EE ";
}

TEST_F(CodeGeneration, ComparisonsDirectAndMirrored) {
    // Each relation is compiled in four shapes: right operand folded (x1), left operand folded
    // (x2), both values on the stack (x3), and a computed left with a folded right (x4). Folding
    // the left operand and having both on the stack each put the right value on top, which calls
    // for the mirrored jump.
    for (const TRelation& R : Relations()) {
        SCOPED_TRACE(R.Text);
        // a, b, c, d are constants 0 to 3; x1 to x4 computed 0 to 3.
        const std::string Sign = " " + R.Text + " ";
        auto M = Compile("a=1 b=2 c=0 d=0 x1 x2 x3 x4", "x1 = a" + Sign + "b; x2 = a" + Sign +
                                                            "(b + c); x3 = (a + c)" + Sign +
                                                            "(b + d); x4 = (a + c)" + Sign + "b;");
        ASSERT_TRUE(M);
        const std::string Pattern =
            "DD 03 DC 5B 08 FLAGS " + SetResultBytes(R.Direct) + "DD 1A " +
            "DD 43 08 DC 43 10 DC 1B FLAGS " + SetResultBytes(R.Mirrored) + "DD 5A 08 " +
            "DD 03 DC 43 10 DD 43 08 DC 43 18 DE D9 FLAGS " + SetResultBytes(R.Mirrored) +
            "DD 5A 10 " + "DD 03 DC 43 10 DC 5B 08 FLAGS " + SetResultBytes(R.Direct) + "DD 5A 18";
        const TBytes Body = M->Body();
        EXPECT_EQ(Expected(Pattern, Body), Hex(Body));

        // Equal, smaller and greater left operands, and NaNs (as C compares them), in every
        // form.
        for (auto [Left, Right] :
             TPairs{{2, 2}, {1, 2}, {2, 1}, {-3, -3}, {NaN, 1}, {1, NaN}, {NaN, NaN}}) {
            // c and d are 0, so a + c and b + d have the values of a and b, and the four shapes
            // must give the same answer for each pair.
            M->Cst("a") = Left;
            M->Cst("b") = Right;
            M->Run();
            const double Want = R.Holds(Left, Right) ? 1 : 0;
            for (const char* X : {"x1", "x2", "x3", "x4"})
                EXPECT_EQ(M->Value(X), Want) << X << " with " << Left << R.Text << Right;
        }
    }
}

TEST_F(CodeGeneration, ComparisonWithFoldedZeroUsesThePool) {
    // The number 0 has two forms in a comparison. On the right it is folded and read from its pool
    // cell; on the left it is loaded by the short instruction, and the constant is folded. Either
    // way the direct form of "<" applies, with 73.
    CheckBodies({
        {"a=1 x", "x = a < 0;", "DD 03 DC 1C 25 [0] FLAGS 7A 06 73 04 D9 E8 EB 02 D9 EE DD 1A"},
        {"a=1 x", "x = 0 < a;", "D9 EE DC 1B FLAGS 7A 06 73 04 D9 E8 EB 02 D9 EE DD 1A"},
        {"y=1", "ode(y, t) = t >= 1;",
         "DD 45 F0 DC 1C 25 [1] FLAGS 7A 06 72 04 D9 E8 EB 02 D9 EE DD 19"},
    });
}

TEST_F(CodeGeneration, PiecewiseWithThreePiecesAndOtherwise) {
    // Constants a, b, c, d, p are 0 to 4; each condition is 17 bytes, its flags choose the
    // jumps: unordered (jp), then not equal.
    auto M = Compile("a=10 b=20 c=30 d=40 p=1 x",
                     "x = sel case p == 1: a; case p == 2: b; case p == 3: c; otherwise: d; "
                     "endsel;");
    ASSERT_TRUE(M);
    // The percent sign marks the place of the number, which the lambda below fills in for each of
    // the three conditions.
    const std::string Cond = "DD 43 20 DC 1C 25 [%] FLAGS";
    auto Condition = [&](const std::string& Number) {
        std::string Text = Cond;
        Text.replace(Text.find('%'), 1, Number);
        return Text;
    };
    // Blocks of 28, 29 and 29 bytes; the jumps to the store skip 61, 32 and 3 bytes.
    const std::string Pattern = Condition("1") + " 7A 09 75 07 DD 03 E9 3D 00 00 00 " +
                                Condition("2") + " 7A 0A 75 08 DD 43 08 E9 20 00 00 00 " +
                                Condition("3") +
                                " 7A 0A 75 08 DD 43 10 E9 03 00 00 00 DD 43 18 DD 1A";
    const TBytes Body = M->Body();
    EXPECT_EQ(Expected(Pattern, Body), Hex(Body));

    // Every jump to the store lands on the store, whatever the layout above.
    const size_t StoreAt = Body.size() - 2;
    // The offsets of the three jumps follow from the blocks: 28 - 5 = 23, 57 - 5 = 52 and 86 - 5 =
    // 81. A distance counts from the end of its five-byte jump: for the first, 23 + 5 + 61 = 89,
    // where the store stands in a body of 91 bytes.
    for (size_t At : {23u, 52u, 81u}) {
        ASSERT_LT(At + 5, Body.size());
        ASSERT_EQ(Body[At], 0xE9) << At;
        int32_t Distance = 0;
        // Copied out by memcpy, as the four bytes need not be aligned for an int32_t. The number
        // is signed, though the jumps here go forward.
        std::memcpy(&Distance, &Body[At + 1], 4);
        EXPECT_EQ(At + 5 + static_cast<size_t>(Distance), StoreAt) << "jump at " << At;
    }

    // The values 4 and 0 match no case, one above and one below the listed numbers, and must both
    // reach the otherwise value.
    for (auto [P, Want] : TPairs{{1, 10}, {2, 20}, {3, 30}, {4, 40}, {0, 40}}) {
        M->Cst("p") = P;
        M->Run();
        EXPECT_EQ(M->Value("x"), Want) << "p = " << P;
    }
}

TEST_F(CodeGeneration, ConditionsOtherThanRelationsAreComparedWithZero) {
    // A relation's flags choose the jump over its piece (above); a condition of any other kind
    // is a value, 1 or 0, compared with 0.
    auto M = Compile("a=1 x", "x = sel case not(a > 0): 10; otherwise: 20; endsel;");
    // Only the end of the condition is looked for, the test against zero and the jump on equality.
    // The code that computes the "not" comes before it and is fixed elsewhere. The two runs then
    // confirm the direction of the jump.
    ASSERT_TRUE(M);
    const std::string Body = Hex(M->Body());
    const std::string Test = Expected("TZ 74", M->Body());
    EXPECT_NE(Body.find(Test), std::string::npos) << Body;
    for (auto [A, Want] : TPairs{{1, 20}, {-1, 10}}) {
        M->Cst("a") = A;
        M->Run();
        EXPECT_EQ(M->Value("x"), Want) << "a = " << A;
    }
}

TEST_F(CodeGeneration, SignedNumbersAreLoadedAsSuch) {
    // The sign joins the number in its pool cell, so the code holds no change of sign for these,
    // and a signed number can be folded like any other.
    CheckBodies({
        {"a=1 x", "x = a / -6.8;", "DD 03 DC 34 25 [-6.8] DD 1A"},
        {"a=1 x", "x = -40 - a;", "DD 04 25 [-40] DC 23 DD 1A"},
    });
    // Except 0, whose sign a load of 0 would lose.
    auto M = Compile("x", "x = -0;");
    ASSERT_TRUE(M);
    M->Run();
    // The sign bit is read directly, because -0 equals 0 in a comparison and a lost sign would
    // pass unnoticed.
    EXPECT_TRUE(std::signbit(M->Value("x")));
}

TEST_F(CodeGeneration, PiecewiseWithoutOtherwiseSkipsTheStore) {
    // Constants a, b, c, p are 0 to 3.
    auto M = Compile("a=10 b=20 c=30 p=1 x",
                     "x = sel case p == 1: a; case p == 2: b; case p == 3: c; endsel;");
    // The last piece differs from the others: with no otherwise after it, it needs no jump to the
    // store, and its failing condition skips the value and the store together, 3 + 2 = 5 bytes (75
    // 05). The earlier pieces jump over the remaining blocks: 29 + 24 = 53 (35) and 24 (18).
    ASSERT_TRUE(M);
    const std::string Test = " FLAGS ";
    const std::string Pattern = "DD 43 18 DC 1C 25 [1]" + Test +
                                "7A 09 75 07 DD 03 E9 35 00 00 00 " + "DD 43 18 DC 1C 25 [2]" +
                                Test + "7A 0A 75 08 DD 43 08 E9 18 00 00 00 " +
                                "DD 43 18 DC 1C 25 [3]" + Test + "7A 07 75 05 DD 43 10 DD 1A";
    const TBytes Body = M->Body();
    EXPECT_EQ(Expected(Pattern, Body), Hex(Body));

    // A marker put in by the test, to tell "not stored" from "stored as 0". The last run, with p =
    // 5, repeats the check on a value left by a real run: x still holds the 30 of the run before.
    M->Value("x") = 42;
    M->Cst("p") = 4;
    M->Run();
    EXPECT_EQ(M->Value("x"), 42) << "no condition holds: the variable keeps its value";
    M->Cst("p") = 2;
    M->Run();
    EXPECT_EQ(M->Value("x"), 20);
    M->Cst("p") = 3;
    M->Run();
    EXPECT_EQ(M->Value("x"), 30);
    M->Cst("p") = 5;
    M->Run();
    EXPECT_EQ(M->Value("x"), 30);
}

TEST_P(CompiledValues, PieceConditionsCompareNaNsAsC) {
    // The condition of a piece uses the flags directly instead of producing 1 or 0, so its
    // treatment of NaNs needs a check of its own beside that of ComparisonsDirectAndMirrored. Only
    // values are compared, so it applies to both tiers.
    for (const TRelation& R : Relations()) {
        SCOPED_TRACE(R.Text);
        // A relation as a piece's condition, with and without an otherwise, and inside an
        // expression.
        auto M = Compile("a=1 b=2 x1 x2 x3",
                         "x1 = sel case a " + R.Text + " b: 1; otherwise: 0; endsel; " +
                             "x2 = sel case a " + R.Text + " b: 1; endsel; " +
                             "x3 = 2 * (sel case a " + R.Text + " b: 1; otherwise: 0; endsel);");
        ASSERT_TRUE(M);
        for (auto [Left, Right] : TPairs{{1, 2}, {2, 2}, {NaN, 1}, {1, NaN}, {NaN, NaN}}) {
            M->Cst("a") = Left;
            M->Cst("b") = Right;
            // x2 has no otherwise and keeps its old value when the condition fails. Without this
            // reset, a 1 from an earlier pair would remain and be taken for this pair's result.
            M->Value("x2") = 0;
            M->Run();
            const double Want = R.Holds(Left, Right) ? 1 : 0;
            EXPECT_EQ(M->Value("x1"), Want) << Left << R.Text << Right;
            EXPECT_EQ(M->Value("x2"), Want) << Left << R.Text << Right;
            EXPECT_EQ(M->Value("x3"), 2 * Want) << Left << R.Text << Right;
        }
    }
}

TEST_P(CompiledValues, PiecewiseWithOneFalsePieceLeavesTheVariable) {
    // The condition is false from the start, so the first run has nothing to store. On the x87
    // tier the bytes show why: both jumps pass over the load of a and the store, four bytes in
    // all.
    auto M = Compile("a=7 p=1 x", "x = sel case p > 5: a; endsel;");
    ASSERT_TRUE(M);
    if (IsX87()) {
        const TBytes Body = M->Body();
        EXPECT_EQ(Expected("DD 43 08 DC 1C 25 [5] FLAGS 7A 06 76 04 DD 03 DD 1A", Body), Hex(Body));
    }
    M->Run();
    EXPECT_EQ(M->Value("x"), 0) << "zeroed arrays, nothing stored";
    M->Value("x") = -3.5;
    M->Run();
    EXPECT_EQ(M->Value("x"), -3.5);
    M->Cst("p") = 6;
    M->Run();
    EXPECT_EQ(M->Value("x"), 7);

    // The same for a rate.
    auto R = Compile("y=1 p=1", "ode(y, t) = sel case t > p: y; endsel;");
    ASSERT_TRUE(R);
    R->Rate("y") = 9;
    R->Run(0.5);
    EXPECT_EQ(R->Rate("y"), 9);
    R->Run(1.5);
    EXPECT_EQ(R->Rate("y"), 1);
}

// A value of n folded terms of q (constant 1) after the load of q: 3 + 3·n bytes.
std::string Terms(int N) {
    // Gives N + 1 occurrences of q: the first is loaded and the N others are folded additions of
    // three bytes each, which lets a test choose the length of a piece in steps of three.
    std::string Text = "q";
    for (int I = 0; I < N; ++I)
        Text += " + q";
    return Text;
}

TEST_F(CodeGeneration, ConditionalJumpSwitchesToTheLongFormAt128Bytes) {
    const std::string Head = "DD 03 DC 1C 25 [0] FLAGS ";
    // sin(q) and 40 terms: 5 + 120 bytes, and the store: 127 bytes skipped.
    auto Short = Compile("p=1 q=1 x", "x = sel case p > 0: sin(q) + " + Terms(39) + "; endsel;");
    ASSERT_TRUE(Short);
    TBytes Body = Short->Body();
    EXPECT_EQ(
        Expected(Head + "0F 8A 81 00 00 00 76 7F DD 43 08 D9 FE" + Times(40, "DC 43 08") + " DD 1A",
                 Body),
        Hex(Body));
    // 41 terms: 3 + 123 bytes and the store: 128 bytes skipped.
    auto Long = Compile("p=1 q=1 x", "x = sel case p > 0: " + Terms(41) + "; endsel;");
    ASSERT_TRUE(Long);
    Body = Long->Body();
    EXPECT_EQ(Expected(Head + "0F 8A 86 00 00 00 0F 86 80 00 00 00 DD 43 08" +
                           Times(41, "DC 43 08") + " DD 1A",
                       Body),
              Hex(Body));

    // Both forms are run with the condition false and true. A distance wrong by a few bytes would
    // land inside an instruction, so the false case is the one that proves the long jump. With q =
    // 0.5 the sums are sin(0.5) + 40 * 0.5 and 42 * 0.5.
    for (TCompiled* M : {Short.get(), Long.get()}) {
        M->Cst("q") = 0.5;
        M->Cst("p") = 0;
        M->Value("x") = -1;
        M->Run();
        EXPECT_EQ(M->Value("x"), -1);
        M->Cst("p") = 1;
        M->Run();
        EXPECT_NEAR(M->Value("x"), M == Short.get() ? std::sin(0.5) + 20 : 21, 1e-13);
    }

    // A long first piece before an otherwise: the long jump lands on the next value.
    auto Two =
        Compile("p=1 q=1 r=5 x", "x = sel case p > 0: " + Terms(41) + "; otherwise: r; endsel;");
    ASSERT_TRUE(Two);
    Body = Two->Body();
    // Skipped: 126 bytes of value and the 5-byte jump; the jump skips the otherwise value.
    EXPECT_EQ(Expected(Head + "0F 8A 89 00 00 00 0F 86 83 00 00 00 DD 43 08" +
                           Times(41, "DC 43 08") + " E9 03 00 00 00 DD 43 10 DD 1A",
                       Body),
              Hex(Body));
    // With q still 1, the first piece adds up to 42; after p = -1 the long jump has to arrive
    // exactly at the load of r.
    Two->Run();
    EXPECT_EQ(Two->Value("x"), 42);
    Two->Cst("p") = -1;
    Two->Run();
    EXPECT_EQ(Two->Value("x"), 5);
}

TEST_F(CodeGeneration, DisplacementsOfIndex15And16) {
    // 17 state variables y00..y16 and 17 constants k00..k16; their order is that of their names.
    std::string Variables, Equations;
    // Names are numbered with two digits so that sorting them as text keeps the numeric order, y02
    // before y10; the index in the list is then the number in the name. The values are distinct
    // for all 34 initialised variables, which makes a mixed-up displacement visible in the
    // results.
    char Name[8];
    for (int I = 0; I <= 16; ++I) {
        std::snprintf(Name, sizeof Name, "%02d", I);
        Variables += " y" + std::string(Name) + "=" + std::to_string(I) + ".25";
        Variables += " k" + std::string(Name) + "=" + std::to_string(100 + I);
        Variables += " z" + std::string(Name);
        Equations += " ode(y" + std::string(Name) + ", t) = y" + Name + " * k" + Name + ";";
    }
    for (int I = 0; I <= 16; ++I) {
        std::snprintf(Name, sizeof Name, "%02d", I);
        Equations += " z" + std::string(Name) + " = y" + Name + ";";
    }
    auto M = Compile(Variables, Equations);
    ASSERT_TRUE(M);
    // The sizes are asserted, since the loop below indexes the lists directly.
    ASSERT_EQ(M->Runtime.StateVariables.size(), 17u);
    ASSERT_EQ(M->Runtime.Constants.size(), 17u);
    ASSERT_EQ(M->Runtime.ComputedVariables.size(), 17u);
    for (int I = 0; I <= 16; ++I) {
        std::snprintf(Name, sizeof Name, "%02d", I);
        EXPECT_EQ(M->Runtime.StateVariables[I].Name, "y" + std::string(Name));
        EXPECT_EQ(M->Runtime.Constants[I].Name, "k" + std::string(Name));
        EXPECT_EQ(M->Runtime.ComputedVariables[I].Name, "z" + std::string(Name));
    }

    // Addressing written out: ModRM, then no displacement, one byte or four.
    auto Operand = [](unsigned ModRM, int Index) {
        // Index 15 yields ModRM + 0x40 and the byte 78; index 16 yields ModRM + 0x80 and 80 00 00
        // 00. This repeats the rule of OperandLoads independently of the compiler, so whole
        // procedures can be composed from it.
        if (Index == 0)
            return Byte(ModRM);
        if (Index <= 15)
            return Byte(ModRM + 0x40) + " " + Byte(8 * Index);
        return Byte(ModRM + 0x80) + " " + Byte(8 * Index) + " " + Byte((8 * Index) >> 8) + " 00 00";
    };
    // The initialisation takes the states in order and then the constants, each as a load from the
    // pool and a store. It has a shorter frame around it than the compute procedure, as it calls
    // nothing and needs no saved registers.
    std::string Init = "55 48 89 E5 48 89 F8 48 89 F1";
    for (int I = 0; I <= 16; ++I)
        Init += " DD 04 25 [" + std::to_string(I) + ".25] DD " + Operand(0x18, I);
    for (int I = 0; I <= 16; ++I)
        Init += " DD 04 25 [" + std::to_string(100 + I) + "] DD " + Operand(0x19, I);
    Init += " 5D C3";
    EXPECT_EQ(Expected(Init, M->Runtime.InitCode.Bytes()), Hex(M->Runtime.InitCode));

    // The equations keep the order of the model text: the 17 rates come first, then the 17 copies.
    // Each rate needs three array accesses, and so the boundary between 15 and 16 is crossed in
    // the states, the constants and the rates; the copies cross it for the computed variables.
    std::string Body;
    for (int I = 0; I <= 16; ++I)
        Body += " DD " + Operand(0x00, I) + " DC " + Operand(0x0B, I) + " DD " + Operand(0x19, I);
    for (int I = 0; I <= 16; ++I)
        Body += " DD " + Operand(0x00, I) + " DD " + Operand(0x1A, I);
    EXPECT_EQ(Expected(Body, M->Body()), Hex(M->Body()));

    // The bytes around the boundary, written out.
    const std::string Hex15 = "DD 40 78 DC 4B 78 DD 59 78";
    const std::string Hex16 = "DD 80 80 00 00 00 DC 8B 80 00 00 00 DD 99 80 00 00 00";
    EXPECT_NE(Hex(M->Body()).find(Hex15 + " " + Hex16), std::string::npos);
    EXPECT_NE(Hex(M->Body()).find("DD 40 78 DD 5A 78 DD 80 80 00 00 00 DD 9A 80 00 00 00"),
              std::string::npos);

    for (int I = 0; I <= 16; ++I) {
        // The quarters are exact in binary, and so are these small products, which allows
        // comparison without tolerance.
        EXPECT_EQ(M->Y[I], I + 0.25) << I;
        EXPECT_EQ(M->Csts[I], 100 + I) << I;
    }
    M->Run();
    for (int I = 0; I <= 16; ++I) {
        EXPECT_EQ(M->DY[I], (I + 0.25) * (100 + I)) << I;
        EXPECT_EQ(M->Computed[I], I + 0.25) << I;
    }
}

TEST_F(CodeGeneration, PoolCellOf2Point5IsShared) {
    auto M =
        Compile("c=2.5 a=1 x1 x2 x3 x4", "x1 = a * 2.5; x2 = a + 2.50; x3 = 25e-1 - a; x4 = c;");
    ASSERT_TRUE(M);
    const uint32_t Cell = GetAddrOfCstNb(2.5);
    TBytes Address;
    AddLittleEndian(Address, Cell);
    // Counts the places where the four address bytes occur, at any offset, as operands in machine
    // code are not aligned.
    auto Count = [&](const TBytes& Code) {
        int N = 0;
        for (size_t I = 0; I + 4 <= Code.size(); ++I)
            N += std::equal(Address.begin(), Address.end(), Code.begin() + I);
        return N;
    };
    // One use in the initialisation, for c, and three in the equations, although they spell the
    // number 2.5, 2.50 and 25e-1. The fourth equation reads c from the constants array and so
    // doesn't touch the pool cell: changing Csts changes x4 only.
    EXPECT_EQ(Count(M->Runtime.InitCode.Bytes()), 1);
    EXPECT_EQ(Count(M->Runtime.ComputeCode.Bytes()), 3);
    // a and c are constants 0 and 1.
    const TBytes Body = M->Body();
    EXPECT_EQ(Expected("DD 03 DC 0C 25 [2.5] DD 1A DD 03 DC 04 25 [2.5] DD 5A 08 "
                       "DD 04 25 [2.5] DC 23 DD 5A 10 DD 43 08 DD 5A 18",
                       Body),
              Hex(Body));
    M->Run();
    EXPECT_EQ(M->Value("x1"), 2.5);
    EXPECT_EQ(M->Value("x2"), 3.5);
    EXPECT_EQ(M->Value("x3"), 1.5);
    EXPECT_EQ(M->Value("x4"), 2.5);
}

TEST_P(CompiledValues, StateVariableWithoutInitialValueStopsTheCompilation) {
    // The steps of Compile are written out here, because this model passes the validation and then
    // makes CompileModel throw, which the helper doesn't handle. y has an equation for its rate
    // but no value after its name.
    const std::string Text = ModelText("y a=1", "ode(y, t) = a;");
    TCellMLModel Model("m.txt");
    TCellMLASCIIToCellMLAPIEngine Parser("m.txt", Text, &Model);
    Parser.Execute();
    ASSERT_FALSE(Parser.ErrorFound);
    ASSERT_TRUE(Model.IsValid()) << "a missing initial value is only a warning";
    TCellMLModelRuntime Runtime;
    EXPECT_THROW(CompileModel(Model, Runtime, GetParam()), std::runtime_error);
    // A compilation that throws must not leave a procedure behind that someone could call: the
    // pointer is still null.
    EXPECT_EQ(Runtime.ComputeProc, nullptr);
}

// ---------------------------------------------------------------------------------------------
// What the code computes

TEST_P(CompiledValues, PowerOfNegativeBase) {
    // sin(c) stays on the x87 stack across the call of the power routine.
    auto M =
        Compile("a=-2 b=3 c=0.5 x z w y=1", "x = pow(a, b); z = sin(c) + pow(a, b); w = pow(a, 3); "
                                            "ode(y, t) = pow(a, b) + y;");
    ASSERT_TRUE(M);
    // Each case is tried at four places: alone, with sin(c) waiting on the stack, with the fixed
    // exponent 3 next to it, and in the equation of a rate. The results must agree with std::pow,
    // NaN for a negative base with a fractional exponent included.
    struct TCase {
        double Base, Exponent;
    };
    for (TCase C : std::vector<TCase>{{-2, 3},
                                      {-2, 0.5},
                                      {2, -2},
                                      {2, 0.5},
                                      {0, 0},
                                      {10, 3},
                                      {1.5, 2},
                                      {-8, 1.0 / 3},
                                      {-1.5, -3},
                                      {27, 1.0 / 3}}) {
        M->Cst("a") = C.Base;
        M->Cst("b") = C.Exponent;
        M->State("y") = 0.75;
        M->Run(1);
        const double Want = std::pow(C.Base, C.Exponent);
        const std::string Case = std::to_string(C.Base) + " ^ " + std::to_string(C.Exponent);
        EXPECT_PRED2(Near, M->Value("x"), Want) << Case;
        EXPECT_PRED2(Near, M->Value("z"), std::sin(0.5) + Want) << Case;
        EXPECT_PRED2(Near, M->Value("w"), std::pow(C.Base, 3)) << Case;
        EXPECT_PRED2(Near, M->Rate("y"), Want + 0.75) << Case;
    }
    M->Cst("a") = -2;
    M->Cst("b") = 3;
    // After the tolerant comparisons of the loop, the exact value: -2 to the 3 must be -8 and not
    // a neighbour, as a route through logarithms might give.
    M->Run();
    EXPECT_EQ(M->Value("x"), -8);
    M->Cst("b") = 0.5;
    M->Run();
    EXPECT_TRUE(std::isnan(M->Value("x")));
}

TEST_F(CodeGeneration, ConstantPowersAsThePowerRoutine) {
    // Each exponent in line against the power routine, over bases with their special cases; the
    // last equation takes a power in line with two registers of its own above five live values.
    const std::vector<double> Exponents = {-32, -7,  -3, -2, -1, -0.5, 0, 0.5,  1,  1.5,
                                           2,   2.5, 3,  4,  5,  7,    8, 12.5, 31, 32};
    std::string Variables = "a=2 p=0.3 z", Equations;
    for (size_t I = 0; I < Exponents.size(); ++I) {
        // A stream writes the exponents in their short form, "-0.5" or "12.5", so they read back
        // as the same numbers and are recognised as multiples of a half.
        std::ostringstream Exponent;
        Exponent << Exponents[I];
        Variables += " x" + std::to_string(I);
        Equations += "x" + std::to_string(I) + " = pow(a, " + Exponent.str() + "); ";
    }
    Equations += "z = sin(p) + sin(p) * (sin(p) - sin(p) / (sin(p) + pow(a, 7)));";
    auto M = Compile(Variables, Equations);
    ASSERT_TRUE(M);
    const double Inf = std::numeric_limits<double>::infinity();
    for (double Base :
         {-2.0, -1.5, -1.0, -0.0, 0.0, 1e-5, 0.3, 1.0, 1.1, 2.5, 7.0, 1e10, Inf, -Inf, NaN}) {
        M->Cst("a") = Base;
        M->Run();
        for (size_t I = 0; I < Exponents.size(); ++I) {
            // The reference is DblPower and not std::pow, because in-line code and routine must be
            // interchangeable: the exponent alone decides which of them a model gets.
            const double Want = DblPower(Base, Exponents[I]);
            const double Got = M->Value("x" + std::to_string(I));
            EXPECT_PRED2(Near, Got, Want) << Base << " ^ " << Exponents[I];
            if (Want == 0) {
                EXPECT_EQ(std::signbit(Got), std::signbit(Want)) << Base << " ^ " << Exponents[I];
            }
        }
        // Computed in long double, since the x87 code carries its intermediate values in 80 bits.
        // The base runs through zeros, infinities and NaN here as well, and Near accepts the
        // matching infinity or NaN.
        const long double S = std::sin(0.3L);
        const long double Z =
            S + S * (S - S / (S + std::pow(static_cast<long double>(Base), 7.0L)));
        EXPECT_PRED2(Near, M->Value("z"), static_cast<double>(Z)) << Base;
    }
}

TEST_F(CodeGeneration, ValuesBelowACallComeBackExactly) {
    // The power routine runs with the x87 stack empty: whatever lies below its operands waits in
    // memory, as 80 bits. x: (1 + b)·1 held below the second call keeps the b that a double
    // would lose. y: five values below the last call, the deepest the stack allows (each left
    // operand calls out too, so that none is computed after the call).
    auto M = Compile("a=1 b=1e-17 c=1 d=1 p=0.3 q=0.7 r=1.1 s=1.3 u=1.7 f=2.5 g=1.5 x y",
                     "x = (a + b) * pow(c, d) - a * pow(c, d); "
                     "y = exp(p) + exp(q) * (exp(r) - exp(s) / (exp(u) + pow(f, g)));");
    ASSERT_TRUE(M);
    M->Run();
    // Between 1 and 2 the steps of an 80-bit value are about 1.1e-19, so 1 + 1e-17 is kept to
    // within a hundredth of b. In a double the steps are about 2.2e-16: the sum would be 1, the
    // difference 0, and the check would fail.
    EXPECT_NEAR(M->Value("x"), 1e-17, 1e-18);
    const long double Power = std::pow(2.5L, 1.5L);
    const long double Y =
        std::exp(0.3L) +
        std::exp(0.7L) * (std::exp(1.1L) - std::exp(1.3L) / (std::exp(1.7L) + Power));
    EXPECT_PRED2(Near, M->Value("y"), static_cast<double>(Y));
}

// The result passes through a 32-bit integer. Beyond that range, for 3e9 as for -3e9, the
// conversion gives -2147483648, and the optimising tier has to give the same. The largest int
// itself, 2147483647, still comes through unchanged.
TEST_P(CompiledValues, FloorAndCeiling) {
    auto M = Compile("a=0 y=1 f g h", "f = floor(a); g = ceil(a); ode(y, t) = floor(a) + y; "
                                      "h = ceil(a) * y;");
    ASSERT_TRUE(M);
    struct TCase {
        double A, Floor, Ceiling;
    };
    for (TCase C : std::vector<TCase>{{-0.5, -1, 0},
                                      {3e9, -2147483648.0, -2147483648.0},
                                      {-3e9, -2147483648.0, -2147483648.0},
                                      {2.5, 2, 3},
                                      {-2.5, -3, -2},
                                      {7, 7, 7},
                                      {0.5, 0, 1},
                                      {-7, -7, -7},
                                      {2147483647.0, 2147483647.0, 2147483647.0}}) {
        M->Cst("a") = C.A;
        M->State("y") = 3;
        M->Run();
        EXPECT_EQ(M->Value("f"), C.Floor) << "floor " << C.A;
        EXPECT_EQ(M->Value("g"), C.Ceiling) << "ceil " << C.A;
        // The rounded value is also used as an operand, from the left in a sum and in a product,
        // to show that the value on the stack is the rounded one and that rounding has been set
        // back for what follows.
        EXPECT_EQ(M->Rate("y"), C.Floor + 3) << "floor " << C.A << " + y";
        EXPECT_EQ(M->Value("h"), C.Ceiling * 3) << "ceil " << C.A << " * y";
    }
    M->Cst("a") = -0.5;
    M->Run();
    // An integer has no negative zero, so -0.5 rounds up to +0, unlike std::ceil, which gives -0.
    EXPECT_FALSE(std::signbit(M->Value("g"))) << "ceil(-0.5) is +0";
}

TEST_P(CompiledValues, FactorialAndTheFreeVariable) {
    // The loop of the factorial needs a place for its count, and t is kept in the frame too;
    // adding t, subtracting it in a later equation and multiplying by it would reveal that one
    // overwrote the other. z reads the rate that the equation before it has stored.
    auto M = Compile("a=5 y=1 x z u", "x = fact(a); ode(y, t) = fact(a) + t; "
                                      "z = ode(y, t) - t; u = fact(a) * t;");
    ASSERT_TRUE(M);
    for (auto [A, Want] : TPairs{{0, 1}, {1, 1}, {2, 2}, {5, 120}, {10, 3628800}}) {
        M->Cst("a") = A;
        M->Run(1.5);
        EXPECT_EQ(M->Value("x"), Want) << A << "!";
        EXPECT_EQ(M->Rate("y"), Want + 1.5) << A << "! + t";
        EXPECT_EQ(M->Value("z"), Want) << A << "! + t - t";
        EXPECT_EQ(M->Value("u"), Want * 1.5) << A << "! * t";
    }
}

TEST_F(CodeGeneration, ArcSinBelowALiveValue) {
    auto M = Compile("y=3 x", "x = 2 * y + asin(0.5);");
    // The product 2 * y waits on the stack while the arc sine uses registers above it. y has no
    // equation here and is therefore a constant, read through 0B.
    ASSERT_TRUE(M);
    const TBytes Body = M->Body();
    EXPECT_EQ(Expected("DD 04 25 [2] DC 0B DD 04 25 [0.5] ASIN DE C1 DD 1A", Body), Hex(Body));
    M->Run();
    EXPECT_PRED2(Near, M->Value("x"), 6 + std::asin(0.5));
}

TEST_P(CompiledValues, LogarithmToABase) {
    // A logarithm to a base is a quotient of two logarithms, which rounds, so even log of 8 to the
    // base 2 is compared within a few units in the last place. The literal and the variable base
    // should give the same.
    auto M = Compile("a=8 b=2 x z w", "x = log(a, 2); z = log(a, b); w = log(a);");
    ASSERT_TRUE(M);
    M->Run();
    EXPECT_DOUBLE_EQ(M->Value("x"), 3);
    EXPECT_DOUBLE_EQ(M->Value("z"), 3);
    EXPECT_DOUBLE_EQ(M->Value("w"), std::log10(8.0));
    M->Cst("a") = 81;
    M->Cst("b") = 3;
    M->Run();
    EXPECT_DOUBLE_EQ(M->Value("z"), 4);
    M->Cst("a") = 1000;
    M->Run();
    EXPECT_DOUBLE_EQ(M->Value("w"), 3);
}

// One function or operator of a (and w), its reference, and the points to try.
struct TFunctionRow {
    // The expression in a and w, the value of w, the values for a, and the reference, which
    // receives a and w. Rows that don't use w still pass a value for it, 0, and their reference
    // ignores it.
    std::string Text;
    double W;
    std::vector<double> Points;
    std::function<double(double, double)> Reference;
};

// The product of the factors above 1; NaN for NaN and, at once, infinity above 170.
double Factorial(double N) {
    // The early return is needed for more than speed: at 1e300 subtracting 1 changes nothing, so
    // the loop would not end. 170 is the last whole number whose factorial fits a double.
    if (std::isnan(N) || N > 170)
        return std::isnan(N) ? N : std::numeric_limits<double>::infinity();
    double Result = 1;
    // Fractions are multiplied down in steps of 1 as well: 2.5 gives 2.5 * 1.5 = 3.75 and stops at
    // 0.5. Zero and negative numbers, even -1e300, have no factor above 1 and give 1.
    for (double K = N; K > 1; --K)
        Result *= K;
    return Result;
}

// Mirrors the conversion described by FloorAndCeiling: whatever lies outside the range of a 32-bit
// integer becomes -2147483648. A NaN fails both comparisons and ends there as well.
double ToInt32(double V) { return V >= -2147483648.0 && V <= 2147483647.0 ? V : -2147483648.0; }

const std::vector<TFunctionRow>& FunctionRows() {
    // Three sets of points by domain: Any avoids 0, where csc, cot, csch, coth and acsch have a
    // pole; Unit lies within -1 and 1 for asin, acos and atanh; Outside lies beyond them for asec,
    // acsc and acoth.
    const std::vector<double> Any = {-2.5, -0.7, 0.3, 1.9};
    const std::vector<double> Unit = {-0.9, -0.4, 0.2, 0.85};
    const std::vector<double> Outside = {-3, -1.5, 1.2, 4};
    // Built at the first call and kept; the point lists above are copied into the rows, so they
    // may go out of scope.
    static const std::vector<TFunctionRow> Rows = {
        {"sin(a)", 0, Any, [](double A, double) { return std::sin(A); }},
        {"cos(a)", 0, Any, [](double A, double) { return std::cos(A); }},
        {"tan(a)", 0, Any, [](double A, double) { return std::tan(A); }},
        {"sec(a)", 0, Any, [](double A, double) { return 1 / std::cos(A); }},
        {"csc(a)", 0, Any, [](double A, double) { return 1 / std::sin(A); }},
        {"cot(a)", 0, Any, [](double A, double) { return 1 / std::tan(A); }},
        {"sinh(a)", 0, Any, [](double A, double) { return std::sinh(A); }},
        {"cosh(a)", 0, Any, [](double A, double) { return std::cosh(A); }},
        {"tanh(a)", 0, Any, [](double A, double) { return std::tanh(A); }},
        {"sech(a)", 0, Any, [](double A, double) { return 1 / std::cosh(A); }},
        {"csch(a)", 0, Any, [](double A, double) { return 1 / std::sinh(A); }},
        {"coth(a)", 0, Any, [](double A, double) { return 1 / std::tanh(A); }},
        {"asin(a)", 0, Unit, [](double A, double) { return std::asin(A); }},
        {"acos(a)", 0, Unit, [](double A, double) { return std::acos(A); }},
        {"atan(a)", 0, Any, [](double A, double) { return std::atan(A); }},
        {"asec(a)", 0, Outside, [](double A, double) { return std::acos(1 / A); }},
        {"acsc(a)", 0, Outside, [](double A, double) { return std::asin(1 / A); }},
        {"acot(a)", 0, Any, [](double A, double) { return std::atan(1 / A); }},
        {"asinh(a)", 0, Any, [](double A, double) { return std::asinh(A); }},
        {"acosh(a)", 0, {1, 1.5, 10}, [](double A, double) { return std::acosh(A); }},
        {"atanh(a)", 0, Unit, [](double A, double) { return std::atanh(A); }},
        {"asech(a)", 0, {0.2, 0.5, 1}, [](double A, double) { return std::acosh(1 / A); }},
        {"acsch(a)", 0, Any, [](double A, double) { return std::asinh(1 / A); }},
        {"acoth(a)", 0, Outside, [](double A, double) { return std::atanh(1 / A); }},
        {"abs(a)", 0, Any, [](double A, double) { return std::fabs(A); }},
        // Infinities too: e to the -∞ is 0, which F2XM1 and FSCALE made a NaN.
        {"exp(a)",
         0,
         {-20, -1, 0, 0.5, 10, 700, -745, 800, INFINITY, -INFINITY, NaN},
         [](double A, double) { return std::exp(A); }},
        {"ln(a)",
         0,
         {0.01, 1, 2, 1e6, 1e-310, 0, -1, INFINITY, NaN},
         [](double A, double) { return std::log(A); }},
        {"log(a)", 0, {0.001, 2, 1000}, [](double A, double) { return std::log10(A); }},
        {"sqrt(a)", 0, {0, 2, 16, -1}, [](double A, double) { return std::sqrt(A); }},
        {"sqr(a)", 0, {-3, 1.5}, [](double A, double) { return A * A; }},
        {"floor(a)",
         0,
         {-2.5, -0.5, 0.5, 3e9},
         [](double A, double) { return ToInt32(std::floor(A)); }},
        {"ceil(a)",
         0,
         {-2.5, -0.5, 0.5, 3e9},
         [](double A, double) { return ToInt32(std::ceil(A)); }},
        {"fact(a)",
         0,
         {0, 1, 2.5, 5, 10, 170, 171, 1e9, 1e300, -1e300, NaN},
         [](double A, double) { return Factorial(A); }},
        {"not(a)", 0, {0, 1, -3.5}, [](double A, double) { return A == 0 ? 1.0 : 0.0; }},
        {"-a", 0, {-2, 3.5}, [](double A, double) { return -A; }},
        {"pow(a, w)", 3, {-2, 0.5, 2, 10}, [](double A, double W) { return std::pow(A, W); }},
        {"pow(a, w)", 0.5, {-2, 4, 2}, [](double A, double W) { return std::pow(A, W); }},
        {"root(a, w)", 3, {8, 27, 2}, [](double A, double W) { return std::pow(A, 1 / W); }},
        {"log(a, w)",
         2,
         {8, 1024, 0.5},
         [](double A, double W) { return std::log(A) / std::log(W); }},
        {"a and w", 2, {0, 1, -2}, [](double A, double W) { return A != 0 && W != 0 ? 1.0 : 0.0; }},
        {"a and w", 0, {0, 1}, [](double A, double W) { return A != 0 && W != 0 ? 1.0 : 0.0; }},
        {"a or w", 2, {0, 1}, [](double A, double W) { return A != 0 || W != 0 ? 1.0 : 0.0; }},
        {"a or w", 0, {0, 1, -2}, [](double A, double W) { return A != 0 || W != 0 ? 1.0 : 0.0; }},
        {"a xor w", 2, {0, 1}, [](double A, double W) { return (A != 0) != (W != 0) ? 1.0 : 0.0; }},
        {"a xor w", 0, {0, 1}, [](double A, double W) { return (A != 0) != (W != 0) ? 1.0 : 0.0; }},
        {"a < w", 1, {0, 1, 2}, [](double A, double W) { return A < W ? 1.0 : 0.0; }},
        {"a <= w", 1, {0, 1, 2}, [](double A, double W) { return A <= W ? 1.0 : 0.0; }},
        {"a == w", 1, {0, 1, 2}, [](double A, double W) { return A == W ? 1.0 : 0.0; }},
        {"1 * (sel case a > w: a; case a < w: w; endsel)",
         1,
         {2, 0, 1},
         [](double A, double W) { return A > W   ? A
                                         : A < W ? W
                                                 : NaN; }},
    };
    return Rows;
}

// The expression with Depth live values below it: (u*1·e⁰) + ((u*2·e⁰) + (... + (F))). Each
// value J calls exp, so that F is computed after it even where F calls out.
std::string BelowLiveValues(const std::string& F, int Depth) {
    // For a depth of 2 the text is ((u*1*exp(u-u)) + ((u*2*exp(u-u)) + (F))). With u = 1 the
    // exponentials are 1, and the whole is 1 + 2 + F. Building from the innermost level outward
    // puts the value 1 lowest on the stack.
    std::string Text = "(" + F + ")";
    for (int J = Depth; J >= 1; --J)
        Text = "((u*" + std::to_string(J) + "*exp(u-u)) + " + Text + ")";
    return Text;
}

TEST_P(CompiledValues, FunctionsAgainstTheStandardLibrary) {
    // Seven values and the function's own argument make eight, the size of the x87 stack.
    // Functions that need further registers, or call out, must then move something into memory,
    // and the result has to remain the same at every depth.
    constexpr int MaxDepth = 7;
    for (const TFunctionRow& Row : FunctionRows()) {
        SCOPED_TRACE(Row.Text + " with w = " + std::to_string(Row.W));
        std::string Variables = "a=0.5 w=" + std::to_string(Row.W) + " u=1", Equations;
        for (int Depth = 0; Depth <= MaxDepth; ++Depth) {
            Variables += " x" + std::to_string(Depth);
            Equations +=
                "x" + std::to_string(Depth) + " = " + BelowLiveValues(Row.Text, Depth) + "; ";
        }
        auto M = Compile(Variables, Equations);
        ASSERT_TRUE(M);
        // w has its value from the declaration already, rounded to six decimals by to_string,
        // which is exact for the values in the table; it is set again where the compiled model
        // lists it.
        if (M->HasCst("w"))
            M->Cst("w") = Row.W;
        for (double A : Row.Points) {
            M->Cst("a") = A;
            M->Run();
            const double Want = Row.Reference(A, Row.W);
            for (int Depth = 0; Depth <= MaxDepth; ++Depth) {
                // The sum of 1 to Depth that BelowLiveValues adds: 28 at depth 7. NaN and infinity
                // survive this addition, so rows that yield them work at every depth.
                const double Below = Depth * (Depth + 1) / 2.0;
                EXPECT_PRED2(Near, M->Value("x" + std::to_string(Depth)), Below + Want)
                    << "a = " << A << ", " << Depth << " live values below";
            }
        }
    }
}

TEST_P(CompiledValues, LessAndLessOrEqualOnEqualOperands) {
    // Equal operands tell "<" from "<=", whose jumps differ only in how they treat equality.
    // Adding c, which is 0, gives the three shapes: folded, mirrored, and both values computed.
    auto M = Compile("a=2 b=2 c=0 x1 x2 x3 x4 x5 x6",
                     "x1 = a < b; x2 = a < (b + c); x3 = (a + c) < (b + c); "
                     "x4 = a <= b; x5 = a <= (b + c); x6 = (a + c) <= (b + c);");
    ASSERT_TRUE(M);
    M->Run();
    for (const char* X : {"x1", "x2", "x3"})
        EXPECT_EQ(M->Value(X), 0) << X;
    for (const char* X : {"x4", "x5", "x6"})
        EXPECT_EQ(M->Value(X), 1) << X;
}

TEST_F(CodeGeneration, PiecewiseInsideAnExpressionLayout) {
    // a, b, c are constants 0 to 2: b's addition is moved behind the piecewise.
    auto M = Compile("a=1 b=100 c=10 x", "x = b + (sel case a > 0: c; endsel);");
    // Without an otherwise, a piecewise inside an expression has no store to skip and must still
    // leave a value: a NaN from the pool. The failed condition passes over the 3-byte load and the
    // 5-byte jump (08), and that jump passes over the 7-byte load of the NaN. Both ways meet at
    // the addition of b, which thus exists once.
    ASSERT_TRUE(M);
    const TBytes Body = M->Body();
    EXPECT_EQ(Expected("DD 03 DC 1C 25 [0] FLAGS 7A 0A 76 08 DD 43 10 "
                       "E9 07 00 00 00 DD 04 25 [nan] DC 43 08 DD 1A",
                       Body),
              Hex(Body));
    M->Run();
    EXPECT_EQ(M->Value("x"), 110);
    M->Cst("a") = -1;
    M->Run();
    EXPECT_TRUE(std::isnan(M->Value("x")));
}

TEST_P(CompiledValues, PiecewiseInsideAnExpressionValues) {
    // An equation and its reference. The references repeat the choice of the pieces in C++, so the
    // same three values of a exercise code and reference alike.
    struct TCase {
        std::string Equation;
        std::function<double(double A, double B, double C)> Reference;
    };
    // The two pickers differ in the last case only: with a = 0 neither piece applies, which means
    // NaN without an otherwise and 30 with one.
    const auto Pick = [](double A, double B, double C) { return A > 0 ? B : A < 0 ? C : NaN; };
    const auto PickOr = [](double A, double B, double C) { return A > 0 ? B : A < 0 ? C : 30.0; };
    const std::string Sel = "(sel case a > 0: b; case a < 0: c; endsel)";
    const std::string SelOr = "(sel case a > 0: b; case a < 0: c; otherwise: 30; endsel)";
    const std::vector<TCase> Cases = {
        {"x = 1 + " + Sel + ";", [&](double A, double B, double C) { return 1 + Pick(A, B, C); }},
        {"x = 1 + " + SelOr + ";",
         [&](double A, double B, double C) { return 1 + PickOr(A, B, C); }},
        {"x = " + Sel + " - b;", [&](double A, double B, double C) { return Pick(A, B, C) - B; }},
        {"x = c - " + SelOr + ";",
         [&](double A, double B, double C) { return C - PickOr(A, B, C); }},
        {"x = c / " + SelOr + ";",
         [&](double A, double B, double C) { return C / PickOr(A, B, C); }},
        {"x = " + SelOr + " * 2 - b;",
         [&](double A, double B, double C) { return PickOr(A, B, C) * 2 - B; }},
        {"x = sin(" + SelOr + ");",
         [&](double A, double B, double C) { return std::sin(PickOr(A, B, C)); }},
        {"x = " + SelOr + " < b;",
         [&](double A, double B, double C) { return PickOr(A, B, C) < B ? 1.0 : 0.0; }},
        {"x = b < " + SelOr + ";",
         [&](double A, double B, double C) { return B < PickOr(A, B, C) ? 1.0 : 0.0; }},
        {"x = " + SelOr + " + " + Sel + ";",
         [&](double A, double B, double C) { return PickOr(A, B, C) + Pick(A, B, C); }},
        {"x = pow(" + SelOr + ", 2) + sin(b) * " + SelOr + ";",
         [&](double A, double B, double C) {
             const double V = PickOr(A, B, C);
             return V * V + std::sin(B) * V;
         }},
        {"x = (sel case a > 0: b + c; case a < 0: b * c; otherwise: sin(b); endsel) + c;",
         [](double A, double B, double C) {
             return (A > 0 ? B + C : A < 0 ? B * C : std::sin(B)) + C;
         }},
    };
    for (const TCase& Case : Cases) {
        auto M = Compile("a=1 b=5 c=7 x", Case.Equation);
        ASSERT_TRUE(M) << Case.Equation;
        // One value for each way through the piecewise. b and c keep their initial 5 and 7, the
        // numbers handed to the reference.
        for (double A : {1.0, -1.0, 0.0}) {
            M->Cst("a") = A;
            M->Run();
            EXPECT_PRED2(Near, M->Value("x"), Case.Reference(A, 5, 7))
                << Case.Equation << " with a = " << A;
        }
    }

    // The free variable in the condition, the state variable around it.
    auto R = Compile("y=2", "ode(y, t) = (sel case t > 1: 1; otherwise: 3; endsel) * y + t;");
    ASSERT_TRUE(R);
    // At t = 0.5 the factor is 3 and the rate 3 * 2 + 0.5 = 6.5; at t = 2 it is 1 and the rate 1 *
    // 2 + 2 = 4. Both are exact.
    R->Run(0.5);
    EXPECT_EQ(R->Rate("y"), 6.5);
    R->Run(2);
    EXPECT_EQ(R->Rate("y"), 4);
}

// ---------------------------------------------------------------------------------------------
// Expressions deeper than the x87 stack

std::string KName(int I) {
    // Two digits, so that the sorted order of the constants is the order of the indices and k07
    // lies at offset 8 * 7; the byte patterns below build on that. It holds for up to a hundred
    // names.
    char Name[8];
    std::snprintf(Name, sizeof Name, "k%02d", I);
    return Name;
}

// Constants k00.. with distinct values.
std::string KVariables(int Count) {
    std::string Text;
    for (int I = 0; I < Count; ++I)
        Text += " " + KName(I) + "=" + std::to_string(0.1 + 0.07 * I);
    return Text;
}
// The reference for the constants above; a change of the formula in one place has to be made in
// the other.
double KValue(int I) { return 0.1 + 0.07 * I; }

TEST_F(CodeGeneration, EightLevelsFitWithoutSpilling) {
    // The sum is nested to the right, so the sines of k00 to k07 are all on the stack before the
    // first addition: eight values, exactly what it holds. The pattern therefore shows eight loads
    // with their sines, then seven additions, and no spill cell.
    std::string Equation = "sin(k07)";
    for (int I = 6; I >= 0; --I)
        Equation = "sin(" + KName(I) + ") + (" + Equation + ")";
    auto M = Compile(KVariables(8) + " x", "x = " + Equation + ";");
    ASSERT_TRUE(M);
    std::string Pattern = "DD 03 D9 FE";
    for (int I = 1; I < 8; ++I)
        Pattern += " DD 43 " + Byte(8 * I) + " D9 FE";
    Pattern += Times(7, "DE C1") + " DD 1A";
    const TBytes Body = M->Body();
    EXPECT_EQ(Expected(Pattern, Body), Hex(Body));
    M->Run();
    double Want = 0;
    for (int I = 0; I < 8; ++I)
        Want += std::sin(KValue(I));
    EXPECT_PRED2(Near, M->Value("x"), Want);
}

TEST_F(CodeGeneration, NineLevelsSpillTheirTooDeepPart) {
    // One level more than the stack holds. k08 is the innermost leaf, at offset 64 (40), still
    // within a one-byte displacement.
    std::string Equation = "sin(k08)";
    for (int I = 7; I >= 0; --I)
        Equation = "sin(" + KName(I) + ") + (" + Equation + ")";
    auto M = Compile(KVariables(9) + " x", "x = " + Equation + ";");
    ASSERT_TRUE(M);
    // The eight inner levels first, into a spill cell, then sin(k00) plus that cell.
    std::string Pattern;
    for (int I = 1; I < 9; ++I)
        Pattern += " DD 43 " + Byte(8 * I) + " D9 FE";
    Pattern += Times(7, "DE C1") + " DD 1C 25 [tmp0] DD 03 D9 FE DC 04 25 [tmp0] DD 1A";
    const TBytes Body = M->Body();
    {
        // The spill cell is the compiled model's own.
        const TScratchCellsScope RuntimeCells(M->Runtime);
        // Within the scope [tmp0] means the cell of this model, and the bytes match. The same
        // pattern outside the scope, below, has to differ, which shows that the compiler took its
        // cell from the model and not from the common series.
        EXPECT_EQ(Expected(Pattern, Body), Hex(Body));
    }
    EXPECT_NE(Expected(Pattern, Body), Hex(Body))
        << "the model's spill cell is the process-wide one";
    M->Run();
    double Want = 0;
    for (int I = 0; I < 9; ++I)
        Want += std::sin(KValue(I));
    EXPECT_PRED2(Near, M->Value("x"), Want);
}

// The cells that a model's code writes (floor's, tanh's, a spill cell) are its own: embedded in
// its code and in no other model's, listed by name, and given back with the model, so that
// compiling again and again takes no new cells.
TEST_F(CodeGeneration, ModelsWriteCellsOfTheirOwn) {
    // The three equations are chosen for the cells they need: nine nested levels for a spill cell,
    // floor for the control words and the integer, tanh for its two intermediate values.
    std::string Deep = "sin(k08)";
    for (int I = 7; I >= 0; --I)
        Deep = "sin(" + KName(I) + ") + (" + Deep + ")";
    const std::string Variables = KVariables(9) + " x f h";
    const std::string Equations = "x = " + Deep + "; f = floor(k05 * 10); h = tanh(k01);";
    // Each cell's address with its name, as the listings name them.
    using TCells = std::map<uint32_t, std::string>;
    auto CellsOf = [](TCellMLModelRuntime& Runtime) {
        TCells Cells;
        if (!Runtime.Scratch) {
            ADD_FAILURE() << "the model has no cells of its own";
            return Cells;
        }
        // The address is the key of the map, so two names at one address would collapse into one
        // entry; the check for six entries below is therefore a check that the cells are distinct.
        TScratchCells& C = *Runtime.Scratch;
        const std::pair<const void*, const char*> Named[] = {
            {C.SavedCW, "SavedCW"}, {C.RoundingCW, "RoundingCW"}, {C.IntTmp, "IntTmp"},
            {C.HypTmp1, "HypTmp1"}, {C.HypTmp2, "HypTmp2"},       {C.Temporary(0), "tmp0"}};
        for (const auto& [Cell, Name] : Named)
            Cells[LowAddress(Cell)] = Name;
        return Cells;
    };
    auto Embeds = [](const TBytes& Code, uint32_t Address) {
        TBytes Bytes;
        AddLittleEndian(Bytes, Address);
        // A plain search for the four address bytes at any offset in the code.
        return std::search(Code.begin(), Code.end(), Bytes.begin(), Bytes.end()) != Code.end();
    };

    auto First = Compile(Variables, Equations);
    auto Second = Compile(Variables, Equations);
    ASSERT_TRUE(First && Second);
    const TCells FirstCells = CellsOf(First->Runtime);
    const TCells SecondCells = CellsOf(Second->Runtime);
    ASSERT_EQ(FirstCells.size(), 6u) << "six distinct cells";
    // The listing is read while both models exist, so it must name the cells of both. Pool numbers
    // are left out, as they are common to the whole process and don't belong to a model.
    std::map<uint32_t, std::string> Listed;
    for (const TAddressedCell& Cell : AddressedCells())
        if (Cell.Kind != TAddressedCell::TKind::PoolNumber)
            Listed[Cell.Address] = Cell.Kind == TAddressedCell::TKind::Temporary
                                       ? "tmp" + std::to_string(Cell.Index)
                                       : Cell.Name;
    for (const auto& [Address, Name] : FirstCells) {
        SCOPED_TRACE(Name);
        EXPECT_EQ(SecondCells.count(Address), 0u) << "shared by two models";
        EXPECT_TRUE(Embeds(First->Body(), Address));
        EXPECT_FALSE(Embeds(Second->Body(), Address));
        EXPECT_EQ(Listed[Address], Name);
    }
    for (const auto& [Address, Name] : SecondCells) {
        EXPECT_TRUE(Embeds(Second->Body(), Address)) << Name;
        EXPECT_EQ(Listed[Address], Name);
    }
    First->Run();
    // k05 is 0.45, so the floor is taken of 4.5. Running the model shows that the cells embedded
    // in the code are also the ones that work.
    EXPECT_EQ(First->Value("f"), 4);
    EXPECT_PRED2(Near, First->Value("h"), std::tanh(KValue(1)));

    // Compiled anew once the last model went, a model takes the cells it gave back.
    First.reset();
    Second.reset();
    std::vector<uint32_t> Before;
    for (int Round = 0; Round < 50; ++Round) {
        auto M = Compile(Variables, Equations);
        ASSERT_TRUE(M);
        std::vector<uint32_t> Addresses;
        for (const auto& Cell : CellsOf(M->Runtime))
            Addresses.push_back(Cell.first);
        if (Round == 0)
            Before = Addresses;
        // Each model of the loop is destroyed at the end of its round, so the next one must find
        // the same cells free. A cell kept back would show as a different address in the following
        // round.
        EXPECT_EQ(Addresses, Before) << "round " << Round;
    }
}

struct TDeepRow {
    // A name for the trace, the text of a leaf and its value in C++, and the operators that join
    // the leaves, used in turn.
    std::string Name;
    std::function<std::string(int)> Leaf; // the text of leaf i
    std::function<double(int)> LeafValue;
    std::string Operators; // cycled: the operator between leaf i and the rest
};

double Combine(char Operator, double L, double R) {
    // The left argument is the leaf and the right one the nested rest, which matters for - and /.
    // Anything other than the first three characters counts as a division.
    switch (Operator) {
    case '+': return L + R;
    case '-': return L - R;
    case '*': return L * R;
    default: return L / R;
    }
}

TEST_P(CompiledValues, TwentyNestedLevelsGiveTheRightValue) {
    // Far more levels than registers, so the rows need spill cells several times over, each with
    // leaves of another kind: some use extra registers, some call a library routine, some jump.
    constexpr int Levels = 20;
    const std::vector<TDeepRow> Rows = {
        {"sin", [](int I) { return "sin(" + KName(I) + ")"; },
         [](int I) { return std::sin(KValue(I)); }, "+"},
        {"sin -", [](int I) { return "sin(" + KName(I) + ")"; },
         [](int I) { return std::sin(KValue(I)); }, "-"},
        {"sin mixed", [](int I) { return "sin(" + KName(I) + ")"; },
         [](int I) { return std::sin(KValue(I)); }, "+-*/"},
        {"cos /", [](int I) { return "cos(" + KName(I) + ")"; },
         [](int I) { return std::cos(KValue(I)); }, "/-"},
        {"sinh", [](int I) { return "sinh(" + KName(I) + ")"; },
         [](int I) { return std::sinh(KValue(I)); }, "+-"},
        {"tanh", [](int I) { return "tanh(" + KName(I) + ")"; },
         [](int I) { return std::tanh(KValue(I)); }, "*+"},
        {"asin", [](int I) { return "asin(" + KName(I) + " / 2)"; },
         [](int I) { return std::asin(KValue(I) / 2); }, "+-"},
        {"exp", [](int I) { return "exp(" + KName(I) + ")"; },
         [](int I) { return std::exp(KValue(I)); }, "-+"},
        {"pow", [](int I) { return "pow(" + KName(I) + ", 1.5)"; },
         [](int I) { return std::pow(KValue(I), 1.5); }, "+*"},
        {"log base", [](int I) { return "log(" + KName(I) + ", 3)"; },
         [](int I) { return std::log(KValue(I)) / std::log(3.0); }, "+-"},
        {"fact", [](int I) { return "fact(" + KName(I) + " * 10)"; },
         [](int I) { return Factorial(KValue(I) * 10); }, "-/"},
        {"sum", [](int I) { return "(" + KName(I) + " + 1)"; }, [](int I) { return KValue(I) + 1; },
         "*-"},
        {"comparison", [](int I) { return "(" + KName(I) + " < 0.8)"; },
         [](int I) { return KValue(I) < 0.8 ? 1.0 : 0.0; }, "+"},
        {"piecewise",
         [](int I) {
             return "(sel case " + KName(I) + " > 0.5: sin(" + KName(I) + "); otherwise: cos(" +
                    KName(I) + "); endsel)";
         },
         [](int I) { return KValue(I) > 0.5 ? std::sin(KValue(I)) : std::cos(KValue(I)); }, "+-"},
    };
    for (const TDeepRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        std::string Text = Row.Leaf(Levels - 1);
        double Want = Row.LeafValue(Levels - 1);
        for (int I = Levels - 2; I >= 0; --I) {
            const char Operator = Row.Operators[static_cast<size_t>(I) % Row.Operators.size()];
            Text = Row.Leaf(I) + " " + Operator + " (" + Text + ")";
            Want = Combine(Operator, Row.LeafValue(I), Want);
        }
        auto M = Compile(KVariables(Levels) + " x", "x = " + Text + ";");
        ASSERT_TRUE(M);
        M->Run();
        EXPECT_PRED2(Near, M->Value("x"), Want) << Text;
    }
}

TEST_P(CompiledValues, DeepExpressionsInsidePiecewiseAndBalancedTrees) {
    // Deep adds its sines and Deeper subtracts its cosines. Both are deeper than the stack, and
    // they appear as the value of a piece, as an operand in a condition, and further down inside
    // another deep expression.
    constexpr int Levels = 20;
    std::string Deep = "sin(k19)", Deeper = "cos(k19)";
    double DeepValue = std::sin(KValue(19)), DeeperValue = std::cos(KValue(19));
    for (int I = Levels - 2; I >= 0; --I) {
        Deep = "sin(" + KName(I) + ") + (" + Deep + ")";
        Deeper = "cos(" + KName(I) + ") - (" + Deeper + ")";
        DeepValue = std::sin(KValue(I)) + DeepValue;
        DeeperValue = std::cos(KValue(I)) - DeeperValue;
    }
    auto M = Compile(KVariables(Levels) + " p=1 x z",
                     "x = sel case p > 0: " + Deep + "; otherwise: " + Deeper +
                         "; endsel; "
                         "z = sel case (" +
                         Deep + ") > p * 100: 1; case (" + Deeper + ") < p * 100: 2; endsel;");
    ASSERT_TRUE(M);
    M->Run();
    EXPECT_PRED2(Near, M->Value("x"), DeepValue);
    // Neither sum can exceed 20 in size, so with p = 1 the first case (above 100) fails and the
    // second holds, giving 2. With p = -1 the first holds at once, giving 1.
    EXPECT_EQ(M->Value("z"), DeepValue > 100 ? 1 : DeeperValue < 100 ? 2 : 0);
    M->Cst("p") = -1;
    M->Run();
    EXPECT_PRED2(Near, M->Value("x"), DeeperValue);
    EXPECT_EQ(M->Value("z"), DeepValue > -100 ? 1 : 2);

    // A piecewise five values deep whose own values are too deep for the stack.
    std::string Nested = "(sel case k05 > 0.3: " + Deep + "; otherwise: " + Deeper + "; endsel)";
    for (int I = 4; I >= 0; --I)
        Nested = "sin(" + KName(I) + ") - (" + Nested + ")";
    // Takes the constants as an argument, because the test changes k05 and then needs the value of
    // the other branch.
    auto NestedValue = [](const std::vector<double>& K) {
        double Sum = std::sin(K[19]), Difference = std::cos(K[19]);
        for (int I = Levels - 2; I >= 0; --I) {
            Sum = std::sin(K[I]) + Sum;
            Difference = std::cos(K[I]) - Difference;
        }
        double Value = K[5] > 0.3 ? Sum : Difference;
        for (int I = 4; I >= 0; --I)
            Value = std::sin(K[I]) - Value;
        return Value;
    };
    auto N = Compile(KVariables(Levels) + " x", "x = " + Nested + ";");
    ASSERT_TRUE(N);
    std::vector<double> K;
    for (int I = 0; I < Levels; ++I)
        K.push_back(KValue(I));
    N->Run();
    EXPECT_PRED2(Near, N->Value("x"), NestedValue(K));
    // One assignment for the model and the reference. k05 falls from 0.45 to 0.1, below the limit
    // of 0.3, which selects the other branch; it also occurs as a leaf, so the sums change too.
    N->Cst("k05") = K[5] = 0.1;
    N->Run();
    EXPECT_PRED2(Near, N->Value("x"), NestedValue(K));

    // A balanced tree of depth 9: 512 leaves, ten registers without spilling.
    std::function<std::string(int, int&)> Tree = [&](int Depth, int& Leaf) -> std::string {
        if (Depth == 0)
            return "sin(" + KName(Leaf++ % Levels) + ")";
        // Left and right are built in two statements because Leaf counts the leaves as they are
        // reached. Within one expression the order of the two calls would be open, and text and
        // value could number their leaves differently.
        const std::string Left = Tree(Depth - 1, Leaf);
        const std::string Right = Tree(Depth - 1, Leaf);
        return "(" + Left + (Depth % 2 ? " + " : " - ") + Right + ")";
    };
    // Walks the tree in the same order as the text builder. The counter must start at 0 again for
    // this second walk, as done below.
    std::function<double(int, int&)> TreeValue = [&](int Depth, int& Leaf) -> double {
        if (Depth == 0)
            return std::sin(KValue(Leaf++ % Levels));
        const double Left = TreeValue(Depth - 1, Leaf);
        const double Right = TreeValue(Depth - 1, Leaf);
        return Depth % 2 ? Left + Right : Left - Right;
    };
    int Leaf = 0;
    const std::string Balanced = Tree(9, Leaf);
    Leaf = 0;
    const double BalancedValue = TreeValue(9, Leaf);
    auto B = Compile(KVariables(Levels) + " x", "x = " + Balanced + ";");
    ASSERT_TRUE(B);
    B->Run();
    EXPECT_PRED2(Near, B->Value("x"), BalancedValue);
}

// A right operand that calls out is computed before a left one that does not, and the operation
// reversed: - and / keep their order, at every depth of the stack.
TEST_P(CompiledValues, RightOperandsThatCallOutGoFirst) {
    // The innermost exp makes every right side one that calls out, so the swap of operands occurs
    // at all 19 levels. The chain uses the four operators in turn, and a - or / that lost its
    // order would change the value.
    constexpr int Levels = 20;
    const char* Operators[] = {"-", "/", "+", "*"};
    std::string Chain = "exp(" + KName(Levels - 1) + ")";
    double ChainValue = std::exp(KValue(Levels - 1));
    for (int I = Levels - 2; I >= 0; --I) {
        const std::string Operator = Operators[I % 4];
        Chain = "sin(" + KName(I) + ") " + Operator + " (" + Chain + ")";
        const double Left = std::sin(KValue(I));
        ChainValue = Operator == "-"   ? Left - ChainValue
                     : Operator == "/" ? Left / ChainValue
                     : Operator == "+" ? Left + ChainValue
                                       : Left * ChainValue;
    }
    // Under 5 values, the left operand fits above the right one's value; under 6 it does not
    // and is computed first, as usual.
    constexpr int MaxDepth = 7;
    // The left operand needs two registers: sin(p) waits while sin(q) is computed. With 5 values
    // below and the result of exp, that makes 5 + 1 + 2 = 8, which just fits; with 6 it would be
    // 9. Depths 0 to 7 cover both sides of that limit.
    const std::string Pair = "(sin(p)*sin(q) + sin(r)) / exp(s)";
    std::string Variables = KVariables(Levels) + " p=0.3 q=0.7 r=1.1 s=1.3 u=1 x";
    std::string Equations = "x = " + Chain + "; ";
    for (int Depth = 0; Depth <= MaxDepth; ++Depth) {
        Variables += " y" + std::to_string(Depth);
        Equations += "y" + std::to_string(Depth) + " = " + BelowLiveValues(Pair, Depth) + "; ";
    }
    auto M = Compile(Variables, Equations);
    ASSERT_TRUE(M);
    M->Run();
    EXPECT_PRED2(Near, M->Value("x"), ChainValue);
    const double PairValue = (std::sin(0.3) * std::sin(0.7) + std::sin(1.1)) / std::exp(1.3);
    for (int Depth = 0; Depth <= MaxDepth; ++Depth)
        EXPECT_PRED2(Near, M->Value("y" + std::to_string(Depth)),
                     Depth * (Depth + 1) / 2.0 + PairValue)
            << Depth << " live values below";
}

// A sum of many terms is as deep a tree as it has terms: compiled without recursing that deep.
TEST_P(CompiledValues, ALongSumIsCompiledWithoutRecursion) {
    // The operators associate to the left, so the tree leans to one side and is 50000 levels deep,
    // though it needs hardly any registers. A walk that recursed once for each level could exhaust
    // the program's stack.
    constexpr int NbOfTerms = 50000;
    std::string Sum = "q";
    for (int I = 1; I < NbOfTerms; ++I)
        Sum += I % 2 ? " + r" : " - q";
    auto M = Compile("q=0.25 r=1.5 x", "x = " + Sum + ";");
    ASSERT_TRUE(M);
    M->Run();
    // q, then alternately + r and - q.
    EXPECT_PRED2(Near, M->Value("x"), 0.25 + (NbOfTerms / 2) * 1.5 - (NbOfTerms / 2 - 1) * 0.25);
}

// The optimising tier's code lives in a JIT that its runtime owns: each runtime keeps its own,
// whatever becomes of the others.
TEST_F(CodeGeneration, OptimisedCodeLivesAsLongAsItsRuntime) {
    // The two models compute different things, so code of one that ran in place of the other's
    // would be noticed.
    auto First = Compile("a=2 x", "x = exp(a) * a;", TTier::Optimised);
    auto Second = Compile("a=3 x", "x = a * a - 1;", TTier::Optimised);
    ASSERT_TRUE(First && Second);
    EXPECT_NE(First->Runtime.NativeCode, nullptr);
    EXPECT_NE(First->Runtime.ComputeProc, Second->Runtime.ComputeProc);
    First->Run();
    EXPECT_PRED2(Near, First->Value("x"), std::exp(2.0) * 2);
    // Destroys the first model with its runtime and code. The second is run both as it is and with
    // a new constant, giving 3 * 3 - 1 = 8 and 5 * 5 - 1 = 24.
    First.reset();
    Second->Run();
    EXPECT_EQ(Second->Value("x"), 8);
    Second->Cst("a") = 5;
    Second->Run();
    EXPECT_EQ(Second->Value("x"), 24);

    auto X87 = Compile("a=3 x", "x = a * a - 1;", TTier::X87);
    ASSERT_TRUE(X87);
    // The other tier has no such object: its code lies in memory of the kind that
    // GeneratedCodeIsWrittenThenMadeExecutable examines.
    EXPECT_EQ(X87->Runtime.NativeCode, nullptr);
}

} // namespace
