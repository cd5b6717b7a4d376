#pragma once

// The Pascal export tests' fixture: a folder of its own for each test, a model parsed from the
// text notation, and a unit exported as Pascal or Delphi for Win32.

#include "CellMLAPIToPascalFileEngine.h"
#include "CellMLASCIIToCellMLAPIEngine.h"
#include "ExportTestSupport.h"

#include <unistd.h>

namespace ExportTest {

class PascalExport : public ::testing::Test {
  protected:
    void SetUp() override {
        CommonModule().ClearMsgs();
        Dir = fs::temp_directory_path() /
              ("zym-pascal-export-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    std::unique_ptr<TCellMLModel> Parse(const std::string& Text) {
        auto Model = std::make_unique<TCellMLModel>("cell.txt");
        TCellMLASCIIToCellMLAPIEngine Parser("cell.txt", Text, Model.get());
        Parser.Execute();
        EXPECT_FALSE(Parser.ErrorFound) << Messages();
        EXPECT_TRUE(Model->IsValid()) << Messages();
        return Model;
    }

    static std::string Messages() {
        std::string Text;
        for (const TMessage& Message : CommonModule().Msgs())
            Text += "\n" + Message.Line;
        return Text;
    }

    // The unit of the model exported into the file of that name, as Pascal or Delphi for Win32.
    std::string Export(TCellMLModel* Model, const std::string& FileName, bool Delphi) {
        const fs::path File = Dir / FileName;
        std::unique_ptr<TCellMLAPIExportEngine> Exporter;
        if (Delphi)
            Exporter = std::make_unique<TCellMLAPIToDelphiForWin32FileEngine>(Model, File.string());
        else
            Exporter = std::make_unique<TCellMLAPIToPascalFileEngine>(Model, File.string());
        Exporter->Execute();
        EXPECT_FALSE(Exporter->ErrorFound);
        const std::string Text = ReadFile(File);
        EXPECT_EQ(Text.find("\r\n\r\n\r\n"), std::string::npos) << "two blank lines in a row";
        EXPECT_EQ(Text.find(" \r\n"), std::string::npos) << "a line ending in a blank";
        EXPECT_TRUE(CommonModule().Indent.empty());
        return Text;
    }

    fs::path Dir;
};

} // namespace ExportTest
