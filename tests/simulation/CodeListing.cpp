// Writes the generated machine code of models as listings that do not depend on where the low
// cells happen to lie: every embedded 32-bit address of a known cell (a pooled number, a spill
// cell, a named cell, the model's own or shared) is replaced by that cell's name, in the bytes
// and in the disassembly. Two builds of the compiler produce the same code exactly when their
// listings are equal, whatever the run.
//
//   code_listing OUTPUT_FOLDER MODEL.cellml...
//
// For each model M: OUTPUT_FOLDER/M.init.lst and OUTPUT_FOLDER/M.compute.lst. The disassembly is
// objdump's.

#include "CellMLModelRuntime.h"
#include "CommonModule.h"
#include "MachineMemory.h"
#include "SimulationRun.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

std::map<uint32_t, std::string> CellNames() {
    std::map<uint32_t, std::string> Names;
    for (const TAddressedCell& Cell : AddressedCells()) {
        char Buffer[64];
        switch (Cell.Kind) {
        case TAddressedCell::TKind::PoolNumber:
            std::snprintf(Buffer, sizeof Buffer, "cst(%.17g)", Cell.Value);
            break;
        case TAddressedCell::TKind::Temporary:
            std::snprintf(Buffer, sizeof Buffer, "tmp%d", Cell.Index);
            break;
        case TAddressedCell::TKind::Named:
            std::snprintf(Buffer, sizeof Buffer, "%s", Cell.Name.c_str());
            break;
        }
        Names[Cell.Address] = Buffer;
    }
    return Names;
}

uint32_t Read32(const TBytes& Bytes, size_t At) {
    uint32_t Value = 0;
    for (int I = 0; I < 4; ++I)
        Value |= static_cast<uint32_t>(Bytes[At + static_cast<size_t>(I)]) << (8 * I);
    return Value;
}

// The listing of the bytes: one line per instruction as objdump decodes it, the bytes in hex with
// each known address as <name>, then the instruction with each known address as its name.
std::string Listing(const TBytes& Bytes, const std::map<uint32_t, std::string>& Names,
                    const std::string& Scratch) {
    // Where the bytes embed a known address.
    std::map<size_t, std::string> At;
    for (size_t I = 0; I + 4 <= Bytes.size();) {
        if (auto Name = Names.find(Read32(Bytes, I)); Name != Names.end()) {
            At[I] = Name->second;
            I += 4;
        } else {
            ++I;
        }
    }
    {
        std::ofstream Raw(Scratch, std::ios::binary);
        Raw.write(reinterpret_cast<const char*>(Bytes.data()),
                  static_cast<std::streamsize>(Bytes.size()));
    }
    const std::string Command =
        "objdump -D -b binary -mi386:x86-64 -M intel --insn-width=16 " + Scratch;
    FILE* Pipe = ::popen(Command.c_str(), "r");
    if (!Pipe)
        throw std::runtime_error("objdump cannot be run");
    std::string Text;
    char Buffer[4096];
    while (size_t N = std::fread(Buffer, 1, sizeof Buffer, Pipe))
        Text.append(Buffer, N);
    if (::pclose(Pipe) != 0)
        throw std::runtime_error("objdump failed");

    static const std::regex Line(R"(^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(.*)$)");
    static const std::regex HexNumber(R"(0x([0-9a-f]+))");
    std::ostringstream Out;
    std::istringstream Lines(Text);
    std::string L;
    size_t Covered = 0;
    while (std::getline(Lines, L)) {
        std::smatch M;
        if (!std::regex_match(L, M, Line))
            continue;
        const size_t Offset = std::stoul(M[1].str(), nullptr, 16);
        const size_t Length = M[2].str().size() / 3;
        if (Offset != Covered)
            throw std::runtime_error("objdump skipped bytes at " + std::to_string(Covered));
        Covered = Offset + Length;
        std::string Hex;
        for (size_t I = Offset; I < Offset + Length; ++I) {
            if (auto Name = At.find(I); Name != At.end() && I + 4 <= Offset + Length) {
                Hex += "<" + Name->second + "> ";
                I += 3;
                continue;
            }
            char Two[4];
            std::snprintf(Two, sizeof Two, "%02X ", Bytes[I]);
            Hex += Two;
        }
        std::string Instruction;
        const std::string Source = M[3].str();
        auto Begin = std::sregex_iterator(Source.begin(), Source.end(), HexNumber);
        size_t Last = 0;
        for (auto It = Begin; It != std::sregex_iterator(); ++It) {
            const uint64_t Value = std::stoull((*It)[1].str(), nullptr, 16);
            Instruction += Source.substr(Last, static_cast<size_t>(It->position()) - Last);
            auto Name =
                Value <= UINT32_MAX ? Names.find(static_cast<uint32_t>(Value)) : Names.end();
            Instruction += Name != Names.end() ? Name->second : It->str();
            Last = static_cast<size_t>(It->position() + It->length());
        }
        Instruction += Source.substr(Last);
        char Prefix[16];
        std::snprintf(Prefix, sizeof Prefix, "%6zx: ", Offset);
        Out << Prefix << Hex << "| " << Instruction << "\n";
    }
    if (Covered != Bytes.size())
        throw std::runtime_error("objdump decoded " + std::to_string(Covered) + " of " +
                                 std::to_string(Bytes.size()) + " bytes");
    return Out.str();
}

} // namespace

int main(int Count, char** Arguments) {
    if (Count < 3) {
        std::cerr << "usage: code_listing OUTPUT_FOLDER MODEL.cellml...\n";
        return 2;
    }
    SetZymControlWord();
    const std::filesystem::path Folder = Arguments[1];
    std::filesystem::create_directories(Folder);
    const std::string Scratch = (Folder / ".code.bin").string();
    int Listed = 0, Failed = 0;
    try {
        for (int I = 2; I < Count; ++I) {
            const std::filesystem::path File = Arguments[I];
            TCellMLModelRuntime Runtime;
            double Scale = 1;
            CommonModule().ClearMsgs();
            if (!CellMLFileToMC(File.string(), Runtime, Scale)) {
                std::cerr << File.filename().string() << ": not compiled";
                if (!CommonModule().Msgs().empty())
                    std::cerr << ": " << CommonModule().Msgs().front().Line;
                std::cerr << "\n";
                ++Failed;
                continue;
            }
            const auto Names = CellNames();
            const std::string Stem = File.stem().string();
            std::ofstream(Folder / (Stem + ".init.lst"))
                << Listing(Runtime.InitCode.Bytes(), Names, Scratch);
            std::ofstream(Folder / (Stem + ".compute.lst"))
                << Listing(Runtime.ComputeCode.Bytes(), Names, Scratch);
            ++Listed;
        }
    } catch (const std::exception& Error) {
        std::cerr << "error: " << Error.what() << "\n";
        return 1;
    }
    std::filesystem::remove(Scratch);
    std::cout << Listed << " models listed, " << Failed << " not compiled\n";
    return Failed == 0 ? 0 : 1;
}
