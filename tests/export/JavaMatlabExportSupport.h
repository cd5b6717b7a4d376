#pragma once

// What the Java and MATLAB export tests share: the exported file's lines, a tool that must run,
// a folder of its own for each test, and the model of every form the exports have.

#include "CellMLAPIToJavaFileEngine.h"
#include "CellMLAPIToMATLABFileEngine.h"
#include "CellMLASCIIToCellMLAPIEngine.h"
#include "ExportTestSupport.h"

#include <algorithm>
#include <cctype>

namespace ExportTest {

inline std::vector<std::string> SplitLines(const std::string& Text) {
    std::vector<std::string> Lines;
    std::istringstream Stream(Text);
    for (std::string Line; std::getline(Stream, Line);) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        Lines.push_back(Line);
    }
    return Lines;
}

// Whether the lines hold Wanted as a run of consecutive lines.
inline bool HasRun(const std::vector<std::string>& Lines, const std::vector<std::string>& Wanted) {
    return std::search(Lines.begin(), Lines.end(), Wanted.begin(), Wanted.end()) != Lines.end();
}

inline std::string Joined(const std::vector<std::string>& Lines) {
    std::string Text;
    for (const std::string& Line : Lines)
        Text += Line + "\n";
    return Text;
}

// A tool that cannot be run fails the test, with what it printed.
inline void RequireTool(const std::string& Command) {
    int Status = 0;
    const std::string Output = Run(Command, Status);
    ASSERT_EQ(Status, 0) << "'" << Command << "' cannot be run; scripts/setup.sh installs it:\n"
                         << Output;
}

// A folder of its own for each test, removed afterwards.
class TempDir {
  public:
    explicit TempDir(const std::string& Name)
        : Path(fs::temp_directory_path() / ("zym-jm-export-" + Name)) {
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~TempDir() { fs::remove_all(Path); }
    fs::path Path;
};

inline std::string TestFolderName() {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string Name = std::string(Info->test_suite_name()) + "-" + Info->name();
    std::replace_if(
        Name.begin(), Name.end(),
        [](char C) { return !std::isalnum(static_cast<unsigned char>(C)); }, '_');
    return Name;
}

class JavaMatlabExport : public ::testing::Test {
  protected:
    void SetUp() override { CommonModule().ClearMsgs(); }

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

    // The exported file's lines; every export keeps the blank-line rule.
    std::vector<std::string> Export(TCellMLModel* Model, bool Java, const std::string& Name) {
        const fs::path File = Dir.Path / Name;
        std::unique_ptr<TCellMLAPIExportEngine> Exporter;
        if (Java)
            Exporter = std::make_unique<TCellMLAPIToJavaFileEngine>(Model, File.string());
        else
            Exporter = std::make_unique<TCellMLAPIToMATLABFileEngine>(Model, File.string());
        Exporter->Execute();
        EXPECT_FALSE(Exporter->ErrorFound);
        EXPECT_TRUE(CommonModule().Indent.empty());
        const std::string Text = ReadFile(File);
        EXPECT_EQ(Text.find("\r\n\r\n\r\n"), std::string::npos)
            << "two blank lines in a row in " << Name;
        EXPECT_EQ(Text.find(" \r\n"), std::string::npos) << "a line ending in a blank in " << Name;
        return SplitLines(Text);
    }

    TempDir Dir{TestFolderName()};
};

inline const fs::path FormsModel = fs::path(ZYM_TEST_DATA) / "java_matlab_forms.cellml";

} // namespace ExportTest
