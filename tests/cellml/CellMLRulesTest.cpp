// The rules of CellML 1.0 checked on CellML files: those about the XML itself, which reading
// reports with the XML line, and those about the model, which validation reports; then the
// public validation suite and the published models of the shared corpus.

#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "SharedModels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs CellML files through reading and validation and compares the verdict and the error texts
// with what is expected. Check() does this for one file and collects the errors from the message
// list of CommonModule(), which is shared and therefore cleared before each use. Two table tests
// wrap small pieces of content in Head and a closing tag through Write() and expect exact
// messages. The remaining tests use a root element of their own or the files of the shared corpus,
// where mostly the verdict counts. The fixture turns messages on and gives each test a temporary
// folder.
const std::string Head = "<?xml version=\"1.0\"?>\n"
                         "<model name=\"m\" xmlns=\"http://www.cellml.org/cellml/1.0#\"\n"
                         "       xmlns:cellml=\"http://www.cellml.org/cellml/1.0#\"\n"
                         "       xmlns:cmeta=\"http://www.cellml.org/metadata/1.0#\"\n"
                         "       xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
                         "       xmlns:fruit=\"http://fruit.org\">\n";

// Read and Valid are kept apart because a file can fail at two stages: a breach found while
// reading leaves both false, one found by validation leaves Read true and Valid false.
struct TResult {
    bool Read = false;
    bool Valid = false;
    std::vector<std::string> Errors;
};

// Reads a file and, when it could be read, validates the model, as 'zym-cli check' does.
TResult Check(const std::string& FileName) {
    // The message list belongs to the module, not to the model, so without this the errors of the
    // previous file would be counted for this one.
    CommonModule().ClearMsgs();
    TResult Result;
    TCellMLModel Model(FileName);
    // The reader fills the Model made just above, so validation has something to look at only
    // after Execute() has run.
    TCellMLFileToCellMLAPIEngine Reader(FileName, true, &Model);
    Reader.Execute();
    Result.Read = !Reader.ErrorFound;
    // The && keeps IsValid() from being called on a model that was not read, so after a failed
    // read the list holds no validation errors that merely follow from the missing parts.
    Result.Valid = Result.Read && Model.IsValid();
    // Only messages of the kind Error are copied. Other kinds do not appear in Errors and so
    // cannot make a table case fail.
    for (const TMessage& Msg : CommonModule().Msgs())
        if (Msg.Kind == TMsgKind::Error)
            Result.Errors.push_back(Msg.Text);
    return Result;
}

class CellMLRules : public ::testing::Test {
  protected:
    void SetUp() override {
        CommonModule().ClearMsgs();
        // Check() learns the error texts only from recorded messages, so recording must be on
        // whatever ran earlier in the process.
        CommonModule().MsgsEnabled = true;
        // The name of the running test is part of the folder name, so two different tests of this
        // fixture can run at the same time in separate processes without sharing files.
        Dir = fs::temp_directory_path() /
              (std::string("zym-rules-test-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before TearDown() may have left, so that the test starts
        // with an empty folder.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    // A model m made of the given content, which starts on line 7.
    std::string Write(const std::string& Content) {
        // The name is the same at each call, so a case overwrites the file of the case before it.
        // A test can therefore use only the file written last.
        const fs::path Path = Dir / "m.cellml";
        std::ofstream(Path, std::ios::binary) << Head << Content << "\n</model>\n";
        return Path.string();
    }

    fs::path Dir;
};

// A row may leave out Read, which is then true. Three outcomes can be written: no errors for a
// valid model, errors alone for a breach found by validation, and errors with false for one found
// while reading.
struct TCase {
    const char* Name;
    std::string Content;
    std::vector<std::string> Errors; // every error, in order; none: the model is valid
    bool Read = true;                // false: reading itself fails
};

// Goes through a table in which a row is mostly about one rule, with sound rows among them to show
// what a rule must still let pass, such as extension elements with text, prefixed CellML elements
// or a relationship in another namespace.
TEST_F(CellMLRules, EachRuleReportsItsBreach) {
    // A single variable with a value and an 'out' interface. It is the first row by itself, to
    // show that the frame around the content adds no error, and the base of the pair below.
    const std::string Sound = "<component name=\"A\"><variable name=\"a\" units=\"volt\" "
                              "public_interface=\"out\" initial_value=\"1\"/></component>\n";
    // Gives B a variable that is also 'out'. The pair becomes wrong only through the connection
    // added in its row, where one side would have to be 'in'.
    const std::string TwoComponents = Sound +
                                      "<component name=\"B\"><variable name=\"a\" units=\"volt\" "
                                      "public_interface=\"out\"/></component>\n";
    const std::vector<TCase> Cases = {
        {"a sound model", Sound, {}},
        {"a misplaced CellML element",
         "<variable name=\"x\" units=\"volt\"/>",
         {"the 'variable' element on line 7 is out of place in the 'model' element on line 6, "
          "which "
          "holds 'units', 'component', 'group' and 'connection' elements only (CellML 1.0, section "
          "3.4.1.1)"},
         false},
        {"a misplaced MathML element",
         "<units name=\"u\"><unit units=\"volt\">\n"
         "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"/></unit></units>",
         {"the 'math' element on line 8 is out of place in the 'unit' element on line 7, which "
          "holds no "
          "CellML or MathML element (CellML 1.0, section 5.4.2.1)"},
         false},
        {"an element of no namespace",
         "<component name=\"A\"><pear xmlns=\"\"/></component>",
         {"the 'pear' element on line 7 is out of place in the 'component' element on line 7: it "
          "belongs "
          "to no namespace, so it is neither CellML nor an extension (CellML 1.0, section 2.4.3)"},
         false},
        {"attributes CellML does not define",
         "<component name=\"A\" fruit=\"pear\" cellml:fruit=\"pear\"/>",
         {"the 'fruit' attribute of the 'component' element on line 7 is not one of its attributes "
          "('name') (CellML 1.0, section 2.4.2)",
          "the 'cellml:fruit' attribute of the 'component' element on line 7 is in the CellML "
          "namespace, "
          "which gives no meaning to attributes with a prefix (CellML 1.0, section 2.4.2)"},
         false},
        {"metadata out of place",
         "<component name=\"A\" cmeta:name=\"a\">\n<cmeta:note/>\n<rdf:Description/>\n</component>",
         {"the 'cmeta:name' attribute of the 'component' element on line 7 is in the metadata "
          "namespace, "
          "whose only attribute is 'id' (CellML 1.0, section 2.4.3)",
          "the 'cmeta:note' element on line 8 is out of place in the 'component' element on line "
          "7: the "
          "metadata namespace has no elements (CellML 1.0, section 2.4.3)",
          "the 'rdf:Description' element on line 9 is out of place in the 'component' element on "
          "line 7: "
          "metadata stands in an 'RDF' element of the RDF namespace (CellML 1.0, section 2.4.3)"},
         false},
        {"CellML inside an extension",
         "<fruit:basket cellml:name=\"b\">\n<component name=\"A\"/></fruit:basket>",
         {"the 'cellml:name' attribute of the extension element 'fruit:basket' on line 7 is in the "
          "CellML "
          "namespace, which extensions cannot use (CellML 1.0, section 2.4.3)",
          "the 'component' element on line 8 is inside the extension element 'fruit:basket' on "
          "line 7, "
          "where no CellML element can stand (CellML 1.0, section 2.4.3)"},
         false},
        {"extensions and metadata where they may stand",
         "<fruit:basket fruit:size=\"big\"><fruit:pear>ripe</fruit:pear></fruit:basket>\n"
         "<component name=\"A\" cmeta:id=\"A\" "
         "fruit:colour=\"red\"><rdf:RDF><rdf:Description/></rdf:RDF>"
         "</component>",
         {}},
        {"text between elements",
         "<component name=\"A\">\n  Some words.\n</component>",
         {"the 'component' element on line 7 holds the text 'Some words.', where only elements can "
          "stand "
          "(CellML 1.0, section 2.4.4)"},
         false},
        {"a cmeta:id used twice",
         "<component name=\"A\" cmeta:id=\"x\"/>\n<component name=\"B\" cmeta:id=\"x\"/>",
         {"the cmeta:id 'x' of the 'component' element on line 8 is already that of the "
          "'component' "
          "element on line 7 (CellML 1.0, section 8.4.1)"},
         false},
        {"an empty number",
         "<component name=\"A\"><variable name=\"a\" units=\"volt\" "
         "initial_value=\"\"/></component>",
         {"the 'initial_value' attribute of the 'variable' element on line 7 is empty, where a "
          "number is "
          "expected (CellML 1.0, section 3.4.3.7)"},
         false},
        {"a relationship given twice",
         "<component name=\"A\"/><component name=\"B\"/>\n<group>\n"
         "<relationship_ref relationship=\"encapsulation\"/>\n<relationship_ref "
         "relationship=\"encapsulation\"/>\n"
         "<component_ref component=\"A\"><component_ref component=\"B\"/></component_ref></group>",
         {"the 'relationship_ref' element on line 10 gives the group the relationship "
          "'encapsulation' again, "
          "after the 'relationship_ref' element on line 9 (CellML 1.0, section 6.4.2.5)"},
         false},
        {"a relationship of another vocabulary",
         "<component name=\"A\"/><component name=\"B\"/>\n<group><relationship_ref "
         "fruit:relationship=\"tree\"/>"
         "<component_ref component=\"A\"><component_ref component=\"B\"/></component_ref></group>",
         {}},
        {"two outputs mapped to each other",
         TwoComponents + "<connection><map_components component_1=\"A\" component_2=\"B\"/>\n"
                         "<map_variables variable_1=\"a\" variable_2=\"a\"/></connection>",
         {"'A.a' and 'B.a' face each other through the public interface of 'A.a' and the public "
          "interface "
          "of 'B.a', one of which must be 'in' and the other 'out' (CellML 1.0, section 3.4.6.4)"}},
        {"cousins mapped, their encapsulation split over two groups",
         "<component name=\"A\"/><component name=\"AA\"><variable name=\"a\" units=\"volt\" "
         "private_interface=\"out\" initial_value=\"1\"/></component>\n"
         "<component name=\"B\"/><component name=\"BB\"><variable name=\"a\" units=\"volt\" "
         "private_interface=\"in\"/></component>\n"
         "<group><relationship_ref relationship=\"encapsulation\"/>"
         "<component_ref component=\"A\"><component_ref "
         "component=\"AA\"/></component_ref></group>\n"
         "<group><relationship_ref relationship=\"encapsulation\"/>"
         "<component_ref component=\"B\"><component_ref "
         "component=\"BB\"/></component_ref></group>\n"
         "<connection><map_components component_1=\"AA\" component_2=\"BB\"/>"
         "<map_variables variable_1=\"a\" variable_2=\"a\"/></connection>",
         {"'AA.a' and 'BB.a' cannot be mapped: their components are neither siblings nor parent "
          "and child in "
          "the encapsulation hierarchy (CellML 1.0, section 3.4.6.4)"}},
        {"prefixed CellML elements",
         "<cellml:component name=\"A\"><cellml:variable name=\"a\" units=\"volt\" "
         "initial_value=\"1\"/>"
         "</cellml:component>",
         {}},
        {"not a number, infinity and semantics",
         "<component name=\"A\"><variable name=\"a\" units=\"volt\"/><variable name=\"b\" "
         "units=\"volt\"/>\n"
         "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">"
         "<apply><eq/><ci>a</ci><notanumber/></apply>"
         "<semantics><apply><eq/><ci>b</ci><infinity/></apply><annotation>b is "
         "infinite</annotation></semantics>"
         "</math></component>",
         {}},
    };
    for (const TCase& Case : Cases) {
        // The checks below are the same lines for each case, so the trace adds the case's name to
        // a failure message.
        SCOPED_TRACE(Case.Name);
        const TResult Result = Check(Write(Case.Content));
        EXPECT_EQ(Result.Read, Case.Read);
        // The expected verdict is not stored in the table but follows from it: a case is valid
        // exactly when it lists no errors.
        EXPECT_EQ(Result.Valid, Case.Errors.empty());
        // Compares the whole lists, so an extra message, a missing one or a different order fails
        // as well as a changed text.
        EXPECT_EQ(Result.Errors, Case.Errors);
    }
}

TEST_F(CellMLRules, TheRootMustBeACellMLModel) {
    const fs::path Path = Dir / "root.cellml";
    std::ofstream(Path, std::ios::binary)
        << "<model name=\"m\" xmlns=\"http://example.org/other\"/>\n";
    const TResult Result = Check(Path.string());
    EXPECT_FALSE(Result.Read);
    EXPECT_EQ(Result.Errors,
              std::vector<std::string>{
                  "the 'model' element on line 1 cannot be the root of a CellML 1.0 file, which is "
                  "a 'model' element of the namespace 'http://www.cellml.org/cellml/1.0#' (CellML "
                  "1.0, section 2.2.2)"});
}

// The suite's files tell by their folder whether they are valid CellML 1.0. ZYM classifies at
// least this many of them right; the others are ZYM's own limits (reactions, names that are
// keywords of the text notation or start with a digit, derivatives of higher order) and rules
// for computing a model (free variable in seconds, equations with a variable on the left).
TEST_F(CellMLRules, ValidationSuiteIsClassified) {
    ZYM_SKIP_WITHOUT_SHARED_MODELS();
    int Right = 0;
    int Total = 0;
    for (const char* Folder : {"valid", "invalid"}) {
        // The conversion to std::string is needed: == between two character pointers would compare
        // addresses, not the text.
        const bool Valid = std::string(Folder) == "valid";
        for (const fs::path& File :
             SharedModels::CellMLFiles(SharedModels::Folder() / "suite" / Folder)) {
            ++Total;
            // A file that cannot be read also has Valid false, so under "invalid" it counts as
            // right whichever of the two stages turned it down. Under "valid" it counts as wrong.
            if (Check(File.string()).Valid == Valid)
                ++Right;
        }
    }
    // The exact total catches a suite that is incomplete or has changed, which the lower bound
    // alone could hide.
    EXPECT_EQ(Total, 393);
    // Leaves room for 393 - 376 = 17 files judged differently from their folder. A change that
    // gets more files right still passes.
    EXPECT_GE(Right, 376);
}

// Files of the suite whose verdict rests on one rule each, named with the verdict they get.
TEST_F(CellMLRules, SuiteFilesGetTheirVerdict) {
    ZYM_SKIP_WITHOUT_SHARED_MODELS();
    // The total in the test above cannot tell which files were right, so one gained could cover
    // one lost. These files are therefore held to their verdict by name, which here agrees with
    // the folder each one is in.
    const std::vector<std::pair<std::string, bool>> Files = {
        {"valid/3.4.4.1.connection_with_one_map_variables.cellml", true},
        {"valid/6.4.3.2.component_ref_split_named.cellml", true},
        {"valid/6.4.3.2.component_ref_split_unnamed_1.cellml", true},
        {"invalid/4.math_overdefined.cellml", false},
        {"invalid/5.4.2.3.unit_prefix_real.cellml", false},
        {"invalid/6.4.3.2.component_ref_cycle_1.cellml", false},
        {"invalid/6.4.3.2.component_ref_cycle_8.cellml", false},
        {"invalid/6.4.3.2.component_ref_duplicate_child_3.cellml", false},
        {"invalid/6.4.3.2.component_ref_duplicate_child_4.cellml", false},
        {"invalid/6.4.3.2.component_ref_no_children_containment.cellml", false},
        {"invalid/6.4.3.2.component_ref_overlapping_encapsulation.cellml", false},
    };
    for (const auto& [Name, Valid] : Files) {
        SCOPED_TRACE(Name);
        // The names already contain the folder, so joining them to the suite's path is enough.
        // Only the verdict is compared, so the wording of the messages can change without touching
        // this list.
        const TResult Result = Check((SharedModels::Folder() / "suite" / Name).string());
        EXPECT_EQ(Result.Valid, Valid);
    }
}

// Same method as the first table, but these breaches concern the model's meaning and not its XML.
// No row sets Read to false, so reading must succeed throughout and an expected error has to come
// from validation.
TEST_F(CellMLRules, DefinitionsNumbersAndHierarchies) {
    // The common end of the messages about 'containment' groups, added to the part that names the
    // components.
    const std::string Containment =
        " by the groups of 'containment' type (CellML 1.0, section 6.4.3.2)";
    // Three components without variables, so the rows that start with them can go wrong only
    // through the groups they add.
    const std::string ThreeComponents =
        "<component name=\"A\"/><component name=\"B\"/><component name=\"C\"/>\n";
    // Only the opening tag; a row that uses it must close the math element itself.
    const std::string Math = "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">";
    // Rows often come in pairs around a limit: the prefixes " -3 " and "+2" pass although one has
    // spaces and the other a sign, while "1.0" fails; a derivative of degree 1 passes and one of
    // degree 2 does not. A message can be expected twice: A has its children given in two groups
    // and is reported for both, and C stands inside A once directly and once through B. B inside
    // both A and C is accepted, because there the groups are of the 'containment' type.
    const std::vector<TCase> Cases = {
        {"numbers too large for a double are infinity",
         "<units name=\"u\"><unit units=\"volt\" multiplier=\"999e999\"/></units>\n"
         "<component name=\"A\"><variable name=\"x\" units=\"volt\" initial_value=\"-999e999\"/>"
         "<variable name=\"y\" units=\"volt\"/>\n" +
             Math +
             "<apply><eq/><ci>y</ci><apply><plus/><ci>x</ci><cn cellml:units=\"volt\">999e999</cn>"
             "</apply></apply></math></component>",
         {}},
        {"a prefix that is a real number",
         "<units name=\"u\"><unit units=\"volt\" prefix=\"1.0\"/></units>",
         {"the prefix must be either a name of a prefix (e.g. 'centi') or an integer"}},
        {"integer prefixes",
         "<units name=\"u\"><unit units=\"volt\" prefix=\" -3 \"/><unit units=\"metre\" "
         "prefix=\"+2\"/></units>",
         {}},
        {"a first derivative written with its degree, in units",
         "<component name=\"A\"><variable name=\"t\" units=\"second\"/>"
         "<variable name=\"V\" units=\"volt\" initial_value=\"0\"/>\n" +
             Math +
             "<apply><eq/><apply><diff/><bvar><ci>t</ci></bvar><degree><cn "
             "cellml:units=\"dimensionless\">1</cn>"
             "</degree><ci>V</ci></apply><cn "
             "cellml:units=\"volt_per_second\">1</cn></apply></math></component>\n"
             "<units name=\"volt_per_second\"><unit units=\"volt\"/><unit units=\"second\" "
             "exponent=\"-1\"/></units>",
         {}},
        {"a second derivative stays ZYM's limit",
         "<component name=\"A\"><variable name=\"t\" units=\"second\"/>"
         "<variable name=\"V\" units=\"volt\" initial_value=\"0\"/>\n" +
             Math +
             "<apply><eq/><apply><diff/><bvar><ci>t</ci></bvar><degree><cn "
             "cellml:units=\"dimensionless\">2</cn>"
             "</degree><ci>V</ci></apply><cn "
             "cellml:units=\"volt\">1</cn></apply></math></component>",
         {"the left hand side of an equation must be a variable or the derivative of a variable"}},
        {"an 'in' variable that nothing feeds",
         "<component name=\"A\"><variable name=\"x\" units=\"volt\" "
         "public_interface=\"in\"/></component>",
         {}},
        {"a variable both initialised and computed",
         "<component name=\"A\"><variable name=\"x\" units=\"volt\" initial_value=\"1\"/>\n" +
             Math +
             "<apply><eq/><ci>x</ci><cn cellml:units=\"volt\">2</cn></apply></math></component>",
         {"the variable 'x' cannot be both initialised and computed"}},
        {"a component contained in two components",
         ThreeComponents + "<group><relationship_ref relationship=\"containment\"/><component_ref "
                           "component=\"A\">"
                           "<component_ref component=\"B\"/></component_ref></group>\n"
                           "<group><relationship_ref relationship=\"containment\"/><component_ref "
                           "component=\"C\">"
                           "<component_ref component=\"B\"/></component_ref></group>",
         {}},
        {"children of a contained component given twice",
         ThreeComponents + "<group><relationship_ref relationship=\"containment\"/><component_ref "
                           "component=\"A\">"
                           "<component_ref component=\"B\"/></component_ref></group>\n"
                           "<group><relationship_ref relationship=\"containment\"/><component_ref "
                           "component=\"A\">"
                           "<component_ref component=\"C\"/></component_ref></group>",
         {"'A' cannot have its children given in more than one place" + Containment,
          "'A' cannot have its children given in more than one place" + Containment}},
        {"a component contained twice inside another",
         ThreeComponents +
             "<group><relationship_ref relationship=\"containment\"/><component_ref "
             "component=\"A\">"
             "<component_ref component=\"B\"><component_ref component=\"C\"/></component_ref>"
             "<component_ref component=\"C\"/></component_ref></group>",
         {"'C' cannot be placed more than once inside 'A'" + Containment,
          "'C' cannot be placed more than once inside 'A'" + Containment}},
        {"a group of another vocabulary's relationship names one component",
         ThreeComponents + "<group><relationship_ref fruit:relationship=\"tree\"/>"
                           "<component_ref component=\"A\"/></group>",
         {}},
    };
    // The rows share one temporary file and one message list. They stay independent because
    // Write() replaces the file and Check() clears the list before reading.
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TResult Result = Check(Write(Case.Content));
        // Tells the stages apart: a rule that moved from validation to reading would keep its text
        // and still fail here.
        EXPECT_EQ(Result.Read, Case.Read);
        EXPECT_EQ(Result.Valid, Case.Errors.empty());
        EXPECT_EQ(Result.Errors, Case.Errors);
    }
}

TEST_F(CellMLRules, PublishedModelsStayValid) {
    ZYM_SKIP_WITHOUT_SHARED_MODELS();
    // The models come from the shared folder, not from a list in this test, so a model added there
    // is checked without a change here.
    for (const fs::path& File : SharedModels::RunnableModels()) {
        SCOPED_TRACE(File.filename().string());
        const TResult Result = Check(File.string());
        EXPECT_TRUE(Result.Valid);
        // The text after << is evaluated only when the expectation fails, that is, when there is
        // at least one error. That is why front() is not called on an empty list.
        EXPECT_TRUE(Result.Errors.empty()) << Result.Errors.front();
    }
}

} // namespace
