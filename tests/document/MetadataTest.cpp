// What a CellML file holds beside its model (cmeta:ids, RDF, documentation, comments) goes back
// into the file when its document is saved, with the elements it belongs to; what has no element
// left is one warning; a document without any writes what it always wrote.

#include "CellMLAPIToCellMLFileEngine.h"
#include "CellMLDocument.h"
#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLMetadata.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "SharedModels.h"
#include "XmlDocument.h"
#include "XmlWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Puts something extra at each kind of place the tests look at: before the root, on the model, a
// component, a variable, an equation and a connection, and between elements. Component b takes
// both variables from a, so renaming b costs its own id, that of its variable x and that of the
// connection, while what belongs to a stays.
const char* const Fixture =
    "<?xml version=\"1.0\"?>\n"
    "<!-- about this model -->\n"
    "<model name=\"m\" cmeta:id=\"the_model\" xmlns=\"http://www.cellml.org/cellml/1.0#\"\n"
    "       xmlns:cmeta=\"http://www.cellml.org/metadata/1.0#\"\n"
    "       xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
    "  <documentation xmlns=\"http://cellml.org/tmp-documentation\"><title>A "
    "model</title></documentation>\n"
    "  <!-- the first component -->\n"
    "  <component name=\"a\" cmeta:id=\"a_id\">\n"
    "    <variable name=\"t\" units=\"second\" public_interface=\"out\" cmeta:id=\"t_id\"/>\n"
    "    <variable name=\"x\" units=\"dimensionless\" initial_value=\"1\" "
    "public_interface=\"out\"/>\n"
    "    <rdf:RDF><rdf:Description "
    "rdf:about=\"#a_id\"><dc:title>first</dc:title></rdf:Description></rdf:RDF>\n"
    "    <math xmlns=\"http://www.w3.org/1998/Math/MathML\">\n"
    "      <!-- decay -->\n"
    "      <apply cmeta:id=\"x_ode\"><eq/><apply><diff/><bvar><ci>t</ci></bvar><ci>x</ci></apply>\n"
    "        <apply><minus/><ci>x</ci></apply></apply>\n"
    "    </math>\n"
    "  </component>\n"
    "  <component name=\"b\" cmeta:id=\"b_id\">\n"
    "    <variable name=\"t\" units=\"second\" public_interface=\"in\"/>\n"
    "    <variable name=\"x\" units=\"dimensionless\" public_interface=\"in\" "
    "cmeta:id=\"bx_id\"/>\n"
    "  </component>\n"
    "  <connection cmeta:id=\"conn_id\">\n"
    "    <map_components component_1=\"a\" component_2=\"b\"/>\n"
    "    <map_variables variable_1=\"t\" variable_2=\"t\"/>\n"
    "    <map_variables variable_1=\"x\" variable_2=\"x\"/>\n"
    "  </connection>\n"
    "  <rdf:RDF><rdf:Description "
    "rdf:about=\"#the_model\"><dc:creator>someone</dc:creator></rdf:Description></rdf:RDF>\n"
    "</model>\n";

// Reads in binary so that line ends are compared exactly as written; a file that cannot be opened
// gives the empty string.
std::string ReadText(const fs::path& Path) {
    std::ifstream Stream(Path, std::ios::binary);
    std::ostringstream Text;
    Text << Stream.rdbuf();
    return Text.str();
}

// The stream is a temporary that closes at the semicolon, so the file is complete when the next
// statement opens it.
void WriteText(const fs::path& Path, const std::string& Text) {
    std::ofstream(Path, std::ios::binary) << Text;
}

// The file without its generation comment, which holds the time of writing.
std::string WithoutGenerationComment(const std::string& Text) {
    // The search includes the opening words, so another comment, such as one kept from the source,
    // is not mistaken for the generated one.
    const size_t Start = Text.find("<!--\nThis CellML file was generated on ");
    if (Start == std::string::npos)
        return Text;
    // The 4 is the length of "-->\n": the line end after the comment goes with it, and what stood
    // before and after then joins without an empty line.
    return Text.substr(0, Start) + Text.substr(Text.find("-->\n", Start) + 4);
}

// The search goes on one character after a hit, not behind it, so overlapping hits count too: "aa"
// occurs twice in "aaa".
size_t Occurrences(const std::string& Text, const std::string& Piece) {
    size_t Count = 0;
    for (size_t At = Text.find(Piece); At != std::string::npos; At = Text.find(Piece, At + 1))
        ++Count;
    return Count;
}

// Errors and other kinds are left out, and the name must match exactly. Warnings of a save are
// therefore looked up under the target's path, not the source's.
std::vector<TMessage> WarningsOn(const std::string& FileName) {
    std::vector<TMessage> Result;
    for (const TMessage& Msg : CommonModule().Msgs())
        if (Msg.FileName == FileName && Msg.Kind == TMsgKind::Warning)
            Result.push_back(Msg);
    return Result;
}

// Every cmeta:id of the file, and every rdf:RDF element as its text, without recursion.
struct TFileMetadata {
    std::vector<std::string> Ids;
    std::vector<std::string> Rdf;
};

// Walks the tree with a vector used as a stack. That visits siblings from last to first, so both
// lists are sorted at the end and two files can be compared whatever their order of elements.
TFileMetadata MetadataOf(const std::string& FileName) {
    TFileMetadata Result;
    TXmlDocument Document;
    Document.Load(FileName);
    std::vector<TXmlNode> Pending = Document.Children();
    while (!Pending.empty()) {
        // The node is copied out before pop_back, which would destroy the element a reference
        // pointed to.
        const TXmlNode Node = Pending.back();
        Pending.pop_back();
        // Text and comments have neither ids nor children to collect.
        if (!Node.IsElement())
            continue;
        const std::string Id = Node.AttributeNS("http://www.cellml.org/metadata/1.0#", "id");
        if (!Id.empty())
            Result.Ids.push_back(Id);
        // Both the local name and the namespace are compared, so the prefix a file chooses for RDF
        // does not matter.
        if (Node.LocalName() == "RDF" &&
            Node.Namespace() == "http://www.w3.org/1999/02/22-rdf-syntax-ns#") {
            std::vector<std::pair<std::string, std::string>> Outer;
            std::string Text;
            // Both files go through this same call, so equal blocks give equal strings even if
            // their layout on disk differs.
            Node.Copy(Outer)->Write(Text, 0);
            Result.Rdf.push_back(Text);
            // The block is already held whole as text, so its children are not visited and ids
            // inside it do not appear in Ids. An id on the RDF element itself was taken above.
            continue;
        }
        const std::vector<TXmlNode> Children = Node.Children();
        Pending.insert(Pending.end(), Children.begin(), Children.end());
    }
    // The published-model test searches Ids with binary_search, which needs sorted input, and
    // compares Rdf element by element.
    std::sort(Result.Ids.begin(), Result.Ids.end());
    std::sort(Result.Rdf.begin(), Result.Rdf.end());
    return Result;
}

// Whether the file reads as CellML without any error.
bool ReadsBack(const std::string& FileName) {
    // A throwaway model for the reader to fill. It is declared first because the reader is given
    // its address, and so it also outlives the reader.
    TCellMLModel Model(FileName);
    TCellMLFileToCellMLAPIEngine Reader(FileName, false, &Model);
    Reader.Execute();
    return !Reader.ErrorFound;
}

// Gives a test its own folder and an empty message list, and takes its files through one route:
// load, edit the text, save. OpenEditSave sets Saved, so WarningsOn(Saved) and ReadsBack(Saved)
// make sense after that call and not before it.
class Metadata : public ::testing::Test {
  protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() /
              ("zym-metadata-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        CommonModule().ClearMsgs();
    }
    void TearDown() override { fs::remove_all(Dir); }

    // The file opened as the editor opens it, its text edited by Edit, saved as Saved.cellml.
    template <typename TEdit>
    std::string OpenEditSave(const std::string& Xml, TEdit Edit, std::string* Text = nullptr) {
        // The source keeps one name, so a test that loops over cases overwrites the file on each
        // pass and must clear the messages itself.
        const std::string Source = (Dir / "m.cellml").string();
        WriteText(Source, Xml);
        TCellMLDocument Document(Source);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns a string.
        EXPECT_EQ(Document.Load(), TCellMLDocument::TLoadResult::Converted);
        std::string Edited = Document.Text();
        // Edit changes the string in place; a callable taking its argument by value would have no
        // effect.
        Edit(Edited);
        Document.SetText(Edited);
        // The optional output lets a caller put the very same edited text into a second document.
        if (Text)
            *Text = Edited;
        // Saving beside the source and not over it gives the warnings of the save a file name of
        // their own.
        Saved = (Dir / "saved.cellml").string();
        EXPECT_TRUE(Document.SaveAsCellML(Saved, false));
        return ReadText(Saved);
    }

    fs::path Dir;
    std::string Saved;
};

// Changes the first occurrence. The assertion stops an edit that no longer matches the converted
// text from passing unnoticed, but it leaves this function alone: the calling test runs on and is
// marked as failed.
void Replace(std::string& Text, const std::string& From, const std::string& To) {
    const size_t At = Text.find(From);
    ASSERT_NE(At, std::string::npos) << From;
    Text.replace(At, From.size(), To);
}

TEST_F(Metadata, GoesBackWithItsElementsInTheirPlaces) {
    // The comma in the pattern is there because the interface follows the value inside the braces.
    // The new value 2 is looked for below in the same piece as the RDF block, so edit and metadata
    // are proved together.
    const std::string Written =
        OpenEditSave(Fixture, [](std::string& Text) { Replace(Text, "{init: 1,", "{init: 2,"); });
    EXPECT_TRUE(WarningsOn(Saved).empty());
    EXPECT_TRUE(ReadsBack(Saved));
    // In the order of the file, each after what it followed.
    const std::vector<std::string> InOrder = {
        "<!-- about this model -->\n<model name=\"m\" cmeta:id=\"the_model\"",
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n",
        "   <documentation xmlns=\"http://cellml.org/tmp-documentation\">\n      <title>A "
        "model</title>\n",
        "   <!-- the first component -->\n   <component name=\"a\" cmeta:id=\"a_id\">\n",
        "<variable name=\"t\" units=\"second\" public_interface=\"out\" cmeta:id=\"t_id\"/>",
        "initial_value=\"2\" public_interface=\"out\"/>\n      <rdf:RDF>\n         "
        "<rdf:Description rdf:about=\"#a_id\">",
        "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">\n         <!-- decay -->\n         "
        "<apply cmeta:id=\"x_ode\">",
        "<component name=\"b\" cmeta:id=\"b_id\">",
        "public_interface=\"in\" cmeta:id=\"bx_id\"/>",
        "<connection cmeta:id=\"conn_id\">",
        "   </connection>\n   <rdf:RDF>\n      <rdf:Description rdf:about=\"#the_model\">\n"
        "         <dc:creator>someone</dc:creator>",
        "   </rdf:RDF>\n</model>\n"};
    // Each search starts behind the previous hit. A piece that exists but stands too early is thus
    // not found, which turns a list of substrings into a test of order.
    size_t At = 0;
    for (const std::string& Piece : InOrder) {
        const size_t Found = Written.find(Piece, At);
        ASSERT_NE(Found, std::string::npos)
            << "not found after offset " << At << ": " << Piece << "\n"
            << Written;
        At = Found + Piece.size();
    }
}

TEST_F(Metadata, WhatLostItsElementIsDroppedWithOneWarningNamingIt) {
    // Component b renamed (so gone with its variables' metadata), the connection with it.
    const std::string Written = OpenEditSave(Fixture, [](std::string& Text) {
        Replace(Text, "def comp b as", "def comp c as");
        // The connection names the component too, so it has to be renamed along with it;
        // afterwards no connection of a and b is left to carry conn_id.
        Replace(Text, "between a and b", "between a and c");
    });
    const std::vector<TMessage> Warnings = WarningsOn(Saved);
    // Three ids are lost, but they are gathered into one message for the save.
    ASSERT_EQ(Warnings.size(), 1u);
    const struct {
        const char* Named;
    } Cases[] = {{"component 'b' (cmeta:id 'b_id')"},
                 {"variable 'x' of component 'b' (cmeta:id 'bx_id')"},
                 {"the connection of 'a' and 'b' (cmeta:id 'conn_id')"}};
    for (const auto& Case : Cases)
        EXPECT_NE(Warnings[0].Text.find(Case.Named), std::string::npos) << Warnings[0].Text;
    // Component a is untouched, so naming its id in the warning would be a false alarm.
    EXPECT_EQ(Warnings[0].Text.find("a_id"), std::string::npos) << Warnings[0].Text;
    for (const char* Gone : {"b_id", "bx_id", "conn_id"})
        EXPECT_EQ(Written.find(Gone), std::string::npos) << Gone;
    // The last RDF block refers to the model by "#the_model". Both the reference and the id it
    // points at have to survive.
    for (const char* Kept : {"a_id", "t_id", "x_ode", "#the_model", "the first component"})
        EXPECT_NE(Written.find(Kept), std::string::npos) << Kept;
}

// A model without a cmeta:id gets one made from its name when written. If a variable already has
// that id, the model keeps it and the variable loses its own, with a warning. In the last row the
// model is renamed to v_id, so it clashes with a variable that was no problem under the old name.
TEST_F(Metadata, TheModelIdIsKeptAndNoIdIsWrittenTwice) {
    const struct {
        const char* Name;
        const char* ModelAttributes;
        const char* VariableId;
        const char* NewName; // of the model in the text; empty: unchanged
        const char* ModelId; // as written on the model
        bool Warned;
    } Cases[] = {
        {"kept id", "name=\"m\" cmeta:id=\"kept\"", "v_id", "", "kept", false},
        {"kept id of a renamed model", "name=\"m\" cmeta:id=\"kept\"", "v_id", "n", "kept", false},
        {"id made from the name", "name=\"m\"", "v_id", "", "m", false},
        {"variable with the id made from the name", "name=\"m\"", "m", "", "m", true},
        {"variable with the id made from the new name", "name=\"m\"", "v_id", "v_id", "v_id", true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The saved path is the same for each case, so warnings of an earlier case would be
        // counted again under it.
        CommonModule().ClearMsgs();
        const std::string Xml =
            std::string("<?xml version=\"1.0\"?>\n<model ") + Case.ModelAttributes +
            " xmlns=\"http://www.cellml.org/cellml/1.0#\" "
            "xmlns:cmeta=\"http://www.cellml.org/metadata/1.0#\">\n"
            " <component name=\"c\">\n"
            "  <variable name=\"v\" units=\"dimensionless\" initial_value=\"1\" cmeta:id=\"" +
            Case.VariableId + "\"/>\n </component>\n</model>\n";
        const std::string NewName = Case.NewName;
        const std::string Written = OpenEditSave(Xml, [&NewName](std::string& Text) {
            // Changes the value in each case, so the text differs from the loaded one even where
            // the model keeps its name.
            Replace(Text, "{init: 1", "{init: 3");
            if (!NewName.empty())
                Replace(Text, "def model m as", "def model " + NewName + " as");
        });
        const std::string ModelName = NewName.empty() ? "m" : NewName;
        // Ending the pattern with xmlns pins the order of the attributes: name, then the id, then
        // the namespace.
        EXPECT_NE(Written.find("<model name=\"" + ModelName + "\" cmeta:id=\"" + Case.ModelId +
                               "\" xmlns="),
                  std::string::npos)
            << Written;
        EXPECT_EQ(Occurrences(Written, "cmeta:id=\"" + std::string(Case.ModelId) + "\""), 1u)
            << Written;
        // Normally there are two ids, the model's and the variable's. After a clash the model's is
        // the one that remains.
        EXPECT_EQ(Occurrences(Written, "cmeta:id="), Case.Warned ? 1u : 2u) << Written;
        const std::vector<TMessage> Warnings = WarningsOn(Saved);
        ASSERT_EQ(Warnings.size(), Case.Warned ? 1u : 0u);
        if (Case.Warned) {
            // The warning must name the id that was dropped and the variable it belonged to, so
            // that a user can find the place.
            EXPECT_NE(Warnings[0].Text.find("cmeta:id '" + std::string(Case.VariableId) +
                                            "' of variable 'v' of component 'c'"),
                      std::string::npos)
                << Warnings[0].Text;
        }
        EXPECT_TRUE(ReadsBack(Saved));
    }
}

TEST_F(Metadata, TheMathElementsOfAComponentBecomeOneWithTheirCommentsBetweenEquations) {
    // Two math elements with an id each, one comment in front of an equation and one inside an
    // equation. Writing them as one math element leaves room for one id and for comments between
    // equations.
    const std::string Xml =
        "<?xml version=\"1.0\"?>\n<model name=\"m\" xmlns=\"http://www.cellml.org/cellml/1.0#\" "
        "xmlns:cmeta=\"http://www.cellml.org/metadata/1.0#\">\n"
        " <component name=\"c\">\n"
        "  <variable name=\"a\" units=\"dimensionless\"/><variable name=\"b\" "
        "units=\"dimensionless\"/>\n"
        "  <math xmlns=\"http://www.w3.org/1998/Math/MathML\" cmeta:id=\"first\">\n"
        "   <apply><eq/><ci>a</ci><ci>b</ci></apply>\n"
        "  </math>\n"
        "  <math xmlns=\"http://www.w3.org/1998/Math/MathML\" cmeta:id=\"second\">\n"
        "   <!-- then b -->\n"
        "   <apply><eq/><ci>b</ci><apply><plus/><ci>a</ci><!-- inside "
        "--><ci>a</ci></apply></apply>\n"
        "  </math>\n"
        " </component>\n</model>\n";
    // A trailing blank makes the text differ from the loaded one without changing the model.
    const std::string Written = OpenEditSave(Xml, [](std::string& Text) { Text += " "; });
    // The blank after "<math" keeps the closing tag and longer element names from being counted.
    EXPECT_EQ(Occurrences(Written, "<math "), 1u);
    EXPECT_NE(
        Written.find("<math xmlns=\"http://www.w3.org/1998/Math/MathML\" cmeta:id=\"first\">"),
        std::string::npos)
        << Written;
    // The comment stood before the equation of b and must stay between that equation and the one
    // before it, although the math element that held both is gone.
    EXPECT_NE(Written.find(
                  "      </apply>\n         <!-- then b -->\n         <apply>\n            <eq/>\n"
                  "            <ci>b</ci>"),
              std::string::npos)
        << Written;
    const std::vector<TMessage> Warnings = WarningsOn(Saved);
    // The second id and the inner comment are unrelated losses, yet they share one message.
    ASSERT_EQ(Warnings.size(), 1u);
    for (const char* Named : {"cmeta:id 'second' of the mathematics of component 'c'",
                              "a comment inside the equation of 'b' in component 'c'"})
        EXPECT_NE(Warnings[0].Text.find(Named), std::string::npos) << Warnings[0].Text;
    EXPECT_TRUE(ReadsBack(Saved));
}

TEST_F(Metadata, NamespacesOfWhatIsKeptAreDeclaredOnTheModelWhenTheyAgree) {
    // In the first case both attributes use ext for urn:one, so one declaration on the model
    // serves them and the variable's own is dropped. In the second case the prefix stands for two
    // addresses, so the model declares neither and the component and the variable each declare
    // theirs. The note element brings its own urn:three in both cases and does not count as a
    // disagreement.
    const struct {
        const char* Name;
        const char* VariableNamespace; // of the ext prefix on the variable
        const char* Model;             // the end of the model's start tag
        const char* Component;
        const char* Variable;
    } Cases[] = {
        {"one address", "urn:one",
         "xmlns:cmeta=\"http://www.cellml.org/metadata/1.0#\" xmlns:ext=\"urn:one\">",
         "<component name=\"c\" ext:colour=\"red\">", "initial_value=\"1\" ext:note=\"x\"/>"},
        {"two addresses", "urn:two", "xmlns:cmeta=\"http://www.cellml.org/metadata/1.0#\">",
         "<component name=\"c\" xmlns:ext=\"urn:one\" ext:colour=\"red\">",
         "initial_value=\"1\" xmlns:ext=\"urn:two\" ext:note=\"x\"/>"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The cases share one target path, and the test expects no warnings under it.
        CommonModule().ClearMsgs();
        const std::string Xml =
            std::string("<?xml version=\"1.0\"?>\n") +
            "<model name=\"m\" xmlns=\"http://www.cellml.org/cellml/1.0#\" xmlns:ext=\"urn:one\">\n"
            " <component name=\"c\" ext:colour=\"red\">\n"
            "  <variable name=\"v\" units=\"dimensionless\" initial_value=\"1\" xmlns:ext=\"" +
            Case.VariableNamespace +
            "\" ext:note=\"x\"/>\n"
            "  <ext:note xmlns:ext=\"urn:three\">a note</ext:note>\n </component>\n</model>\n";
        // The added line end changes the text but not the model, so what is found in the output
        // comes from the namespaces alone.
        const std::string Written = OpenEditSave(Xml, [](std::string& Text) { Text += "\n"; });
        EXPECT_TRUE(WarningsOn(Saved).empty());
        EXPECT_TRUE(ReadsBack(Saved));
        for (const char* Piece : {Case.Model, Case.Component, Case.Variable,
                                  "<ext:note xmlns:ext=\"urn:three\">a note</ext:note>"})
            EXPECT_NE(Written.find(Piece), std::string::npos) << Piece << "\n" << Written;
    }
}

TEST_F(Metadata, WithoutAnyTheFileIsWhatTheWriterAlwaysWrote) {
    // Files with nothing beside their model, and a document that never was a CellML file.
    const char* const Files[] = {
        "<?xml version=\"1.0\"?>\n<model name=\"m\" xmlns=\"http://www.cellml.org/cellml/1.0#\">\n"
        " <units name=\"ms\"><unit units=\"second\" prefix=\"milli\"/></units>\n"
        " <component name=\"c\"><variable name=\"t\" units=\"ms\"/>"
        "<variable name=\"v\" units=\"dimensionless\" initial_value=\"1\"/>\n"
        "  <math "
        "xmlns=\"http://www.w3.org/1998/Math/MathML\"><apply><eq/><apply><diff/><bvar><ci>t</ci></"
        "bvar>"
        "<ci>v</ci></apply><cn xmlns:cellml=\"http://www.cellml.org/cellml/1.0#\" "
        "cellml:units=\"dimensionless\">1"
        "</cn></apply></math></component>\n"
        " <group><relationship_ref relationship=\"encapsulation\"/><component_ref "
        "component=\"c\"/></group>\n"
        "</model>\n",
        "<?xml version=\"1.0\"?>\n<model name=\"m\" xmlns=\"http://www.cellml.org/cellml/1.0#\">\n"
        " <component name=\"c\"><variable name=\"v\" units=\"dimensionless\" "
        "initial_value=\"1\"/></component>\n"
        "</model>\n"};
    for (const char* Xml : Files) {
        std::string Text;
        const std::string Written = OpenEditSave(
            Xml, [](std::string& Edited) { Replace(Edited, "{init: 1", "{init: 4"); }, &Text);
        // This document gets the same edited text but loads no file, so it has no metadata to put
        // back. Its output is the yardstick for the loaded one.
        TCellMLDocument Plain((Dir / "plain.cellml").string());
        Plain.SetText(Text);
        // Null, not an empty object, is what a document that was never loaded from CellML returns.
        ASSERT_EQ(Plain.Metadata(), nullptr);
        ASSERT_TRUE(Plain.SaveAsCellML((Dir / "plain.cellml").string(), false));
        // The two files are written one after the other, so their generation times may differ;
        // without that comment they must be equal to the byte.
        EXPECT_EQ(WithoutGenerationComment(Written),
                  WithoutGenerationComment(ReadText(Dir / "plain.cellml")));
        EXPECT_TRUE(WarningsOn(Saved).empty());
    }
}

// The parameter is the path of one model file. There is no SetUp or TearDown here, so the test
// makes and removes its own folder.
class MetadataOfPublishedModels : public ::testing::TestWithParam<fs::path> {};

TEST_P(MetadataOfPublishedModels, OpenedEditedAndSavedKeepsEveryRdfBlockAndId) {
    ZYM_SKIP_WITHOUT_SHARED_MODELS();
    CommonModule().ClearMsgs();
    // The model's name is part of the folder's name, so instances for different models do not
    // delete each other's files.
    const fs::path Dir = fs::temp_directory_path() /
                         ("zym-metadata-published-" + SharedModels::TestName(GetParam()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    const std::string Source = (Dir / GetParam().filename()).string();
    fs::copy_file(GetParam(), Source);
    // A copy takes over the permissions of its origin, so a read-only model would give a read-only
    // copy. Adding the owner's write bit leaves the other bits as they are.
    fs::permissions(Source, fs::perms::owner_write, fs::perm_options::add);

    TCellMLDocument Document(Source);
    // A model that does not convert says nothing about metadata, so it is skipped with the
    // messages as the reason and not counted as a failure.
    if (Document.Load() != TCellMLDocument::TLoadResult::Converted) {
        std::string Why;
        for (const TMessage& Msg : CommonModule().Msgs())
            Why += " " + Msg.Text;
        // GTEST_SKIP returns from the test, so the folder has to be removed before it.
        fs::remove_all(Dir);
        GTEST_SKIP() << "not read as CellML:" << Why;
    }
    // The first initial value changed: the text differs and still reads.
    std::string Text = Document.Text();
    const size_t Init = Text.find("{init: ");
    ASSERT_NE(Init, std::string::npos);
    // 7 is the length of "{init: ". The value runs to the next comma or brace: in "{init: 1, ..."
    // that is "1".
    const size_t ValueStart = Init + 7;
    const size_t ValueEnd = Text.find_first_of(",}", ValueStart);
    // compare gives 0 when the value is already 0.5, and then 0.25 is written. Otherwise 0.5 is,
    // so the text changes in both cases.
    Text.replace(ValueStart, ValueEnd - ValueStart,
                 Text.compare(ValueStart, ValueEnd - ValueStart, "0.5") ? "0.5" : "0.25");
    ASSERT_NE(Text, Document.Text());
    Document.SetText(Text);

    const std::string Target = (Dir / "saved.cellml").string();
    ASSERT_TRUE(Document.SaveAsCellML(Target, false));
    // The streamed part is evaluated only when the expectation fails, that is when the list has a
    // first element; with an empty list the index is never used.
    EXPECT_TRUE(WarningsOn(Target).empty()) << WarningsOn(Target)[0].Text;
    EXPECT_TRUE(ReadsBack(Target));

    // The source still holds the original contents, because the save went to another path.
    const TFileMetadata Before = MetadataOf(Source);
    const TFileMetadata After = MetadataOf(Target);
    // All of them, and the model's id when the file gave it none.
    for (const std::string& Id : Before.Ids)
        EXPECT_TRUE(std::binary_search(After.Ids.begin(), After.Ids.end(), Id)) << Id;
    // Together with the loop above this allows a single new id: none may be missing, and at most
    // one may be added.
    EXPECT_LE(After.Ids.size(), Before.Ids.size() + 1);
    EXPECT_EQ(After.Rdf.size(), Before.Rdf.size());
    // Comparing inside EXPECT_TRUE prints one short line on failure, where EXPECT_EQ would print
    // both lists of blocks.
    EXPECT_TRUE(After.Rdf == Before.Rdf) << "an rdf:RDF block differs";
    // A failed ASSERT above returns early and leaves the folder in place; the next run removes it
    // before it starts.
    fs::remove_all(Dir);
}

// Makes one test per model file and names it with the same function that names its folder, so a
// folder left behind can be matched to its test.
INSTANTIATE_TEST_SUITE_P(Real, MetadataOfPublishedModels,
                         ::testing::ValuesIn(SharedModels::RealModels()),
                         [](const ::testing::TestParamInfo<fs::path>& Info) {
                             return SharedModels::TestName(Info.param);
                         });

} // namespace
