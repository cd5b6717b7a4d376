// The input as a model file, on the way of "zym-cli run": read, checked and, when valid,
// compiled to machine code; then the initialisation procedure and ONE call of the compute
// procedure at t = 0 with the initial values. An input whose first byte, after blanks and a
// byte order mark, is '<' is read as CellML XML; any other as the text notation.
//
// The generated code is not instrumented, so what it does wrong is checked around it: it must
// write nothing outside its arrays, and must hand back the x87 unit as it found it (control
// word unchanged, register stack empty and balanced), as the calling convention wants.

#include "CellMLAPIToMCEngine.h"
#include "CellMLDocument.h"
#include "CellMLModel.h"
#include "CellMLModelRuntime.h"
#include "FuzzSupport.h"
#include "MachineMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

bool IsXml(const uint8_t* Data, size_t Size) {
    size_t I = 0;
    if (Size >= 3 && Data[0] == 0xEF && Data[1] == 0xBB && Data[2] == 0xBF)
        I = 3;
    while (I < Size && (Data[I] == ' ' || Data[I] == '\t' || Data[I] == '\r' || Data[I] == '\n'))
        ++I;
    return I < Size && Data[I] == '<';
}

uint16_t ControlWord() {
    uint16_t Word = 0;
    asm volatile("fnstcw %0" : "=m"(Word));
    return Word;
}

// The top of the register stack, from the status word: an unbalanced stack moves it even when
// every register ends up empty.
unsigned StackTop() {
    uint16_t Word = 0;
    asm volatile("fnstsw %0" : "=m"(Word));
    return (Word >> 11) & 7;
}

// The tag word: FFFF when the register stack is empty.
uint16_t TagWord() {
    unsigned char Environment[28];
    asm volatile("fnstenv %0" : "=m"(Environment));
    asm volatile("fldenv %0" : : "m"(Environment));
    uint16_t Word = 0;
    std::memcpy(&Word, Environment + 8, sizeof Word);
    return Word;
}

// An array of doubles with guard cells on both sides, which the generated code must leave alone.
class TGuardedArray {
  public:
    explicit TGuardedArray(size_t Count) : Cells(Count + 2 * Guard, 0.0) {
        for (size_t I = 0; I < Guard; ++I)
            Cells[I] = Cells[Cells.size() - 1 - I] = GuardValue();
    }
    double* Data() { return Cells.data() + Guard; }
    bool GuardsIntact() const {
        for (size_t I = 0; I < Guard; ++I)
            if (std::memcmp(&Cells[I], &GuardPattern, sizeof(double)) != 0 ||
                std::memcmp(&Cells[Cells.size() - 1 - I], &GuardPattern, sizeof(double)) != 0)
                return false;
        return true;
    }

  private:
    static constexpr size_t Guard = 4;
    static constexpr uint64_t GuardPattern = 0x7FF4DEADBEEF4A5Bu; // a NaN no arithmetic yields
    static double GuardValue() {
        double Value;
        std::memcpy(&Value, &GuardPattern, sizeof Value);
        return Value;
    }
    std::vector<double> Cells;
};

// The x87 state that generated code must hand back as it found it.
struct TX87State {
    uint16_t ControlWord;
    unsigned StackTop;
};

TX87State X87State() { return {ControlWord(), StackTop()}; }

// After a call of generated code: the x87 unit as it was, the arrays' neighbours untouched.
void CheckAfter(const char* Procedure, const TX87State& Before,
                std::initializer_list<const TGuardedArray*> Arrays) {
    const std::string Name = Procedure;
    if (ControlWord() != Before.ControlWord)
        Finding("the " + Name + " procedure changed the x87 control word");
    if (TagWord() != 0xFFFF)
        Finding("the " + Name + " procedure left x87 registers in use");
    if (StackTop() != Before.StackTop)
        Finding("the " + Name + " procedure left the x87 stack unbalanced (top " +
                std::to_string(Before.StackTop) + " before, " + std::to_string(StackTop()) +
                " after)");
    for (const TGuardedArray* Array : Arrays)
        if (!Array->GuardsIntact())
            Finding("the " + Name + " procedure wrote outside its arrays");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetZymControlWord();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TMemoryFile File;
    StartInput();
    const std::string& Name = File.Hold(Data, Size);

    TCellMLDocument Document(Name);
    TCellMLModel Model(Name);
    const TFileKind Kind = IsXml(Data, Size) ? TFileKind::CellMLFile : TFileKind::Other;
    if (Document.ReadValidModel(Model, Kind, false) != TCellMLDocument::TReadResult::Valid)
        return 0;

    TCellMLModelRuntime Runtime;
    try {
        TCellMLAPIToMCEngine Compiler(&Model, &Runtime);
        Compiler.Execute();
    } catch (const std::runtime_error&) {
        // An initial value that is no number: reported by the run, not a fault. Any other
        // exception escapes and is one.
        return 0;
    }
    if (!Runtime.InitProc || !Runtime.ComputeProc)
        Finding("a compiled model has no entry point");

    TGuardedArray Y(Runtime.StateVariables.size());
    TGuardedArray DY(Runtime.StateVariables.size());
    TGuardedArray Csts(Runtime.Constants.size());
    TGuardedArray Computed(Runtime.ComputedVariables.size());
    const TX87State Before = X87State();
    Runtime.InitProc(Y.Data(), Csts.Data());
    CheckAfter("initialisation", Before, {&Y, &Csts});
    Runtime.ComputeProc(0.0, Y.Data(), DY.Data(), Csts.Data(), Computed.Data());
    CheckAfter("compute", Before, {&Y, &DY, &Csts, &Computed});
    return 0;
}
