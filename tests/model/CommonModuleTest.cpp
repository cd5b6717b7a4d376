/*
 * Checks the message list, file name display, version texts, indentation and number texts of
 * TCommonModule. Tests of the fixture change the one instance that CommonModule() returns, so its
 * handlers, switches, folder, indents and messages are put back around each of them. The number,
 * version text and extension functions are static and need no such state. Most tests run a table
 * of cases through a call and compare exact texts, so a change of wording or rounding shows up
 * here. Selection is checked by index into the message list, with -1 for none.
 */
#include "CommonModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The module is one instance for the whole process: every test starts from a clean state and
// leaves one behind.
class CommonModuleTest : public ::testing::Test {
  protected:
    // Resetting before as well as after keeps a test independent of whatever used the module
    // earlier in the process, including code that does not go through this fixture.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    // Static, so it fetches the instance itself; the local reference hides the member of the same
    // name and leads to the same object.
    static void Reset() {
        TCommonModule& Module = CommonModule();
        // The handlers go first, before the list is cleared: a test may have installed a lambda
        // that refers to its own locals, and these are gone by the time TearDown runs.
        Module.OnMsgsChanged = nullptr;
        Module.OnJumpToMsg = nullptr;
        // A test may end with messages switched off, and AddMsg adds nothing in that state, so the
        // next test would find an empty list.
        Module.MsgsEnabled = true;
        Module.ClearMsgs();
        // With an empty home folder file names are shown as given, so only tests that set one see
        // "~".
        Module.HomeFolder.clear();
        Module.Indent.clear();
        Module.Indent2.clear();
    }

    // Copies the message texts in list order, so that one comparison covers both which messages
    // are left and how they are ordered.
    static std::vector<std::string> Texts() {
        std::vector<std::string> Result;
        for (const TMessage& Msg : CommonModule().Msgs())
            Result.push_back(Msg.Text);
        return Result;
    }

    // A reference to the shared instance, so what a test does through it is seen by Texts() and
    // undone by Reset().
    TCommonModule& Module = CommonModule();
};

// The shown line is built from kind, file name, position and text, while the message keeps each of
// these as it was passed.
TEST_F(CommonModuleTest, MessageLines) {
    Module.HomeFolder = "/home/user";
    const std::string Heart = "/home/user/models/heart.cml";
    const struct {
        TMsgKind Kind;
        std::string FileName;
        int LineNb;
        int ColNb;
        std::string Expected;
    } Cases[] = {
        {TMsgKind::Error, Heart, 12, 5, "[Error] ~/models/heart.cml (12, 5): some text"},
        {TMsgKind::Warning, Heart, 40, -1, "[Warning] ~/models/heart.cml (40): some text"},
        {TMsgKind::Error, Heart, -1, 7, "[Error] ~/models/heart.cml: some text"},
        {TMsgKind::Warning, Heart, -1, -1, "[Warning] ~/models/heart.cml: some text"},
        {TMsgKind::Error, Heart, 1, 1, "[Error] ~/models/heart.cml (1, 1): some text"},
        {TMsgKind::Error, "", 12, 5, "[Error] some text"},
        {TMsgKind::Warning, "", -1, -1, "[Warning] some text"},
        {TMsgKind::Error, "notes.cml", 3, -1, "[Error] notes.cml (3): some text"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Expected);
        // Column before line, as every reporter passes them.
        Module.AddMsg(Case.Kind, Case.FileName, false, "some text", Case.ColNb, Case.LineNb);
        // Messages pile up over the loop, so the last one is the one this case has added.
        const TMessage& Msg = Module.Msgs().back();
        EXPECT_EQ(Msg.Line, Case.Expected);
        EXPECT_EQ(Msg.Kind, Case.Kind);
        // Only the line is shortened with "~"; the stored name stays complete, since lookups by
        // file compare against it.
        EXPECT_EQ(Msg.FileName, Case.FileName);
        EXPECT_EQ(Msg.LineNb, Case.LineNb);
        EXPECT_EQ(Msg.ColNb, Case.ColNb);
        EXPECT_EQ(Msg.Text, "some text");
    }
    // Each case has added exactly one message, those without a file name or position included.
    EXPECT_EQ(Module.Msgs().size(), std::size(Cases));
}

// The home folder counts as a prefix only where it ends at a separator: "/home/user2/a.cml" begins
// with "/home/user" and still stays whole. A slash at the end of the home folder makes no
// difference, as "/home/user" and "/home/user/" both turn "/home/user/a.cml" into "~/a.cml".
TEST_F(CommonModuleTest, RelativeFileNames) {
    const struct {
        std::string HomeFolder;
        std::string FileName;
        std::string Expected;
    } Cases[] = {
        // Inside the home folder: from "~".
        {"/home/user", "/home/user/models/x.cellml", "~/models/x.cellml"},
        {"/home/user", "/home/user/a.cml", "~/a.cml"},
        {"/home/user/", "/home/user/a.cml", "~/a.cml"},
        // The home folder itself.
        {"/home/user", "/home/user", "~"},
        {"/home/user", "/home/user/", "~/"},
        // Outside it: the full name, never climbing with "../".
        {"/home/user", "/opt/Tool/Models/a.cml", "/opt/Tool/Models/a.cml"},
        {"/home/user", "/home/a.cml", "/home/a.cml"},
        // A name that only shares a prefix is not inside.
        {"/home/user", "/home/user2/a.cml", "/home/user2/a.cml"},
        {"/home/user", "/home/username", "/home/username"},
        // Case-sensitive comparison.
        {"/home/user", "/home/User/a.cml", "/home/User/a.cml"},
        // A relative name, no home folder, or a home at the root: the name as given.
        {"/home/user", "models/a.cml", "models/a.cml"},
        {"", "/home/user/a.cml", "/home/user/a.cml"},
        {"/", "/home/user/a.cml", "/home/user/a.cml"},
        {"/home/user", "", ""},
    };
    for (const auto& Case : Cases) {
        // The folder is read at the time of the call, so each case can set its own without any
        // other preparation.
        Module.HomeFolder = Case.HomeFolder;
        EXPECT_EQ(Module.RelativeFileName(Case.FileName), Case.Expected)
            << Case.HomeFolder << " / " << Case.FileName;
    }
}

// Zero parts are dropped from the right, but never major or minor: 0, 0, 0, 0 gives "0.0". Parts
// are whole numbers, not digits, so the 10 in 2, 10, 0, 0 keeps its zero and gives "2.10".
TEST_F(CommonModuleTest, FullVersionTexts) {
    const struct {
        int Major, Minor, Release, Build;
        std::string Expected;
    } Cases[] = {
        {0, 1, 0, 0, "0.1"},
        {0, 1, 2, 0, "0.1.2"},
        {0, 1, 2, 345, "0.1.2.345"},
        // A build number alone still names the release, 0 included.
        {0, 1, 0, 7, "0.1.0.7"},
        {2, 10, 0, 0, "2.10"},
        {1, 0, 3, 0, "1.0.3"},
        {0, 0, 0, 0, "0.0"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(TCommonModule::FullVersionText(Case.Major, Case.Minor, Case.Release, Case.Build),
                  Case.Expected)
            << Case.Major << ' ' << Case.Minor << ' ' << Case.Release << ' ' << Case.Build;
}

TEST_F(CommonModuleTest, VersionsOfThisBuild) {
    // The short version is the first two parts of the full one, which starts as Version does.
    const std::string Short = TCommonModule::ShortVersion();
    const std::string Full = TCommonModule::FullVersion();
    // A fixed text, which has to be changed here along with the major or minor number.
    EXPECT_EQ(Short, "0.1");
    EXPECT_EQ(Full.substr(0, Short.size()), Short);
    const std::string Release(TCommonModule::Version());
    if (TCommonModule::BuildNumber() == 0)
        EXPECT_EQ(Full, Release.substr(Release.size() - 2) == ".0" ? Short : Release);
    else
        EXPECT_EQ(Full, Release + "." + std::to_string(TCommonModule::BuildNumber()));
}

// Finding and selecting compare file names exactly, but ClearSpecMsgs ignores case, so one call
// may remove messages of several spellings.
TEST_F(CommonModuleTest, ClearingIgnoresCaseFindingDoesNot) {
    const struct {
        const char* FileName;
        const char* Text;
    } Added[] = {
        {"/A/X.CML", "1"}, {"/b/y.cml", "2"}, {"/a/x.cml", "3"},
        {"/A/X.CML", "4"}, {"/b/Y.cml", "5"}, {"", "6"},
    };
    // The texts number the messages from 1, so text "3" sits at index 2 for as long as nothing has
    // been removed.
    for (const auto& Msg : Added)
        Module.AddMsg(TMsgKind::Error, Msg.FileName, false, Msg.Text);

    std::vector<std::string> Jumps;
    // The handler refers to the local list above; TearDown detaches it before anything else can
    // call it.
    Module.OnJumpToMsg = [&Jumps](const TMessage& Msg) { Jumps.push_back(Msg.Text); };

    EXPECT_TRUE(Module.AtLeastOneMsg("/a/x.cml"));
    // Mixed case matches neither "/A/X.CML" nor "/a/x.cml", although both are in the list.
    EXPECT_FALSE(Module.AtLeastOneMsg("/A/x.cml"));
    // This spelling has messages at index 0 and 3, and the first one is taken.
    EXPECT_TRUE(Module.SelFirstMsg("/A/X.CML"));
    EXPECT_EQ(Module.SelectedMsg(), 0);
    EXPECT_TRUE(Module.SelFirstMsg("/a/x.cml"));
    EXPECT_EQ(Module.SelectedMsg(), 2);
    // A file without messages of its own clears the selection and does not jump.
    EXPECT_FALSE(Module.SelFirstMsg("/a/X.cml"));
    EXPECT_EQ(Module.SelectedMsg(), -1);
    EXPECT_EQ(Jumps, (std::vector<std::string>{"1", "3"}));
    // Information is no problem to go to: the first warning or error is, or nothing.
    Module.AddMsg(TMsgKind::Information, "/c/z.cml", false, "7");
    EXPECT_FALSE(Module.SelFirstMsg("/c/z.cml"));
    Module.AddMsg(TMsgKind::Warning, "/c/z.cml", false, "8");
    // The information at index 6 is passed over and the warning at index 7 selected, which also
    // records a third jump.
    EXPECT_TRUE(Module.SelFirstMsg("/c/z.cml"));
    // The cast needs an index of at least 0; it would turn the -1 of an empty selection into a
    // huge number.
    EXPECT_EQ(Module.Msgs()[static_cast<size_t>(Module.SelectedMsg())].Text, "8");
    EXPECT_EQ(Module.Msgs()[6].Line, "[Information] /c/z.cml: 7");
    // Takes messages 7 and 8 out again, so that the comparisons below deal with the first six
    // alone.
    Module.ClearSpecMsgs("/c/z.cml");
    Jumps.erase(Jumps.begin() + 2, Jumps.end());

    // Removes 1, 3 and 4: two were added under this spelling and one under "/a/x.cml".
    Module.ClearSpecMsgs("/A/X.CML");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"2", "5", "6"}));
    EXPECT_FALSE(Module.SelFirstMsg("/a/x.cml"));
    EXPECT_FALSE(Module.AtLeastOneMsg("/A/X.CML"));

    // Matches "/b/y.cml" and "/b/Y.cml" alike. The message without a file name belongs to no file
    // and stays.
    Module.ClearSpecMsgs("/B/Y.CML");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"6"}));
    Module.ClearSpecMsgs("/none.cml");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"6"}));
}

TEST_F(CommonModuleTest, AddingSelectsOnRequestAndKeepsTheOrder) {
    Module.AddMsg(TMsgKind::Error, "/a.cml", true, "first");
    EXPECT_EQ(Module.SelectedMsg(), 0);
    Module.AddMsg(TMsgKind::Warning, "/a.cml", false, "second");
    EXPECT_EQ(Module.SelectedMsg(), 0);
    // The index counts through the whole list, not per file: the only message of "/b.cml" is at 2.
    Module.AddMsg(TMsgKind::Error, "/b.cml", true, "third");
    EXPECT_EQ(Module.SelectedMsg(), 2);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"first", "second", "third"}));

    // Clearing must drop the selection too, or it would point into an empty list.
    Module.ClearMsgs();
    EXPECT_TRUE(Module.Msgs().empty());
    EXPECT_EQ(Module.SelectedMsg(), -1);
}

TEST_F(CommonModuleTest, SwitchedOffMessagesAreNeitherAddedNorClearedPerFile) {
    Module.AddMsg(TMsgKind::Error, "/a.cml", false, "kept");
    Module.MsgsEnabled = false;
    // Asks to be selected, but a dropped message must not touch the selection either, which is why
    // it is still -1 below.
    Module.AddMsg(TMsgKind::Error, "/a.cml", true, "dropped");
    Module.ClearSpecMsgs("/a.cml");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(Module.SelectedMsg(), -1);
    // Switching messages off stops adding and clearing per file only; those already listed can
    // still be selected.
    EXPECT_TRUE(Module.SelFirstMsg("/a.cml"));

    // Clearing everything is the user's command and is not affected.
    Module.ClearMsgs();
    EXPECT_TRUE(Module.Msgs().empty());

    Module.MsgsEnabled = true;
    Module.AddMsg(TMsgKind::Error, "/a.cml", false, "again");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"again"}));
}

// One step is three spaces, so two steps make six. The two indents are independent: changing one
// leaves the other as it was.
TEST_F(CommonModuleTest, Indentation) {
    Module.IncIndent();
    Module.IncIndent();
    Module.IncIndent2();
    EXPECT_EQ(Module.Indent, "      ");
    EXPECT_EQ(Module.Indent2, "   ");
    Module.DecIndent();
    EXPECT_EQ(Module.Indent, "   ");
    Module.DecIndent2();
    // One step was added and two are taken away; the second finds an empty indent and leaves it
    // empty.
    Module.DecIndent2();
    EXPECT_EQ(Module.Indent2, "");
    EXPECT_EQ(Module.Indent, "   ");
}

// The part before a lower-case e is brought into canonical form by itself, and an exponent arising
// there is added to the written one. For "1234567890123456e-14" the part becomes
// 1.23456789012346e15, and 15 - 14 gives "1.23456789012346e1".
TEST(NumberTextTest, CanonicalForms) {
    const struct {
        // A std::string, unlike the expected text, because two of the cases are put together from
        // long runs of zeros.
        std::string Text;
        const char* Expected;
    } Cases[] = {
        // An exponent keeps its text; only the part before it is simplified.
        {"1.50e+03", "1.5e+03"},
        {"1e5", "1e5"},
        {"-1.50e-03", "-1.5e-03"},
        {"2.0e007", "2e007"},
        // Upper-case E is not kept as written: the value is.
        {"1.5E3", "1500"},
        {"+5", "5"},
        {"5.0", "5"},
        {"115.0", "115"},
        {"007", "7"},
        {".5", "0.5"},
        {"0", "0"},
        {"0.0", "0"},
        {"100", "100"},
        {"0.1", "0.1"},
        {"1.25", "1.25"},
        {"-2.50", "-2.5"},
        {"-115.0", "-115"},
        // Exponent form below 0.0001 and from 1e15 in magnitude.
        {"0.0001", "0.0001"},
        {"0.000123", "0.000123"},
        {"0.00001", "1e-5"},
        {"0.0000999", "9.99e-5"},
        {"-0.00001", "-1e-5"},
        {"999999999999999", "999999999999999"},
        {"1000000000000000", "1e15"},
        {"2500000000000000", "2.5e15"},
        {"-2500000000000000", "-2.5e15"},
        {"12345678901234567890", "1.23456789012346e19"},
        // At most 15 significant digits.
        {"0.333333333333333333", "0.333333333333333"},
        {"2.66666666666666666", "2.66666666666667"},
        {"-0.666666666666666666", "-0.666666666666667"},
        {"3.14159265358979323846", "3.14159265358979"},
        {"0.30000000000000004", "0.3"},
        {"9.9999999999999999", "10"},
        {"123456789.123456789", "123456789.123457"},
        // One exponent at most: the part's own exponent joins the written one.
        {"1234567890123456e-14", "1.23456789012346e1"},
        {"-1234567890123456e+2", "-1.23456789012346e17"},
        {"0.00001e3", "1e-2"},
        {"0.000025e-300", "2.5e-305"},
        // A part that overflows or underflows on its own gives the whole value.
        {"1" + std::string(400, '0') + "e-400", "1"},
        {"0." + std::string(399, '0') + "1e400", "1"},
        // Where fifteen digits would round past the largest double: the shortest exact text.
        {"1.7976931348623157e308", "1.7976931348623157e308"},
        {"-1.7976931348623157e+308", "-1.7976931348623157e308"},
        {"17976931348623157e292", "1.7976931348623157e308"},
        {"17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
         "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
         "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
         "168738177180919299881250404026184124858368",
         "1.7976931348623157e308"},
        {"1.79769313486231e308", "1.79769313486231e308"},
        // The smallest subnormal keeps its value.
        {"4.9406564584124654e-324", "4.94065645841247e-324"},
    };
    for (const auto& Case : Cases) {
        const std::string Canonical = TCommonModule::SimplifyDblNbStr(Case.Text);
        EXPECT_EQ(Canonical, Case.Expected) << Case.Text;
        // Every canonical text is read back as it reads, and is its own canonical text.
        double Value = 0;
        // Rounding to fifteen digits can leave the range: 1.7976931348623157e308 would become
        // 1.79769313486232e308, which is above the largest double and could not be read back.
        EXPECT_TRUE(TCommonModule::StrToDouble(Canonical, Value) && std::isfinite(Value))
            << Canonical;
        EXPECT_EQ(TCommonModule::SimplifyDblNbStr(Canonical), Canonical);
    }
}

// DoubleToStr rounds to fifteen digits as long as the result stays finite, so
// 9.999999999999999e307 becomes "1e308", a different number. Only ExactDoubleToStr promises to
// give back the same double.
TEST(NumberTextTest, ValuesNextToTheLargestDoubleReadBackFinite) {
    const double Max = std::numeric_limits<double>::max();
    const struct {
        double Value;
        const char* Expected;
    } Cases[] = {
        {Max, "1.7976931348623157e308"},
        {-Max, "-1.7976931348623157e308"},
        {std::nextafter(Max, 0.0), "1.7976931348623155e308"},
        // Fifteen digits that stay finite are kept.
        {1.79769313486231e308, "1.79769313486231e308"},
        {9.999999999999999e307, "1e308"},
    };
    for (const auto& Case : Cases) {
        EXPECT_EQ(TCommonModule::DoubleToStr(Case.Value), Case.Expected);
        double Back = 0;
        EXPECT_TRUE(TCommonModule::StrToDouble(TCommonModule::ExactDoubleToStr(Case.Value), Back) &&
                    Back == Case.Value)
            << Case.Expected;
    }
    EXPECT_EQ(TCommonModule::ExactDoubleToStr(0.1), "0.1");
    EXPECT_EQ(TCommonModule::ExactDoubleToStr(-2.5e-7), "-2.5e-7");
    // Sixteen digits, one more than DoubleToStr would give, since fifteen do not lead back to the
    // same double.
    EXPECT_EQ(TCommonModule::ExactDoubleToStr(1.0 / 3), "0.3333333333333333");
}

// The exception is caught by hand because its message is compared too, and that message quotes the
// text as it was passed. The comma is no decimal separator, and forms such as "inf", "nan" and
// "0x10", which the C library's strtod reads, are refused.
TEST(NumberTextTest, InvalidTextThrows) {
    for (const char* Text :
         {"abc", "", "1,5", "1.5e", "e5", "1.2.3", "--1", "inf", "nan", "0x10", "1e+"}) {
        try {
            TCommonModule::SimplifyDblNbStr(Text);
            // Reached only when the call returns normally; an exception of another type leaves the
            // test and fails it.
            ADD_FAILURE() << "no exception for '" << Text << "'";
        } catch (const std::invalid_argument& Error) {
            EXPECT_EQ(std::string(Error.what()),
                      "'" + std::string(Text) + "' is not a valid floating point value");
        }
    }
}

// The range is judged on the whole value, not on its parts: 0.001e310 is 1e307 and fits, whereas
// 1000e306 is 1e309 and does not.
TEST(NumberTextTest, StrToDouble) {
    const struct {
        const char* Text;
        bool Valid;
        double Value;
    } Cases[] = {
        {"1.5", true, 1.5},
        {"-2.5e3", true, -2500},
        {"+.5", true, 0.5},
        {"1E-2", true, 0.01},
        {"1,5", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"infinity", false, 0},
        {"1e999", false, 0},
        {"2x", false, 0},
        // Too small to hold reads as zero; too large does not fit.
        {"1e-400", true, 0},
        {"123e-500", true, 0},
        {"0.001e310", true, 1e307},
        {"1000e306", false, 0},
    };
    for (const auto& Case : Cases) {
        // No case expects -1, so a call that reports success without storing a value is noticed.
        double Value = -1;
        EXPECT_EQ(TCommonModule::StrToDouble(Case.Text, Value), Case.Valid) << Case.Text;
        // What a refused text leaves in Value is not laid down here, so callers should go by the
        // result first.
        if (Case.Valid) {
            EXPECT_DOUBLE_EQ(Value, Case.Value) << Case.Text;
        }
    }
}

} // namespace

// The selection follows its message, not its index: "b2" is at 3, and removing "a1" and "a2"
// before it moves it to 1. Once its own file is cleared, nothing is selected.
TEST_F(CommonModuleTest, ClearingAnotherFileKeepsTheSelection) {
    auto& Module = CommonModule();
    Module.AddMsg(TMsgKind::Error, "/a.cml", false, "a1");
    Module.AddMsg(TMsgKind::Error, "/b.cml", false, "b1");
    Module.AddMsg(TMsgKind::Error, "/a.cml", false, "a2");
    Module.AddMsg(TMsgKind::Error, "/b.cml", true, "b2");
    Module.ClearSpecMsgs("/a.cml");
    // Fatal on failure, because the next line uses index 1 of the list.
    ASSERT_EQ(Module.SelectedMsg(), 1);
    EXPECT_EQ(Module.Msgs()[1].Text, "b2");
    Module.ClearSpecMsgs("/B.CML");
    EXPECT_EQ(Module.SelectedMsg(), -1);
}

// Only what follows the last dot of the last path part counts, in any case. So "a.cml.txt" and
// "dir.cml/a" are refused, and so is "cml", which has no dot.
TEST(FileNamesTest, CellMLFilesAreToldByTheirExtension) {
    for (const char* Name : {"a.cml", "/x/a.cellml", "A.CML", "b.CellML", "dir.x/m.cml"})
        EXPECT_TRUE(TCommonModule::IsCellMLFileName(Name)) << Name;
    for (const char* Name : {"a.txt", "a.zym", "cml", "a.cml.txt", "dir.cml/a", "a.xml", ""})
        EXPECT_FALSE(TCommonModule::IsCellMLFileName(Name)) << Name;
}
