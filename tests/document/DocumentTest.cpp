// The windowless document: files read by their kind, the text with its lines, check, reformat,
// save and the model handed to an export; no window anywhere.

#include "CellMLDocument.h"
#include "CellMLModel.h"
#include "CommonModule.h"
#include "ExportLanguages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A valid model, and one whose variable has units nobody defined.
const char* const ValidText = "def model m as\n"
                              "   def comp c as\n"
                              "      var t: millisecond;\n"
                              "      var x: dimensionless {init: 1};\n"
                              "      ode(x, t) = -x / 1{millisecond};\n"
                              "   enddef;\n"
                              "   def unit millisecond from\n"
                              "      unit second {pref: milli};\n"
                              "   enddef;\n"
                              "enddef;\n";
// Well-formed XML that converts to the notation but fails the check, because no units named
// furlong are defined. It is 165 bytes long, a number that the test of refused files relies on.
const char* const InvalidXml = "<?xml version=\"1.0\"?>\n"
                               "<model name=\"m\" xmlns=\"http://www.cellml.org/cellml/1.0#\">\n"
                               " <component name=\"c\">\n"
                               "  <variable name=\"x\" units=\"furlong\"/>\n"
                               " </component>\n"
                               "</model>\n";

// Gives a test its own folder, named after the test, and starts it with an empty message list. The
// helpers take and return whole texts and messages by value, so results can be compared after a
// document has changed.
class Document : public ::testing::Test {
  protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() /
              ("zym-document-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was broken off may have left this folder behind; its old files would
        // otherwise be found by tests that expect a missing file.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        // The message list is reached through CommonModule() and outlives a test, so messages of
        // an earlier test would spoil the counts and the index from SelectedMsg.
        CommonModule().ClearMsgs();
    }
    void TearDown() override { fs::remove_all(Dir); }

    // Binary mode keeps "\r\n" and NUL bytes as given. The unnamed stream is destroyed at the end
    // of its statement, so the file is closed and complete before the path is returned.
    std::string Write(const std::string& Name, const std::string& Text) {
        const std::string Path = (Dir / Name).string();
        std::ofstream(Path, std::ios::binary) << Text;
        return Path;
    }
    // Gives the bytes as they are on disk. A file that cannot be opened gives the empty string,
    // the same as an empty file, so a test that must tell them apart asks fs::exists.
    static std::string Read(const std::string& Path) {
        std::ifstream Stream(Path, std::ios::binary);
        std::ostringstream Text;
        Text << Stream.rdbuf();
        return Text.str();
    }
    // Copies the messages whose file name equals FileName exactly, in list order. The first
    // element is thus the earliest message and back() the latest, and the copies stay usable after
    // ClearMsgs.
    static std::vector<TMessage> MsgsOf(const std::string& FileName) {
        std::vector<TMessage> Result;
        for (const TMessage& Msg : CommonModule().Msgs())
            if (Msg.FileName == FileName)
                Result.push_back(Msg);
        return Result;
    }
    // Counts lines from 1, as the messages do: for "a\nb\n" and 2 the loop reads twice and returns
    // "b". With 0 or less the loop body never runs and the result is empty.
    static std::string LineOf(const std::string& Text, int LineNb) {
        std::istringstream Stream(Text);
        std::string Line;
        for (int I = 0; I < LineNb && std::getline(Stream, Line); ++I) {
        }
        return Line;
    }

    fs::path Dir;
};

// The names need no file behind them. Case does not matter, the last extension decides
// ("a.cml.txt" is Other), a dot in a folder name does not count, and "zym" without a dot has no
// extension.
TEST(FileKind, IsToldByTheExtensionAlone) {
    const struct {
        const char* Name;
        TFileKind Kind;
    } Cases[] = {
        {"a.cml", TFileKind::CellMLFile}, {"/x/A.CellML", TFileKind::CellMLFile},
        {"a.zym", TFileKind::ZYMProject}, {"/x/B.ZYM", TFileKind::ZYMProject},
        {"a.txt", TFileKind::Other},      {"dir.zym/a", TFileKind::Other},
        {"a.cml.txt", TFileKind::Other},  {"zym", TFileKind::Other},
        {"", TFileKind::Other},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(TCommonModule::FileKind(Case.Name), Case.Kind) << Case.Name;
}

TEST_F(Document, ACellMLFileLoadsAsTextWhoseLinesTheMessagesName) {
    const std::string File = Write("invalid.cml", InvalidXml);
    TCellMLDocument Doc(File);
    ASSERT_EQ(Doc.Load(), TCellMLDocument::TLoadResult::Converted);
    // Calling rfind with position 0 can match at the start alone, so this asks whether the text
    // begins with the notation's header, not whether it occurs somewhere.
    EXPECT_EQ(Doc.Text().rfind("def model m as", 0), 0u);
    const std::vector<TMessage> Msgs = MsgsOf(File);
    ASSERT_FALSE(Msgs.empty());
    EXPECT_EQ(Msgs[0].Kind, TMsgKind::Error);
    // The line number refers to the converted text, not to the XML on disk. The line is therefore
    // taken from Doc.Text() and must contain the unknown unit.
    EXPECT_NE(LineOf(Doc.Text(), Msgs[0].LineNb).find("furlong"), std::string::npos)
        << Msgs[0].Line;

    // The same check from the text itself points at the same line.
    ASSERT_FALSE(Doc.Check());
    const std::vector<TMessage> Again = MsgsOf(File);
    ASSERT_FALSE(Again.empty());
    EXPECT_EQ(Again[0].LineNb, Msgs[0].LineNb);
    // SelectedMsg is an index into the whole list, not into the filtered copy from MsgsOf, so it
    // is applied to Msgs() itself.
    EXPECT_EQ(CommonModule().Msgs()[CommonModule().SelectedMsg()].Line, Again[0].Line);
}

TEST_F(Document, WhatDoesNotConvertKeepsItsOwnText) {
    // The elements are never closed, so the XML cannot be parsed. The "\r\n" line ends show
    // whether the fallback text is the file's own bytes or something a parser has normalised.
    const std::string Broken =
        "<model name=\"m\" xmlns=\"http://www.cellml.org/cellml/1.0#\">\r\n <component>\r\n";
    const std::string File = Write("broken.cml", Broken);
    TCellMLDocument Doc(File);
    EXPECT_EQ(Doc.Load(), TCellMLDocument::TLoadResult::AsText);
    EXPECT_EQ(Doc.Text(), Broken); // line ends included
    EXPECT_FALSE(MsgsOf(File).empty());

    // A .txt file is taken as it stands: the unfinished model is no obstacle to loading, and the
    // result is AsText, not Converted.
    TCellMLDocument Text(Write("notes.txt", "def model m as\n"));
    EXPECT_EQ(Text.Load(), TCellMLDocument::TLoadResult::AsText);
    EXPECT_EQ(Text.Text(), "def model m as\n");

    // A file that does not exist also loads AsText, with an empty text; Refused is kept apart from
    // this case.
    TCellMLDocument Missing((Dir / "missing.txt").string());
    EXPECT_EQ(Missing.Load(), TCellMLDocument::TLoadResult::AsText);
    EXPECT_EQ(Missing.Text(), "");
}

TEST(TextFiles, UTF8WithoutNulIsTextAndTheFirstOtherByteIsNamed) {
    using namespace std::string_literals;
    // This text is 23 bytes long, so a NUL put right behind it stands at offset 23, the number
    // expected below.
    const std::string Model = "def model m as enddef;\n";
    const std::string NotUtf8 = "is not UTF-8 text and therefore cannot be opened (the byte ";
    const std::string Nul =
        "is not a text file and therefore cannot be opened (a NUL byte at offset ";
    // An empty Reason means the bytes pass as text. Offsets count bytes from 0 and name the start
    // of a bad sequence, not where it breaks off: in "ab\xE2\x82" the character begun at 2 is
    // incomplete, so 2 is reported. A byte-order mark further in counts as an ordinary character,
    // which is why 0xFF is the byte named in the last row.
    const struct {
        std::string Name;
        std::string Bytes;
        std::string Reason;
    } Cases[] = {
        {"the notation", Model, ""},
        {"empty", "", ""},
        {"byte-order mark", "\xEF\xBB\xBF" + Model, ""},
        {"two-, three- and four-byte characters", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", ""},
        {"a PNG picture", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, NotUtf8 + "0x89 at offset 0)"},
        {"a NUL after the model", Model + "\0junk"s, Nul + "23)"},
        {"a NUL after the byte-order mark", "\xEF\xBB\xBF\0"s, Nul + "3)"},
        {"Latin-1", "caf\xE9;", NotUtf8 + "0xE9 at offset 3)"},
        {"a lone continuation byte", "ab\x80", NotUtf8 + "0x80 at offset 2)"},
        {"an overlong form", "/\xC0\xAF", NotUtf8 + "0xC0 at offset 1)"},
        {"a surrogate", "\xED\xA0\x80", NotUtf8 + "0xED at offset 0)"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", NotUtf8 + "0xF4 at offset 0)"},
        {"a character cut by the end", "ab\xE2\x82", NotUtf8 + "0xE2 at offset 2)"},
        {"a byte-order mark not at the start", "a\xEF\xBB\xBF\xFF", NotUtf8 + "0xFF at offset 4)"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(TCellMLDocument::NotTextReason(Case.Bytes), Case.Reason) << Case.Name;
}

TEST_F(Document, AFileThatIsNoTextIsNeitherOpenedNorRead) {
    using namespace std::string_literals;
    using R = TCellMLDocument::TReadResult;
    using L = TCellMLDocument::TLoadResult;
    // The s suffix keeps the NUL bytes inside the string; built from a plain literal, it would end
    // at the first of them.
    const std::string Png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
    // The offsets 227 and 165 are the lengths of ValidText and InvalidXml, since the NUL directly
    // follows them. Changing either constant means changing the number here.
    const struct {
        std::string Name;
        std::string Bytes;
        std::string Message; // the last message of the file
    } Cases[] = {
        {"picture.cellml", Png,
         "is not UTF-8 text and therefore cannot be opened (the byte 0x89 at offset 0)"},
        {"picture.txt", Png,
         "is not UTF-8 text and therefore cannot be opened (the byte 0x89 at offset 0)"},
        {"trailing.txt", std::string(ValidText) + "\0junk"s,
         "is not a text file and therefore cannot be opened (a NUL byte at offset 227)"},
        {"trailing.cml", std::string(InvalidXml) + "\0"s,
         "is not a text file and therefore cannot be opened (a NUL byte at offset 165)"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The number of messages is checked below, so those of the previous case have to go first.
        CommonModule().ClearMsgs();
        const std::string File = Write(Case.Name, Case.Bytes);
        TCellMLDocument Doc(File);
        // Text set before loading shows that a refused Load leaves the document's text alone
        // instead of emptying it.
        Doc.SetText("what the editor held");
        EXPECT_EQ(Doc.Load(), L::Refused);
        EXPECT_EQ(Doc.Text(), "what the editor held");
        std::vector<TMessage> Msgs = MsgsOf(File);
        ASSERT_FALSE(Msgs.empty());
        // The refusal has to be the last message and also the selected one. For a .cellml or .cml
        // file the parser's message comes before it, which makes two.
        EXPECT_EQ(Msgs.back().Text, Case.Message);
        EXPECT_EQ(CommonModule().Msgs()[CommonModule().SelectedMsg()].Text, Case.Message);
        // A CellML file that is no XML says so too, in the XML parser's words.
        if (Doc.IsCellMLFile())
            EXPECT_EQ(Msgs.size(), 2u);
        else
            EXPECT_EQ(Msgs.size(), 1u);

        if (Doc.IsCellMLFile())
            continue; // a run or an export reads it as XML, which refuses it
        // Load has already reported this file once. Without clearing, the single message expected
        // from ReadValidModel could not be told from the earlier one.
        CommonModule().ClearMsgs();
        TCellMLModel Model(File);
        // The document still holds the editor's text at this point, yet the result is NotText: the
        // model is read from the file on disk, not from Text().
        EXPECT_EQ(Doc.ReadValidModel(Model, Doc.Kind(), false), R::NotText);
        Msgs = MsgsOf(File);
        ASSERT_EQ(Msgs.size(), 1u);
        EXPECT_EQ(Msgs[0].Text, Case.Message);
        EXPECT_EQ(Read(File), Case.Bytes); // nothing written
    }
}

TEST_F(Document, ModelsAreReadByKindAndTheResultSaysHowFarTheyGot) {
    using R = TCellMLDocument::TReadResult;
    // Reported says whether messages under the file's name are expected. NotConverted stands for
    // contents that cannot be turned into a model, Invalid for a model that was built but failed
    // the check.
    const struct {
        std::string Name;
        std::string Contents;
        R Expected;
        bool Reported;
    } Cases[] = {
        {"valid.txt", ValidText, R::Valid, false},
        {"valid.zym", ValidText, R::Valid,
         false}, // a project is read as the notation, as a run does
        {"syntax.txt", "def model m as\n   var;\n", R::NotConverted, true},
        {"invalid.cml", InvalidXml, R::Invalid, true},
        {"broken.cml", "<model", R::NotConverted, true},
    };
    for (const auto& Case : Cases) {
        CommonModule().ClearMsgs();
        const std::string File = Write(Case.Name, Case.Contents);
        TCellMLDocument Doc(File);
        TCellMLModel Model(File);
        EXPECT_EQ(Doc.ReadValidModel(Model, Doc.Kind(), false), Case.Expected) << Case.Name;
        EXPECT_EQ(!MsgsOf(File).empty(), Case.Reported) << Case.Name;
    }

    // No file at all: nothing reported, the caller says it its own way.
    const std::string Missing = (Dir / "missing.txt").string();
    TCellMLDocument Doc(Missing);
    TCellMLModel Model(Missing);
    EXPECT_EQ(Doc.ReadValidModel(Model, TFileKind::Other, false), R::Unreadable);
    EXPECT_TRUE(MsgsOf(Missing).empty());

    // With text lines, a CellML file's text is the notation, and the objects know their lines.
    const std::string File = Write("lines.cml", InvalidXml);
    TCellMLDocument WithLines(File);
    TCellMLModel LinedModel(File);
    // The same contents gave Invalid through ReadValidModel above. ReadModel returns Valid here
    // because it stops after building the model and does not look for undefined units.
    EXPECT_EQ(WithLines.ReadModel(LinedModel, TFileKind::CellMLFile, true), R::Valid);
    EXPECT_EQ(WithLines.Text().rfind("def model m as", 0), 0u);
    TCellMLDocument WithoutLines(File);
    TCellMLModel Unlined(File);
    EXPECT_EQ(WithoutLines.ReadModel(Unlined, TFileKind::CellMLFile, false), R::Valid);
    EXPECT_EQ(WithoutLines.Text(), "");
}

TEST_F(Document, CheckReformatAndValidModel) {
    const std::string File = (Dir / "m.cml").string();
    TCellMLDocument Doc(File);
    // The model is written on one line so that the layout found in the result must come from
    // Reformatted and not from the input.
    Doc.SetText("def model m as def comp c as var t: millisecond; var x: dimensionless {init: 1};"
                " ode(x, t) = -x / 1{millisecond}; enddef; def unit millisecond from unit second "
                "{pref: milli}; enddef; enddef;");
    EXPECT_TRUE(Doc.Check());
    EXPECT_TRUE(MsgsOf(File).empty());
    const std::optional<std::string> Laid = Doc.Reformatted();
    ASSERT_TRUE(Laid.has_value());
    // The layout uses "\r\n" line ends and indents a component by three spaces, whatever the input
    // looked like.
    EXPECT_NE(Laid->find("\r\n   def comp c as\r\n"), std::string::npos) << *Laid;
    TCellMLDocument Again(File);
    Again.SetText(*Laid);
    // Laying out a text that is already laid out must give the same text again. Comparing the
    // optionals also fails if the second call gives nothing.
    EXPECT_EQ(Again.Reformatted(), Laid);
    EXPECT_NE(Doc.ValidModel(), nullptr);

    Doc.SetText("def model m as\n   def comp c as\n      var x: furlong;\n   enddef;\nenddef;\n");
    EXPECT_FALSE(Doc.Check());
    ASSERT_FALSE(MsgsOf(File).empty());
    EXPECT_EQ(MsgsOf(File)[0].LineNb, 3);
    EXPECT_EQ(Doc.ValidModel(), nullptr);
    EXPECT_TRUE(Doc.Parses());

    Doc.SetText("def model m as\n   def comp c\n");
    CommonModule().ClearMsgs();
    EXPECT_FALSE(Doc.Parses());
    EXPECT_TRUE(CommonModule().Msgs().empty()); // a trial parse says nothing
    EXPECT_FALSE(Doc.Reformatted().has_value());
    ASSERT_EQ(MsgsOf(File).size(), 1u);
    EXPECT_EQ(MsgsOf(File)[0].LineNb, 3); // where the text ends
    EXPECT_EQ(CommonModule().SelectedMsg(), 0);

    // A project has nothing to find wrong.
    TCellMLDocument Project((Dir / "p.zym").string());
    Project.SetText("anything at all");
    EXPECT_TRUE(Project.Check());
}

TEST_F(Document, SavingWritesCellMLThatReadsBackOrLeavesTheOldFile) {
    // Existing contents are needed to show that a failed save does not truncate or replace the
    // target.
    const std::string Target = Write("m.cml", "the old contents");
    TCellMLDocument Doc(Target);
    Doc.SetText("def model m as\n   def comp c\n");
    EXPECT_FALSE(Doc.SaveAsCellML(Target, true));
    EXPECT_EQ(Read(Target), "the old contents");

    Doc.SetText(ValidText);
    ASSERT_TRUE(Doc.SaveAsCellML(Target, true));
    EXPECT_TRUE(MsgsOf(Target).empty());
    TCellMLDocument Back(Target);
    ASSERT_EQ(Back.Load(), TCellMLDocument::TLoadResult::Converted);
    // The round trip through CellML loses nothing the layout shows: the text converted from the
    // saved file equals the laid-out form of the text that was saved.
    EXPECT_EQ(Back.Text(), *Doc.Reformatted());

    // Plain text goes out as it stands.
    const std::string Notes = (Dir / "notes.txt").string();
    TCellMLDocument Raw(Notes);
    // Windows line ends and no final line end; both must reach the disk unchanged, as SaveText
    // does no layout.
    Raw.SetText("line one\r\nline two");
    ASSERT_TRUE(Raw.SaveText(Notes));
    EXPECT_EQ(Read(Notes), "line one\r\nline two");
    // The parent folders do not exist and SaveText does not create them: it returns false and
    // reports under the path it was given.
    TCellMLDocument Nowhere((Dir / "no" / "such" / "folder.txt").string());
    EXPECT_FALSE(Nowhere.SaveText(Nowhere.FileName()));
    EXPECT_FALSE(MsgsOf(Nowhere.FileName()).empty());
}

TEST_F(Document, ExportsTheValidModelThroughTheLanguageTable) {
    TCellMLDocument Doc((Dir / "decay.cml").string());
    Doc.SetText(ValidText);
    // The caller owns the model. An invalid text gives null, hence the ASSERT before *Model is
    // used below.
    const std::unique_ptr<TCellMLModel> Model = Doc.ValidModel();
    ASSERT_NE(Model, nullptr);
    std::vector<std::string> Written;
    const std::string Main = (Dir / "decay.cpp").string();
    ASSERT_TRUE(TCellMLDocument::ExportModel(*Model, ExportLanguageInfo(TExportLanguage::CPlusPlus),
                                             Main, Written));
    // C++ export writes two files. The path passed in comes first, and the header beside it has
    // the same stem and the extension .hpp.
    EXPECT_EQ(Written, (std::vector<std::string>{Main, (Dir / "decay.hpp").string()}));
    for (const std::string& File : Written)
        EXPECT_NE(Read(File).find("dY"), std::string::npos) << File;

    // A language the menu hides has no engine: a message, no file.
    const std::string Fortran = (Dir / "decay.f").string();
    // The valid model from above is reused, so the failure comes from the language and not from
    // the model.
    EXPECT_FALSE(TCellMLDocument::ExportModel(*Model, ExportLanguageInfo(TExportLanguage::Fortran),
                                              Fortran, Written));
    EXPECT_FALSE(fs::exists(Fortran));
    EXPECT_FALSE(MsgsOf(Fortran).empty());
}

} // namespace
