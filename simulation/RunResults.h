#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TCellMLModelRuntime;

// What a column of results holds. Columns read from a data file are Unknown, except the free
// variable, which is always the first.
enum class TResultsColumnKind : uint8_t { Free, State, Constant, Computed, Unknown };

struct TResultsColumn {
    // Empty for the free variable and for a data file's columns, whose header does not tell
    // where the component's name ends.
    std::string Component;
    std::string Name;
    std::string Units;
    TResultsColumnKind Kind = TResultsColumnKind::Unknown;

    // The column's name as a data file's header gives it, without the units: "membrane_V",
    // or the free variable's name alone.
    std::string HeaderName() const;
};

// The values of one run (or of one data file): one column per variable, in the data file's
// order (the free variable, the state variables, the constants, the computed variables), one
// row per output point.
class TRunResults {
  public:
    // The most values kept: beyond, every other row is dropped and from then on only every
    // Stride()-th row added is kept, so that a long run thins out instead of filling memory.
    // The rows kept are always those offered whose number (from 0) is a multiple of Stride(),
    // and at least two rows are kept whatever the limit.
    static constexpr size_t DefaultMaxValues = size_t(16) << 20;

    // What the results are of: the model file's name for a run, the data file's for a file.
    std::string Title;
    // The model run (absolute path), empty for results read from a data file.
    std::string ModelFile;
    // The data file written by the run, or read.
    std::string DataFile;

    const std::vector<TResultsColumn>& Columns() const { return ColumnList; }
    // Sets the columns and drops every row.
    void SetColumns(std::vector<TResultsColumn> Columns);
    size_t Rows() const { return ColumnList.empty() || Data.empty() ? 0 : Data[0].size(); }
    // The values of a column, one per row kept.
    const std::vector<double>& Values(size_t Column) const { return Data[Column]; }
    // One row, Count being the number of columns (anything else, or a row without columns, is
    // refused: false). A row offered but dropped by the thinning is accepted: true.
    bool AddRow(const double* Values, size_t Count);
    // Makes room for Rows rows (as many as MaxValues allows) at once, so that a long run's
    // columns do not all grow, and copy themselves, at the same rows.
    void Reserve(size_t Rows);
    // Drops the columns, the rows and the names (Title, ModelFile, DataFile); MaxValues stays.
    void Clear();

    size_t MaxValues = DefaultMaxValues;
    // 1 until the results were thinned out.
    size_t Stride() const { return StrideValue; }
    // Rows offered since the columns were set, kept or not.
    size_t RowsOffered() const { return Offered; }

  private:
    std::vector<TResultsColumn> ColumnList;
    std::vector<std::vector<double>> Data;
    size_t StrideValue = 1;
    size_t Offered = 0;
};

// The columns of a compiled model's run, as its data file's header names them.
std::vector<TResultsColumn> RuntimeColumns(const TCellMLModelRuntime& Runtime);

// The column a user's name stands for: a column whose header name is exactly Name, or else the
// only one whose header name ends in "_" followed by Name. -1 when there is none, -2 when
// several end that way (or Name is empty); Problem (when given) then says so. Of several
// columns named exactly Name, the first.
// A name may also be component.variable.
int FindColumn(const TRunResults& Results, std::string_view Name, std::string* Problem = nullptr);
int FindColumn(const std::vector<TResultsColumn>& Columns, std::string_view Name,
               std::string* Problem = nullptr);

// The columns a run keeps, by a user's choice: "all" (or nothing), "states", or names
// separated by commas as FindColumn takes them. Chosen receives their indices in the columns'
// own order, the free variable (column 0) always first, each once. False, with Problem, when a
// name stands for no column or for several.
bool ChooseColumns(const std::vector<TResultsColumn>& Columns, std::string_view Choice,
                   std::vector<size_t>& Chosen, std::string& Problem);

// The column plotted when nothing was chosen: the state variable named V, Vm or V_m, else the
// first state variable of a component named "membrane", else the first state variable. For a
// data file's columns, which have no kinds, the same names are looked for among the header
// names (ending in "_V", "_Vm", "_V_m", then starting with "membrane_"), else the first column
// after the free variable. The results are a run's when a column has a kind other than Free and
// Unknown. -1 when the results have no such column.
int DefaultPlotColumn(const TRunResults& Results);

// The chosen columns over the rows whose x (column XColumn) lies between XMin and XMax
// (inclusive) as comma-separated values: a header line of the x column and the chosen
// columns, each "name (units)", then one line per row; numbers with "." and up to 17
// significant digits, so that they read back exactly (INF, -INF and NAN as in the data files);
// LF line ends. A column without units is named alone. Names holding a comma, a quote or a line
// end are quoted, their quotes doubled. Columns out of range are left out; nothing at all when
// XColumn is out of range.
std::string ResultsCSV(const TRunResults& Results, int XColumn, const std::vector<int>& Columns,
                       double XMin, double XMax);
