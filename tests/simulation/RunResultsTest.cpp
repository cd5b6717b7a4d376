// The results of a run and of a data file: the reader, the thinning, the choice of columns and
// their export.

#include "RunResults.h"
#include "CommonModule.h"
#include "DataFileReader.h"
#include "MachineMemory.h"
#include "SharedModels.h"
#include "SimulationRun.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Checks that numbers survive on their way through TRunResults, whether they come from data file
// text, from a simulation run or from rows added by hand. ParseDataFile and ReadDataFile fill such
// an object from text, a run fills the one its Results member points to, and the other tests call
// SetColumns and then AddRow, in that order, because SetColumns drops the rows held so far. The
// choice of columns and the CSV export then work on the filled object. The tests that execute a
// model share the message list of CommonModule(), so they clear it before they count messages.
constexpr double Inf = std::numeric_limits<double>::infinity();
const double Nan = std::numeric_limits<double>::quiet_NaN();

// Equal bit for bit, but any NaN equals any other.
bool Same(double A, double B) {
    // Comparing the bytes tells -0.0 from 0.0, which == would not. When only B is NaN the bytes
    // differ too, so that case needs no test of its own.
    return std::isnan(A) ? std::isnan(B) : std::memcmp(&A, &B, sizeof A) == 0;
}

// Turns the values, which are held column by column, into rows that can be compared with the
// tables below. Each column must hold Rows() values.
std::vector<std::vector<double>> RowsOf(const TRunResults& Results) {
    std::vector<std::vector<double>> Rows(Results.Rows());
    for (size_t Row = 0; Row < Rows.size(); ++Row)
        for (size_t Column = 0; Column < Results.Columns().size(); ++Column)
            Rows[Row].push_back(Results.Values(Column)[Row]);
    return Rows;
}

class TTemporaryFolder {
  public:
    // Must be created inside a running test: current_test_info() is null outside one. The process
    // id and the test's name keep folders apart when several test processes run at once.
    TTemporaryFolder() {
        const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
        Path = fs::temp_directory_path() /
               ("zym-results-" + std::to_string(::getpid()) + "-" + Info->name());
        // Process ids are reused, so a folder left by a process that ended early could still be
        // here with its files.
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~TTemporaryFolder() { fs::remove_all(Path); }
    fs::path Path;
};

// ---------------------------------------------------------------------------------------------
// The reader

TEST(DataFileReader, ReadsWhatRunsWrite) {
    // Each expected row needs as many values as the text has columns, because the comparison below
    // takes its column count from the parsed rows. A last line without a line end is dropped when
    // it has too few values or its last value is incomplete: "1\t3" under three columns leaves
    // only the row before it. Numbers beyond the range of double become infinity or a zero that
    // keeps its sign.
    const struct {
        const char* What;
        std::string Text;
        std::vector<std::pair<std::string, std::string>> Columns; // name, units
        std::vector<std::vector<double>> Rows;
    } Cases[] = {
        {"decimal comma, CR LF",
         "t (ms)\tc_V (mV)\r\n 0.00000000000000E+0000\t-84,5\r\n "
         "2.50000000000000E-0001\t2,5E20\r\n",
         {{"t", "ms"}, {"c_V", "mV"}},
         {{0, -84.5}, {0.25, 2.5e20}}},
        {"decimal point, LF, non-finite values in any case",
         "t (ms)\tx (mV)\ty\n0\tINF\t-inf\n-1.5\tnan\t1E-6\n2\t-INF\tNaN\n",
         {{"t", "ms"}, {"x", "mV"}, {"y", ""}},
         {{0, Inf, -Inf}, {-1.5, Nan, 1e-6}, {2, -Inf, Nan}}},
        {"byte order mark, blanks around values, empty lines at the end",
         "\xEF\xBB\xBFt (ms)\tx\r\n 1 \t 2,5 \r\n\r\n  \n\n",
         {{"t", "ms"}, {"x", ""}},
         {{1, 2.5}}},
        {"a last line without its line end",
         "t\tx\n0\t1\n1\t.5",
         {{"t", ""}, {"x", ""}},
         {{0, 1}, {1, 0.5}}},
        {"a last line cut short",
         "t\tx\ty\r\n0\t1\t2\r\n1\t3",
         {{"t", ""}, {"x", ""}, {"y", ""}},
         {{0, 1, 2}}},
        {"a last value cut short", "t\tx\r\n0\t1\r\n1\t2,5E", {{"t", ""}, {"x", ""}}, {{0, 1}}},
        {"out of the doubles' range",
         "t\tx\n1E400\t-1,5E-400\n",
         {{"t", ""}, {"x", ""}},
         {{Inf, -0.0}}},
        {"units after the last opening bracket, names with brackets, no rows",
         "a (b) (mV)\tname without units\tx ( per_ms )\t(mV)\ty ()\r\n",
         {{"a (b)", "mV"}, {"name without units", ""}, {"x", "per_ms"}, {"(mV)", ""}, {"y", ""}},
         {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TRunResults Results;
        // Filled beforehand so that the check for "" shows that a successful read clears an old
        // error.
        std::string Error = "left from before";
        ASSERT_TRUE(ParseDataFile(Case.Text, Results, Error)) << Error;
        EXPECT_EQ(Error, "");
        // Stops the test here on a mismatch, since the loop uses the same index for both lists.
        ASSERT_EQ(Results.Columns().size(), Case.Columns.size());
        for (size_t I = 0; I < Case.Columns.size(); ++I) {
            const TResultsColumn& Column = Results.Columns()[I];
            EXPECT_EQ(Column.Name, Case.Columns[I].first);
            EXPECT_EQ(Column.Units, Case.Columns[I].second);
            EXPECT_EQ(Column.Component, "");
            // The text does not say what kind a variable is, so only the first column gets a kind,
            // that of the free variable. A header name such as c_V stays whole in Name, and
            // Component stays empty.
            EXPECT_EQ(Column.Kind, I == 0 ? TResultsColumnKind::Free : TResultsColumnKind::Unknown);
        }
        const auto Rows = RowsOf(Results);
        ASSERT_EQ(Rows.size(), Case.Rows.size());
        for (size_t Row = 0; Row < Rows.size(); ++Row)
            for (size_t Column = 0; Column < Rows[Row].size(); ++Column)
                EXPECT_PRED2(Same, Rows[Row][Column], Case.Rows[Row][Column])
                    << "row " << Row << ", column " << Column;
    }
}

TEST(DataFileReader, RefusesOtherTextsSayingWhere) {
    // Longer than the 40 characters that a message quotes, so the expected text ends in "...".
    const std::string Long(100, 'a');
    const struct {
        std::string Text;
        std::string Error;
    } Cases[] = {
        {"", "the file is empty: it has no header line naming the columns"},
        {"\xEF\xBB\xBF", "the file is empty: it has no header line naming the columns"},
        {" \r\n0\t1\r\n", "line 1, which should name the columns, is empty"},
        {"t\t\tx\n", "line 1, column 2: the column has no name"},
        {"t\tx\n0\t1\t2\n1\t2\n", "line 2 has 3 values where the header names 2 columns"},
        {"t\tx\ty\n0\n1\t2\t3\n", "line 2 has 1 value where the header names 3 columns"},
        {"t\n0\t1\n", "line 2 has 2 values where the header names 1 column"},
        {"t\tx\n0\t1\n0\t1\t2", "line 3 has 3 values where the header names 2 columns"},
        {"t\tx\n0\t1\n\n1\t2\n", "line 3 is empty"},
        {"t\tx\r\n0\t1\r\n1\tabc\r\n", "line 3, column 2: \"abc\" is not a number"},
        {"t\tx\nx\t1\n", "line 2, column 1: \"x\" is not a number"},
        {"t\tx\n0\t1,5.0\n", "line 2, column 2: \"1,5.0\" is not a number"},
        {"t\tx\n0\t1,5,0\n", "line 2, column 2: \"1,5,0\" is not a number"},
        {"t\tx\n0\t1.5.0\n", "line 2, column 2: \"1.5.0\" is not a number"},
        {"t\tx\n0\t\n", "line 2, column 2: \"\" is not a number"},
        {"t\tx\n0\t+-1\n", "line 2, column 2: \"+-1\" is not a number"},
        {"t\tx\n0\t0x10\n", "line 2, column 2: \"0x10\" is not a number"},
        {"t\tx\n0\tinfinity\n", "line 2, column 2: \"infinity\" is not a number"},
        // Cut short only when the line has no end.
        {"t\tx\n0\t1\n1\t2,5E\n", "line 3, column 2: \"2,5E\" is not a number"},
        {"t\tx\ty\n0\t1\t2\n1\tE\t2", "line 3, column 2: \"E\" is not a number"},
        {"t\tx\n0\t" + Long + "\n",
         "line 2, column 2: \"" + Long.substr(0, 40) + "...\" is not a number"},
        {"t\tx\n0\t1\x01\n", "line 2, column 2: \"1?\" is not a number"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        TRunResults Results;
        // Set so that the checks below show that a refused text empties the results, title
        // included, and leaves nothing from before.
        Results.Title = "before";
        std::string Error;
        EXPECT_FALSE(ParseDataFile(Case.Text, Results, Error));
        EXPECT_EQ(Error, Case.Error);
        EXPECT_TRUE(Results.Columns().empty());
        EXPECT_EQ(Results.Rows(), 0u);
        EXPECT_EQ(Results.Title, "");
    }
}

// A published model run with the results kept, and its data file read back.
TEST(DataFileReader, ReadsBackWhatARunWrote) {
    ZYM_SKIP_WITHOUT_SHARED_MODELS();
    SetZymControlWord();
    CommonModule().ClearMsgs();
    TTemporaryFolder Folder;
    const std::string Model = (SharedModels::Folder() / "real" / "luo_rudy_1991.cellml").string();
    const std::string Out = (Folder.Path / "out.xls").string();
    TRunResults Kept;
    // An earlier run with two columns and one row, which the new run has to replace completely.
    Kept.Title = "an earlier run";
    const std::vector<double> Earlier{1, 2};
    Kept.SetColumns({{}, {}});
    Kept.AddRow(Earlier.data(), Earlier.size());
    TSimulationRun Run;
    Run.Results = &Kept;
    // Both start with values that fail the checks below, so the test also notices if
    // OnComputationStarted is never called.
    size_t ColumnsAtStart = 0;
    size_t RowsAtStart = 1;
    // By the time of this call the new columns must be set and the old rows gone, so that a
    // listener can prepare for the columns while no row has arrived yet.
    Run.OnComputationStarted = [&] {
        ColumnsAtStart = Kept.Columns().size();
        RowsAtStart = Kept.Rows();
    };
    ASSERT_EQ(Run.Execute(Model, {10, 1, 0.01, TIntegratorKind::ForwardEuler}, Out),
              TSimulationRun::TResult::Completed);
    EXPECT_TRUE(CommonModule().Msgs().empty());
    EXPECT_EQ(ColumnsAtStart, Kept.Columns().size());
    EXPECT_EQ(RowsAtStart, 0u);
    EXPECT_EQ(Kept.Title, "luo_rudy_1991.cellml");
    EXPECT_EQ(Kept.ModelFile, fs::absolute(Model).lexically_normal().string());
    EXPECT_EQ(Kept.DataFile, Out);
    // One row at t = 0 and one after each of the ten intervals of 1 ms: 10 / 1 + 1 = 11.
    EXPECT_EQ(Kept.Rows(), 11u);
    // As many rows kept as offered means that nothing was thinned out, which the row by row
    // comparison with the file relies on.
    EXPECT_EQ(Kept.RowsOffered(), 11u);
    ASSERT_FALSE(Kept.Columns().empty());
    EXPECT_EQ(Kept.Columns()[0].Kind, TResultsColumnKind::Free);
    EXPECT_EQ(Kept.Columns()[0].Component, "");
    EXPECT_EQ(Kept.Columns()[1].Kind, TResultsColumnKind::State);
    EXPECT_EQ(Kept.Columns().back().Kind, TResultsColumnKind::Computed);

    TRunResults Read;
    std::string Error;
    ASSERT_TRUE(ReadDataFile(Out, Read, Error)) << Error;
    EXPECT_EQ(Read.Title, "out.xls");
    EXPECT_EQ(Read.DataFile, Out);
    EXPECT_EQ(Read.ModelFile, "");
    ASSERT_EQ(Read.Columns().size(), Kept.Columns().size());
    for (size_t I = 0; I < Read.Columns().size(); ++I) {
        // Compared by HeaderName() because the run keeps component and name apart, while the
        // reader has only the joined name from the header.
        EXPECT_EQ(Read.Columns()[I].HeaderName(), Kept.Columns()[I].HeaderName());
        EXPECT_EQ(Read.Columns()[I].Units, Kept.Columns()[I].Units);
    }
    ASSERT_EQ(Read.Rows(), Kept.Rows());
    for (size_t Column = 0; Column < Read.Columns().size(); ++Column)
        for (size_t Row = 0; Row < Read.Rows(); ++Row) {
            const double A = Read.Values(Column)[Row];
            const double B = Kept.Values(Column)[Row];
            // The limit is relative to the larger of the two values. For two zeros it is 0, which
            // is why the comparison allows equality. A NaN on either side, or two infinities,
            // would fail, so this model has to stay finite.
            ASSERT_LE(std::fabs(A - B), 1e-12 * std::max(std::fabs(A), std::fabs(B)))
                << Read.Columns()[Column].HeaderName() << " on row " << Row;
        }
    // Exact on purpose: the last time must be 10 itself, without the rounding error that adding up
    // 1000 steps of 0.01 could leave.
    EXPECT_EQ(Kept.Values(0).back(), 10);

    // Read still holds the rows of the successful read, so this also shows that a failed one
    // empties it. A path that names a folder gives the same error as an absent file.
    EXPECT_FALSE(ReadDataFile((Folder.Path / "absent.xls").string(), Read, Error));
    EXPECT_EQ(Error, "the file cannot be read");
    EXPECT_TRUE(Read.Columns().empty());
    EXPECT_FALSE(ReadDataFile(Folder.Path.string(), Read, Error));
    EXPECT_EQ(Error, "the file cannot be read");
}

// dx/dt = x² from x = 1 goes to infinity at t = 1 ms; Euler's steps overflow soon after.
TEST(RunResults, ANonFiniteStateVariableWarnsOnceAndTheRunGoesOn) {
    SetZymControlWord();
    CommonModule().ClearMsgs();
    TTemporaryFolder Folder;
    const std::string Model = std::string(ZYM_TEST_DATA) + "/finite_time_blow_up.txt";
    const std::string Out = (Folder.Path / "out.xls").string();
    TRunResults Kept;
    TSimulationRun Run;
    Run.Results = &Kept;
    ASSERT_EQ(Run.Execute(Model, {5, 0.125, 0.01, TIntegratorKind::ForwardEuler}, Out),
              TSimulationRun::TResult::Completed);
    // 5 / 0.125 + 1 = 41 rows: the run reaches its end although x stops being finite on the way.
    ASSERT_EQ(Kept.Rows(), 41u);
    ASSERT_EQ(Kept.Columns()[1].HeaderName(), "c_x");
    size_t First = 0;
    while (First < Kept.Rows() && std::isfinite(Kept.Values(1)[First]))
        ++First;
    // First is used as a row index below, so a finite value has to be followed by a non-finite one
    // within the rows. Row 0 holds the initial value, which must still be finite.
    ASSERT_LT(First, Kept.Rows());
    ASSERT_GT(First, 0u);

    // The file goes on too, with the same values.
    TRunResults Read;
    std::string Error;
    ASSERT_TRUE(ReadDataFile(Out, Read, Error)) << Error;
    ASSERT_EQ(Read.Rows(), 41u);
    // Starts at First because infinities and NaN must come back from the file exactly, while
    // finite values are only expected to agree within a tolerance.
    for (size_t Row = First; Row < Read.Rows(); ++Row)
        EXPECT_PRED2(Same, Read.Values(1)[Row], Kept.Values(1)[Row]) << "row " << Row;

    // Several rows may be non-finite, but the variable is reported once.
    ASSERT_EQ(CommonModule().Msgs().size(), 1u);
    const TMessage& Msg = CommonModule().Msgs()[0];
    EXPECT_EQ(Msg.Kind, TMsgKind::Warning);
    EXPECT_EQ(Msg.FileName, Model);
    // The value and the time in the message are those of the first non-finite row, not of the
    // smaller integration step within the interval where the overflow happened.
    EXPECT_EQ(Msg.Text, "the state variable x of component c became " +
                            GeneralFloatText(Kept.Values(1)[First], ".") +
                            " at t = " + GeneralFloatText(Kept.Values(0)[First], ".") +
                            " ms; try a smaller time step or the CVODE integrator");
}

// ---------------------------------------------------------------------------------------------
// The results

TEST(RunResults, ThinningKeepsTheMultiplesOfTheStride) {
    // With 12 values, 3 columns and 50 rows offered, four rows fit. A stride of 8 would keep 7
    // rows, or 21 values, so the stride becomes 16 and rows 0, 16, 32 and 48 stay. The last row
    // offered, number 49, is not among them.
    const struct {
        size_t MaxValues;
        size_t Columns;
        size_t Offered;
    } Cases[] = {{1000, 2, 100}, {10, 1, 100}, {12, 3, 50}, {7, 2, 1000}, {0, 2, 9}, {64, 4, 17}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(::testing::Message() << Case.MaxValues << " values, " << Case.Columns
                                          << " columns, " << Case.Offered << " rows");
        TRunResults Results;
        Results.MaxValues = Case.MaxValues;
        Results.SetColumns(std::vector<TResultsColumn>(Case.Columns));
        std::vector<double> Row(Case.Columns);
        // Row holds one value fewer than the count passed, so the call must be refused before the
        // values are read. The refused row must not count in RowsOffered() either, as the check
        // after the loop shows.
        EXPECT_FALSE(Results.AddRow(Row.data(), Case.Columns + 1));
        for (size_t I = 0; I < Case.Offered; ++I) {
            // The value encodes where it belongs: row 16, column 2 holds 162. No case has more
            // than ten columns, so no two places share a value.
            for (size_t Column = 0; Column < Case.Columns; ++Column)
                Row[Column] = static_cast<double>(I * 10 + Column);
            ASSERT_TRUE(Results.AddRow(Row.data(), Row.size()));
        }
        EXPECT_EQ(Results.RowsOffered(), Case.Offered);

        const size_t Stride = Results.Stride();
        ASSERT_GE(Stride, 1u);
        // A power of two has a single bit set, so subtracting 1 clears it and sets the bits below:
        // 16 & 15 is 0, while 12 & 11 is 8.
        EXPECT_EQ(Stride & (Stride - 1), 0u) << "not a power of two: " << Stride;
        // Counts the multiples of Of from 0 to Offered - 1, rounding up because row 0 is one of
        // them: for 50 rows and a stride of 16, (50 + 15) / 16 = 4.
        const auto Multiples = [&](size_t Of) { return (Case.Offered + Of - 1) / Of; };
        ASSERT_EQ(Results.Rows(), Multiples(Stride));
        for (size_t Row = 0; Row < Results.Rows(); ++Row)
            for (size_t Column = 0; Column < Case.Columns; ++Column)
                ASSERT_EQ(Results.Values(Column)[Row],
                          static_cast<double>(Row * Stride * 10 + Column));
        // Up to two rows may stay even if they exceed MaxValues. The case with a limit of 0
        // depends on this.
        if (Results.Rows() > 2) {
            EXPECT_LE(Results.Rows() * Case.Columns, Case.MaxValues);
        }
        // Thinned no more than needed: at half the stride the rows would not fit.
        if (Stride > 1) {
            EXPECT_GT(Multiples(Stride / 2) * Case.Columns, Case.MaxValues);
        }
    }

    TRunResults Results;
    Results.MaxValues = 4;
    Results.SetColumns(std::vector<TResultsColumn>(1));
    // The fifth value exceeds the limit of 4, so the stride doubles to 2 and the rows with 1, 3
    // and 5 are left at the end.
    for (double Value : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0})
        Results.AddRow(&Value, 1);
    EXPECT_EQ(Results.Stride(), 2u);
    // New columns start afresh: the stride and the count of offered rows go back along with the
    // rows, or the next run would be thinned from its first rows.
    Results.SetColumns(std::vector<TResultsColumn>(2));
    EXPECT_EQ(Results.Rows(), 0u);
    EXPECT_EQ(Results.Stride(), 1u);
    EXPECT_EQ(Results.RowsOffered(), 0u);
    Results.Title = "x";
    // Clear() removes the content, title and columns included, but keeps MaxValues, which is a
    // setting and not a result.
    Results.Clear();
    EXPECT_TRUE(Results.Columns().empty());
    EXPECT_EQ(Results.Title, "");
    EXPECT_EQ(Results.MaxValues, 4u);
    const double Value = 1;
    // Without columns no row is accepted, not even one with no values, whose count would match.
    EXPECT_FALSE(Results.AddRow(&Value, 0));
    EXPECT_FALSE(Results.AddRow(&Value, 1));
}

TRunResults WithColumns(std::vector<TResultsColumn> Columns) {
    TRunResults Results;
    Results.SetColumns(std::move(Columns));
    return Results;
}

TEST(RunResults, FindColumn) {
    using K = TResultsColumnKind;
    // The position in this list is the result expected below. Columns 1 and 5 share the header
    // name membrane_V, once built from component and name and once whole, as a data file gives it.
    const TRunResults Results = WithColumns({{"", "time", "ms", K::Free},
                                             {"membrane", "V", "mV", K::State},
                                             {"cell", "V", "mV", K::State},
                                             {"membrane", "i_Na", "", K::Computed},
                                             {"", "i_Na", "", K::Unknown},
                                             {"", "membrane_V", "", K::Unknown},
                                             {"calcium", "Cai", "mM", K::State}});
    // Column is an index, -1 for no match or -2 for several. A whole header name is tried first,
    // and the first of equal ones wins. Otherwise the name must be the end of a header name, right
    // after an underscore: "Na" fits both membrane_i_Na and i_Na, while "ai" does not fit
    // calcium_Cai because a C comes before it.
    const struct {
        const char* Name;
        int Column;
        const char* Problem;
    } Cases[] = {
        {"time", 0, ""},
        {"membrane_V", 1, ""}, // the first of two
        {"cell_V", 2, ""},
        {"i_Na", 4, ""}, // exactly, before membrane_i_Na
        {"Cai", 6, ""},
        {"V", -2, "\"V\" could be any of membrane_V, cell_V, membrane_V"},
        {"Na", -2, "\"Na\" could be any of membrane_i_Na, i_Na"},
        {"ai", -1, "no column is named \"ai\""},
        {"_V", -1, "no column is named \"_V\""},
        {"", -1, "no column name was given"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::string Problem;
        EXPECT_EQ(FindColumn(Results, Case.Name, &Problem), Case.Column);
        EXPECT_EQ(Problem, Case.Problem);
        // The pointer for the problem text may be left out, and the result stays the same.
        EXPECT_EQ(FindColumn(Results, Case.Name), Case.Column);
    }
}

TEST(RunResults, DefaultPlotColumn) {
    using K = TResultsColumnKind;
    const TResultsColumn T{"", "t", "ms", K::Free};
    // Makes a column as the reader does, with the whole header name in Name and no known kind.
    const auto File = [](const char* Name) { return TResultsColumn{"", Name, "", K::Unknown}; };
    // The name counts before the position: V in column 3 wins over membrane's V_m in column 1.
    // With kinds known, only state variables qualify: V, Vm, V_m, then the first of component
    // membrane, then the first at all. For a file's columns, the endings of the names are tried in
    // the same order, then the prefix membrane_, then the first column after the free variable.
    // The result is -1 when nothing qualifies.
    const struct {
        const char* What;
        std::vector<TResultsColumn> Columns;
        int Column;
    } Cases[] = {
        {"V before Vm before V_m",
         {T,
          {"membrane", "V_m", "", K::State},
          {"cell", "Vm", "", K::State},
          {"x", "V", "", K::State}},
         3},
        {"Vm before V_m", {T, {"membrane", "V_m", "", K::State}, {"cell", "Vm", "", K::State}}, 2},
        {"only state variables", {T, {"a", "V_m", "", K::State}, {"b", "V", "", K::Constant}}, 1},
        {"the membrane's",
         {T,
          {"a", "x", "", K::State},
          {"membrane", "y", "", K::State},
          {"membrane", "z", "", K::State}},
         2},
        {"the first state variable",
         {T, {"c", "V", "", K::Constant}, {"a", "x", "", K::State}, {"b", "y", "", K::State}},
         2},
        {"no state variable", {T, {"c", "V", "", K::Constant}, {"d", "Vm", "", K::Computed}}, -1},
        {"a file: _V first",
         {T, File("a_x"), File("cell_V_m"), File("membrane_Vm"), File("z_V")},
         4},
        {"a file: _Vm", {T, File("a_x"), File("cell_V_m"), File("membrane_Vm")}, 3},
        {"a file: _V_m", {T, File("a_x"), File("cell_V_m")}, 2},
        {"a file: the name alone", {T, File("a_x"), File("Vm")}, 2},
        {"a file: membrane_", {T, File("V_mx"), File("cell_Vx"), File("membrane_y")}, 3},
        {"a file: not the free variable",
         {{"", "V", "", K::Free}, File("a_x"), File("membrane_q")},
         2},
        {"a file: the first after the free variable", {T, File("a_x"), File("b_y")}, 1},
        {"a file of the free variable alone", {T}, -1},
        {"no columns", {}, -1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        EXPECT_EQ(DefaultPlotColumn(WithColumns(Case.Columns)), Case.Column);
    }
}

TEST(RunResults, CSV) {
    using K = TResultsColumnKind;
    TRunResults Results = WithColumns({{"", "t", "ms", K::Free},
                                       {"", "a,b", "mV", K::Unknown},
                                       {"", "q\"x", "", K::Unknown},
                                       {"c", "y", "1", K::State}});
    // Column 0 holds 0.1 + 0.2, which is slightly more than 0.3 as a double, and a NaN, which lies
    // in no range. The other columns hold extremes whose text must be exact: the smallest and the
    // largest double, a negative zero and the non-finite values.
    const std::vector<std::vector<double>> Rows = {
        {0, 1.0 / 3, Inf, 1},  {0.1, 0.1 + 0.2, -Inf, 2},
        {0.2, 5e-324, Nan, 3}, {0.1 + 0.2, -1e300, -0.0, 4},
        {Nan, 7, 9, 5},        {1, std::numeric_limits<double>::max(), 1e-7, 6},
    };
    for (const auto& Row : Rows)
        ASSERT_TRUE(Results.AddRow(Row.data(), Row.size()));

    // Both ends of the range belong to it, so the upper one is written as 0.1 + 0.2; with 0.3 the
    // last row would be lost. Columns 7 and -1 do not exist and are left out. Header cells with a
    // comma or a quote are quoted, and a quote inside is doubled.
    EXPECT_EQ(ResultsCSV(Results, 0, {1, 2, 7, -1}, 0.1, 0.1 + 0.2),
              "t (ms),\"a,b (mV)\",\"q\"\"x\"\n"
              "0.1,0.30000000000000004,-INF\n"
              "0.2,5e-324,NAN\n"
              "0.30000000000000004,-1e+300,-0\n");
    EXPECT_EQ(ResultsCSV(Results, 3, {0}, 6, 6), "c_y (1),t (ms)\n6,1\n");
    // Without a valid column for the range there is no output at all, not even a header.
    EXPECT_EQ(ResultsCSV(Results, 4, {0}, -Inf, Inf), "");

    // Every value reads back as it was.
    std::istringstream Lines(ResultsCSV(Results, 3, {0, 1, 2}, -Inf, Inf));
    std::string Line;
    std::getline(Lines, Line);
    EXPECT_EQ(Line, "c_y (1),t (ms),\"a,b (mV)\",\"q\"\"x\"");
    // The range is taken over column 3, whose values are all finite, so the row with NaN in column
    // 0 is exported too and the count must reach Rows.size().
    size_t Row = 0;
    for (; std::getline(Lines, Line); ++Row) {
        ASSERT_LT(Row, Rows.size());
        std::istringstream Cells(Line);
        // The column that the range applies to comes first in the export, so the first cell
        // belongs to column 3. Splitting at each comma works here because these lines hold only
        // numbers; the header with its quoted comma was read before.
        const size_t Order[] = {3, 0, 1, 2};
        size_t Cell = 0;
        for (std::string Text; std::getline(Cells, Text, ','); ++Cell) {
            ASSERT_LT(Cell, 4u);
            double Value = 0;
            // The export's words for non-finite values are matched literally. Any other cell must
            // be used up by from_chars to its last character, so trailing text counts as a
            // failure.
            if (Text == "INF" || Text == "-INF" || Text == "NAN")
                Value = Text == "NAN" ? Nan : Text == "INF" ? Inf : -Inf;
            else
                ASSERT_EQ(std::from_chars(Text.data(), Text.data() + Text.size(), Value).ptr,
                          Text.data() + Text.size())
                    << Text;
            EXPECT_PRED2(Same, Value, Rows[Row][Order[Cell]]) << Text;
        }
        EXPECT_EQ(Cell, 4u);
    }
    EXPECT_EQ(Row, Rows.size());
}

} // namespace
