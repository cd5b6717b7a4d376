// zym-cli as a user runs it: exit codes, standard output and standard error.

#include "SharedModels.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What one run of the program left behind, filled by Run() once the process has ended. Out and Err
// hold the raw bytes of the two streams, so tests can compare line ends (\r\n against \n) exactly.
struct TRun {
    // -1 when the shell did not exit normally, for instance because a signal ended it. The tests
    // expect 0, 1 or 2, so such a run fails its check instead of passing for an ordinary error.
    int ExitCode;
    std::string Out;
    std::string Err;
};

// Reads in binary, so that \r\n and NUL bytes arrive unchanged. A file that cannot be opened gives
// an empty string, just as an empty file does; tests that care whether a file is there ask
// fs::exists or Files() as well.
std::string ReadFile(const fs::path& Name) {
    std::ifstream Stream(Name, std::ios::binary);
    std::ostringstream Text;
    Text << Stream.rdbuf();
    return Text.str();
}

// Gives each test a scratch folder of its own. A test writes its input there, calls Run(), and
// then looks at the exit code, the two captured streams and what lies in the folder. The runs
// within a test share the folder, so a later run sees the files of an earlier one; several tests
// rely on this.
class Cli : public ::testing::Test {
  protected:
    // The test's name in the folder's name keeps apart tests that run at the same time in separate
    // processes. The seed is GoogleTest's own, which is 0 unless the tests are shuffled.
    void SetUp() override {
        Dir = fs::temp_directory_path() /
              ("zym-cli-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(Dir);
    }
    // GoogleTest calls this after a failed ASSERT too, since that merely returns from the test's
    // body, so a failing test does not leave its folder behind.
    void TearDown() override { fs::remove_all(Dir); }

    // Runs zym-cli with the arguments (already quoted for the shell) in the test's folder, with
    // the environment's assignments, if any, before them.
    TRun Run(const std::string& Arguments, const std::string& Environment = "") {
        // The two capture files lie in the test's folder under fixed names, which Files() leaves
        // out. Each run overwrites them, so a test that needs the output of an earlier run must
        // keep its TRun.
        const fs::path Out = Dir / "stdout";
        const fs::path Err = Dir / "stderr";
        // The cd lets the tests use relative names, which the messages then repeat as given. HOME
        // and XDG_CONFIG_HOME point into the test's folder, so the user's own settings and desktop
        // play no part; that home folder is not created here, and a test that needs it makes it
        // first. Environment comes after these two and can therefore override them. Arguments goes
        // to the shell as it is, so blanks, brackets and asterisks need quotes from the caller.
        const std::string Command =
            "cd '" + Dir.string() + "' && HOME='" + (Dir / "home").string() +
            "' XDG_CONFIG_HOME='" + (Dir / "home").string() + "' " + Environment + " '" + ZYM_CLI +
            "' " + Arguments + " >'" + Out.string() + "' 2>'" + Err.string() + "'";
        const int Status = std::system(Command.c_str());
        // The streams are read after std::system has returned, when the process has finished
        // writing them. WEXITSTATUS has a meaning only if WIFEXITED holds, hence the test before
        // it.
        return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, ReadFile(Out), ReadFile(Err)};
    }

    // Binary mode and the string's own length keep \n and NUL bytes as they are. The temporary
    // stream is closed at the end of the statement, so the text is in the file before a following
    // Run() reads it. An earlier file of that name is replaced; a subfolder in Name must exist
    // already.
    void WriteFile(const std::string& Name, const std::string& Text) {
        std::ofstream(Dir / Name, std::ios::binary) << Text;
    }

    // What zym-cli left in the test's folder, but for its standard output and error.
    std::vector<std::string> Files() const {
        // Names of the folder's direct entries, subfolders included but not searched. They are
        // sorted because a directory is iterated in no particular order, and the tests compare the
        // list with a fixed one; the sort is by bytes, so capitals come before small letters.
        std::vector<std::string> Names;
        for (const fs::directory_entry& Entry : fs::directory_iterator(Dir))
            if (const std::string Name = Entry.path().filename().string();
                Name != "stdout" && Name != "stderr")
                Names.push_back(Name);
        std::sort(Names.begin(), Names.end());
        return Names;
    }

    // A file that is missing or cannot be decoded gives a null image, whose width and height are
    // 0.
    QImage Picture(const std::string& Name) const {
        return QImage(QString::fromStdString((Dir / Name).string()));
    }

    // Absolute path of the test's folder, set in SetUp() and removed with its contents in
    // TearDown(). The helpers build their paths from it, since the test process itself does not
    // change its working folder.
    fs::path Dir;
};

TEST_F(Cli, FormatPrintsTheTextAsLaidOut) {
    WriteFile("m.txt", "def model m as def comp c as var x: dimensionless {init: 1.50}; "
                       "ode(x, t) = -x*2.0{per_s}; enddef; enddef;");
    const TRun R = Run("format m.txt");
    EXPECT_EQ(R.ExitCode, 0);
    EXPECT_EQ(R.Out, "def model m as\r\n"
                     "   def comp c as\r\n"
                     "      var x: dimensionless {init: 1.5};\r\n"
                     "\r\n"
                     "      ode(x, t) = -x*2{per_s};\r\n"
                     "   enddef;\r\n"
                     "enddef;\r\n");
    EXPECT_EQ(R.Err, "");
}

TEST_F(Cli, FormatOfTheBundledExampleKeepsItsLayout) {
    const TRun R = Run(std::string("format '") + ZYM_EXAMPLES + "/hodgkin_huxley_1952.txt'");
    EXPECT_EQ(R.ExitCode, 0);
    // The bundled file is already laid out as the command would do it, so formatting must change
    // nothing but the line ends. The expected text is built by putting \r before each \n, which
    // needs the example to be stored with bare \n line ends.
    std::string Expected;
    for (char C : ReadFile(std::string(ZYM_EXAMPLES) + "/hodgkin_huxley_1952.txt")) {
        if (C == '\n')
            Expected += '\r';
        Expected += C;
    }
    EXPECT_EQ(R.Out, Expected);
}

TEST_F(Cli, SyntaxErrorIsOneMessageLineNamingTheFileAsGiven) {
    WriteFile("bad.txt", "def model m as\n   def comp c as\n      x = 1;\n   enddef;\nenddef;\n");
    fs::create_directories(Dir / "sub");
    WriteFile("sub/bad.txt",
              "def model m as\n   def comp c as\n      x = 1;\n   enddef;\nenddef;\n");
    const struct {
        const char* Argument;
        const char* Message;
    } Cases[] = {
        {"bad.txt", "[Error] bad.txt (4, 0): '{' is expected, but ';' was found instead\n"},
        {"./sub/bad.txt",
         "[Error] ./sub/bad.txt (4, 0): '{' is expected, but ';' was found instead\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Argument);
        const TRun F = Run(std::string("format ") + Case.Argument);
        EXPECT_EQ(F.ExitCode, 1);
        EXPECT_EQ(F.Out, "");
        EXPECT_EQ(F.Err, Case.Message);
    }
}

TEST_F(Cli, UsageErrorsAndUnreadableFilesExitWithTwo) {
    fs::create_directories(Dir / "folder");
    // Exit code 2 covers both a wrong command line and a file that cannot be read; a folder counts
    // as such a file, which is why one is made above. Code 1 is for a file that is read but whose
    // content is wrong.
    const char* const Cases[] = {
        "", "format", "format a b", "frobnicate x", "format missing.txt", "format folder"};
    for (const char* Arguments : Cases) {
        SCOPED_TRACE(Arguments);
        const TRun R = Run(Arguments);
        EXPECT_EQ(R.ExitCode, 2);
        EXPECT_EQ(R.Out, "");
        // One clear line.
        ASSERT_FALSE(R.Err.empty());
        // The first line end must be the last character, so there is exactly one line and it is
        // terminated. The check above for an empty text is needed: with a size of 0 the
        // subtraction wraps round to npos, which is also what find returns, and the comparison
        // would hold.
        EXPECT_EQ(R.Err.find('\n'), R.Err.size() - 1);
    }
}

// A file that is no text is refused as an unreadable one is, naming the first byte that is not
// text; nothing is written.
TEST_F(Cli, AFileThatIsNoTextExitsWithTwoNamingTheByte) {
    using namespace std::string_literals;
    // The s suffix makes a std::string of the literal's full length; as a plain C string it would
    // end at its first NUL. Counting from 0, that NUL is at offset 8, after the four bytes up to
    // 'G' and the four control characters.
    const std::string Png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
    WriteFile("picture.txt", Png);
    // The 22 characters of the model and its line end take offsets 0 to 22, so the NUL is at
    // offset 23. The model before it is complete, which shows that the whole file is examined and
    // not just the part that is parsed.
    WriteFile("trailing.txt", "def model m as enddef;\n\0junk"s);
    // 0xE9 opens a sequence of several bytes in UTF-8, but a blank follows. It stands after the 13
    // characters of "def model caf", hence offset 13.
    WriteFile("latin1.txt", "def model caf\xE9 as enddef;\n");
    const std::string NotUtf8 = "is not UTF-8 text and therefore cannot be opened (the byte ";
    const std::string Nul =
        "is not a text file and therefore cannot be opened (a NUL byte at offset ";
    // Goes through the commands that take a model file, so that each refuses such a file with the
    // same words. Those with an output name one here, and the list of files checked below shows
    // that it was not created.
    const struct {
        std::string Arguments;
        std::string Err;
    } Cases[] = {
        {"format picture.txt", "[Error] picture.txt: " + NotUtf8 + "0x89 at offset 0)\n"},
        {"check trailing.txt", "[Error] trailing.txt: " + Nul + "23)\n"},
        {"check latin1.txt", "[Error] latin1.txt: " + NotUtf8 + "0xE9 at offset 13)\n"},
        {"xml trailing.txt -o out.cellml", "[Error] trailing.txt: " + Nul + "23)\n"},
        {"export --to c picture.txt -o out.c",
         "[Error] picture.txt: " + NotUtf8 + "0x89 at offset 0)\n"},
        {"run trailing.txt --out out.xls", "[Error] trailing.txt: " + Nul + "23)\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        const TRun R = Run(Case.Arguments);
        EXPECT_EQ(R.ExitCode, 2);
        EXPECT_EQ(R.Out, "");
        EXPECT_EQ(R.Err, Case.Err);
        EXPECT_EQ(Files(), (std::vector<std::string>{"latin1.txt", "picture.txt", "trailing.txt"}));
    }
    // A CellML file that is no XML: the XML parser's words, at the place it gives.
    WriteFile("picture.cellml", Png);
    const TRun Text = Run("check picture.cellml");
    EXPECT_EQ(Text.ExitCode, 1);
    EXPECT_EQ(Text.Out,
              "[Error] picture.cellml (3, 1): a NUL byte, which XML does not allow, at offset 8\n");
}

// A long number with an exponent and the largest double: shown with one exponent, checked,
// exported in every language and run with their values.
TEST_F(Cli, NumbersSurviveTheNotationExportAndRun) {
    WriteFile("big.cellml", R"(<?xml version="1.0"?>
<model name="big" xmlns="http://www.cellml.org/cellml/1.0#" xmlns:cellml="http://www.cellml.org/cellml/1.0#">
 <units name="ms"><unit units="second" prefix="milli"/></units>
 <units name="per_ms"><unit units="second" prefix="milli" exponent="-1"/></units>
 <component name="c">
  <variable name="t" units="ms"/>
  <variable name="x" units="dimensionless" initial_value="0"/>
  <variable name="largest" units="dimensionless" initial_value="1.7976931348623157e308"/>
  <variable name="ratio" units="dimensionless"/>
  <variable name="a" units="per_ms"/>
  <math xmlns="http://www.w3.org/1998/Math/MathML">
   <apply><eq/><ci>a</ci><cn cellml:units="per_ms">1234567890123456e-14</cn></apply>
   <apply><eq/><ci>ratio</ci><apply><divide/><ci>largest</ci><cn cellml:units="dimensionless">17976931348623157e292</cn></apply></apply>
   <apply><eq/><apply><diff/><bvar><ci>t</ci></bvar><ci>x</ci></apply><ci>a</ci></apply>
  </math>
 </component>
</model>
)");
    // The constant 1234567890123456e-14 is 12.34567890123456, which is shown with 15 significant
    // digits as 1.23456789012346e1: one exponent, not two. The largest double keeps its 17 digits,
    // because rounded to 15 it would be 1.79769313486232e308, which is beyond the range of a
    // double.
    const TRun Text = Run("text big.cellml");
    ASSERT_EQ(Text.ExitCode, 0) << Text.Err;
    EXPECT_NE(Text.Out.find("{init: 1.7976931348623157e308}"), std::string::npos) << Text.Out;
    EXPECT_NE(Text.Out.find("a = 1.23456789012346e1{per_ms};"), std::string::npos) << Text.Out;
    EXPECT_NE(Text.Out.find("ratio = largest/1.7976931348623157e308{dimensionless};"),
              std::string::npos)
        << Text.Out;
    // The text it is shown as is itself a model that checks clean.
    WriteFile("big.txt", Text.Out);
    const TRun Check = Run("check big.txt");
    EXPECT_EQ(Check.ExitCode, 0);
    EXPECT_EQ(Check.Out, "");

    // Each language gets a folder of its own, because an export may write more than one file; the
    // C export, for one, writes a header too. The texts of the folder are joined below, so the
    // check does not depend on which of the files holds the constants.
    for (const char* Language : {"c", "c++", "pascal", "delphi", "java", "matlab"}) {
        SCOPED_TRACE(Language);
        fs::create_directories(Dir / Language);
        const TRun Export =
            Run("export --to " + std::string(Language) + " big.cellml -o " + Language + "/big.x");
        EXPECT_EQ(Export.ExitCode, 0);
        EXPECT_EQ(Export.Err, "");
        std::string Written;
        for (const auto& Entry : fs::directory_iterator(Dir / Language))
            Written += ReadFile(Entry.path());
        EXPECT_NE(Written.find("12.3456789012346"), std::string::npos);
        EXPECT_NE(Written.find("1.7976931348623157"), std::string::npos);
        // The largest double rounded to 15 digits must not appear: a compiler reading it would get
        // infinity or an error.
        EXPECT_EQ(Written.find("1.79769313486232"), std::string::npos);
    }

    // The run takes every constant as written: x grows by a in the one Euler step, and ratio is 1.
    const TRun Ran =
        Run("run big.cellml --duration 1 --output 1 --step 1 --integrator euler --columns "
            "c.x,c.a,c.ratio --out out.xls");
    EXPECT_EQ(Ran.ExitCode, 0) << Ran.Err;
    // The time column has its own form: a leading blank, 14 decimals and an exponent of four
    // digits. The other columns use the short form. The chosen columns follow the free variable.
    EXPECT_EQ(ReadFile(Dir / "out.xls"),
              "t (ms)\tc_x (dimensionless)\tc_a (per_ms)\tc_ratio (dimensionless)\r\n"
              " 0.00000000000000E+0000\t0\t12.3456789012346\t1\r\n"
              " 1.00000000000000E+0000\t12.3456789012346\t12.3456789012346\t1\r\n");
}

TEST_F(Cli, HelpAndVersion) {
    const TRun Help = Run("--help");
    EXPECT_EQ(Help.ExitCode, 0);
    EXPECT_NE(Help.Out.find("format FILE"), std::string::npos);
    const TRun Version = Run("--version");
    EXPECT_EQ(Version.ExitCode, 0);
    // Searching backwards from position 0 can match at position 0 alone, so this says that the
    // text starts with the words given. The tests below use the same idiom for messages whose end
    // may vary.
    EXPECT_EQ(Version.Out.rfind("zym-cli (ZYM) ", 0), 0u);
}

// A round trip: the one-line text becomes CellML, and the text made from that must equal what
// format makes of the original. Comparing with format's output leaves layout out of the question.
// The start of the XML file is checked as far as the opening of the comment that follows the
// declaration.
TEST_F(Cli, TextAndXmlConvertBetweenTheTwoForms) {
    WriteFile("m.txt", "def model m as def comp c as var x: dimensionless {init: 1}; "
                       "ode(x, t) = -x*2{per_s}; enddef; enddef;");
    const TRun Xml = Run("xml m.txt -o m.cellml");
    EXPECT_EQ(Xml.ExitCode, 0) << Xml.Err;
    EXPECT_EQ(
        ReadFile(Dir / "m.cellml").rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!--", 0),
        0u);
    const TRun Text = Run("text m.cellml");
    EXPECT_EQ(Text.ExitCode, 0) << Text.Err;
    EXPECT_EQ(Text.Out, Run("format m.txt").Out);
}

// The file but for its generation comment, which holds the time of writing.
std::string WithoutGenerationComment(const std::string& Text) {
    // The time differs from one run to the next, so two written files can be compared only without
    // this comment. A text that does not hold it is returned unchanged.
    const size_t Start = Text.find("<!--\nThis CellML file was generated on ");
    if (Start == std::string::npos)
        return Text;
    // The end is sought from Start on, so that an earlier comment's end is not taken for this
    // one's. The 4 is the length of "-->" and its line end, which go as well.
    return Text.substr(0, Start) + Text.substr(Text.find("-->\n", Start) + 4);
}

// Holds what the text notation does not carry: ids on the model and on the component, an RDF block
// within the component, and a comment before the closing tag. The tests put it in the place of the
// output, to see which of these survive when the file is replaced.
const char* const MetadataFixture =
    "<?xml version=\"1.0\"?>\n"
    "<model name=\"m\" cmeta:id=\"the_model\" xmlns=\"http://www.cellml.org/cellml/1.0#\" "
    "xmlns:cmeta=\"http://www.cellml.org/metadata/1.0#\" "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    " <component name=\"c\" cmeta:id=\"c_id\">\n"
    "  <variable name=\"x\" units=\"dimensionless\" initial_value=\"1\"/>\n"
    "  <rdf:RDF><rdf:Description rdf:about=\"#c_id\"/></rdf:RDF>\n"
    " </component>\n"
    " <!-- the end -->\n"
    "</model>\n";

// First makes an edited text from the fixture (initial value 2 instead of 1) and a CellML file
// written under a name not yet taken, which therefore has no metadata. Each case then puts some
// content in the output's place, writes the same text over it, and expects either the old metadata
// with the new value or exactly the file without metadata.
TEST_F(Cli, XmlKeepsTheMetadataOfTheCellMLFileItReplaces) {
    WriteFile("m.cellml", MetadataFixture);
    const TRun Text = Run("text m.cellml");
    ASSERT_EQ(Text.ExitCode, 0) << Text.Err;
    std::string Edited = Text.Out;
    // 9 is the length of "{init: 1}". Were the text not found, replace would throw on the npos it
    // is given, and the test would fail here instead of comparing unchanged files.
    Edited.replace(Edited.find("{init: 1}"), 9, "{init: 2}");
    WriteFile("m.txt", Edited);
    ASSERT_EQ(Run("xml m.txt -o fresh.cellml").ExitCode, 0);
    const std::string WithoutMetadata = WithoutGenerationComment(ReadFile(Dir / "fresh.cellml"));
    // Guards the cases below: if the baseline held the id itself, equality with it would prove
    // nothing.
    ASSERT_EQ(WithoutMetadata.find("c_id"), std::string::npos);

    // The last two cases show that an output which is not a CellML model is no obstacle: it is
    // replaced without a word, as if it had not been there. The option counts wherever it stands
    // among the arguments.
    const struct {
        const char* Name;
        const char* Output; // what OUTPUT holds before
        const char* Arguments;
        bool Kept;
    } Cases[] = {
        {"a CellML file", MetadataFixture, "xml m.txt -o out.cellml", true},
        {"--no-metadata", MetadataFixture, "xml m.txt -o out.cellml --no-metadata", false},
        {"--no-metadata first", MetadataFixture, "xml --no-metadata m.txt -o out.cellml", false},
        {"not XML", "plain text", "xml m.txt -o out.cellml", false},
        {"XML but no CellML model", "<?xml version=\"1.0\"?>\n<html/>\n", "xml m.txt -o out.cellml",
         false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFile("out.cellml", Case.Output);
        const TRun Xml = Run(Case.Arguments);
        EXPECT_EQ(Xml.ExitCode, 0) << Xml.Err;
        EXPECT_EQ(Xml.Err, "");
        const std::string Written = WithoutGenerationComment(ReadFile(Dir / "out.cellml"));
        if (!Case.Kept) {
            EXPECT_EQ(Written, WithoutMetadata);
            continue;
        }
        // The third piece is the one that shows the merge: the value 2 comes from the edited text,
        // and the RDF block right after it from the file that was replaced.
        for (const char* Piece : {"<model name=\"m\" cmeta:id=\"the_model\"",
                                  "<component name=\"c\" cmeta:id=\"c_id\">",
                                  "initial_value=\"2\"/>\n      <rdf:RDF>\n         "
                                  "<rdf:Description rdf:about=\"#c_id\"/>",
                                  "   </component>\n   <!-- the end -->\n</model>"})
            EXPECT_NE(Written.find(Piece), std::string::npos) << Piece << "\n" << Written;
        // Written back again, it stays as it is.
        ASSERT_EQ(Run(Case.Arguments).ExitCode, 0);
        // In this second write the file replaced is the program's own output, so its metadata must
        // be taken over once more without being doubled or moved.
        EXPECT_EQ(WithoutGenerationComment(ReadFile(Dir / "out.cellml")), Written);
    }
}

// The new text has a component d where the output's model had a component c. Nothing matches c any
// more, so its id and its RDF are dropped with a single warning, while the model is still called m
// and keeps its id. Losing metadata is no error: the exit code stays 0.
TEST_F(Cli, XmlWarnsOfTheMetadataThatLostItsElement) {
    WriteFile("out.cellml", MetadataFixture);
    WriteFile("m.txt",
              "def model m as def comp d as var x: dimensionless {init: 1}; enddef; enddef;");
    const TRun Xml = Run("xml m.txt -o out.cellml");
    EXPECT_EQ(Xml.ExitCode, 0);
    EXPECT_EQ(
        Xml.Err,
        "[Warning] out.cellml: the metadata of component 'c' (cmeta:id 'c_id', rdf:RDF) could not "
        "be saved: its element is no longer in the model.\n");
    const std::string Written = ReadFile(Dir / "out.cellml");
    EXPECT_EQ(Written.find("c_id"), std::string::npos);
    EXPECT_NE(Written.find("cmeta:id=\"the_model\""), std::string::npos);
}

// A conversion must succeed before its output is touched. The file holding "keep me" would be
// empty or partly written if the output were opened before the input had been parsed.
TEST_F(Cli, FailedConversionsLeaveTheOutputUntouched) {
    WriteFile("bad.txt", "def model m as x enddef;");
    WriteFile("out.cellml", "keep me");
    const TRun Xml = Run("xml bad.txt -o out.cellml");
    EXPECT_EQ(Xml.ExitCode, 1);
    EXPECT_EQ(Xml.Err.rfind("[Error] bad.txt (1, 17): ", 0), 0u) << Xml.Err;
    EXPECT_EQ(ReadFile(Dir / "out.cellml"), "keep me");

    WriteFile("broken.cellml", "<model name=\"m\"><component></model>");
    const TRun Text = Run("text broken.cellml");
    EXPECT_EQ(Text.ExitCode, 1);
    EXPECT_EQ(Text.Out, "");
    // At the place the XML parser gives, as a double-click in the window would find it.
    EXPECT_EQ(Text.Err, "[Error] broken.cellml (1, 36): Opening and ending tag mismatch: component "
                        "line 1 and model\n");

    // Not failures of the conversion but of the command line or of reading, hence 2: xml needs its
    // output given with -o, not as a second name, and text needs a file that exists.
    for (const char* Arguments :
         {"xml bad.txt", "xml bad.txt out.cellml", "text", "text missing.cellml"}) {
        SCOPED_TRACE(Arguments);
        EXPECT_EQ(Run(Arguments).ExitCode, 2);
    }
}

// Goes through the kinds of finding and their effect on the exit code: warnings and information
// leave it at 0, errors make it 1. The findings are what the user asked for, so they are expected
// on standard output, a syntax error included, which format reports on standard error.
TEST_F(Cli, CheckPrintsEveryMessageAndExitsByErrors) {
    WriteFile("valid.txt", "def model m as\n"
                           "   def comp c as\n"
                           "      var t: second;\n"
                           "      var x: dimensionless {init: 1};\n"
                           "      var unused: dimensionless;\n"
                           "      ode(x, t) = -x/1{second};\n"
                           "   enddef;\n"
                           "enddef;\n");
    const TRun Valid = Run("check valid.txt");
    EXPECT_EQ(Valid.ExitCode, 0);
    EXPECT_EQ(Valid.Out,
              "[Warning] valid.txt (5): the variable 'unused' is either not initialised, not "
              "computed or not used\n");

    WriteFile("invalid.txt", "def model m as\n"
                             "   def comp c as\n"
                             "      var x: furlong;\n"
                             "      x = y;\n"
                             "   enddef;\n"
                             "enddef;\n");
    // Both errors are expected, so checking does not end at the first one. A finding about the
    // model gives the line alone; a syntax error gives the column too.
    const TRun Invalid = Run("check invalid.txt");
    EXPECT_EQ(Invalid.ExitCode, 1);
    EXPECT_EQ(Invalid.Out, "[Error] invalid.txt (3): 'furlong' is not defined anywhere\n"
                           "[Error] invalid.txt (4): 'y' is not defined anywhere\n");

    // A CellML file is checked with the lines of its text-notation view.
    ASSERT_EQ(Run("xml invalid.txt -o invalid.cellml").ExitCode, 0);
    const TRun Xml = Run("check invalid.cellml");
    EXPECT_EQ(Xml.ExitCode, 1);
    EXPECT_EQ(Xml.Out, "[Error] invalid.cellml (3): 'furlong' is not defined anywhere\n"
                       "[Error] invalid.cellml (5): 'y' is not defined anywhere\n");

    // What ZYM does for the user is information, which changes nothing in the exit status.
    WriteFile("converted.txt", "def model m as\n"
                               "   def unit millivolt from\n"
                               "      unit volt {pref: milli};\n"
                               "   enddef;\n"
                               "   def comp a as\n"
                               "      var V: millivolt {init: -80, pub: out};\n"
                               "   enddef;\n"
                               "   def comp b as\n"
                               "      var V: volt {pub: in};\n"
                               "   enddef;\n"
                               "   def map between a and b for\n"
                               "      vars V and V;\n"
                               "   enddef;\n"
                               "enddef;\n");
    // The factor goes from the source to the destination: a value in millivolt times 0.001 is the
    // value in volt, so -80 arrives as -0.08. The line given is that of the receiving variable.
    const TRun Converted = Run("check converted.txt");
    EXPECT_EQ(Converted.ExitCode, 0);
    EXPECT_EQ(Converted.Out,
              "[Information] converted.txt (9): 'a.V' (millivolt) is converted where it is "
              "connected to 'b.V' (volt): multiplied by 0.001\n");

    WriteFile("syntax.txt", "def model m as x enddef;");
    // The 'x' is the 16th character, and the column reported is the one after the token, 17.
    const TRun Syntax = Run("check syntax.txt");
    EXPECT_EQ(Syntax.ExitCode, 1);
    EXPECT_EQ(Syntax.Out,
              "[Error] syntax.txt (1, 17): 'enddef' is expected, but 'x' was found instead\n");

    for (const char* Arguments :
         {"check", "check a b", "check missing.txt", "check missing.cellml"}) {
        SCOPED_TRACE(Arguments);
        EXPECT_EQ(Run(Arguments).ExitCode, 2);
    }
}

// dV/dt = -V, V(0) = 1, in milliseconds.
const char* const DecayModel = "def model decay as\n"
                               "   def unit ms from\n"
                               "      unit second {pref: milli};\n"
                               "   enddef;\n"
                               "   def comp c as\n"
                               "      var t: ms;\n"
                               "      var V: dimensionless {init: 1};\n"
                               "      ode(V, t) = -V/1{ms};\n"
                               "   enddef;\n"
                               "enddef;\n";

TEST_F(Cli, RunWritesTheDataFileAndPrintsItsPath) {
    WriteFile("decay.txt", DecayModel);
    const TRun R =
        Run("run decay.txt --duration 1 --output 0.5 --step 0.5 --integrator euler --out out.xls");
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Out, "out.xls\n");
    // Euler's method with a step of 0.5 multiplies V by 1 - 0.5 each time, which gives 1, 0.5 and
    // 0.25. The exact solution at 1 ms is about 0.368, so these values also show that the
    // integrator asked for was the one used.
    EXPECT_EQ(ReadFile(Dir / "out.xls"), "t (ms)\tc_V (dimensionless)\r\n"
                                         " 0.00000000000000E+0000\t1\r\n"
                                         " 5.00000000000000E-0001\t0.5\r\n"
                                         " 1.00000000000000E+0000\t0.25\r\n");

    // Without --out: on the desktop (here the home folder, which has none), named after the run.
    fs::create_directories(Dir / "home");
    // The name is made of the method, the duration, the output interval and the step. The interval
    // is not given here, so the 1 is its default, and the text looked for below ends within the
    // step, 0.25.
    const TRun Home = Run("run decay.txt --duration 2 --integrator rk4 --step 0.25");
    EXPECT_EQ(Home.ExitCode, 0) << Home.Err;
    EXPECT_NE(Home.Out.find("4thOrderRungeKutta_2_1_0"), std::string::npos) << Home.Out;

    WriteFile("invalid.txt", "def model m as def comp c as var x: furlong; enddef; enddef;");
    const TRun Invalid = Run("run invalid.txt --out never.xls");
    EXPECT_EQ(Invalid.ExitCode, 1);
    EXPECT_NE(Invalid.Err.find(
                  "[Error] invalid.txt: is not a valid CellML file and therefore cannot be run"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(Dir / "never.xls"));

    // A time step must be above 0, and an option at the end of the line without its value is
    // refused, as are unknown integrators and options.
    for (const char* Arguments : {"run", "run decay.txt --step 0", "run decay.txt --step -1",
                                  "run decay.txt --integrator rk9", "run decay.txt --duration",
                                  "run decay.txt --bogus 1", "run missing.txt"}) {
        SCOPED_TRACE(Arguments);
        EXPECT_EQ(Run(Arguments).ExitCode, 2);
    }
}

// Runs without --out never replace one another; a run to a data file being written is refused;
// a disk that fills up (a file-size limit here) leaves the earlier file whole and says why.
TEST_F(Cli, RunDataFilesAreNeverLostOrMixed) {
    WriteFile("decay.txt", DecayModel);
    fs::create_directories(Dir / "home");
    // The command below names no integrator, so the expected name also fixes the default, forward
    // Euler. A name that is taken gets a number from 2 on, which is why the order of the two
    // expected names matters.
    const std::string Base = (Dir / "home" / "ForwardEuler_1_0.5_0.5_decay").string();
    for (const std::string& Expected : {Base + ".xls", Base + "_2.xls"}) {
        const TRun R = Run("run decay.txt --duration 1 --output 0.5 --step 0.5");
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        EXPECT_EQ(R.Out, Expected + "\n");
    }

    // A second run to a data file that another run is writing (whose lock the test holds here)
    // is refused and leaves the file alone.
    WriteFile("out.xls", "earlier\r\n");
    // This hidden file beside the data file is what a run locks while it writes, so the name must
    // match the program's. The lock belongs to this opening of the file, so the program, which
    // opens the file anew, finds it taken.
    const fs::path Writing = Dir / ".out.xls.zym-run";
    const int Held = ::open(Writing.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(Held, 0);
    ASSERT_EQ(::flock(Held, LOCK_EX), 0);
    const TRun Second = Run("run decay.txt --duration 1 --out out.xls");
    EXPECT_EQ(Second.ExitCode, 1);
    EXPECT_EQ(Second.Err, "zym-cli: The data file 'out.xls' is being written by another run.\n");
    EXPECT_EQ(ReadFile(Dir / "out.xls"), "earlier\r\n");
    ::close(Held);
    // The lock gone, the file left behind (as by a run that was killed) is taken over.
    const TRun Third = Run("run decay.txt --duration 1000 --out out.xls");
    // Closing the descriptor released the lock but left the file. It is the lock that counts and
    // not the file's existence, so this run goes ahead and removes the file at its end. The long
    // duration also makes the data file big enough for the next step.
    EXPECT_EQ(Third.ExitCode, 0) << Third.Err;
    EXPECT_FALSE(fs::exists(Writing));

    // A full disk: the earlier file stays whole, nothing is left beside it, and the reason is
    // given.
    const std::string Before = ReadFile(Dir / "out.xls");
    // The limit set below is 8 blocks: 4096 bytes with the 512-byte blocks of POSIX, 8192 with the
    // 1024-byte ones some shells use. The same run must need clearly more than that, or it would
    // simply succeed.
    ASSERT_GT(Before.size(), 20000u);
    const fs::path Out = Dir / "stdout", Err = Dir / "stderr";
    // Built by hand because the limit must be set in the shell that starts the program, between cd
    // and the command, where Run() has no place for it. It ends with that shell and does not touch
    // the test process.
    const std::string Command = "cd '" + Dir.string() + "' && ulimit -f 8 && '" + ZYM_CLI +
                                "' run decay.txt --duration 1000 --out out.xls >'" + Out.string() +
                                "' 2>'" + Err.string() + "'";
    const int Status = std::system(Command.c_str());
    // By default, the signal for exceeding a file-size limit ends a process. A normal exit with 1
    // therefore shows that the program got the failure back from its write and could still clean
    // up and report it.
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 1) << Status;
    EXPECT_EQ(ReadFile(Err),
              "zym-cli: The data file 'out.xls' cannot be written: File too large.\n");
    EXPECT_EQ(ReadFile(Dir / "out.xls"), Before);
    EXPECT_FALSE(fs::exists(Writing));
    // The data file of a missing folder says so.
    const TRun Missing = Run("run decay.txt --duration 1 --out no/such/out.xls");
    EXPECT_EQ(Missing.ExitCode, 1);
    EXPECT_EQ(
        Missing.Err,
        "zym-cli: The data file 'no/such/out.xls' cannot be created: No such file or directory.\n");
}

// --columns keeps the free variable and the columns named (by any of the three ways), or the
// state variables; a name that stands for no column or for several is a usage error.
TEST_F(Cli, RunKeepsTheColumnsChosen) {
    // Two components have a variable V, so the plain name stands for two columns, while k is found
    // in one place only. That gives a short name that works and one that does not.
    WriteFile("two.txt", "def model two as\n"
                         "   def unit ms from unit second {pref: milli}; enddef;\n"
                         "   def unit per_ms from unit ms {expo: -1}; enddef;\n"
                         "   def comp membrane as\n"
                         "      var t: ms {pub: out};\n"
                         "      var V: dimensionless {init: 1};\n"
                         "      var k: ms {init: 2};\n"
                         "      ode(V, t) = -V/k;\n"
                         "   enddef;\n"
                         "   def comp cell as\n"
                         "      var t: ms {pub: in};\n"
                         "      var V: dimensionless {init: 3};\n"
                         "      ode(V, t) = 0{per_ms};\n"
                         "   enddef;\n"
                         "   def map between membrane and cell for vars t and t; enddef;\n"
                         "enddef;\n");
    // Header is null where the command must refuse the names. In the third case k is asked for
    // first, yet cell_V precedes it in the file: the columns keep the order of the data, not that
    // of the request. States leaves out k, which is a constant.
    const struct {
        const char* Columns;
        int Exit;
        const char* Header;
    } Cases[] = {
        {"states", 0, "t (ms)\tcell_V (dimensionless)\tmembrane_V (dimensionless)"},
        {"membrane.V", 0, "t (ms)\tmembrane_V (dimensionless)"},
        {"k,cell_V", 0, "t (ms)\tcell_V (dimensionless)\tmembrane_k (ms)"},
        {"V", 2, nullptr},
        {"W", 2, nullptr},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Columns);
        // Without this, the file of an earlier case would still be there, and the check that a
        // refused run writes nothing would fail.
        fs::remove(Dir / "out.xls");
        const TRun R = Run(std::string("run two.txt --duration 1 --columns '") + Case.Columns +
                           "' --out out.xls");
        EXPECT_EQ(R.ExitCode, Case.Exit) << R.Err;
        if (Case.Header) {
            const std::string Data = ReadFile(Dir / "out.xls");
            EXPECT_EQ(Data.substr(0, Data.find('\r')), Case.Header);
        } else {
            EXPECT_FALSE(fs::exists(Dir / "out.xls"));
            EXPECT_NE(R.Err.find(Case.Columns), std::string::npos) << R.Err;
        }
    }
}

// --set changes a constant or an initial value for the run; what cannot be set, or a value that
// is no finite number, is a usage error naming it.
TEST_F(Cli, RunSetsConstantsAndInitialValues) {
    WriteFile("decay.txt", DecayModel);
    const TRun R =
        Run("run decay.txt --duration 1 --output 0.5 --step 0.5 --set V=2 --out out.xls");
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    // The same run as with the model's own value of 1, with each value doubled: 2, 1, 0.5. The
    // initial value is thus replaced before the first line is written, and not from the first step
    // on.
    EXPECT_EQ(ReadFile(Dir / "out.xls"), "t (ms)\tc_V (dimensionless)\r\n"
                                         " 0.00000000000000E+0000\t2\r\n"
                                         " 5.00000000000000E-0001\t1\r\n"
                                         " 1.00000000000000E+0000\t0.5\r\n");
    for (const char* Set : {"W=1", "V=abc", "V=inf", "V=", "=1", "V"}) {
        SCOPED_TRACE(Set);
        const TRun Bad =
            Run(std::string("run decay.txt --duration 1 --set '") + Set + "' --out bad.xls");
        EXPECT_EQ(Bad.ExitCode, 2);
        // Takes the part before the '=' as the name the message must hold. For the argument
        // without an '=', find returns npos and substr gives the whole text.
        EXPECT_NE(Bad.Err.find(std::string(Set).substr(0, std::string(Set).find('='))),
                  std::string::npos)
            << Bad.Err;
        EXPECT_FALSE(fs::exists(Dir / "bad.xls"));
    }
}

TEST_F(Cli, RunWithEachTier) {
    WriteFile("decay.txt", DecayModel);
    // One expected text serves for the three tiers, because 1, 0.5 and 0.25 are exact in binary.
    // The precision the arithmetic is done in makes no difference to them, so the files can be
    // compared byte for byte.
    const std::string Expected = "t (ms)\tc_V (dimensionless)\r\n"
                                 " 0.00000000000000E+0000\t1\r\n"
                                 " 5.00000000000000E-0001\t0.5\r\n"
                                 " 1.00000000000000E+0000\t0.25\r\n";
    for (const char* Tier : {"x87", "optimised", "auto"}) {
        SCOPED_TRACE(Tier);
        const std::string Data = std::string(Tier) + ".xls";
        const TRun R =
            Run("run decay.txt --duration 1 --output 0.5 --step 0.5 --integrator euler --tier " +
                std::string(Tier) + " --out " + Data);
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        EXPECT_EQ(R.Err, "");
        EXPECT_EQ(ReadFile(Dir / Data), Expected);
    }
    // The names of the tiers are matched with their case, so "X87" is as unknown as "fastest".
    for (const char* Arguments :
         {"run decay.txt --tier fastest --out never.xls",
          "run decay.txt --tier X87 --out never.xls", "run decay.txt --out never.xls --tier"}) {
        SCOPED_TRACE(Arguments);
        const TRun R = Run(Arguments);
        EXPECT_EQ(R.ExitCode, 2);
        EXPECT_FALSE(fs::exists(Dir / "never.xls"));
    }
    EXPECT_NE(Run("run decay.txt --tier fastest")
                  .Err.find("unknown tier 'fastest' (x87, optimised or auto)"),
              std::string::npos);
}

TEST_F(Cli, RunsThatWouldNeverEndAreUsageErrors) {
    WriteFile("decay.txt", DecayModel);
    // The counts follow from the defaults of 1000 ms and an output every 1 ms: 1000 / 1e-300 gives
    // 1e303, and 200000000 / 1 is twice the 100000000 points allowed. Output points and
    // integration steps have separate limits, the second a hundred times the first. The last case
    // names a file that does not exist, and still the message is about the limit.
    const struct {
        const char* Arguments;
        const char* Err;
    } Cases[] = {
        {"run decay.txt --output 1e-300 --out never.xls",
         "zym-cli: the run would write 1e303 output points (a duration of 1000 ms with an output "
         "every 1e-300 ms); "
         "at most 100000000 are allowed\n"},
        {"run decay.txt --duration 1e300 --integrator cvode --out never.xls",
         "zym-cli: the run would write 1e300 output points (a duration of 1e300 ms with an output "
         "every 1 ms); "
         "at most 100000000 are allowed\n"},
        {"run decay.txt --step 1e-300 --integrator rk4 --out never.xls",
         "zym-cli: the run would take 1e303 integration steps (a duration of 1000 ms with a time "
         "step of 1e-300 ms); "
         "at most 10000000000 are allowed\n"},
        // Checked before the model is read.
        {"run missing.txt --duration 200000000 --out never.xls",
         "zym-cli: the run would write 200000000 output points (a duration of 200000000 ms with an "
         "output every 1 "
         "ms); at most 100000000 are allowed\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        const TRun R = Run(Case.Arguments);
        EXPECT_EQ(R.ExitCode, 2);
        EXPECT_EQ(R.Out, "");
        EXPECT_EQ(R.Err, Case.Err);
        EXPECT_FALSE(fs::exists(Dir / "never.xls"));
    }
    const TRun Help = Run("--help");
    EXPECT_NE(Help.Out.find("more than 100000000 output points"), std::string::npos);
}

TEST_F(Cli, RunWithCVODEAndItsTolerances) {
    WriteFile("decay.txt", DecayModel);
    const TRun R = Run("run decay.txt --duration 1 --output 0.5 --integrator cvode --rtol 1e-10 "
                       "--atol 1e-12 --out out.xls");
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Out, "out.xls\n");
    // Lines are split at \n, so each keeps its \r. That is why the heading is compared with one,
    // and std::stod simply stops at it.
    std::istringstream Lines(ReadFile(Dir / "out.xls"));
    std::string Line;
    std::getline(Lines, Line);
    EXPECT_EQ(Line, "t (ms)\tc_V (dimensionless)\r");
    for (const double T : {0.0, 0.5, 1.0}) {
        ASSERT_TRUE(std::getline(Lines, Line));
        // The exact solution is exp(-t). The margin of 1e-8 is a hundred times the relative
        // tolerance asked for, which leaves room for the errors of the steps to add up, but not
        // for the result of looser tolerances to pass as far as they miss by more than that.
        EXPECT_NEAR(std::stod(Line.substr(Line.find('\t') + 1)), std::exp(-T), 1e-8) << Line;
    }
    EXPECT_FALSE(std::getline(Lines, Line));

    fs::create_directories(Dir / "home");
    // The integrators can also be given by number, and 3 is CVODE. Neither tolerances nor a
    // largest step are given, so this run uses the defaults.
    const TRun Home = Run("run decay.txt --duration 2 --integrator 3");
    EXPECT_EQ(Home.ExitCode, 0) << Home.Err;
    // Without a largest step: 0 in the name.
    EXPECT_NE(Home.Out.find("/CVODE_2_1_0_decay.xls"), std::string::npos) << Home.Out;

    // A model whose state goes to infinity at 1 ms: the message, the points before, exit 1.
    WriteFile("blowup.txt",
              "def model blowup as def unit ms from unit second {pref: milli}; enddef; "
              "def comp c as var t: ms; var x: dimensionless {init: 1}; "
              "ode(x, t) = x*x/1{ms}; enddef; enddef;");
    // The solution of this equation is 1/(1 - t): 2 at 0.5 ms and without bound at 1 ms. The
    // output due at 1 ms can thus not be reached, and the two points before it must still be in
    // the file.
    const TRun Failed =
        Run("run blowup.txt --duration 2 --output 0.5 --integrator cvode --out blowup.xls");
    EXPECT_EQ(Failed.ExitCode, 1);
    // The path is printed although the run failed, because the file holds the points computed so
    // far and is kept.
    EXPECT_EQ(Failed.Out, "blowup.xls\n");
    EXPECT_EQ(Failed.Err.rfind("[Error] blowup.txt: the integration stopped at t = 0.99", 0), 0u)
        << Failed.Err;
    EXPECT_NE(Failed.Err.find("(CVODE's CV_"), std::string::npos) << Failed.Err;
    EXPECT_EQ(Failed.Err.find("data file is not being used"), std::string::npos) << Failed.Err;
    // The heading, 0 and 0.5 ms.
    const std::string Written = ReadFile(Dir / "blowup.xls");
    // Counts line ends: one for the heading and one each for 0 and 0.5 ms.
    EXPECT_EQ(std::count(Written.begin(), Written.end(), '\n'), 3) << Written;
    EXPECT_NE(Written.find("\r\n 5.00000000000000E-0001\t2"), std::string::npos) << Written;
    EXPECT_EQ(std::count(Failed.Err.begin(), Failed.Err.end(), '\n'), 1);

    // Names must match in full, so "cvod" is refused, and the numbers end at 3. A tolerance must
    // be positive and finite; 0, infinity and NaN are refused like a text that is no number.
    for (const char* Arguments :
         {"run decay.txt --integrator cvod", "run decay.txt --integrator 4",
          "run decay.txt --rtol 0", "run decay.txt --rtol -1e-7", "run decay.txt --atol 0",
          "run decay.txt --atol x", "run decay.txt --rtol inf", "run decay.txt --atol nan",
          "run decay.txt --rtol"}) {
        SCOPED_TRACE(Arguments);
        const TRun Bad = Run(Arguments);
        EXPECT_EQ(Bad.ExitCode, 2);
        EXPECT_EQ(Bad.Out, "");
        ASSERT_FALSE(Bad.Err.empty());
        EXPECT_EQ(Bad.Err.find('\n'), Bad.Err.size() - 1);
    }

    const TRun Help = Run("--help");
    EXPECT_NE(
        Help.Out.find(
            "[--integrator euler|rk2|rk4|cvode|0|1|2|3] [--rtol R] [--atol A] [--max-step MS]"),
        std::string::npos);
}

TEST_F(Cli, CVODEsLargestStepIsItsOwnOption) {
    WriteFile("decay.txt", DecayModel);
    fs::create_directories(Dir / "home");
    // The largest step, in either order with the integrator, names the data file (the second
    // run's with a number: the name is taken).
    const struct {
        const char* Arguments;
        const char* Name;
    } Cases[] = {{"run decay.txt --duration 2 --integrator cvode --max-step 0.5",
                  "/CVODE_2_1_0.5_decay.xls\n"},
                 {"run decay.txt --max-step 0.5 --duration 2 --integrator 3",
                  "/CVODE_2_1_0.5_decay_2.xls\n"}};
    // The two runs differ only in the order of their options and so want the same file name. Both
    // cases write to the same home folder, so the second gets "_2", and swapping them would break
    // the expected names.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        const TRun R = Run(Case.Arguments);
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        EXPECT_TRUE(R.Out.ends_with(Case.Name)) << R.Out;
    }
    // 0 is a valid value, meaning no limit, and not an error as it is for --step.
    EXPECT_EQ(
        Run("run decay.txt --duration 2 --integrator cvode --max-step 0 --out zero.xls").ExitCode,
        0);

    // Each integrator's own step only: usage errors, whatever the order, naming the right option.
    const struct {
        const char* Arguments;
        const char* Says;
    } Refused[] = {
        {"run decay.txt --integrator cvode --step 0.01 --out never.xls", "'--max-step MS'"},
        {"run decay.txt --step 0.01 --integrator 3 --out never.xls", "'--max-step MS'"},
        {"run decay.txt --integrator euler --max-step 0.5 --out never.xls",
         "for '--integrator cvode' only"},
        {"run decay.txt --max-step 0.5 --out never.xls", "for '--integrator cvode' only"},
        {"run decay.txt --integrator rk4 --max-step 0 --out never.xls",
         "for '--integrator cvode' only"},
        {"run decay.txt --integrator cvode --max-step -1 --out never.xls",
         "'--max-step' needs 0 (no limit) or a positive number, not '-1'"},
        {"run decay.txt --integrator cvode --max-step inf --out never.xls",
         "'--max-step' needs 0 (no limit) or a positive number, not 'inf'"},
        {"run decay.txt --integrator cvode --max-step fast --out never.xls",
         "'--max-step' needs 0 (no limit) or a positive number, not 'fast'"},
        {"run decay.txt --integrator cvode --out never.xls --max-step",
         "'--max-step' needs a value"},
        // A largest step that would let CVODE step for ever.
        {"run decay.txt --integrator cvode --max-step 1e-300 --out never.xls",
         "a largest step of 1e-300 ms); at most 10000000000 are allowed"},
    };
    for (const auto& Case : Refused) {
        SCOPED_TRACE(Case.Arguments);
        const TRun R = Run(Case.Arguments);
        EXPECT_EQ(R.ExitCode, 2);
        EXPECT_EQ(R.Out, "");
        EXPECT_NE(R.Err.find(Case.Says), std::string::npos) << R.Err;
        EXPECT_EQ(R.Err.find('\n'), R.Err.size() - 1) << R.Err;
        EXPECT_FALSE(fs::exists(Dir / "never.xls"));
    }
}

TEST_F(Cli, ExportWritesTheLanguagesFiles) {
    WriteFile("decay.txt",
              "def model decay as def comp c as var t: second; var V: dimensionless {init: 1}; "
              "ode(V, t) = -V/1{second}; enddef; enddef;");
    // The folder "out" does not exist yet, and the command does not create it. That is a failure
    // to write, not a usage error, so the code is 1.
    const TRun C = Run("export --to c decay.txt -o out/decay.c");
    EXPECT_EQ(C.ExitCode, 1) << "the output folder does not exist";
    EXPECT_NE(C.Err.find("cannot be written"), std::string::npos) << C.Err;
    fs::create_directories(Dir / "out");
    // The language is written with a capital here and a small letter above, and both are accepted.
    const TRun Written = Run("export --to C decay.txt -o out/decay.c");
    EXPECT_EQ(Written.ExitCode, 0) << Written.Err;
    // Each file written is listed. The header's extension goes with the source's: .h beside .c,
    // and .hpp beside .cpp.
    EXPECT_EQ(Written.Out, "out/decay.c\nout/decay.h\n");
    // The state variables are in Y and their derivatives in dY. The constant is written 1.0, which
    // keeps it a floating-point number in C.
    EXPECT_NE(ReadFile(Dir / "out" / "decay.c").find("dY[0] = -Y[0]/1.0;"), std::string::npos);
    const TRun Cpp = Run("export --to c++ decay.txt -o out/decay.cpp");
    EXPECT_EQ(Cpp.ExitCode, 0) << Cpp.Err;
    EXPECT_EQ(Cpp.Out, "out/decay.cpp\nout/decay.hpp\n");

    // An invalid model: its messages, and nothing written.
    WriteFile("invalid.txt", "def model m as def comp c as var x: furlong; enddef; enddef;");
    // Export checks the whole model before it writes, unlike xml, which takes the same model
    // because its syntax is right. The messages go to standard error here, since standard output
    // is for the names of the files.
    const TRun Invalid = Run("export --to c invalid.txt -o out/invalid.c");
    EXPECT_EQ(Invalid.ExitCode, 1);
    EXPECT_EQ(Invalid.Err, "[Error] invalid.txt (1): 'furlong' is not defined anywhere\n");
    EXPECT_FALSE(fs::exists(Dir / "out" / "invalid.c"));

    for (const char* Arguments : {"export decay.txt -o x.c", "export --to cobol decay.txt -o x.c",
                                  "export --to c decay.txt", "export --to c missing.txt -o x.c"}) {
        SCOPED_TRACE(Arguments);
        EXPECT_EQ(Run(Arguments).ExitCode, 2);
    }
}

// Tools generate sums of many terms: one of 100,000 terms, in the notation (folded to the left as
// it reads) and in CellML (one apply, folded to the right), goes through every command.
TEST_F(Cli, ASumOfAHundredThousandTermsGoesThroughEveryCommand) {
    constexpr int NbOfTerms = 100000;
    std::string Terms = "x";
    std::string Operands = "<ci>x</ci>";
    // Starts at 1 because both strings already hold the first x. That leaves 99,999 to add, for
    // 100,000 terms in all.
    for (int I = 1; I < NbOfTerms; ++I) {
        Terms += "+x";
        Operands += "<ci>x</ci>";
    }
    // Laid out exactly as the formatter does it, with the sum on one line. The expected output can
    // thus be made from it by changing the line ends alone.
    const std::string Text =
        "def model long_sum as\n"
        "   def unit ms from\n      unit second {pref: milli};\n   enddef;\n\n"
        "   def unit per_ms from\n      unit second {pref: milli, expo: -1};\n   enddef;\n\n"
        "   def comp main as\n"
        "      var t: ms;\n      var x: dimensionless {init: 1};\n"
        "      var y: dimensionless;\n      var k: per_ms {init: 1};\n\n"
        "      y = " +
        Terms +
        ";\n"
        "      ode(x, t) = -k*x/y;\n"
        "   enddef;\nenddef;\n";
    WriteFile("sum.txt", Text);
    WriteFile("sum.cellml",
              "<?xml version=\"1.0\"?>\n<model xmlns=\"http://www.cellml.org/cellml/1.0#\" "
              "xmlns:cellml=\"http://www.cellml.org/cellml/1.0#\" name=\"long_sum\">\n"
              " <units name=\"ms\"><unit units=\"second\" prefix=\"milli\"/></units>\n"
              " <units name=\"per_ms\"><unit units=\"second\" prefix=\"milli\" "
              "exponent=\"-1\"/></units>\n"
              " <component name=\"main\">\n"
              "  <variable name=\"t\" units=\"ms\"/>\n"
              "  <variable name=\"x\" units=\"dimensionless\" initial_value=\"1\"/>\n"
              "  <variable name=\"y\" units=\"dimensionless\"/>\n"
              "  <variable name=\"k\" units=\"per_ms\" initial_value=\"1\"/>\n"
              "  <math xmlns=\"http://www.w3.org/1998/Math/MathML\">\n"
              "   <apply><eq/><ci>y</ci><apply><plus/>" +
                  Operands +
                  "</apply></apply>\n"
                  "   <apply><eq/><apply><diff/><bvar><ci>t</ci></bvar><ci>x</ci></apply>\n"
                  "    "
                  "<apply><divide/><apply><times/><apply><minus/><ci>k</ci></apply><ci>x</ci></"
                  "apply><ci>y</ci></apply>\n"
                  "   </apply>\n  </math>\n </component>\n</model>\n");

    // The text as written is the layout, and the CellML file reads as the same text.
    std::string Printed;
    for (char C : Text) {
        if (C == '\n')
            Printed += '\r';
        Printed += C;
    }
    const TRun Format = Run("format sum.txt");
    ASSERT_EQ(Format.ExitCode, 0) << Format.Err;
    // Compared within EXPECT_TRUE, here and below, because EXPECT_EQ would print both texts on a
    // failure, and each is over 200,000 characters long.
    EXPECT_TRUE(Format.Out == Printed);
    const TRun TextOfXml = Run("text sum.cellml");
    ASSERT_EQ(TextOfXml.ExitCode, 0) << TextOfXml.Err;
    EXPECT_TRUE(TextOfXml.Out == Printed);
    // Written as CellML, the sum is one apply again (seven in all, with the other equation's),
    // which reads back.
    const TRun Xml = Run("xml sum.txt -o written.cellml");
    ASSERT_EQ(Xml.ExitCode, 0) << Xml.Err;
    const std::string Written = ReadFile(Dir / "written.cellml");
    // The sum's equation takes two, for eq and plus. The other takes five: eq, diff, divide, times
    // and minus. Written as nested pairs, the sum alone would take 99,999.
    size_t NbOfApplies = 0;
    for (size_t At = Written.find("<apply>"); At != std::string::npos;
         At = Written.find("<apply>", At + 1))
        ++NbOfApplies;
    EXPECT_EQ(NbOfApplies, 7u);
    EXPECT_TRUE(Run("text written.cellml").Out == Printed);

    for (const char* File : {"sum.txt", "sum.cellml"}) {
        SCOPED_TRACE(File);
        const TRun Check = Run(std::string("check ") + File);
        EXPECT_EQ(Check.ExitCode, 0);
        EXPECT_EQ(Check.Err, "");

        // y = 100000·x, and x falls at the rate k·x/y = 1/100000 per ms. The computed
        // variables of a line are those of its own time.
        const TRun Simulation =
            Run(std::string("run ") + File + " --duration 2 --output 1 --step 0.5 --out run.xls");
        ASSERT_EQ(Simulation.ExitCode, 0) << Simulation.Err;
        std::istringstream Data(ReadFile(Dir / "run.xls"));
        std::string Line, Last;
        // Keeps the last line with something on it, which is the one for 2 ms.
        while (std::getline(Data, Line))
            if (!Line.empty())
                Last = Line;
        std::istringstream Values(Last);
        double Time = 0, X = 0, K = 0, Y = 0;
        // Relies on the order of the columns: the time, the state x, the constant k, then the
        // computed y. The \r at the end of the line is a blank to the stream.
        Values >> Time >> X >> K >> Y;
        EXPECT_EQ(Time, 2);
        EXPECT_NEAR(X, 1 - 2.0 / NbOfTerms, 1e-12) << Last;
        // y must be 99,998, that is 100,000 times the x of the same line. A y left over from the
        // start of the last step, at 1.5 ms, would be 99,998.5 and far outside the margin.
        EXPECT_NEAR(Y, NbOfTerms - 2, 1e-6) << Last;

        const TRun Export = Run(std::string("export --to c ") + File + " -o sum.c");
        ASSERT_EQ(Export.ExitCode, 0) << Export.Err;
        const std::string C = ReadFile(Dir / "sum.c");
        // Expects the terms side by side without brackets, whichever way the sum was folded when
        // it was read: in C, brackets around each right-hand part would be nested nearly 100,000
        // deep.
        std::string Sum = "main_y = Y[0]";
        for (int I = 1; I < NbOfTerms; ++I)
            Sum += "+Y[0]";
        EXPECT_NE(C.find(Sum + ";"), std::string::npos);
    }
}

// The single quotes are part of the string and are for the shell: without them the brackets would
// be a syntax error, and the blanks would split the equation into several arguments.
const std::string GatingEquation = "'ode(m, t) = alpha_m*(1{dimensionless}-m)-beta_m*m'";

TEST_F(Cli, EquationIsDrawnBlackOnWhiteAsPngOrSvg) {
    // Offscreen, whatever the display.
    const TRun Png =
        Run("equation " + GatingEquation + " -o m.png", "QT_QPA_PLATFORM=xcb DISPLAY=:98");
    EXPECT_EQ(Png.ExitCode, 0) << Png.Err;
    EXPECT_EQ(Png.Out, "");
    EXPECT_EQ(Png.Err, "");
    const QImage Drawn = Picture("m.png");
    ASSERT_FALSE(Drawn.isNull());
    // The bounds are wide, because the exact size depends on the font found on the machine.
    EXPECT_GT(Drawn.width(), 150);
    EXPECT_LT(Drawn.width(), 600);
    EXPECT_GT(Drawn.height(), 40);
    EXPECT_LT(Drawn.height(), 150);
    int Black = 0, White = 0;
    for (int Y = 0; Y < Drawn.height(); ++Y)
        for (int X = 0; X < Drawn.width(); ++X) {
            // Counts pure black and pure white only. The shades that smooth the edges of the
            // letters are neither, so the minimum for black shows that the strokes have a solid
            // core.
            const QRgb Pixel = Drawn.pixel(X, Y);
            Black += Pixel == qRgb(0, 0, 0);
            White += Pixel == qRgb(255, 255, 255);
        }
    EXPECT_GT(Black, 200);
    EXPECT_GT(White, Drawn.width() * Drawn.height() / 2);

    const TRun Svg = Run("equation " + GatingEquation + " -o m.SVG");
    EXPECT_EQ(Svg.ExitCode, 0) << Svg.Err;
    const std::string Text = ReadFile(Dir / "m.SVG");
    EXPECT_NE(Text.find("<svg"), std::string::npos);
    // Looks for the two numbers with a blank between them, the way a view box gives width and
    // height.
    EXPECT_NE(Text.find(std::to_string(Drawn.width()) + " " + std::to_string(Drawn.height())),
              std::string::npos)
        << "the same size as the PNG";
    // The extension is recognised in capitals too, and the file keeps the name as given. "m.SVG"
    // comes first because the sort is by bytes.
    EXPECT_EQ(Files(), (std::vector<std::string>{"m.SVG", "m.png"}));
}

TEST_F(Cli, EquationOptionsChangeThePicture) {
    ASSERT_EQ(Run("equation " + GatingEquation + " -o default.png").ExitCode, 0);
    const QImage Default = Picture("default.png");
    const struct {
        const char* Options;
        // Compared with the default picture.
        int WidthChange;
        // True for a font size of 24 alone, which shows that 24 is the default and that drawing
        // the same equation twice gives the same file, byte for byte.
        bool SameBytes;
    } Cases[] = {
        {"--font-size 24", 0, true},
        {"--font-size 40", +1, false},
        {"--font-size 7", -1, false},
        // Names spelt out are wider than their letters.
        {"--no-greek", +1, false},
        // "alpha_m" on the line, underscore and all.
        {"--no-subscripts", +1, false},
        {"--monochrome", 0, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Options);
        const TRun R = Run("equation " + GatingEquation + " -o changed.png " + Case.Options);
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        const QImage Changed = Picture("changed.png");
        ASSERT_FALSE(Changed.isNull());
        const int Change = Changed.width() - Default.width();
        // Reduces the difference to its sign, -1, 0 or 1, since the exact number of pixels depends
        // on the font.
        EXPECT_EQ((Change > 0) - (Change < 0), Case.WidthChange) << Changed.width();
        EXPECT_EQ(ReadFile(Dir / "changed.png") == ReadFile(Dir / "default.png"), Case.SameBytes);
        if (std::string(Case.Options) == "--font-size 40") {
            EXPECT_GT(Changed.height(), Default.height());
        }
        // A monochrome picture is stored with one bit for each pixel, the others with 32.
        EXPECT_EQ(Changed.depth(), std::string(Case.Options) == "--monochrome" ? 1 : 32);
    }

    // The closing ";" may be given, with blanks around.
    const TRun Closed =
        Run("equation ' ode(m, t) = alpha_m*(1{dimensionless}-m)-beta_m*m; ' -o closed.png");
    ASSERT_EQ(Closed.ExitCode, 0) << Closed.Err;
    EXPECT_TRUE(ReadFile(Dir / "closed.png") == ReadFile(Dir / "default.png"));
}

TEST_F(Cli, EquationUsageErrorsWriteNothing) {
    // The font sizes 6 and 51 are the whole numbers just outside the range allowed. 'a = b; b =
    // c;' is refused although a closing ';' is allowed, because there is still a second equation
    // before it.
    const struct {
        const char* Arguments;
        const char* Reason;
    } Cases[] = {
        {"equation 'x = y'", "needs -o OUTPUT"},
        {"equation -o x.png", "takes an equation text"},
        {"equation 'x = y' 'y = z' -o x.png", "exactly one equation text"},
        {"equation 'x = y' -o x.jpg", "must end in .png or .svg"},
        {"equation 'x = y' -o x", "must end in .png or .svg"},
        {"equation 'x = y' -o x.png --font-size 6", "whole number from 7 to 50, not '6'"},
        {"equation 'x = y' -o x.png --font-size 51", "whole number from 7 to 50, not '51'"},
        {"equation 'x = y' -o x.png --font-size 12.5", "whole number from 7 to 50, not '12.5'"},
        {"equation 'x = y' -o x.png --font-size ''", "whole number from 7 to 50, not ''"},
        {"equation '' -o x.png", "is empty"},
        {"equation ' \t ' -o x.png", "is empty"},
        {"equation 'a = 1; b = 2' -o x.png", "more than one equation"},
        {"equation 'a = b; b = c;' -o x.png", "more than one equation"},
        {"equation 'x = y' -o x.png --bogus", "unknown option '--bogus'"},
        {"equation 'x = y' -o", "'-o' needs a value"},
        {"equation 'x = y' -o x.png --font-size", "'--font-size' needs a value"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        const TRun R = Run(Case.Arguments);
        EXPECT_EQ(R.ExitCode, 2);
        EXPECT_EQ(R.Out, "");
        EXPECT_EQ(R.Err.rfind("zym-cli: ", 0), 0u) << R.Err;
        EXPECT_NE(R.Err.find(Case.Reason), std::string::npos) << R.Err;
        EXPECT_EQ(R.Err.find('\n'), R.Err.size() - 1);
        // Holds in each case because the test puts no file of its own in the folder.
        EXPECT_TRUE(Files().empty());
    }
    const TRun Help = Run("--help");
    EXPECT_NE(Help.Out.find("equation TEXT -o OUTPUT [--font-size N] [--no-greek] "
                            "[--no-subscripts] [--monochrome]"),
              std::string::npos);
}

TEST_F(Cli, EquationFailuresLeaveTheOutputUntouched) {
    // Wider than any picture drawn, though shallow enough to lay out.
    std::string Wide = "y = abcdefgh";
    // Adds 200 names of eight letters to the first. At the largest font size this one line is
    // wider than the command will draw.
    for (int I = 0; I < 200; ++I)
        Wide += "+abcdefgh";
    // The ';' in the messages is not in the argument: the command closes the equation itself
    // before parsing. So 'y = a +' has its ';' at column 8, and the place reported is the one
    // after it, 9.
    const struct {
        std::string Arguments;
        std::string Err;
    } Cases[] = {
        {"equation 'y = a +' -o out.png",
         "[Error] (1, 9): either an identifier, derivative, number, mathematical function, opening "
         "bracket or mathematical constant is expected, but ';' was found instead\n"},
        {"equation 'y = 1' -o out.svg",
         "[Error] (1, 7): '{' is expected, but ';' was found instead\n"},
        // One equation: the cases' ";" are its own.
        {"equation 'y = sel case a > b: 1; endsel' -o out.png",
         "[Error] (1, 23): '{' is expected, but ';' was found instead\n"},
        {"equation '" + Wide + "' --font-size 50 -o out.png",
         "zym-cli: the equation is too large to draw\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        // Both files are written anew for each case, so that one case cannot hide or cause the
        // failure of the next, and the list of files shows that nothing was left beside them.
        WriteFile("out.png", "keep me");
        WriteFile("out.svg", "keep me too");
        const TRun R = Run(Case.Arguments);
        EXPECT_EQ(R.ExitCode, 1);
        EXPECT_EQ(R.Out, "");
        EXPECT_EQ(R.Err, Case.Err);
        EXPECT_EQ(ReadFile(Dir / "out.png"), "keep me");
        EXPECT_EQ(ReadFile(Dir / "out.svg"), "keep me too");
        EXPECT_EQ(Files(), (std::vector<std::string>{"out.png", "out.svg"}));
    }
    const TRun Unwritable = Run("equation 'x = y' -o missing/out.png");
    EXPECT_EQ(Unwritable.ExitCode, 1);
    // The system's reason, not a guess.
    EXPECT_EQ(Unwritable.Err,
              "zym-cli: the file 'missing/out.png' cannot be written: No such file or directory\n");
}

// A data file as runs write it, some values with a decimal comma: "alpha" ends two columns.
const char* const PlotData =
    "time (ms)\tmembrane_V (mV)\tsodium_channel_m_gate_alpha (per_ms)\t"
    "potassium_channel_n_gate_alpha (per_ms)\tmembrane_i_Stim (uA_per_cm2)\r\n"
    " 0.00000000000000E+0000\t-75\t0,1\t0.05\t0\r\n"
    " 5.00000000000000E-0001\t-74,5\t0.12\t0,06\t-20\r\n"
    " 1.00000000000000E+0000\t10\t2,5\t0.07\t0\r\n"
    " 1.50000000000000E+0000\t35,25\t3\t0.08\t0\r\n"
    " 2.00000000000000E+0000\t-20\t1\t0.09\t0\r\n";

// The listing expected after a name that cannot be resolved: the five headings of the data above
// in the order of the file, the free variable included, each indented by two blanks.
const char* const PlotColumns = "  time (ms)\n"
                                "  membrane_V (mV)\n"
                                "  sodium_channel_m_gate_alpha (per_ms)\n"
                                "  potassium_channel_n_gate_alpha (per_ms)\n"
                                "  membrane_i_Stim (uA_per_cm2)\n";

// Pixels not of the panels' white.
int DrawnPixels(const QImage& Picture) {
    // Compares with pure white, so the smoothed edges of lines and letters count as drawn.
    int Count = 0;
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X)
            Count += Picture.pixel(X, Y) != qRgb(255, 255, 255);
    return Count;
}

// The texts of an SVG file, each between bars; empty when it is not well-formed XML with an
// svg element of that view box around some lines.
std::string SvgTexts(const fs::path& File, const std::string& ViewBox) {
    QFile Svg(QString::fromStdString(File.string()));
    if (!Svg.open(QIODevice::ReadOnly))
        return "";
    QXmlStreamReader Xml(&Svg);
    // With a bar before the first text and after each one, a search for "|mV|" finds a text that
    // is exactly that, and not the end of "membrane_V (mV)".
    std::string Texts = "|";
    bool RootSeen = false, ViewBoxRight = false;
    int Lines = 0;
    while (!Xml.atEnd()) {
        if (Xml.readNext() == QXmlStreamReader::StartElement) {
            // Only the first element is examined, so an svg element further down cannot make up
            // for a wrong root.
            if (!RootSeen)
                ViewBoxRight = Xml.name() == QLatin1String("svg") &&
                               Xml.attributes().value("viewBox") == QString::fromStdString(ViewBox);
            RootSeen = true;
            Lines += Xml.name() == QLatin1String("polyline") || Xml.name() == QLatin1String("path");
        } else if (Xml.isCharacters() && !Xml.isWhitespace()) {
            Texts += Xml.text().toString().simplified().toStdString() + "|";
        }
    }
    // atEnd() also becomes true at a syntax error, so the loop's end does not yet mean that the
    // file was read through. More than five lines or paths must be there, or a file with texts
    // alone would do.
    return !Xml.hasError() && ViewBoxRight && Lines > 5 ? Texts : "";
}

TEST_F(Cli, PlotDrawsTheColumnsAtTheSizeAsked) {
    WriteFile("run.xls", PlotData);
    const struct {
        const char* Arguments;
        int Width, Height;
    } Cases[] = {
        {"plot run.xls --y V -o v.png", 1200, 800},
        {"plot run.xls --y V -o v.png --size 640x480", 640, 480},
        {"plot run.xls --size 300x900 --y membrane_V,i_Stim --y sodium_channel_m_gate_alpha "
         "-o v.PNG",
         300, 900},
        {"plot run.xls --y V --size 20000x100 -o v.png", 20000, 100},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        const TRun R = Run(Case.Arguments);
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        EXPECT_EQ(R.Out, "");
        EXPECT_EQ(R.Err, "");
        const std::vector<std::string> Written = Files();
        // Fatal, because the lines below take the second name. The two files are the data and the
        // picture, whose name differs in case from one command to another.
        ASSERT_EQ(Written.size(), 2u);
        const QImage Drawn = Picture(Written[0] == "run.xls" ? Written[1] : Written[0]);
        EXPECT_EQ(Drawn.width(), Case.Width);
        EXPECT_EQ(Drawn.height(), Case.Height);
        // Grids, labels, legends and curves: more than a few pixels, much less than all.
        const int Drawing = DrawnPixels(Drawn);
        // At the default 1200 by 800 this asks for more than 9,600 pixels drawn and fewer than
        // 480,000.
        EXPECT_GT(Drawing, Drawn.width() * Drawn.height() / 100);
        EXPECT_LT(Drawing, Drawn.width() * Drawn.height() / 2);
        // Each case must find the data file alone, or the count of two files would no longer tell
        // which one is new.
        fs::remove(Dir / (Written[0] == "run.xls" ? Written[1] : Written[0]));
    }
}

TEST_F(Cli, PlotAsSvgNamesTheColumnsInLegendsAndTitles) {
    WriteFile("run.xls", PlotData);
    // Texts must appear as whole texts of the picture, and Absent must not. In the first case the
    // two columns have different units, and the units that stand by themselves are those of the
    // first, mV; the other's appear only within its legend. The names are given by their last
    // part, V for membrane_V.
    const struct {
        const char* Arguments;
        std::vector<std::string> Texts;
        std::vector<std::string> Absent;
    } Cases[] = {
        {"plot run.xls --y V,i_Stim -o v.svg",
         {"membrane_V (mV)", "membrane_i_Stim (uA_per_cm2)", "time (ms)", "mV"},
         {"uA_per_cm2"}},
        // Against the potential: the x title is the potential's, the y title the current's units.
        {"plot run.xls --x V --y i_Stim -o v.svg",
         {"membrane_i_Stim (uA_per_cm2)", "membrane_V (mV)", "uA_per_cm2"},
         {"time (ms)"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        const TRun R = Run(Case.Arguments);
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        const std::string Texts = SvgTexts(Dir / "v.svg", "0 0 1200 800");
        ASSERT_FALSE(Texts.empty());
        for (const std::string& Text : Case.Texts)
            EXPECT_NE(Texts.find("|" + Text + "|"), std::string::npos) << Text << " in " << Texts;
        for (const std::string& Text : Case.Absent)
            EXPECT_EQ(Texts.find("|" + Text + "|"), std::string::npos) << Text << " in " << Texts;
    }
}

TEST_F(Cli, PlotOfUnknownOrAmbiguousNamesListsTheColumns) {
    WriteFile("run.xls", PlotData);
    // Q matches no column and alpha ends two. "membrane" begins two headings but is still no
    // match, since a short name must be the end of a column's name. One wrong name is enough, even
    // beside a valid one.
    const char* const Cases[] = {
        "plot run.xls --y Q -o v.png",           "plot run.xls --y V,alpha -o v.png",
        "plot run.xls --y V --y alpha -o v.png", "plot run.xls --x Q --y V -o v.png",
        "plot run.xls --y membrane -o v.png",
    };
    for (const char* Arguments : Cases) {
        SCOPED_TRACE(Arguments);
        const TRun R = Run(Arguments);
        EXPECT_EQ(R.ExitCode, 2);
        EXPECT_EQ(R.Out, "");
        // The problem, then every column.
        EXPECT_EQ(R.Err.rfind("zym-cli: ", 0), 0u) << R.Err;
        const std::string Listing = std::string("The columns of 'run.xls' are:\n") + PlotColumns;
        // Keeps the subtraction below from wrapping round when the output is shorter than the
        // listing, and asks for something to stand before it: the problem itself.
        ASSERT_GT(R.Err.size(), Listing.size());
        EXPECT_EQ(R.Err.substr(R.Err.size() - Listing.size()), Listing) << R.Err;
        // One line for the problem, one for the listing's heading and five for the columns.
        EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 7) << R.Err;
        EXPECT_EQ(Files(), std::vector<std::string>{"run.xls"});
    }
}

TEST_F(Cli, PlotOfAFileThatDoesNotReadFails) {
    WriteFile("bad.xls", "time (ms)\tmembrane_V (mV)\r\n0\t-75\r\n1\tmany\r\n2\t-70\r\n");
    fs::create_directories(Dir / "folder");
    // What cannot be read gives 2, a folder included. A file that is read but has a word where a
    // number belongs gives 1, and just the start of that message is fixed.
    const struct {
        const char* Arguments;
        int ExitCode;
        const char* Err;
    } Cases[] = {
        {"plot missing.xls --y V -o v.png", 2, "zym-cli: cannot read 'missing.xls'\n"},
        {"plot folder --y V -o v.png", 2, "zym-cli: cannot read 'folder'\n"},
        {"plot bad.xls --y V -o v.png", 1, "zym-cli: bad.xls: "},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        const TRun R = Run(Case.Arguments);
        EXPECT_EQ(R.ExitCode, Case.ExitCode);
        EXPECT_EQ(R.Out, "");
        EXPECT_EQ(R.Err.rfind(Case.Err, 0), 0u) << R.Err;
        EXPECT_FALSE(fs::exists(Dir / "v.png"));
    }

    WriteFile("run.xls", PlotData);
    const TRun Unwritable = Run("plot run.xls --y V -o missing/v.png");
    EXPECT_EQ(Unwritable.ExitCode, 1);
    EXPECT_EQ(Unwritable.Err,
              "zym-cli: the file 'missing/v.png' cannot be written: No such file or directory\n");
}

TEST_F(Cli, PlotUsageErrorsWriteNothing) {
    WriteFile("run.xls", PlotData);
    // The sizes go just past each limit: 20001 is one more than the widest picture, and
    // 10000x10000 has sides that are allowed but 100,000,000 pixels, twice the number permitted.
    // An empty name between commas or after the last one is refused rather than skipped.
    const struct {
        const char* Arguments;
        const char* Reason;
    } Cases[] = {
        {"plot run.xls -o v.png", "needs --y NAME"},
        {"plot run.xls --y V", "needs -o OUTPUT"},
        {"plot --y V -o v.png", "takes a data file"},
        {"plot run.xls other.xls --y V -o v.png", "exactly one data file"},
        {"plot run.xls --y V -o v.jpg", "must end in .png or .svg"},
        {"plot run.xls --y V -o v", "must end in .png or .svg"},
        {"plot run.xls --y V,,i_Stim -o v.png", "'--y' needs column names separated by commas"},
        {"plot run.xls --y V, -o v.png", "'--y' needs column names separated by commas"},
        {"plot run.xls --y '' -o v.png", "'--y' needs column names separated by commas"},
        {"plot run.xls --x '' --y V -o v.png", "'--x' needs a column name"},
        {"plot run.xls --y V -o v.png --bogus", "unknown option '--bogus'"},
        {"plot run.xls --y", "'--y' needs a value"},
        {"plot run.xls --y V -o", "'-o' needs a value"},
        {"plot run.xls --y V -o v.png --size", "'--size' needs a value"},
        {"plot run.xls --y V -o v.png --size 0x10", "'--size' needs WIDTHxHEIGHT"},
        {"plot run.xls --y V -o v.png --size 20001x10", "not '20001x10'"},
        {"plot run.xls --y V -o v.png --size 10000x10000", "at most 50000000 pixels"},
        {"plot run.xls --y V -o v.png --size 640", "not '640'"},
        {"plot run.xls --y V -o v.png --size 640x", "not '640x'"},
        {"plot run.xls --y V -o v.png --size x480", "not 'x480'"},
        {"plot run.xls --y V -o v.png --size 640x480x2", "not '640x480x2'"},
        {"plot run.xls --y V -o v.png --size -640x480", "not '-640x480'"},
        {"plot run.xls --y V -o v.png --size 64.5x480", "not '64.5x480'"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments);
        const TRun R = Run(Case.Arguments);
        EXPECT_EQ(R.ExitCode, 2);
        EXPECT_EQ(R.Out, "");
        EXPECT_EQ(R.Err.rfind("zym-cli: ", 0), 0u) << R.Err;
        EXPECT_NE(R.Err.find(Case.Reason), std::string::npos) << R.Err;
        EXPECT_EQ(R.Err.find('\n'), R.Err.size() - 1);
        // The data file is still there and nothing has joined it.
        EXPECT_EQ(Files(), std::vector<std::string>{"run.xls"});
    }
    const TRun Help = Run("--help");
    EXPECT_NE(Help.Out.find("plot DATAFILE [--x NAME] --y NAME[,NAME...] [--y ...] -o OUTPUT "
                            "[--size WxH]"),
              std::string::npos);
}

TEST_F(Cli, PlotOfARunOfAPublishedModel) {
    // Skips by returning from the function it stands in, so it must be in the test's own body,
    // before the model is needed.
    ZYM_SKIP_WITHOUT_SHARED_MODELS();
    // The stimulus at 100 ms, and the action potential after it.
    const fs::path Model = SharedModels::Folder() / "real" / "luo_rudy_1991.cellml";
    // 400 ms reach well past the stimulus. The step of 0.01 ms makes this 40,000 steps with 401
    // points written, the start included.
    const TRun Simulation = Run("run '" + Model.string() +
                                "' --duration 400 --output 1 --step 0.01 --integrator euler "
                                "--out lr.xls");
    ASSERT_EQ(Simulation.ExitCode, 0) << Simulation.Err;
    const TRun Plot = Run("plot lr.xls --y membrane_V -o lr.png");
    ASSERT_EQ(Plot.ExitCode, 0) << Plot.Err;
    const QImage Drawn = Picture("lr.png");
    ASSERT_EQ(Drawn.size(), QSize(1200, 800));
    EXPECT_GT(DrawnPixels(Drawn), 12000);
    // The curve in the first plot colour, across the width.
    int Curve = 0;
    // Counts the pixels that have exactly the curve's colour, so smoothed edges and the grid do
    // not add to it. More than 1200 is over one for each column of the picture on average.
    for (int Y = 0; Y < Drawn.height(); ++Y)
        for (int X = 0; X < Drawn.width(); ++X)
            Curve += Drawn.pixel(X, Y) == qRgb(0, 90, 200);
    EXPECT_GT(Curve, 1200);
}

} // namespace
