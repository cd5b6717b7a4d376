// zym-cli: ZYM's headless command-line tool, for scripts and batch work.

#include "CellMLASCIIToCellMLAPIEngine.h"
#include "CellMLAPIToCellMLASCIIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr const char* Usage =
    "Usage: zym-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  format FILE    Read FILE in the text notation and print it as ZYM lays it out.\n"
    "\n"
    "Options:\n"
    "  --help         Show this help and exit.\n"
    "  --version      Show the version and exit.\n"
    "\n"
    "Exit status: 0 on success, 1 when the file has errors, 2 on a usage error or an\n"
    "unreadable file.\n";

int UsageError(const std::string& Text) {
    std::cerr << "zym-cli: " << Text << " (try 'zym-cli --help')\n";
    return ExitUsage;
}

std::optional<std::string> ReadFile(const std::string& FileName) {
    std::error_code Error;
    if (std::filesystem::is_directory(FileName, Error))
        return std::nullopt;
    std::ifstream Stream(FileName, std::ios::binary);
    if (!Stream)
        return std::nullopt;
    std::ostringstream Contents;
    Contents << Stream.rdbuf();
    if (Stream.bad())
        return std::nullopt;
    return Contents.str();
}

// Prints the file's messages, in order, one line each.
void PrintMsgs(std::ostream& Stream) {
    for (const TMessage& Msg : CommonModule().Msgs())
        Stream << Msg.Line << '\n';
}

int Format(const std::string& FileName) {
    const std::optional<std::string> Text = ReadFile(FileName);
    if (!Text) {
        std::cerr << "zym-cli: cannot read '" << FileName << "'\n";
        return ExitUsage;
    }
    TCellMLModel Model(FileName);
    TCellMLASCIIToCellMLAPIEngine Parser(FileName, *Text, &Model);
    Parser.Execute();
    if (Parser.ErrorFound) {
        PrintMsgs(std::cerr);
        return ExitFailed;
    }
    TCellMLAPIToCellMLASCIIEngine Writer(&Model);
    Writer.Execute();
    std::cout << Writer.Text();
    std::cout.flush();
    return std::cout ? ExitOk : ExitFailed;
}

} // namespace

int main(int Argc, char* Argv[]) {
    // Messages name files exactly as they were given on the command line.
    CommonModule().ProgramPath.clear();

    const std::vector<std::string> Args(Argv + 1, Argv + Argc);
    if (Args.empty())
        return UsageError("no command given");
    const std::string& Command = Args[0];
    if (Command == "--help" || Command == "-h") {
        std::cout << Usage;
        return ExitOk;
    }
    if (Command == "--version") {
        std::cout << "zym-cli (" << TCommonModule::ProgramName() << ") "
                  << TCommonModule::Version() << '\n';
        return ExitOk;
    }
    if (Command == "format") {
        if (Args.size() != 2)
            return UsageError("'format' takes exactly one file");
        return Format(Args[1]);
    }
    return UsageError("unknown command '" + Command + "'");
}
