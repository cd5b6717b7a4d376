// zym-cli: ZYM's headless command-line tool, for scripts and batch work.

#include "CellMLAPIToCellMLASCIIEngine.h"
#include "CellMLDocument.h"
#include "CellMLModel.h"
#include "CellMLScannerEngine.h"
#include "CommonModule.h"
#include "EqnBinTree.h"
#include "EqnGraph.h"
#include "ExportLanguages.h"
#include "MachineMemory.h"
#include "SimulationRun.h"

#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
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
    "  format FILE          Read FILE in the text notation and print it as ZYM lays it out.\n"
    "  text FILE            Read the CellML file FILE and print it in the text notation.\n"
    "  check FILE           Check FILE (CellML if it ends in .cml or .cellml, else the text\n"
    "                       notation) and print every error and warning.\n"
    "  xml FILE -o OUTPUT   Read FILE in the text notation and write it as the CellML file\n"
    "                       OUTPUT (left untouched on any error).\n"
    "  export --to LANGUAGE FILE -o OUTPUT\n"
    "                       Export the model of FILE (CellML if it ends in .cml or .cellml,\n"
    "                       else the text notation) as c, c++, pascal, delphi, java or matlab\n"
    "                       source; OUTPUT is the main file (C and C++ write their header\n"
    "                       beside it). The model must be valid.\n"
    "  run FILE [--duration MS] [--output MS] [--step MS]\n"
    "           [--integrator euler|rk2|rk4|cvode|0|1|2|3] [--rtol R] [--atol A]\n"
    "           [--out PATH]\n"
    "                       Simulate the model of FILE (CellML if it ends in .cml or .cellml,\n"
    "                       else the text notation) and write its data file (by default on the\n"
    "                       desktop, named after the run); print the data file's path.\n"
    "                       Defaults: 1000 ms, output every 1 ms, step 0.01 ms, forward Euler.\n"
    "                       cvode is CVODE's adaptive BDF method for stiff models: the step is\n"
    "                       its largest, --rtol and --atol its relative and absolute tolerances\n"
    "                       (defaults 1e-7 and 1e-9). A failed integration prints its message\n"
    "                       and the data file's path, which holds the points written before,\n"
    "                       and exits 1. A run of more than 100000000 output points, or whose\n"
    "                       step (CVODE's largest step too) would make more than 10000000000\n"
    "                       steps, is refused with exit status 2.\n"
    "  equation TEXT -o OUTPUT [--font-size N] [--no-greek] [--no-subscripts] [--monochrome]\n"
    "                       Draw the one equation TEXT of the text notation (its closing ';'\n"
    "                       may be left out) as the picture OUTPUT, PNG or SVG by its\n"
    "                       extension, black on white at the font size N points (a whole\n"
    "                       number from 7 to 50, default 24). --no-greek spells the names of\n"
    "                       Greek letters out, --no-subscripts draws underscores as written,\n"
    "                       --monochrome draws without grey edges (a 1-bit PNG). Needs no\n"
    "                       display; OUTPUT is left untouched on any error.\n"
    "\n"
    "Options:\n"
    "  --help               Show this help and exit.\n"
    "  --version            Show the version and exit.\n"
    "\n"
    "Exit status: 0 on success, 1 when the file or the equation has errors, 2 on a usage\n"
    "error or an unreadable file.\n";

int UsageError(const std::string& Text) {
    std::cerr << "zym-cli: " << Text << " (try 'zym-cli --help')\n";
    return ExitUsage;
}

// Prints the file's messages, in order, one line each.
void PrintMsgs(std::ostream& Stream) {
    for (const TMessage& Msg : CommonModule().Msgs())
        Stream << Msg.Line << '\n';
}

int CannotRead(const std::string& FileName) {
    std::cerr << "zym-cli: cannot read '" << FileName << "'\n";
    return ExitUsage;
}

bool IsReadableFile(const std::string& FileName) {
    std::error_code Error;
    return std::filesystem::is_regular_file(FileName, Error) &&
           std::ifstream(FileName, std::ios::binary).good();
}

// Reads the document's file into the model as Kind says (a CellML file with the lines of its
// text, so that messages point at them, as in the editor) and, with Check, checks it. Nothing
// when all went well; otherwise the exit status, with the messages printed on standard error
// unless Check (whose messages the caller prints).
std::optional<int> ReadModel(TCellMLDocument& Document, TCellMLModel& Model, TFileKind Kind, bool Check) {
    const std::string& FileName = Document.FileName();
    if (Kind == TFileKind::CellMLFile && !IsReadableFile(FileName))
        return CannotRead(FileName);
    using TRead = TCellMLDocument::TReadResult;
    const TRead Read = Check ? Document.ReadValidModel(Model, Kind, true) : Document.ReadModel(Model, Kind, true);
    switch (Read) {
    case TRead::Unreadable: return CannotRead(FileName);
    case TRead::Valid: return std::nullopt;
    case TRead::NotConverted:
    case TRead::Invalid: break;
    }
    if (!Check)
        PrintMsgs(std::cerr);
    return ExitFailed;
}

int PrintText(const std::string& Text) {
    std::cout << Text;
    std::cout.flush();
    return std::cout ? ExitOk : ExitFailed;
}

int Format(const std::string& FileName) {
    TCellMLDocument Document(FileName);
    TCellMLModel Model(FileName);
    if (const std::optional<int> Failed = ReadModel(Document, Model, TFileKind::Other, false))
        return *Failed;
    TCellMLAPIToCellMLASCIIEngine Writer(&Model);
    Writer.Execute();
    return PrintText(Writer.Text());
}

int Text(const std::string& FileName) {
    TCellMLDocument Document(FileName);
    TCellMLModel Model(FileName);
    if (const std::optional<int> Failed = ReadModel(Document, Model, TFileKind::CellMLFile, false))
        return *Failed;
    return PrintText(Document.Text());
}

int Check(const std::string& FileName) {
    TCellMLDocument Document(FileName);
    TCellMLModel Model(FileName);
    const std::optional<int> Failed = ReadModel(Document, Model, Document.Kind(), true);
    if (Failed == ExitUsage)
        return *Failed;
    PrintMsgs(std::cout);
    std::cout.flush();
    return Failed.value_or(ExitOk);
}

std::optional<double> PositiveNumber(const std::string& Text) {
    double Value = 0;
    if (!TCommonModule::StrToDouble(Text, Value) || !(Value > 0) || !std::isfinite(Value))
        return std::nullopt;
    return Value;
}

int Run(const std::vector<std::string>& Args) {
    std::string FileName;
    std::string Out;
    TComputationOptions Options;
    TRunParameters Parameters{
        Options.General.Duration(),           Options.General.Output(),
        Options.Reaction.TimeStep(),          Options.Reaction.Integrator,
        Options.Reaction.RelativeTolerance(), Options.Reaction.AbsoluteTolerance()};
    for (size_t I = 1; I < Args.size(); ++I) {
        const std::string& Arg = Args[I];
        if (Arg.rfind("--", 0) != 0) {
            if (!FileName.empty())
                return UsageError("'run' takes exactly one file");
            FileName = Arg;
            continue;
        }
        if (I + 1 >= Args.size())
            return UsageError("'" + Arg + "' needs a value");
        const std::string& Value = Args[++I];
        if (double* Number = Arg == "--duration" ? &Parameters.Duration
                             : Arg == "--output" ? &Parameters.Output
                             : Arg == "--step"   ? &Parameters.TimeStep
                             : Arg == "--rtol"   ? &Parameters.RelativeTolerance
                             : Arg == "--atol"   ? &Parameters.AbsoluteTolerance
                                                 : nullptr) {
            const std::optional<double> Given = PositiveNumber(Value);
            if (!Given)
                return UsageError("'" + Arg + "' needs a strictly positive number, not '" + Value + "'");
            *Number = *Given;
        } else if (Arg == "--integrator") {
            if (Value == "euler" || Value == "0")
                Parameters.Integrator = 0;
            else if (Value == "rk2" || Value == "1")
                Parameters.Integrator = 1;
            else if (Value == "rk4" || Value == "2")
                Parameters.Integrator = 2;
            else if (Value == "cvode" || Value == "3")
                Parameters.Integrator = 3;
            else
                return UsageError("unknown integrator '" + Value + "' (euler, rk2, rk4 or cvode)");
        } else if (Arg == "--out") {
            Out = Value;
        } else {
            return UsageError("unknown option '" + Arg + "'");
        }
    }
    if (FileName.empty())
        return UsageError("'run' takes a file");
    // A run that would never end is refused before the model is even read.
    if (const std::string Problem = RunParametersProblem(Parameters); !Problem.empty()) {
        std::cerr << "zym-cli: " << Problem << '\n';
        return ExitUsage;
    }
    if (!IsReadableFile(FileName))
        return CannotRead(FileName);

    TSimulationRun Simulation;
    const TSimulationRun::TResult Result = Simulation.Execute(FileName, Parameters, Out);
    PrintMsgs(std::cerr);
    switch (Result) {
    case TSimulationRun::TResult::Completed:
    case TSimulationRun::TResult::Stopped:
        std::cout << Simulation.DataFilePath << '\n';
        return ExitOk;
    case TSimulationRun::TResult::DataFileFailed:
        std::cerr << "zym-cli: " << Simulation.DataFilePath << ": " << Simulation.FailureText << '\n';
        return ExitFailed;
    case TSimulationRun::TResult::IntegrationFailed:
        // The data file holds the points before the failure.
        std::cout << Simulation.DataFilePath << '\n';
        return ExitFailed;
    case TSimulationRun::TResult::ModelRejected:
    case TSimulationRun::TResult::Cancelled:
        return ExitFailed;
    case TSimulationRun::TResult::ParametersRefused:
        return ExitUsage;
    }
    return ExitFailed;
}

int Export(const std::vector<std::string>& Args) {
    std::string Language, FileName, Output;
    for (size_t I = 1; I < Args.size(); ++I) {
        if (Args[I] == "--to" || Args[I] == "-o") {
            if (I + 1 >= Args.size())
                return UsageError("'" + Args[I] + "' needs a value");
            (Args[I] == "--to" ? Language : Output) = Args[I + 1];
            ++I;
        } else if (FileName.empty() && Args[I].rfind("-", 0) != 0) {
            FileName = Args[I];
        } else {
            return UsageError("unexpected argument '" + Args[I] + "' for 'export'");
        }
    }
    if (Language.empty() || FileName.empty() || Output.empty())
        return UsageError("'export' takes --to LANGUAGE, a file and -o OUTPUT");
    for (char& C : Language)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    const TExportLanguageInfo* Target = FindExportLanguage(Language);
    if (!Target || !Target->Engine)
        return UsageError("unknown language '" + Language + "' (" + ExportLanguageNames() + ")");
    TCellMLModel Model(FileName);
    TCellMLDocument Document(FileName);
    if (const std::optional<int> Failed = ReadModel(Document, Model, Document.Kind(), true)) {
        if (*Failed != ExitUsage)
            PrintMsgs(std::cerr);
        return *Failed;
    }
    std::vector<std::string> Written;
    if (!TCellMLDocument::ExportModel(Model, *Target, Output, Written)) {
        PrintMsgs(std::cerr);
        return ExitFailed;
    }
    for (const std::string& File : Written)
        std::cout << File << '\n';
    return ExitOk;
}

int Xml(const std::string& FileName, const std::string& Output) {
    TCellMLDocument Document(FileName);
    const std::optional<std::string> Text = TCellMLDocument::ReadFileText(FileName);
    if (!Text)
        return CannotRead(FileName);
    Document.SetText(*Text);
    if (!Document.SaveAsCellML(Output, false)) {
        PrintMsgs(std::cerr);
        return ExitFailed;
    }
    return ExitOk;
}

std::optional<int> WholeNumber(const std::string& Text, int Min, int Max) {
    int Value = 0;
    const char* End = Text.data() + Text.size();
    const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
    if (Error != std::errc() || Stop != End || Value < Min || Value > Max)
        return std::nullopt;
    return Value;
}

std::string Trimmed(const std::string& Text) {
    constexpr const char* Blanks = " \t\r\n\f\v";
    const size_t First = Text.find_first_not_of(Blanks);
    if (First == std::string::npos)
        return {};
    return Text.substr(First, Text.find_last_not_of(Blanks) - First + 1);
}

// Whether anything follows the first equation's closing ";", on the tokens alone, so that two
// equations are told from one with an error. The cases of a "sel" end in ";" too.
bool HoldsMoreThanOneEquation(const std::string& Text) {
    TCellMLScannerEngine Scanner(Text);
    int SelDepth = 0;
    for (TCellMLSym Sym = Scanner.Token().Sym; Sym != TCellMLSym::EndOfFile;
         Sym = Scanner.GetNextToken()) {
        if (Sym == TCellMLSym::Sel)
            ++SelDepth;
        else if (Sym == TCellMLSym::EndSel)
            SelDepth = std::max(0, SelDepth - 1);
        else if (Sym == TCellMLSym::SemiColon && SelDepth == 0)
            return Scanner.GetNextToken() != TCellMLSym::EndOfFile;
    }
    return false;
}

// Qt's notes on the machine's set-up (no runtime folder, say) are no concern of a command
// that only draws; its failures are.
void QtMessage(QtMsgType Type, const QMessageLogContext&, const QString& Text) {
    if (Type == QtCriticalMsg || Type == QtFatalMsg)
        std::cerr << "zym-cli: " << Text.toLocal8Bit().constData() << '\n';
}

// Draws one equation as the equation viewer would at a fixed font size, black on white, into
// a PNG or SVG picture.
int Equation(const std::vector<std::string>& Args, char* ProgramName) {
    std::optional<std::string> Text;
    std::string Output;
    int FontSize = 24;
    bool NoGreek = false, NoSubscripts = false, Monochrome = false;
    for (size_t I = 1; I < Args.size(); ++I) {
        const std::string& Arg = Args[I];
        if (Arg == "-o" || Arg == "--font-size") {
            if (I + 1 >= Args.size())
                return UsageError("'" + Arg + "' needs a value");
            const std::string& Value = Args[++I];
            if (Arg == "-o") {
                Output = Value;
            } else if (const std::optional<int> Size = WholeNumber(Value, 7, 50)) {
                FontSize = *Size;
            } else {
                return UsageError("'--font-size' needs a whole number from 7 to 50, not '" + Value +
                                  "'");
            }
        } else if (Arg == "--no-greek") {
            NoGreek = true;
        } else if (Arg == "--no-subscripts") {
            NoSubscripts = true;
        } else if (Arg == "--monochrome") {
            Monochrome = true;
        } else if (Arg.size() > 1 && Arg[0] == '-') {
            return UsageError("unknown option '" + Arg + "'");
        } else if (Text) {
            return UsageError("'equation' takes exactly one equation text");
        } else {
            Text = Arg;
        }
    }
    if (!Text)
        return UsageError("'equation' takes an equation text and -o OUTPUT");
    std::string Source = Trimmed(*Text);
    if (Source.empty())
        return UsageError("the equation text is empty");
    if (Output.empty())
        return UsageError("'equation' needs -o OUTPUT");
    std::string Extension = std::filesystem::path(Output).extension().string();
    for (char& C : Extension)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    if (Extension != ".png" && Extension != ".svg")
        return UsageError("the picture '" + Output + "' must end in .png or .svg");

    if (Source.back() != ';')
        Source += ';';
    TEqnTree Tree;
    TEqnParseError Error;
    const bool Parsed = CellMLEqnASCIIToCellMLEqnBinTree(Source, Tree, &Error);
    if (Parsed ? Error.TrailingText : HoldsMoreThanOneEquation(Source))
        return UsageError("the text holds more than one equation");
    if (!Parsed || !Tree) {
        std::cerr << "[Error] (" << Error.LineNb << ", " << Error.ColNb << "): " << Error.Message
                  << '\n';
        return ExitFailed;
    }

    // Fonts need a Qt application, but never a display: only this command makes one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QtMessage);
    int Argc = 1;
    char* Argv[] = {ProgramName, nullptr};
    const QGuiApplication Application(Argc, Argv);

    TEqnPainter Painter;
    Painter.Background = Qt::white;
    Painter.Foreground = Qt::black;
    Painter.UseGreekSymbols = !NoGreek;
    Painter.UseUnderscoreForSub = !NoSubscripts;
    Painter.Monochrome = Monochrome;
    TEqnImage Image;
    if (!Painter.Layout(Tree.get(), FontSize, Image)) {
        std::cerr << "zym-cli: the equation is too large to draw\n";
        return ExitFailed;
    }
    if (!SaveEqnPicture(Painter, Image, QFile::decodeName(Output.c_str()))) {
        std::cerr << "zym-cli: '" << Output << "' cannot be written\n";
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace

int main(int Argc, char* Argv[]) {
    // Messages name files exactly as they were given on the command line.
    CommonModule().HomeFolder.clear();
    SetZymControlWord();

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
                  << TCommonModule::FullVersion() << '\n';
        return ExitOk;
    }
    if (Command == "format") {
        if (Args.size() != 2)
            return UsageError("'format' takes exactly one file");
        return Format(Args[1]);
    }
    if (Command == "text") {
        if (Args.size() != 2)
            return UsageError("'text' takes exactly one file");
        return Text(Args[1]);
    }
    if (Command == "check") {
        if (Args.size() != 2)
            return UsageError("'check' takes exactly one file");
        return Check(Args[1]);
    }
    if (Command == "run")
        return Run(Args);
    if (Command == "export")
        return Export(Args);
    if (Command == "xml") {
        if (Args.size() != 4 || Args[2] != "-o")
            return UsageError("'xml' takes a file, then -o and the output file");
        return Xml(Args[1], Args[3]);
    }
    if (Command == "equation")
        return Equation(Args, Argv[0]);
    return UsageError("unknown command '" + Command + "'");
}
