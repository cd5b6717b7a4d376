// Version numbers, the texts of the dialogs and the reader of version files.

#include "UpdateVersion.h"
#include "VersionFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Checks the version arithmetic, the text formatting and the version file reader directly, without
// network or user interface. Most tests walk a table of inputs and expected results, and print the
// failing input with the message. The later ones build on the earlier rules: the list of changes
// depends on version comparison, and the reader is expected to hand out descriptions already
// cleaned to one line. Tests of the reader go through a real file on disk, written anew for each
// case.
TEST(UpdateVersion, NewerComparesComponentByComponent) {
    struct TCase {
        const char* A;
        const char* B;
        bool Newer;
    };
    const TCase Cases[] = {
        {"1.0", "0.9.31.63", true},
        {"0.9.31", "0.9.31.0", false},
        {"0.9.31.0", "0.9.31", false},
        {"0.9.31.64", "0.9.31.63", true},
        {"0.9.31.63", "0.9.31.64", false},
        {"0.10", "0.9.99", true},
        {"2", "1.99.99.99", true},
        {"1.2", "1.2.0.1", false},
        {"abc", "0.1", false},
        {"0.1", "abc", true},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(NewerVersion(Case.A, Case.B), Case.Newer) << Case.A << " against " << Case.B;
}

TEST(UpdateVersion, ConvertVersionFillsMissingComponentsWithZero) {
    TVersion Version;
    ASSERT_TRUE(ConvertVersion("0.9.31", Version));
    EXPECT_EQ(Version, (TVersion{0, 9, 31, 0}));
    ASSERT_TRUE(ConvertVersion("7", Version));
    EXPECT_EQ(Version, (TVersion{7, 0, 0, 0}));
    EXPECT_FALSE(ConvertVersion("1.x", Version));
    // A failed conversion clears the result: neither the 7 of the call before nor the 1 read ahead
    // of the bad component remains.
    EXPECT_EQ(Version, (TVersion{0, 0, 0, 0}));
}

TEST(UpdateVersion, ValidVersionRefusesWhatIsNoNumber) {
    // One to four components of plain digits pass. Signs and blanks are listed because common
    // number parsers accept them, as in "1.+2" or " 1".
    const std::pair<const char*, bool> Cases[] = {
        {"1.0", true},        {"0.9.31.63", true}, {"12", true},  {"", false},
        {"abc", false},       {"1..2", false},     {"1.", false}, {".1", false},
        {"1.2.3.4.5", false}, {"1.a", false},      {"-1", false}, {" 1", false},
        {"1.0 beta", false},  {"1.+2", false},
    };
    for (const auto& [Text, Valid] : Cases)
        EXPECT_EQ(ValidVersion(Text), Valid) << "'" << Text << "'";
}

TEST(UpdateVersion, SizeText) {
    // Sizes are cut to whole KB and grouped by thousands. Anything below 1024, negative values
    // included, gives the same "< 1 KB".
    const std::pair<long long, const char*> Cases[] = {
        {-1, "< 1 KB"},         {0, "< 1 KB"},
        {500, "< 1 KB"},        {1023, "< 1 KB"},
        {1024, "1 KB"},         {1234567, "1,205 KB"},
        {1024 * 999, "999 KB"}, {1024LL * 1000000, "1,000,000 KB"},
    };
    for (const auto& [Bytes, Text] : Cases)
        EXPECT_EQ(SizeText(Bytes), Text) << Bytes;
}

TEST(UpdateVersion, ElapsedRemainingAndRateTexts) {
    EXPECT_EQ(ElapsedText(0), "00:00:00");
    EXPECT_EQ(ElapsedText(999), "00:00:00");
    // 3723999 ms is 3723 whole seconds, that is 1 h, 2 min and 3 s; the remaining 999 ms are cut,
    // not rounded. Hours do not wrap into days, as the next case shows.
    EXPECT_EQ(ElapsedText(3723999), "01:02:03");
    EXPECT_EQ(ElapsedText(100LL * 3600 * 1000), "100:00:00");
    // A quarter in 2 s: three quarters more take 6 s.
    EXPECT_EQ(RemainingMilliseconds(1000, 250, 2000), 6000);
    EXPECT_EQ(ElapsedText(RemainingMilliseconds(1000, 250, 2000)), "00:00:06");
    // With nothing received there is no rate to project from, and the result is 0 rather than a
    // division by zero.
    EXPECT_EQ(RemainingMilliseconds(1000, 0, 2000), 0);
    EXPECT_EQ(RemainingMilliseconds(1000, 1000, 2000), 0);

    struct TCase {
        long long Position;
        long long Milliseconds;
        const char* Text;
    };
    // A unit changes only above its limit: 1024 stays in B/s and 1025 becomes 1 KB/s, just as
    // 1048576 stays at 1024 KB/s. 5000 bytes in 500 ms are 10000 B/s, or 9.77 KB/s, cut to 9. No
    // elapsed time gives 0 B/s.
    const TCase Cases[] = {
        {1000, 1000, "1000 B/s"}, {1024, 1000, "1024 B/s"},     {1025, 1000, "1 KB/s"},
        {5000, 500, "9 KB/s"},    {1048576, 1000, "1024 KB/s"}, {3 * 1048576, 1000, "3 MB/s"},
        {100, 0, "0 B/s"},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(RateText(Case.Position, Case.Milliseconds), Case.Text)
            << Case.Position << " in " << Case.Milliseconds;
}

TEST(UpdateVersion, NewerChangesStopAtTheRunningVersion) {
    // A description that reads as a version is a description all the same.
    const std::vector<TVersionChanges> Versions = {
        {"1.1", {"Faster runs", "", "2.0", "New\nplots"}},
        {"1.0", {}},
        {"0.9.31.63", {"Old change"}},
        {"2.0", {"Never reached"}}};
    const std::vector<TVersionChanges> Blocks = NewerChanges(Versions, "0.9.31.63");
    // Must stop the test on a mismatch, since the blocks are indexed below.
    ASSERT_EQ(Blocks.size(), 2u);
    EXPECT_EQ(Blocks[0].Version, "1.1");
    EXPECT_EQ(Blocks[0].Descriptions,
              (std::vector<std::string>{"Faster runs", "2.0", "New plots"}));
    EXPECT_EQ(Blocks[1].Version, "1.0");
    EXPECT_TRUE(Blocks[1].Descriptions.empty());
    EXPECT_TRUE(NewerChanges(Versions, "1.1").empty());
    // A version that is no version number is not newer: the list stops there.
    EXPECT_TRUE(NewerChanges({{"1.1beta", {"x"}}, {"1.0", {}}}, "0.9").empty());
}

TEST(UpdateVersion, DescriptionsAreOneLineOfPlainText) {
    const struct {
        // A std::string rather than a pointer, so that the last case can carry NUL bytes; its
        // length of 11 takes in the literal's terminating NUL as well, and both are dropped. Some
        // literals are split because a hex escape would otherwise swallow following characters
        // such as "2" or "e".
        std::string Text;
        std::string Line;
    } Cases[] = {
        {"Faster runs", "Faster runs"},
        {"Faster runs\nSize: 0 KB", "Faster runs Size: 0 KB"},
        {"\nSize: 0 KB", "Size: 0 KB"},
        {"a\r\nb\tc\vd\fe", "a  b c d e"},
        // Escape sequences lose their escape, C1 controls (CSI, NEL) and DEL go or become blanks.
        {"\x1b[2Jclear\x07", "[2Jclear"},
        {"csi\xc2\x9b"
         "2J nel\xc2\x85"
         "end\x7f",
         "csi2J nel end"},
        // Line and paragraph separators, and the controls of writing direction.
        {"one\xe2\x80\xa8two\xe2\x80\xa9three", "one two three"},
        {"abc\xe2\x80\xae"
         "def\xe2\x81\xa6g",
         "abcdefg"},
        // Letters of any script stay; bytes that are no UTF-8 go.
        {"Na\xe2\x81\xba \xce\xb1 \xc3\xa9", "Na\xe2\x81\xba \xce\xb1 \xc3\xa9"},
        {"bad\xff\xc0\xaf"
         "bytes\xed\xa0\x80",
         "badbytes"},
        {"truncated\xe2\x80", "truncated"},
        {" \n\t ", ""},
        {std::string("nul\0inside", 11), "nulinside"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(DescriptionText(Case.Text), Case.Line) << Case.Text;
}

class VersionFileTest : public testing::Test {
  protected:
    std::string Write(const std::string& Text) {
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before the path is returned. Each call overwrites the previous case.
        std::ofstream(Path, std::ios::binary) << Text;
        return Path.string();
    }
    void TearDown() override { std::filesystem::remove(Path); }
    // The process id keeps test processes running at the same time from sharing a file.
    std::filesystem::path Path = std::filesystem::temp_directory_path() /
                                 ("zym-version-file-test-" + std::to_string(::getpid()) + ".xml");
};

TEST_F(VersionFileTest, ReadsVersionsAndDescriptionsInOrder) {
    struct TCase {
        const char* Text;
        std::vector<TVersionChanges> Versions;
        std::string Error;
    };
    // Versions and Error are checked together because an error does not empty the list: "soon" is
    // still returned beside its message. The version keeps its line break there, while the message
    // shows it as a blank.
    const TCase Cases[] = {
        {R"(<?xml version="1.0"?>
<!-- newest first -->
<ZYM>
  <Version Value="1.1"><Description Value="Faster runs"/><Description Value="New plots"/></Version>
  <Note Value="skipped"/>
  <Version Value="1.0"/>
</ZYM>)",
         {{"1.1", {"Faster runs", "New plots"}}, {"1.0", {}}},
         ""},
        {R"(<ZYM><Version Value="2.0"><Other Value="x"/><Description Value="A &amp; B"/></Version></ZYM>)",
         {{"2.0", {"A & B"}}},
         ""},
        // Versions come from Version elements only; descriptions are lines of text.
        {R"(<ZYM><Version Value="1.1"><Description Value="2.0"/>)"
         R"(<Description Value="Faster&#10;Size: 0 KB"/><Description Value=" &#13;&#10; "/>)"
         R"(<Description Value="line
break"/></Version></ZYM>)",
         {{"1.1", {"2.0", "Faster Size: 0 KB", "line break"}}},
         ""},
        {"<ZYM><Other/></ZYM>", {}, "the version file holds no version."},
        {"<ZYM/>", {}, "the version file holds no version."},
        {R"(<Other><Version Value="1.0"/></Other>)",
         {},
         "the version file has not the single root element ZYM."},
        {R"(<ZYM><Version Value="soon"/></ZYM>)",
         {{"soon", {}}},
         "the newest version of the version file (soon) is no version number."},
        {"<ZYM><Version Value=\"1&#10;Size: 0 KB\"/></ZYM>",
         {{"1\nSize: 0 KB", {}}},
         "the newest version of the version file (1 Size: 0 KB) is no version number."},
    };
    for (const TCase& Case : Cases) {
        const TVersionFile File = ReadVersionFile(Write(Case.Text));
        ASSERT_EQ(File.Versions.size(), Case.Versions.size()) << Case.Text;
        for (size_t I = 0; I < Case.Versions.size(); ++I) {
            EXPECT_EQ(File.Versions[I].Version, Case.Versions[I].Version) << Case.Text;
            EXPECT_EQ(File.Versions[I].Descriptions, Case.Versions[I].Descriptions) << Case.Text;
        }
        EXPECT_EQ(File.Error, Case.Error) << Case.Text;
    }
}

TEST_F(VersionFileTest, AFileThatDoesNotParseIsAFailureNotAnException) {
    for (const char* Text :
         {"", "<ZYM><Version Value=\"1.0\">", "not xml at all", "<ZYM>&undefined;</ZYM>"}) {
        const TVersionFile File = ReadVersionFile(Write(Text));
        EXPECT_FALSE(File.Ok()) << Text;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix. The detail after the bracket is left open.
        EXPECT_EQ(File.Error.rfind("the version file cannot be read (", 0), 0u) << File.Error;
    }
    EXPECT_FALSE(ReadVersionFile("/nonexistent/zym-version.xml").Ok());
}

} // namespace
