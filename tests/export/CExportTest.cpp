// C and C++ exports: their layout. CExportProofTest.cpp proves with gcc and g++ that they
// compute what ZYM computes.

#include "CellMLAPIToCFileEngine.h"
#include "CellMLASCIIToCellMLAPIEngine.h"
#include "ExportTestSupport.h"

#include <fstream>

namespace {

using namespace ExportTest;
// These tests build a small model from notation text, run the C and C++ export engines on it and
// compare the generated text with what is written out here. Parse() turns the text into a checked
// model, which an engine then writes as a header and a source file into the test's own temporary
// folder. The files are read back in binary, so the CR LF line ends are part of what is compared.
// ComputeBody() cuts out the equations where only they matter, and the number cases call the
// formatter directly, without a model or a file.
class CExport : public ::testing::Test {
  protected:
    void SetUp() override {
        // Parse() quotes the last message when it fails, so a message left by an earlier test
        // would be blamed on this one.
        CommonModule().ClearMsgs();
        // The test's name is part of the folder's name, so different tests running at the same
        // time do not delete each other's files.
        Dir = fs::temp_directory_path() /
              ("zym-c-export-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was killed never reached TearDown(), so its leftovers are removed before the
        // folder is made anew.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    // The checks are EXPECT and not ASSERT because a fatal assertion needs a function returning
    // void. After a failure the model is therefore still returned and the caller goes on with it.
    std::unique_ptr<TCellMLModel> Parse(const std::string& Text) {
        auto Model = std::make_unique<TCellMLModel>("m.txt");
        TCellMLASCIIToCellMLAPIEngine Parser("m.txt", Text, Model.get());
        Parser.Execute();
        EXPECT_FALSE(Parser.ErrorFound)
            << (CommonModule().Msgs().empty() ? "" : CommonModule().Msgs().back().Line);
        EXPECT_TRUE(Model->IsValid())
            << (CommonModule().Msgs().empty() ? "" : CommonModule().Msgs().back().Line);
        return Model;
    }

    fs::path Dir;
};

// The lines of the body of compute(), without the heading comment.
std::vector<std::string> ComputeBody(const std::string& Source) {
    std::vector<std::string> Lines;
    std::istringstream Stream(Source);
    bool Inside = false;
    for (std::string Line; std::getline(Stream, Line);) {
        // getline() splits at the line feed only, so the carriage return is still at the end of
        // each line.
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        // rfind() with position 0 is a prefix test: a line counts only when it starts with these
        // words in its first column, which an "extern void compute" declaration does not.
        if (Line.rfind("void compute", 0) == 0) {
            Inside = true;
            continue;
        }
        // Only a brace in the first column ends the body; an indented one inside it would be kept
        // as a line.
        if (Inside && Line == "}")
            break;
        // Blank lines are kept on purpose: the expected lists check the spacing between statements
        // too.
        if (Inside && Line != "{" && Line.find("// t: time") == std::string::npos)
            Lines.push_back(Line);
    }
    return Lines;
}

TEST_F(CExport, ExpressionsAndStatements) {
    // V is the only variable with a rate, so it is Y[0] and its rate dY[0] in the output, while
    // the others keep their names behind the component's: k becomes c_k.
    auto Model = Parse(R"(def model m as def comp c as
var t: second; var V: dimensionless {init: -80}; var k: dimensionless {init: 1.5e-3};
var a: dimensionless; var b: dimensionless; var x: dimensionless; var y: dimensionless; var z: dimensionless;
a = k*3{dimensionless}+pow(V, 2{dimensionless})-pow(V, 2.5{dimensionless})+root(V, 3{dimensionless})+sqrt(k)+log(V, 2{dimensionless});
b = a/(k*V)-a/(k/V)-a/sec(V)-(a-(V+k));
ode(V, t) = -(a+b)/1{second}*-k;
x = sel case (V < a) and (a < b): 1{dimensionless}; case V > 1e15{dimensionless}: 2{dimensionless}; otherwise: 3{dimensionless}; endsel;
y = sel case V == 0.00009{dimensionless}: 1{dimensionless}; endsel;
z = not(a)+not(a < b)+acsc(V)+coth(V)+abs(V)+ln(V)+log(V)+floor(V)+ceil(V);
enddef; enddef;)");
    const fs::path Source = Dir / "m.c";
    TCellMLAPIToCFileEngine Exporter(Model.get(), (Dir / "m.h").string(), Source.string());
    Exporter.Execute();
    ASSERT_FALSE(Exporter.ErrorFound);
    // Functions that C lacks are spelled out: sec(V) as 1/cos(Y[0]), log(V, 2) as
    // log(Y[0])/log(2.0). The root's 3 must be written 3.0, as 1/((3)) would be an integer
    // division giving 0. A sel without otherwise ends without an else.
    EXPECT_EQ(ComputeBody(ReadFile(Source)),
              (std::vector<std::string>{
                  "",
                  "   c_a = c_k*3.0+pow(Y[0], 2.0)-pow(Y[0], 2.5)+pow(Y[0], "
                  "1/((3.0)))+sqrt(c_k)+log(Y[0])/log(2.0);",
                  "   c_b = c_a/(c_k*Y[0])-c_a/(c_k/Y[0])-c_a/(1/cos(Y[0]))-(c_a-(Y[0]+c_k));",
                  "   dY[0] = -(c_a+c_b)/1.0*-c_k;",
                  "",
                  "   if ((Y[0] < c_a) && (c_a < c_b))",
                  "      c_x = 1.0;",
                  "   else if (Y[0] > 1E15)",
                  "      c_x = 2.0;",
                  "   else",
                  "      c_x = 3.0;",
                  "",
                  "   if (Y[0] == 9E-5)",
                  "      c_y = 1.0;",
                  "",
                  "   c_z = !c_a+!(c_a < "
                  "c_b)+asin(1/(Y[0]))+1/"
                  "tanh(Y[0])+fabs(Y[0])+log(Y[0])+log10(Y[0])+floor(Y[0])+ceil(Y[0]);",
              }));
}

TEST_F(CExport, FileLayouts) {
    // Constants but no state variables; factorial used.
    auto Model = Parse(
        "def model cell as def comp c as var n: dimensionless {init: 5}; var f: dimensionless; "
        "f = fact(n); enddef; enddef;");
    TCellMLAPIToCFileEngine C(Model.get(), (Dir / "cell.h").string(), (Dir / "cell.c").string());
    C.Execute();
    TCellMLAPIToCPPFileEngine Cpp(Model.get(), (Dir / "cell.hpp").string(),
                                  (Dir / "cell.cpp").string());
    Cpp.Execute();
    const std::string CSource = ReadFile(Dir / "cell.c");
    const std::string CHeader = ReadFile(Dir / "cell.h");
    const std::string Header = ReadFile(Dir / "cell.hpp");
    EXPECT_NE(CSource.find("#include \"cell.h\"\r\n"), std::string::npos);
    EXPECT_EQ(CSource.find("dY["), std::string::npos);
    // For the model's n = 5 the loop multiplies 5, 4, 3 and 2 into res and stops at 1 with 120.
    // For 0 it never runs and the result is 1. The NaN test comes first because every ordered
    // comparison with NaN is false, so the function would otherwise return 1.
    EXPECT_NE(
        CSource.find(
            "double fact(double n)\r\n{\r\n   double res = 1;\r\n\r\n   if (n != n)\r\n      "
            "return n;   // NaN\r\n"
            "   if (n > 170)\r\n      return INFINITY;   // beyond the largest double\r\n\r\n   "
            "while (n > 1)\r\n      res *= n--;\r\n\r\n   return res;\r\n}\r\n"),
        std::string::npos);
    EXPECT_NE(CSource.find("   c_n = 5.0;   // dimensionless\r\n"), std::string::npos);
    // Sections inside init() are indented, their separators 75 characters after the marker.
    EXPECT_NE(CSource.find("   //" + std::string(75, '-') + "\r\n   // Constants\r\n"),
              std::string::npos);
    EXPECT_NE(CHeader.find("#ifndef __CELL_H__\r\n#define __CELL_H__\r\n"), std::string::npos);
    // The two headers differ here: without state variables the C header leaves the count out,
    // while the C++ header below defines it as 0.
    EXPECT_EQ(CHeader.find("_NB_OF_STATE_VARIABLES_"), std::string::npos);
    EXPECT_NE(CHeader.find("extern double fact(double n);\r\nextern void init();\r\nextern void "
                           "compute(double t);\r\n"),
              std::string::npos);
    EXPECT_NE(Header.find("#ifndef __CELL_HPP__"), std::string::npos);
    EXPECT_NE(Header.find("#define _NB_OF_STATE_VARIABLES_ 0\r\n"), std::string::npos);
    EXPECT_NE(Header.find("class Tcell\r\n{\r\n   public:\r\n"), std::string::npos);
    // Separators end at column 80 whatever their indent: 6 spaces, 2 slashes and 72 dashes here, 3
    // + 2 + 75 inside init() above.
    EXPECT_NE(Header.find("      //" + std::string(72, '-') + "\r\n"), std::string::npos);
    EXPECT_NE(ReadFile(Dir / "cell.cpp").find("void Tcell::compute(const double& t)\r\n"),
              std::string::npos);
    // Never two blank lines in a row, never an indented blank line.
    for (const std::string& Text : {CSource, CHeader, Header}) {
        // Three line ends in a row are two blank lines; a single blank line gives only two.
        EXPECT_EQ(Text.find("\r\n\r\n\r\n"), std::string::npos);
        EXPECT_EQ(Text.find("   \r\n"), std::string::npos);
    }

    // Without factorial: no such section or declaration.
    auto Plain = Parse(
        "def model cell as def comp c as var n: dimensionless {init: 5}; var f: dimensionless; "
        "f = n; enddef; enddef;");
    TCellMLAPIToCFileEngine PlainC(Plain.get(), (Dir / "plain.h").string(),
                                   (Dir / "plain.c").string());
    PlainC.Execute();
    // This is a plain substring search, so no name in the model or of its files may contain
    // "fact".
    EXPECT_EQ(ReadFile(Dir / "plain.c").find("fact"), std::string::npos);
    EXPECT_EQ(ReadFile(Dir / "plain.h").find("fact"), std::string::npos);
}

TEST_F(CExport, NumbersAsTheLanguageReadsThem) {
    // Whole numbers gain ".0" so that C takes them as doubles. The cases pin where the exponent
    // form starts: 0.0001 stays as it is but 0.00009 becomes 9E-5, and 1e15 is already 1E15.
    const struct {
        const char* In;
        const char* Out;
    } Cases[] = {{"3", "3.0"},
                 {"2.50", "2.5"},
                 {"1e-3", "0.001"},
                 {"0.0001", "0.0001"},
                 {"0.00009", "9E-5"},
                 {"0.000012", "1.2E-5"},
                 {"1e20", "1E20"},
                 {"0", "0.0"},
                 {"-80", "-80.0"},
                 {"1.5e-3", "0.0015"},
                 {"1e15", "1E15"},
                 // Fifteen digits would round past the largest double, which C reads as infinity.
                 {"1.7976931348623157e308", "1.7976931348623157E308"},
                 {"1.23456789012346e1", "12.3456789012346"}};
    for (const auto& Case : Cases)
        EXPECT_EQ(TCellMLAPIExportEngine::OutputNb(Case.In), Case.Out) << Case.In;
}

} // namespace
