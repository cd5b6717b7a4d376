// The table of export languages: its facts, its lookups, and every language with an engine
// exporting a small model to exactly the files the table names.

#include "ExportLanguages.h"
#include "CellMLASCIIToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using L = TExportLanguage;

// These tests hold the table of export languages against a second copy of its facts, so that a
// change in the table must be made here too. Rows are fetched by index, by language and by
// command-line name, and the file names derived from a main file are compared with lists written
// out by hand. The fixture tests then parse a small model and let each engine write into a folder
// of its own, where the files found must be the ones promised. The last test damages a number in
// the model and expects one message and no file.
struct TLanguageCase {
    L Language;
    // Null for a language that cannot be chosen on the command line, which here are the hidden
    // ones.
    const char* CommandName;
    const char* Caption;
    const char* HintName;
    const char* Extension;
    // Null when the export is a single file.
    const char* HeaderExtension;
    const char* Filter;
    bool Hidden;
    // The main file comes first and its header second; the lists are compared as vectors, so the
    // order counts.
    std::vector<std::string> Files; // for the main file "decay.<Extension>"
    std::string Proposed;           // for the document "models/decay.txt"
};

// In the order of the Export To menu.
const std::vector<TLanguageCase> Languages = {
    {L::C,
     "c",
     "C...",
     "C",
     "c",
     "h",
     "C file (*.c; *.h)|*.c;*.h",
     false,
     {"decay.c", "decay.h"},
     "models/decay.c"},
    {L::CSharp,
     nullptr,
     "C#...",
     "C#",
     "c#",
     nullptr,
     "C# file (*.c#)|*.c#",
     true,
     {"decay.c#"},
     "models/decay.c#"},
    {L::CPlusPlus,
     "c++",
     "C++...",
     "C++",
     "cpp",
     "hpp",
     "C++ file (*.cpp; *.hpp)|*.cpp;*.hpp",
     false,
     {"decay.cpp", "decay.hpp"},
     "models/decay.cpp"},
    {L::DelphiForDotNet,
     nullptr,
     "Delphi for .NET...",
     "Delphi for .NET",
     "pas",
     nullptr,
     "Delphi for .NET file (*.pas)|*.pas",
     true,
     {"decay.pas"},
     "models/decay.pas"},
    {L::DelphiForWin32,
     "delphi",
     "Delphi for Win32...",
     "Delphi for Win32",
     "pas",
     nullptr,
     "Delphi for Win32 file (*.pas)|*.pas",
     false,
     {"decay.pas"},
     "models/decay.pas"},
    {L::Fortran,
     nullptr,
     "Fortran...",
     "Fortran",
     "f",
     nullptr,
     "Fortran file (*.f)|*.f",
     true,
     {"decay.f"},
     "models/decay.f"},
    {L::Java,
     "java",
     "Java...",
     "Java",
     "java",
     nullptr,
     "Java file (*.java)|*.java",
     false,
     {"Decay.java"},
     "models/Decay.java"},
    {L::MATLAB,
     "matlab",
     "MATLAB...",
     "MATLAB",
     "m",
     nullptr,
     "MATLAB file (*.m)|*.m",
     false,
     {"decay.m"},
     "models/decay.m"},
    {L::Pascal,
     "pascal",
     "Pascal...",
     "Pascal",
     "pas",
     nullptr,
     "Pascal file (*.pas)|*.pas",
     false,
     {"decay.pas"},
     "models/decay.pas"},
};

// Makes a null pointer comparable: EXPECT_EQ on two char pointers would compare addresses, and a
// std::string must not be built from null. Null also stays distinct from an empty text.
std::string Text(const char* Value) { return Value ? Value : "(none)"; }

// A set, because a directory is listed in no particular order. The folder must exist, or the
// iterator throws.
std::set<fs::path> FilesIn(const fs::path& Dir) {
    std::set<fs::path> Files;
    for (const auto& Entry : fs::directory_iterator(Dir))
        Files.insert(Entry.path());
    return Files;
}

TEST(ExportLanguages, TheTableHoldsEachLanguagesFactsInMenuOrder) {
    // Fatal, because the loop below indexes Languages up to ExportLanguageCount.
    ASSERT_EQ(Languages.size(), static_cast<size_t>(ExportLanguageCount));
    for (int Index = 0; Index < ExportLanguageCount; ++Index) {
        const TLanguageCase& Case = Languages[static_cast<size_t>(Index)];
        const TExportLanguageInfo* Row = ExportLanguageAt(Index);
        ASSERT_NE(Row, nullptr) << Index;
        SCOPED_TRACE(Row->Caption);
        EXPECT_EQ(Row->Language, Case.Language);
        // Compares addresses, not contents: the lookup by language must return a reference to the
        // very row that the lookup by index points to, not a copy.
        EXPECT_EQ(&ExportLanguageInfo(Case.Language), Row);
        EXPECT_EQ(Text(Row->CommandName), Text(Case.CommandName));
        EXPECT_EQ(Text(Row->Caption), Text(Case.Caption));
        EXPECT_EQ(Text(Row->HintName), Text(Case.HintName));
        EXPECT_EQ(Text(Row->Extension), Text(Case.Extension));
        EXPECT_EQ(Text(Row->HeaderExtension), Text(Case.HeaderExtension));
        EXPECT_EQ(Text(Row->Filter), Text(Case.Filter));
        EXPECT_EQ(Row->Hidden, Case.Hidden);
        // A language has an engine exactly when the menu shows it and it has a command-line name.
        EXPECT_EQ(Row->Engine != nullptr, !Case.Hidden);
        EXPECT_EQ(Row->CommandName != nullptr, !Case.Hidden);
        // The folder is kept and the extension replaced. Java also capitalises the name, so
        // models/decay.txt becomes models/Decay.java, since a public class must be in a file of
        // its own name.
        EXPECT_EQ(ProposedExportFile(*Row, "models/decay.txt"), Case.Proposed);
    }
    // Both ends are checked: the valid indexes run from 0 to ExportLanguageCount - 1, and anything
    // just outside gives null.
    EXPECT_EQ(ExportLanguageAt(-1), nullptr);
    EXPECT_EQ(ExportLanguageAt(ExportLanguageCount), nullptr);
}

TEST(ExportLanguages, CommandLineNames) {
    // The names follow the menu order with the hidden languages left out, so showing another
    // language changes this text.
    EXPECT_EQ(ExportLanguageNames(), "c, c++, pascal, delphi, java or matlab");
    for (const TLanguageCase& Case : Languages)
        if (Case.CommandName) {
            const TExportLanguageInfo* Row = FindExportLanguage(Case.CommandName);
            ASSERT_NE(Row, nullptr) << Case.CommandName;
            EXPECT_EQ(Row->Language, Case.Language) << Case.CommandName;
        }
    // Compared as given; the hidden languages and the captions are no command-line names.
    for (const char* Unknown :
         {"C", "C++", "Java", "MATLAB", "c#", "fortran", "Delphi for Win32", "cobol", ""})
        EXPECT_EQ(FindExportLanguage(Unknown), nullptr) << Unknown;
}

TEST(ExportLanguages, FilesBesideTheMainFile) {
    struct TCase {
        L Language;
        std::string MainFile;
        std::vector<std::string> Files;
    };
    // The header replaces only the last extension, so decay.v2.cc gives decay.v2.hpp, and a dot in
    // a folder's name is no extension: out.d/decay gives out.d/decay.h. The main file keeps the
    // extension it was given, even one foreign to the language, as decay.txt for MATLAB.
    const TCase Cases[] = {
        {L::C, "out/decay.c", {"out/decay.c", "out/decay.h"}},
        {L::C, "out/decay", {"out/decay", "out/decay.h"}},
        {L::C, "out.d/decay", {"out.d/decay", "out.d/decay.h"}},
        {L::CPlusPlus, "a.b/decay.v2.cc", {"a.b/decay.v2.cc", "a.b/decay.v2.hpp"}},
        {L::Java, "out/decay.java", {"out/Decay.java"}},
        {L::Java, "decay.java", {"Decay.java"}},
        {L::Java, "out/Decay.java", {"out/Decay.java"}},
        {L::Pascal, "out/decay.pas", {"out/decay.pas"}},
        {L::MATLAB, "out/decay.txt", {"out/decay.txt"}},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(ExportFiles(ExportLanguageInfo(Case.Language), Case.MainFile), Case.Files)
            << Case.MainFile;
}

class ExportLanguagesFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        CommonModule().ClearMsgs();
        // A folder of each test's own: ctest runs the tests of this fixture at the same time.
        Dir = fs::temp_directory_path() /
              ("zym-export-languages-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The folder is only removed here, not made: each test creates one subfolder per language,
        // and create_directories() makes the parent with it.
        fs::remove_all(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    fs::path Dir;
};

TEST_F(ExportLanguagesFiles, EveryEngineWritesTheFilesTheTableNames) {
    TCellMLModel Model("decay.txt");
    TCellMLASCIIToCellMLAPIEngine Parser(
        "decay.txt",
        "def model decay as def comp c as var t: second; var V: dimensionless {init: 1}; "
        "ode(V, t) = -V/1{second}; enddef; enddef;",
        &Model);
    Parser.Execute();
    ASSERT_FALSE(Parser.ErrorFound);
    ASSERT_TRUE(Model.IsValid());
    for (const TLanguageCase& Case : Languages) {
        const TExportLanguageInfo& Row = ExportLanguageInfo(Case.Language);
        SCOPED_TRACE(Row.Caption);
        // Three languages write decay.pas, so a shared folder would mix their output. HintName
        // names the folder because CommandName is null for the hidden languages.
        const fs::path Out = Dir / Row.HintName;
        fs::create_directories(Out);
        // The name starts in lower case for Java as well, so Wanted, with Decay.java, also shows
        // that the main file itself is renamed.
        const std::string MainFile = (Out / ("decay." + std::string(Row.Extension))).string();
        std::vector<std::string> Wanted;
        for (const std::string& File : Case.Files)
            Wanted.push_back((Out / File).string());
        EXPECT_EQ(ExportFiles(Row, MainFile), Wanted);

        // A hidden language still gets its list of files, but a null Exporter, so the loop must go
        // on before anything is executed.
        TExport Export = CreateExport(Row, &Model, MainFile);
        EXPECT_EQ(Export.Files, Wanted);
        if (Case.Hidden) {
            EXPECT_EQ(Export.Exporter, nullptr);
            continue;
        }
        ASSERT_NE(Export.Exporter, nullptr);
        Export.Exporter->Execute();
        ASSERT_FALSE(Export.Exporter->ErrorFound);
        std::set<fs::path> Written;
        for (const std::string& File : Wanted) {
            Written.insert(File);
            // file_size() throws when the file is missing, which fails the test as well.
            EXPECT_GT(fs::file_size(File), 0u) << File;
        }
        // Equality of the sets also catches a file that the engine wrote but the table does not
        // name.
        EXPECT_EQ(FilesIn(Out), Written);
    }
}

// A number the readers would never leave (as the notation once showed a long number with an
// exponent: two exponents): every engine says which and writes nothing, nothing escapes.
TEST_F(ExportLanguagesFiles, ANumberThatIsNoNumberIsReportedAndNothingIsWritten) {
    TCellMLModel Model("decay.txt");
    TCellMLASCIIToCellMLAPIEngine Parser(
        "decay.txt",
        "def model decay as def comp c as var t: second; var V: dimensionless {init: 1}; "
        "ode(V, t) = -V/2{second}; enddef; enddef;",
        &Model);
    Parser.Execute();
    ASSERT_FALSE(Parser.ErrorFound);
    ASSERT_TRUE(Model.IsValid());
    // Points into the tree that Model owns, so it is good only as long as the model and its
    // equation are.
    TMathMLEquationBinTree* Number = nullptr;
    // Walks the tree with a stack of its own instead of recursion and stops at the first number,
    // here the 2 of -V/2{second}. Missing children are pushed as null and skipped when taken off.
    std::vector<TMathMLEquationBinTree*> Pending{Model.ModelEquationList[0]->Equation};
    while (!Pending.empty() && !Number) {
        TMathMLEquationBinTree* Node = Pending.back();
        Pending.pop_back();
        if (!Node)
            continue;
        if (Node->Kind == TMathMLNodeKind::cn)
            Number = Node;
        Pending.push_back(Node->Left.get());
        Pending.push_back(Node->Right.get());
    }
    ASSERT_NE(Number, nullptr);
    // Changed only after parsing and IsValid(), so the bad text reaches the engines without the
    // parser having seen it.
    Number->Text = "1.23456789012346e15e-14";
    for (const TLanguageCase& Case : Languages) {
        if (Case.Hidden)
            continue;
        const TExportLanguageInfo& Row = ExportLanguageInfo(Case.Language);
        SCOPED_TRACE(Row.Caption);
        // Cleared for each language, since the check below expects exactly one message from each
        // engine.
        CommonModule().ClearMsgs();
        const fs::path Out = Dir / Row.HintName;
        fs::create_directories(Out);
        TExport Export =
            CreateExport(Row, &Model, (Out / ("decay." + std::string(Row.Extension))).string());
        ASSERT_NE(Export.Exporter, nullptr);
        EXPECT_NO_THROW(Export.Exporter->Execute());
        EXPECT_TRUE(Export.Exporter->ErrorFound);
        // Fatal, because the next check reads the first message and would be out of bounds on an
        // empty list.
        ASSERT_EQ(CommonModule().Msgs().size(), 1u);
        EXPECT_EQ(CommonModule().Msgs()[0].Line,
                  "[Error] decay.txt: the number '1.23456789012346e15e-14' is not a valid floating "
                  "point value, so "
                  "the model cannot be exported");
        // The folder was created above, so being empty means that the engine left neither a main
        // file nor a header, not even an unfinished one.
        EXPECT_TRUE(FilesIn(Out).empty());
    }
}

} // namespace
