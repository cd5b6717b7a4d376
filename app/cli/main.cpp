// zym-cli: ZYM's headless command-line tool, for scripts and batch work.

#include "CellMLAPIToCellMLASCIIEngine.h"
#include "CellMLDocument.h"
#include "CellMLMetadata.h"
#include "CellMLModel.h"
#include "CellMLScannerEngine.h"
#include "CellMLUnitsAnalysis.h"
#include "CommonModule.h"
#include "DataFileReader.h"
#include "EqnBinTree.h"
#include "EqnGraph.h"
#include "ExportLanguages.h"
#include "MachineMemory.h"
#include "ResultsPlot.h"
#include "RunOptions.h"
#include "RunResults.h"
#include "SimulationRun.h"
#include "SweepCommands.h"
#include "SweepDatabase.h"
#include "UpdateCommand.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QGuiApplication>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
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
    "  check [--units] FILE Check FILE (CellML if it ends in .cml or .cellml, else the text\n"
    "                       notation) and print every error and warning (units that do\n"
    "                       not agree in an equation are warnings); --units then prints\n"
    "                       each variable (component.variable) with its units and those\n"
    "                       units reduced to the SI base units.\n"
    "  xml FILE -o OUTPUT [--no-metadata]\n"
    "                       Read FILE in the text notation and write it as the CellML file\n"
    "                       OUTPUT (left untouched on any error). When OUTPUT is already a\n"
    "                       CellML file, what it holds beside its model (RDF, cmeta:ids,\n"
    "                       documentation, comments) is written back with the elements it\n"
    "                       belongs to, and a warning names what has no element left;\n"
    "                       --no-metadata writes the model alone.\n"
    "  export --to LANGUAGE FILE -o OUTPUT\n"
    "                       Export the model of FILE (CellML if it ends in .cml or .cellml,\n"
    "                       else the text notation) as c, c++, pascal, delphi, java or matlab\n"
    "                       source; OUTPUT is the main file (C and C++ write their header\n"
    "                       beside it). The model must be valid.\n"
    "  run FILE [--duration MS] [--output MS] [--step MS]\n"
    "           [--integrator euler|rk2|rk4|cvode|0|1|2|3] [--rtol R] [--atol A] [--max-step MS]\n"
    "           [--tier x87|optimised|auto] [--columns NAME[,NAME...]|states|all]\n"
    "           [--set NAME=VALUE ...] [--out PATH]\n"
    "                       Simulate the model of FILE (CellML if it ends in .cml or .cellml,\n"
    "                       else the text notation) and write its data file (by default on the\n"
    "                       desktop, named after the run, with _2, _3, ... when that name is\n"
    "                       taken); print the data file's path. --out PATH is replaced when\n"
    "                       the run ends (through a symbolic link, the file it points to); a\n"
    "                       second run to a data file being written is refused.\n"
    "                       --columns chooses what the data file holds besides the free\n"
    "                       variable: every variable (all, the default), the state variables\n"
    "                       (states), or the variables named (component.variable, the\n"
    "                       header's membrane_V, or V when only one column ends in _V).\n"
    "                       --set NAME=VALUE changes, for this run, a constant or a state\n"
    "                       variable's initial value (NAME as for --columns); a variable that\n"
    "                       an equation computes cannot be set.\n"
    "                       Defaults: 1000 ms, output every 1 ms, step 0.01 ms, forward Euler.\n"
    "                       cvode is CVODE's adaptive BDF method for stiff models: it takes\n"
    "                       its own steps (--step is the fixed-step methods' and refused with\n"
    "                       it), --rtol and --atol are its relative and absolute tolerances\n"
    "                       (defaults 1e-7 and 1e-9), --max-step its largest step (default 0:\n"
    "                       no limit; it stops at every output point all the same).\n"
    "                       A failed integration prints its message and the data file's\n"
    "                       path, which holds the points written before, and exits 1.\n"
    "                       A run of more than 100000000 output points, or whose step\n"
    "                       (CVODE's largest step too) would make more than 10000000000\n"
    "                       steps, is refused with exit status 2.\n"
    "                       --tier chooses the code the model is compiled to: x87 (quick to\n"
    "                       compile), optimised (LLVM: slower to compile, faster to run) or\n"
    "                       auto (the default: optimised when the run is long enough for it\n"
    "                       to pay off, from the number of steps and the model's size).\n"
    "  equation TEXT -o OUTPUT [--font-size N] [--no-greek] [--no-subscripts] [--monochrome]\n"
    "                       Draw the one equation TEXT of the text notation (its closing ';'\n"
    "                       may be left out) as the picture OUTPUT, PNG or SVG by its\n"
    "                       extension, black on white at the font size N points (a whole\n"
    "                       number from 7 to 50, default 24). --no-greek spells the names of\n"
    "                       Greek letters out, --no-subscripts draws underscores as written,\n"
    "                       --monochrome draws without grey edges (a 1-bit PNG). Needs no\n"
    "                       display; OUTPUT is left untouched on any error.\n"
    "  plot DATAFILE [--x NAME] --y NAME[,NAME...] [--y ...] -o OUTPUT [--size WxH]\n"
    "                       Plot columns of the data file DATAFILE (as runs write it) as the\n"
    "                       picture OUTPUT, PNG or SVG by its extension, of W by H pixels\n"
    "                       (whole numbers up to 20000, 50000000 pixels in all; default\n"
    "                       1200x800): one panel per --y, from top to bottom, with a line per\n"
    "                       column it names against the free variable, or against the column\n"
    "                       --x names. A NAME is component.variable (membrane.V), a column's\n"
    "                       name as the header gives it (membrane_V) or a variable's name\n"
    "                       alone (V) when only one column ends in _V; an unknown or\n"
    "                       ambiguous name lists the columns and\n"
    "                       exits 2. Needs no display; OUTPUT is left untouched on any error.\n"
    "  plot RESULTS.sqlite [--x PARAMETER] --y BIOMARKER[,...] -o OUTPUT [--size WxH]\n"
    "  plot RESULTS.sqlite --set N --y NAME[,...] -o OUTPUT [--size WxH]\n"
    "                       Plot a sweep's results: biomarkers against a parameter (a mark per\n"
    "                       set and recorded beat), or the observed traces of set N.\n"
    "  sweep FILE --vary NAME=SPEC [--vary ...] [--random N|--lhs N [--seed S]]\n"
    "             -o RESULTS.sqlite [run options] [--beats N [--record K] [--period NAME|MS]]\n"
    "             [--calcium NAME] [--voltage NAME] [--observe NAME[,NAME...]] [--jobs N]\n"
    "             [--resume] [--slurm [--tasks T] [--partition P] [--time HH:MM:SS]\n"
    "             [--sbatch-option OPT ...]]\n"
    "  sweep FILE --sets SETS.csv -o RESULTS.sqlite [...]\n"
    "                       Run the model of FILE once per parameter set and keep the results\n"
    "                       in the SQLite database RESULTS.sqlite. SPEC is LO:HI:N (N values\n"
    "                       evenly spaced, both ends included), LO:HI:N:log (log-spaced) or\n"
    "                       V1,V2,...; NAME*=SPEC scales the model's own value. The sets are\n"
    "                       the grid of every --vary's values, or N drawn uniformly (--random)\n"
    "                       or by Latin hypercube (--lhs) within each LO:HI (seed 1 unless\n"
    "                       --seed), or the rows of a CSV whose header names the parameters.\n"
    "                       The run options are run's (--set fixes a value for every run).\n"
    "                       --beats N runs N periods of the model's stimulus (its annotated\n"
    "                       period, a constant named like stim_period, or --period) and\n"
    "                       measures the last K (default 1): APD30, APD50, APD90, peak, rest,\n"
    "                       amplitude and upstroke velocity of the membrane potential, the\n"
    "                       calcium transient's amplitude, time to peak and CaD90, and the\n"
    "                       minimum, maximum, final value and trace of each --observe\n"
    "                       variable. --jobs N workers (default: every core, or\n"
    "                       SLURM_CPUS_PER_TASK); Ctrl+C stops and keeps every finished run;\n"
    "                       --resume runs what is missing from RESULTS.sqlite. A failed run is\n"
    "                       kept with its message and the sweep goes on. Exit status 0 when\n"
    "                       every set has run, 1 when the sweep stopped before the end.\n"
    "                       --slurm submits the sets as an array job of T tasks (default 1),\n"
    "                       each writing a shard beside RESULTS.sqlite, and a merge job that\n"
    "                       runs after them; prints the job ids.\n"
    "  sweep-report RESULTS.sqlite [-o FILE.csv]\n"
    "                       Write a sweep's results as CSV (standard output without -o): a\n"
    "                       row per set and recorded beat.\n"
    "  sweep-status RESULTS.sqlite\n"
    "                       Say how many sets are done, failed and pending (shards included).\n"
    "  sweep-merge RESULTS.sqlite\n"
    "                       Take what the Slurm tasks' shards hold into RESULTS.sqlite.\n"
    "  update --check       Ask ZYM's home page whether a newer version is published: print\n"
    "                       that ZYM is up to date (exit status 0), or the newer versions with\n"
    "                       their changes and the download's size (exit status 3), or what went\n"
    "                       wrong (exit status 1). The home page (HomePage) and the proxy are\n"
    "                       those of the Options/Internet settings of the desktop program.\n"
    "\n"
    "Options:\n"
    "  --help               Show this help and exit.\n"
    "  --version            Show the version and exit.\n"
    "\n"
    "Exit status: 0 on success, 1 when the file or the equation has errors or the output\n"
    "cannot be written, 2 on a usage error or an unreadable file; 'update --check' as above.\n";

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
std::optional<int> ReadModel(TCellMLDocument& Document, TCellMLModel& Model, TFileKind Kind,
                             bool Check) {
    const std::string& FileName = Document.FileName();
    if (Kind == TFileKind::CellMLFile && !IsReadableFile(FileName))
        return CannotRead(FileName);
    using TRead = TCellMLDocument::TReadResult;
    const TRead Read =
        Check ? Document.ReadValidModel(Model, Kind, true) : Document.ReadModel(Model, Kind, true);
    switch (Read) {
    case TRead::Unreadable: return CannotRead(FileName);
    case TRead::NotText: PrintMsgs(std::cerr); return ExitUsage;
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

int Check(const std::string& FileName, bool Units) {
    TCellMLDocument Document(FileName);
    TCellMLModel Model(FileName);
    const std::optional<int> Failed = ReadModel(Document, Model, Document.Kind(), true);
    if (Failed == ExitUsage)
        return *Failed;
    PrintMsgs(std::cout);
    // For checking a model's units by hand: each variable's units and what they reduce to.
    if (Units)
        for (const TCellMLComponent* Component : Model.ComponentList)
            for (const TCellMLVariable* Variable : Component->VariableList) {
                TBaseUnits Reduced;
                std::cout << Component->Name << '.' << Variable->Name << ": " << Variable->Units
                          << " = "
                          << (ReduceUnits(Model, Component, Variable->Units, Reduced)
                                  ? Reduced.Text()
                                  : "(units unknown)")
                          << '\n';
            }
    std::cout.flush();
    return Failed.value_or(ExitOk);
}

int Run(const std::vector<std::string>& Args) {
    std::string FileName;
    std::string Out;
    TRunOptions Options;
    TRunParameters& Parameters = Options.Parameters;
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
        if (std::string Problem; Options.Take(Arg, Value, Problem)) {
            if (!Problem.empty())
                return UsageError(Problem);
        } else if (Arg == "--out") {
            Out = Value;
        } else if (Arg == "--columns") {
            if (Value.empty())
                return UsageError("'--columns' needs names, states or all");
            Parameters.Columns = Value;
        } else {
            return UsageError("unknown option '" + Arg + "'");
        }
    }
    if (FileName.empty())
        return UsageError("'run' takes a file");
    if (const std::string Problem = Options.Problem(); !Problem.empty())
        return UsageError(Problem);
    // A run that would never end is refused before the model is even read.
    if (const std::string Problem = RunParametersProblem(Parameters); !Problem.empty()) {
        std::cerr << "zym-cli: " << Problem << '\n';
        return ExitUsage;
    }
    if (!IsReadableFile(FileName))
        return CannotRead(FileName);
    // A file that is no text is refused as an unreadable one is, before any run starts.
    if (!TCommonModule::IsCellMLFileName(FileName) &&
        !TCellMLDocument::CheckText(
            FileName, TCellMLDocument::ReadFileText(FileName).value_or(std::string()))) {
        PrintMsgs(std::cerr);
        return ExitUsage;
    }

    TSimulationRun Simulation;
    Simulation.Settings = std::move(Options.Settings);
    const TSimulationRun::TResult Result = Simulation.Execute(FileName, Parameters, Out);
    PrintMsgs(std::cerr);
    switch (Result) {
    case TSimulationRun::TResult::Completed:
    case TSimulationRun::TResult::Stopped:
        std::cout << Simulation.DataFilePath << '\n';
        return ExitOk;
    case TSimulationRun::TResult::DataFileFailed:
        std::cerr << "zym-cli: " << Simulation.FailureText << '\n';
        return ExitFailed;
    case TSimulationRun::TResult::IntegrationFailed:
        // The data file holds the points before the failure.
        std::cout << Simulation.DataFilePath << '\n';
        return ExitFailed;
    case TSimulationRun::TResult::ModelRejected:
    case TSimulationRun::TResult::Cancelled: return ExitFailed;
    case TSimulationRun::TResult::ParametersRefused: return ExitUsage;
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

int Xml(const std::vector<std::string>& Args) {
    std::string FileName, Output;
    bool KeepMetadata = true;
    for (size_t I = 1; I < Args.size(); ++I) {
        if (Args[I] == "-o") {
            if (++I == Args.size())
                return UsageError("'-o' needs a value");
            Output = Args[I];
        } else if (Args[I] == "--no-metadata") {
            KeepMetadata = false;
        } else if (FileName.empty() && !Args[I].empty() && Args[I][0] != '-') {
            FileName = Args[I];
        } else {
            return UsageError("unexpected argument '" + Args[I] + "' for 'xml'");
        }
    }
    if (FileName.empty() || Output.empty())
        return UsageError("'xml' takes a file, then -o and the output file");
    TCellMLDocument Document(FileName);
    const std::optional<std::string> Text = TCellMLDocument::ReadFileText(FileName);
    if (!Text)
        return CannotRead(FileName);
    if (!TCellMLDocument::CheckText(FileName, *Text)) {
        PrintMsgs(std::cerr);
        return ExitUsage;
    }
    Document.SetText(*Text);
    // The metadata of the CellML file about to be replaced, so that editing its text and
    // writing it back loses none of it; nothing when OUTPUT is no CellML file.
    if (KeepMetadata && IsReadableFile(Output))
        Document.SetMetadata(TCellMLMetadata::Read(Output));
    if (!Document.SaveAsCellML(Output, false)) {
        PrintMsgs(std::cerr);
        return ExitFailed;
    }
    // What of the metadata found no place.
    for (const TMessage& Msg : CommonModule().Msgs())
        if (Msg.FileName == Output)
            std::cerr << Msg.Line << '\n';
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
    if (QString Failure;
        !SaveEqnPicture(Painter, Image, QFile::decodeName(Output.c_str()), &Failure)) {
        std::cerr << "zym-cli: " << Failure.toStdString() << '\n';
        return ExitFailed;
    }
    return ExitOk;
}

// "W" "x" "H", each a whole number from 1 to 20000, W times H at most 50000000.
std::optional<QSize> PictureSize(const std::string& Text) {
    const size_t By = Text.find('x');
    if (By == std::string::npos)
        return std::nullopt;
    const std::optional<int> Width = WholeNumber(Text.substr(0, By), 1, 20000);
    const std::optional<int> Height = WholeNumber(Text.substr(By + 1), 1, 20000);
    if (!Width || !Height || static_cast<long long>(*Width) * *Height > 50000000)
        return std::nullopt;
    return QSize(*Width, *Height);
}

// The names of a --y option: comma-separated, none empty.
std::optional<std::vector<std::string>> ColumnNames(const std::string& Text) {
    std::vector<std::string> Names;
    size_t From = 0;
    while (true) {
        const size_t Comma = Text.find(',', From);
        Names.push_back(
            Text.substr(From, Comma == std::string::npos ? std::string::npos : Comma - From));
        if (Names.back().empty())
            return std::nullopt;
        if (Comma == std::string::npos)
            return Names;
        From = Comma + 1;
    }
}

// The column a name stands for, or nothing, with the problem and every column printed.
std::optional<int> ResolveColumn(const TRunResults& Results, const std::string& Name) {
    std::string Problem;
    const int Column = FindColumn(Results, Name, &Problem);
    if (Column >= 0)
        return Column;
    // A scaled parameter of a sweep is named with its "*" or without.
    if (const int Scaled = FindColumn(Results, Name + "*"); Scaled >= 0)
        return Scaled;
    if (Problem.empty())
        Problem = "no column is named '" + Name + "'";
    std::cerr << "zym-cli: " << Problem << '\n'
              << "The columns of '" << Results.DataFile << "' are:\n";
    for (const TResultsColumn& Each : Results.Columns())
        std::cerr << "  " << ColumnCaption(Each).toStdString() << '\n';
    return std::nullopt;
}

// Plots columns of a data file, one panel per --y, into a PNG or SVG picture.
int Plot(const std::vector<std::string>& Args, char* ProgramName) {
    std::string DataFile, Output, XName;
    std::vector<std::vector<std::string>> PanelNames;
    QSize Size(1200, 800);
    long long SetId = 0;
    for (size_t I = 1; I < Args.size(); ++I) {
        const std::string& Arg = Args[I];
        if (Arg == "--x" || Arg == "--y" || Arg == "-o" || Arg == "--size" || Arg == "--set") {
            if (I + 1 >= Args.size())
                return UsageError("'" + Arg + "' needs a value");
            const std::string& Value = Args[++I];
            if (Arg == "--set") {
                const std::optional<int> Number =
                    WholeNumber(Value, 1, std::numeric_limits<int>::max());
                if (!Number)
                    return UsageError("'--set' needs a set's number (from 1), not '" + Value + "'");
                SetId = *Number;
            } else if (Arg == "-o") {
                Output = Value;
            } else if (Arg == "--x") {
                if (Value.empty())
                    return UsageError("'--x' needs a column name");
                XName = Value;
            } else if (Arg == "--y") {
                const std::optional<std::vector<std::string>> Names = ColumnNames(Value);
                if (!Names)
                    return UsageError("'--y' needs column names separated by commas, not '" +
                                      Value + "'");
                PanelNames.push_back(*Names);
            } else if (const std::optional<QSize> Given = PictureSize(Value)) {
                Size = *Given;
            } else {
                return UsageError(
                    "'--size' needs WIDTHxHEIGHT, whole numbers from 1 to 20000 and at most "
                    "50000000 pixels in all, not '" +
                    Value + "'");
            }
        } else if (Arg.size() > 1 && Arg[0] == '-') {
            return UsageError("unknown option '" + Arg + "'");
        } else if (!DataFile.empty()) {
            return UsageError("'plot' takes exactly one data file");
        } else {
            DataFile = Arg;
        }
    }
    if (DataFile.empty())
        return UsageError("'plot' takes a data file, --y NAME and -o OUTPUT");
    if (PanelNames.empty())
        return UsageError("'plot' needs --y NAME");
    if (Output.empty())
        return UsageError("'plot' needs -o OUTPUT");
    std::string Extension = std::filesystem::path(Output).extension().string();
    for (char& C : Extension)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    if (Extension != ".png" && Extension != ".svg")
        return UsageError("the picture '" + Output + "' must end in .png or .svg");
    if (!IsReadableFile(DataFile))
        return CannotRead(DataFile);

    TRunResults Results;
    std::string Error;
    // A sweep's results database, whatever its name: its biomarkers against its parameters, or
    // a set's traces.
    const bool Sweep = TSweepDatabase::IsSQLiteFile(DataFile);
    size_t SweepParameters = 0;
    if (Sweep) {
        std::unique_ptr<TSweepDatabase> Database = TSweepDatabase::Open(DataFile, true, Error);
        if (!Database)
            return UsageError(Error);
        SweepParameters = Database->Definition().Varied.size();
        if (!(SetId > 0 ? Database->TraceResults(SetId, Results, Error)
                        : Database->ReportResults(Results, XName, Error))) {
            std::cerr << "zym-cli: " << DataFile << ": " << Error << '\n';
            return SetId > 0 ? ExitUsage : ExitFailed;
        }
        Results.DataFile = DataFile;
    } else if (SetId > 0) {
        return UsageError("'--set' chooses a set of a sweep's results database, which '" +
                          DataFile + "' is not");
    } else if (!ReadDataFile(DataFile, Results, Error)) {
        std::cerr << "zym-cli: " << DataFile << ": " << Error << '\n';
        return ExitFailed;
    }
    int XColumn = 0;
    if (!XName.empty()) {
        const std::optional<int> Column = ResolveColumn(Results, XName);
        if (!Column)
            return ExitUsage;
        XColumn = *Column;
    }
    std::vector<std::vector<int>> PanelColumns;
    for (const std::vector<std::string>& Names : PanelNames) {
        PanelColumns.emplace_back();
        for (const std::string& Name : Names) {
            const std::optional<int> Column = ResolveColumn(Results, Name);
            if (!Column)
                return ExitUsage;
            PanelColumns.back().push_back(*Column);
        }
    }

    // The panels are widgets, drawn by the raster painting: a widgets application, but never a
    // display, and only for this command.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QtMessage);
    int Argc = 1;
    char* Argv[] = {ProgramName, nullptr};
    const QApplication Application(Argc, Argv);

    const std::vector<TResultsColumn>& Columns = Results.Columns();
    std::vector<std::unique_ptr<TOGLGraphPanel>> Panels;
    for (const std::vector<int>& Chosen : PanelColumns) {
        auto Panel = std::make_unique<TOGLGraphPanel>();
        Panel->SetWinAPI(true);
        const int PanelHeight = std::max(1, Size.height() / static_cast<int>(PanelColumns.size()));
        Panel->resize(Size.width(), PanelHeight);
        // Texts that grow with the picture, so that a large one still reads when shrunk.
        QFont Font = Panel->font();
        Font.setPixelSize(std::clamp(std::min(Size.width(), PanelHeight) / 50, 12, 32));
        Panel->setFont(Font);
        Panel->ShowLegend = true;
        Panel->XTitle = ColumnCaption(Columns[static_cast<size_t>(XColumn)]);
        Panel->YTitle = QString::fromStdString(Columns[static_cast<size_t>(Chosen.front())].Units);
        Panel->YAxis.Grid.IntervalType = TOGLGPIntervalType::itAutomatic;
        Panel->SetAutoYRange(true);
        for (size_t I = 0; I < Chosen.size(); ++I) {
            // Keys in the order given, which is the legend's.
            const QString Key = QStringLiteral("%1").arg(I, 4, 10, QLatin1Char('0'));
            const TResultsColumn& Column = Columns[static_cast<size_t>(Chosen[I])];
            TOGLGPGraph* Graph =
                AddResultsGraph(*Panel, Key, ColumnCaption(Column), Results, XColumn, Chosen[I],
                                PlotColour(static_cast<int>(I)));
            Graph->LineSpecs.SetSize(2);
            // Biomarkers against parameters: a mark per set, joined only along one parameter.
            if (Sweep && SetId == 0) {
                Graph->PointSpecs.SetEnabled(true);
                Graph->PointSpecs.SetColor(PlotColour(static_cast<int>(I)));
                Graph->PointSpecs.SetSize(9);
                Graph->LineSpecs.SetEnabled(SweepParameters == 1);
            }
        }
        // Every panel over the same x range, as chained panels are; a sweep's marks a little
        // inside its ends, so that the first and last are seen whole.
        double XMin = 0, XMax = 0;
        if (Sweep && SetId == 0 && ColumnRange(Results, XColumn, XMin, XMax) && XMax > XMin)
            SetXAxisExtent(*Panel, XMin - (XMax - XMin) / 25, XMax + (XMax - XMin) / 25);
        else
            FitXAxis(*Panel, Results, XColumn);
        Panels.push_back(std::move(Panel));
    }
    std::vector<TOGLGraphPanel*> Drawn;
    for (const auto& Panel : Panels)
        Drawn.push_back(Panel.get());
    QString Failure;
    if (!SavePanelsPicture(Drawn, QFile::decodeName(Output.c_str()), Size, &Failure)) {
        std::cerr << "zym-cli: " << Failure.toStdString() << '\n';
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
        const bool Units = Args.size() == 3 && Args[1] == "--units";
        if (Args.size() != (Units ? 3u : 2u) || Args.back() == "--units")
            return UsageError("'check' takes exactly one file, after --units if given");
        return Check(Args[Units ? 2 : 1], Units);
    }
    if (Command == "run")
        return Run(Args);
    if (Command == "export")
        return Export(Args);
    if (Command == "xml")
        return Xml(Args);
    if (Command == "equation")
        return Equation(Args, Argv[0]);
    if (Command == "plot")
        return Plot(Args, Argv[0]);
    if (Command == "sweep")
        return SweepCommand(Args);
    if (Command == "sweep-task")
        return SweepTaskCommand(Args);
    if (Command == "sweep-merge")
        return SweepMergeCommand(Args);
    if (Command == "sweep-status")
        return SweepStatusCommand(Args);
    if (Command == "sweep-report")
        return SweepReportCommand(Args);
    if (Command == "update")
        return UpdateCommand(Args, Argc, Argv);
    return UsageError("unknown command '" + Command + "'");
}
