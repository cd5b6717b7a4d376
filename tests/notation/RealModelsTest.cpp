// Published models and the CellML validation suite through the XML reader and both writers.

#include "CellMLAPIToCellMLASCIIEngine.h"
#include "CellMLAPIToCellMLFileEngine.h"
#include "CellMLASCIIToCellMLAPIEngine.h"
#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "CellMLScannerEngine.h"
#include "CommonModule.h"
#include "SharedModels.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using SharedModels::CellMLFiles;

// Turns a model into its text in the notation. The tests compare these texts rather than the model
// objects, so two models count as equal when the notation shows them alike.
std::string TextOf(TCellMLModel& Model) {
    TCellMLAPIToCellMLASCIIEngine Writer(&Model);
    Writer.Execute();
    return Writer.Text();
}

// The XML writer leaves out unit parameters that hold their default value (prefix 0,
// exponent 1, multiplier 1, offset 0); this drops them from a text the same way.
std::string WithoutDefaultUnitParameters(const std::string& Text) {
    std::string Result;
    size_t Start = 0;
    while (Start < Text.size()) {
        // Lines are cut after their "\r\n" and keep it, so joining them again gives the input back
        // unchanged. A last line without a terminator runs to the end of the text. Start moves
        // forward on each pass, which ends the loop.
        size_t End = Text.find("\r\n", Start);
        End = End == std::string::npos ? Text.size() : End + 2;
        std::string Line = Text.substr(Start, End - Start);
        Start = End;
        const size_t Open = Line.find(" {");
        // Both searches must land on the same position, so "unit " has to be the first thing after
        // the indent. A line that merely contains "unit " further on, or that has no parameter
        // list, passes through untouched.
        if (Line.find_first_not_of(' ') == Line.find("unit ") && Open != std::string::npos) {
            const size_t Close = Line.find('}', Open);
            std::string Kept;
            // The added ", " gives the last parameter a separator too, so the loop needs no
            // special case for it. For " {pref: 0, expo: 2}" the pieces are "pref: 0" and "expo:
            // 2", only the second is kept, and the line gets " {expo: 2}".
            std::string Parameters = Line.substr(Open + 2, Close - Open - 2) + ", ";
            for (size_t From = 0, Comma; (Comma = Parameters.find(", ", From)) != std::string::npos;
                 From = Comma + 2) {
                const std::string Parameter = Parameters.substr(From, Comma - From);
                // The match is on exact text, so it relies on numbers being written in their
                // shortest form: "expo: 1.0" would be kept.
                if (Parameter == "pref: 0" || Parameter == "expo: 1" || Parameter == "mult: 1" ||
                    Parameter == "off: 0")
                    continue;
                Kept += (Kept.empty() ? "" : ", ") + Parameter;
            }
            // When nothing is kept the braces and the blank before them go as well. What follows
            // the closing brace, line end included, is carried over.
            Line = Line.substr(0, Open) + (Kept.empty() ? "" : " {" + Kept + "}") +
                   Line.substr(Close + 1);
        }
        Result += Line;
    }
    return Result;
}

class RealModels : public ::testing::TestWithParam<fs::path> {
  protected:
    // Placed in SetUp because a skip raised there keeps the test body from running at all.
    void SetUp() override { ZYM_SKIP_WITHOUT_SHARED_MODELS(); }
};

TEST_P(RealModels, SurviveTextAndXmlRoundTrips) {
    const std::string FileName = GetParam().string();
    // The message list is shared by all engines and outlives a test, so it is emptied first. The
    // count and the last message looked at below then belong to this model.
    CommonModule().ClearMsgs();
    TCellMLModel Model(FileName);
    TCellMLFileToCellMLAPIEngine Reader(FileName, true, &Model);
    Reader.Execute();
    if (GetParam().filename() == "luo_rudy_1994.cellml") {
        // It uses MathML's rem, which ZYM does not know.
        ASSERT_TRUE(Reader.ErrorFound);
        // Asserted rather than expected, as the next line indexes the first message.
        ASSERT_EQ(CommonModule().Msgs().size(), 1u);
        // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
        // quoted value open.
        EXPECT_EQ(CommonModule().Msgs()[0].Text.rfind("the 'rem' element, which value is '", 0),
                  0u);
        return;
    }
    // The streamed part is evaluated only when the assertion fails, so back() is not called on an
    // empty list after a clean read.
    ASSERT_FALSE(Reader.ErrorFound) << CommonModule().Msgs().back().Line;
    const std::string FirstText = TextOf(Model);

    TCellMLModel Parsed(FileName);
    TCellMLASCIIToCellMLAPIEngine Parser(FileName, FirstText, &Parsed);
    Parser.Execute();
    ASSERT_FALSE(Parser.ErrorFound) << CommonModule().Msgs().back().Line;

    // The model's file name is part of the copy's name, so tests of differently named models that
    // run at the same time do not overwrite each other's copy.
    const fs::path Copy =
        fs::temp_directory_path() / ("zym-round-trip-" + GetParam().filename().string());
    TCellMLAPIToCellMLFileEngine Writer(&Parsed, Copy.string());
    Writer.Execute();
    ASSERT_FALSE(Writer.ErrorFound) << CommonModule().Msgs().back().Line;

    TCellMLModel Again(Copy.string());
    TCellMLFileToCellMLAPIEngine ReaderAgain(Copy.string(), true, &Again);
    ReaderAgain.Execute();
    // Removed before the check on the reader, because a failed ASSERT leaves the function at once
    // and the copy would stay behind.
    fs::remove(Copy);
    ASSERT_FALSE(ReaderAgain.ErrorFound) << CommonModule().Msgs().back().Line;
    EXPECT_EQ(TextOf(Again), WithoutDefaultUnitParameters(FirstText));
}

// Every equation that defines a variable or a rate it reads, through mappings, comes earlier.
void ExpectComputationOrder(TCellMLModel& Model) {
    using K = TMathMLNodeKind;
    // Equations are identified by the address of their tree root, not by their content. Two
    // equations with the same text stay distinct, and the map is valid only as long as the model
    // keeps its trees.
    std::map<const TMathMLEquationBinTree*, size_t> Position;
    for (size_t I = 0; I < Model.ModelEquationList.Count(); ++I) {
        const TMathMLEquationBinTree* Root = Model.ModelEquationList[I]->Equation;
        EXPECT_TRUE(Position.emplace(Root, I).second) << "an equation is listed twice";
    }
    // Each first definition is listed; a second definition is not.
    for (TCellMLComponent* Component : Model.ComponentList)
        for (const TMathMLEquation* Equation : Component->EquationList) {
            const TMathMLEquationBinTree* Root = Equation->Tree.get();
            // The left side is either a variable or a rate. For a rate the variable's name sits in
            // the right child of the diff node. The lookup key is component name, underscore,
            // variable name, so V in component membrane is found as "membrane_V".
            const bool Rate = Root->Left->Kind == K::diff;
            const TCellMLModelVariable* Defined = Model.ModelVariableList.Find(
                Component->Name + "_" + (Rate ? Root->Left->Right->Text : Root->Left->Text));
            // ASSERT needs a function that returns void, and it leaves only this helper: the
            // calling test goes on after it.
            ASSERT_NE(Defined, nullptr);
            // The variable points to the equation taken as its definition. A later equation for
            // the same variable has another root, so it must be absent from the list.
            const bool First = (Rate ? Defined->OdeEquation : Defined->AlgebraicEquation) == Root;
            EXPECT_EQ(Position.count(Root), First ? 1u : 0u)
                << Component->Name << ": " << Defined->VariableName;
        }
    for (size_t I = 0; I < Model.ModelEquationList.Count(); ++I) {
        const TCellMLModelEquation* Entry = Model.ModelEquationList[I];
        // Walks the right side with an explicit stack instead of recursion. The left side is not
        // walked, since it names what the equation defines. Missing children are pushed as null
        // and dropped when popped.
        std::vector<const TMathMLEquationBinTree*> Pending = {Entry->Equation->Right.get()};
        while (!Pending.empty()) {
            const TMathMLEquationBinTree* Node = Pending.back();
            Pending.pop_back();
            if (!Node)
                continue;
            const TMathMLEquationBinTree* Needed = nullptr;
            if (Node->Kind == K::ci) {
                // A variable may get its value from another component, so its name is resolved to
                // the source first. A source without an algebraic equation, such as a state
                // variable, leaves Needed null and puts no demand on the order.
                const TCellMLModelVariable* Source =
                    Model.MapVariable(Entry->ComponentName, Node->Text);
                ASSERT_NE(Source, nullptr) << Node->Text;
                Needed = Source->AlgebraicEquation;
            } else if (Node->Kind == K::diff) {
                // A rate depends on the equation that computes it, looked up in the same
                // component. The children of the diff node are not pushed, so the names inside it
                // do not count as variables read.
                const TCellMLModelVariable* State =
                    Model.ModelVariableList.Find(Entry->ComponentName + "_" + Node->Right->Text);
                ASSERT_NE(State, nullptr);
                Needed = State->OdeEquation;
            } else {
                Pending.push_back(Node->Left.get());
                Pending.push_back(Node->Right.get());
            }
            if (Needed) {
                // Checked before the map is indexed, because operator[] would insert a missing
                // root with position 0 and the order test could then pass wrongly.
                ASSERT_EQ(Position.count(Needed), 1u);
                // The comparison is strict: a definition at 4 serves an equation at 7, but an
                // equation that reads the variable it defines itself fails.
                EXPECT_LT(Position[Needed], I)
                    << "in " << Entry->ComponentName << ", "
                    << (Node->Kind == K::ci ? Node->Text : "a rate") << " is computed too late";
            }
        }
    }
}

TEST_P(RealModels, AreValidWithEquationsInComputationOrder) {
    if (GetParam().filename() == "luo_rudy_1994.cellml")
        GTEST_SKIP() << "ZYM cannot read its rem";
    const std::string FileName = GetParam().string();
    CommonModule().ClearMsgs();
    TCellMLModel Model(FileName);
    TCellMLFileToCellMLAPIEngine Reader(FileName, true, &Model);
    Reader.Execute();
    ASSERT_FALSE(Reader.ErrorFound);
    // The text is thrown away; the point is that the checks below run on a model that has already
    // been written once.
    TextOf(Model);
    EXPECT_TRUE(Model.IsValid());
    // Nothing was cleared since the read, so this covers messages from reading, writing and
    // validating. Warnings are allowed, any other kind fails.
    for (const TMessage& Msg : CommonModule().Msgs())
        EXPECT_EQ(Msg.Kind, TMsgKind::Warning) << Msg.Line;
    EXPECT_GT(Model.NbOfStateVariables, 0);
    ExpectComputationOrder(Model);
}

// googletest accepts only letters, digits and underscores in a test name, so the path is turned
// into a suitable name here.
INSTANTIATE_TEST_SUITE_P(Published, RealModels, ::testing::ValuesIn(SharedModels::RealModels()),
                         [](const auto& Info) { return SharedModels::TestName(Info.param); });

TEST(ValidationSuite, EveryFileIsReadAndCheckedOrRefusedWithOneMessage) {
    ZYM_SKIP_WITHOUT_SHARED_MODELS();
    const fs::path Suite = SharedModels::Folder() / "suite";
    // Valid and invalid files go into one list. The folder a file comes from is not compared with
    // the verdict; the test asks only that reader, writers and validation agree with their own
    // messages.
    std::vector<fs::path> Files = CellMLFiles(Suite / "valid");
    const std::vector<fs::path> Invalid = CellMLFiles(Suite / "invalid");
    Files.insert(Files.end(), Invalid.begin(), Invalid.end());
    // Without this floor an empty folder would let the loop pass without testing anything.
    ASSERT_GT(Files.size(), 300u) << "the suite is missing from " << Suite;
    for (const fs::path& File : Files) {
        SCOPED_TRACE(File.string());
        CommonModule().ClearMsgs();
        TCellMLModel Model(File.string());
        TCellMLFileToCellMLAPIEngine Reader(File.string(), true, &Model);
        ASSERT_NO_THROW(Reader.Execute());
        EXPECT_EQ(CommonModule().Msgs().size(), Reader.ErrorFound ? 1u : 0u);
        if (Reader.ErrorFound)
            continue;
        // Whatever was read can be written both ways, and checked.
        ASSERT_NO_THROW(TextOf(Model));
        ASSERT_NO_THROW(TCellMLAPIToCellMLFileEngine::DocumentText(&Model));
        // Cleared again so that the messages counted below come from the validation alone.
        CommonModule().ClearMsgs();
        // Declared outside because ASSERT_NO_THROW runs its statement in a block of its own.
        bool Valid = false;
        ASSERT_NO_THROW(Valid = Model.IsValid());
        bool ErrorReported = false;
        for (const TMessage& Msg : CommonModule().Msgs())
            ErrorReported = ErrorReported || Msg.Kind == TMsgKind::Error;
        // Holds in both directions: an invalid model must report at least one error, and a valid
        // one may report warnings but no error.
        EXPECT_EQ(Valid, !ErrorReported);
    }
}

// The number texts a CellML file holds: the text of each cn element and the number attributes.
void GatherNumbers(const TXmlNode& Node, std::vector<std::string>& Numbers) {
    if (!Node.IsElement())
        return;
    if (Node.LocalName() == "cn")
        Numbers.push_back(Node.Text());
    // Texts are taken as they stand, so a prefix given by name is gathered too. The caller drops
    // what does not convert to a number.
    for (const char* Name : {"initial_value", "exponent", "multiplier", "offset", "prefix"})
        if (Node.HasAttribute(Name))
            Numbers.push_back(Node.Attribute(Name));
    for (const TXmlNode& Child : Node.Children())
        GatherNumbers(Child, Numbers);
}

// Whether a canonical text is one ZYM may write: one exponent at most, read back as the finite
// value of the text it came from, to fifteen digits.
::testing::AssertionResult ReadsBackAs(const std::string& Canonical, double Value) {
    double Back = 0;
    if (std::count(Canonical.begin(), Canonical.end(), 'e') > 1)
        return ::testing::AssertionFailure() << "'" << Canonical << "' has two exponents";
    if (!TCommonModule::StrToDouble(Canonical, Back) || !std::isfinite(Back))
        return ::testing::AssertionFailure() << "'" << Canonical << "' does not read back";
    // A difference must exceed both bounds to fail. For 1000 the relative bound is 1e-11. For 0 it
    // is 0, so only the absolute bound of 1e-300 gives any room; it also covers the tiniest
    // doubles, which carry too few digits for a relative test.
    if (std::fabs(Back - Value) > 1e-14 * std::fabs(Value) && std::fabs(Back - Value) > 1e-300)
        return ::testing::AssertionFailure()
               << "'" << Canonical << "' reads back as " << Back << ", not " << Value;
    return ::testing::AssertionSuccess();
}

// The numbers of a text in the notation, as written; one that does not fit a double is marked.
std::vector<std::string> NumbersOf(const std::string& Text) {
    std::vector<std::string> Result;
    TCellMLScannerEngine Scanner(Text);
    // The scanner already holds its first token after construction, so the loop starts from
    // Token() and advances only afterwards.
    for (TCellMLSym Sym = Scanner.Token().Sym; Sym != TCellMLSym::EndOfFile;
         Sym = Scanner.GetNextToken())
        if (Sym == TCellMLSym::Number)
            Result.push_back(Scanner.Token().Str);
        else if (Sym == TCellMLSym::NumberOutOfRange)
            Result.push_back("out of range: " + Scanner.Token().Str);
    return Result;
}

// Every number of every shared model, through the number text, the notation and CellML: a
// model read is a model that can be shown, checked and saved.
TEST(SharedModelNumbers, ReadBackAsTheirValueThroughTheNotationAndCellML) {
    ZYM_SKIP_WITHOUT_SHARED_MODELS();
    std::vector<fs::path> Files;
    for (const char* Folder : {"real", "suite", "suite-1.1", "units"}) {
        std::error_code Error;
        // With an error code the iterator does not throw on a folder that is absent; the loop is
        // simply not entered and the count below decides.
        for (fs::recursive_directory_iterator It(SharedModels::Folder() / Folder, Error), End;
             !Error && It != End; It.increment(Error))
            if (It->path().extension() == ".cellml")
                Files.push_back(It->path());
    }
    // Directory order is unspecified; sorting makes runs visit the files in the same order.
    std::sort(Files.begin(), Files.end());
    ASSERT_GT(Files.size(), 1000u);
    const fs::path Written = fs::temp_directory_path() / "zym-shared-model-numbers.cellml";
    size_t NbOfNumbers = 0, NbOfModels = 0;
    for (const fs::path& File : Files) {
        SCOPED_TRACE(File.string());
        std::vector<std::string> Numbers;
        try {
            TXmlDocument Document;
            Document.Load(File.string());
            for (const TXmlNode& Child : Document.Children())
                GatherNumbers(Child, Numbers);
        } catch (const std::exception&) {
            continue; // no XML: nothing to read back
        }
        for (const std::string& Number : Numbers) {
            double Value = 0;
            if (!TCommonModule::StrToDouble(Number, Value))
                continue; // the reader refuses it (or keeps a prefix's name)
            ++NbOfNumbers;
            EXPECT_TRUE(ReadsBackAs(TCommonModule::SimplifyDblNbStr(Number), Value)) << Number;
        }

        CommonModule().ClearMsgs();
        TCellMLModel Model(File.string());
        TCellMLFileToCellMLAPIEngine Reader(File.string(), false, &Model);
        Reader.Execute();
        if (Reader.ErrorFound)
            continue;
        // Every number shown reads back as itself.
        const std::string Text = TextOf(Model);
        const std::vector<std::string> Shown = NumbersOf(Text);
        // A number in the text must already be in its simplified form, so simplifying it once more
        // may not change it.
        for (const std::string& Number : Shown)
            EXPECT_EQ(TCommonModule::SimplifyDblNbStr(Number), Number);
        TCellMLModel Parsed("shown.txt");
        TCellMLASCIIToCellMLAPIEngine Parser("shown.txt", Text, &Parsed);
        Parser.Execute();
        // Names the notation cannot hold (empty ones, keywords) and relationships it does not know
        // keep some models from parsing back; a valid model's numbers never do.
        if (Parser.ErrorFound) {
            // Copied as a string because IsValid on the next line can add messages to the list it
            // comes from. IsValid runs only if the message mentions a number.
            const std::string Why = CommonModule().Msgs().back().Line;
            EXPECT_FALSE(Why.find("number") != std::string::npos && Model.IsValid()) << Why;
            continue;
        }
        ++NbOfModels;
        // Compares order as well as values, as both lists follow the text.
        EXPECT_EQ(NumbersOf(TextOf(Parsed)), Shown);
        // The CellML it is saved as reads back with the same numbers.
        std::ofstream(Written, std::ios::binary)
            << TCellMLAPIToCellMLFileEngine::DocumentText(&Parsed);
        TCellMLModel Saved(Written.string());
        TCellMLFileToCellMLAPIEngine SavedReader(Written.string(), true, &Saved);
        SavedReader.Execute();
        ASSERT_FALSE(SavedReader.ErrorFound)
            << (CommonModule().Msgs().empty() ? "" : CommonModule().Msgs().back().Line);
        // Both sides are stripped, since the saved file omits default unit parameters that Text
        // may show. With {expo: 1, mult: 100} Text would otherwise give 1 and 100, and the saved
        // model only 100.
        EXPECT_EQ(NumbersOf(WithoutDefaultUnitParameters(TextOf(Saved))),
                  NumbersOf(WithoutDefaultUnitParameters(Text)));
    }
    fs::remove(Written);
    // The loop skips files at several points, so these floors make sure that enough numbers and
    // complete round trips were really tested.
    EXPECT_GT(NbOfNumbers, 10000u);
    EXPECT_GT(NbOfModels, 250u);
}

} // namespace
