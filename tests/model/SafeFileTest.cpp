#include "SafeFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

class SafeFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Folder = fs::temp_directory_path() / ("zym-safefile-" + std::to_string(::getpid()));
        fs::remove_all(Folder);
        fs::create_directories(Folder / "real");
    }
    void TearDown() override { fs::remove_all(Folder); }
    fs::path Folder;
};

} // namespace

// Saving through a symbolic link replaces what it points to; the link stays a link, whether it
// is absolute, relative to its own folder, one of a chain, or points at no file yet.
TEST_F(SafeFileTest, WritingThroughALinkKeepsTheLink) {
    struct {
        const char* Case;
        std::vector<std::pair<std::string, std::string>> Links; // link -> target, created in order
        bool TargetExists;
    } Cases[] = {
        {"absolute", {{"model.cellml", (Folder / "real/model.cellml").string()}}, true},
        {"relative", {{"model.cellml", "real/model.cellml"}}, true},
        {"chain",
         {{"middle.cellml", "real/model.cellml"}, {"model.cellml", "middle.cellml"}},
         true},
        {"dangling", {{"model.cellml", "real/model.cellml"}}, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        fs::remove_all(Folder);
        fs::create_directories(Folder / "real");
        if (Case.TargetExists)
            std::ofstream(Folder / "real/model.cellml") << "old";
        for (const auto& [Link, Target] : Case.Links)
            fs::create_symlink(Target, Folder / Link);

        std::string Error;
        ASSERT_TRUE(WriteFileSafely((Folder / "model.cellml").string(), "new", Error)) << Error;
        EXPECT_TRUE(fs::is_symlink(Folder / "model.cellml"));
        EXPECT_EQ(Contents(Folder / "real/model.cellml"), "new");
        EXPECT_EQ(Contents(Folder / "model.cellml"), "new");
        // Nothing left beside either of them.
        EXPECT_EQ(std::distance(fs::directory_iterator(Folder / "real"), fs::directory_iterator()),
                  1);
    }
}

TEST_F(SafeFileTest, ALinkLoopIsAFailureThatWritesNothing) {
    fs::create_symlink("b", Folder / "a");
    fs::create_symlink("a", Folder / "b");
    std::string Error;
    EXPECT_FALSE(WriteFileSafely((Folder / "a").string(), "new", Error));
    EXPECT_NE(Error.find("'" + (Folder / "a").string() + "'"), std::string::npos) << Error;
    EXPECT_TRUE(fs::is_symlink(Folder / "a"));
    EXPECT_TRUE(fs::is_symlink(Folder / "b"));
}
