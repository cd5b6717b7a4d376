// The input as the text of a data file, on the way of a data file opened to be plotted: the
// reader, then the choices made on its columns and their export. What the reader accepts,
// written again as a data file, must read back to the same columns and values.

#include "DataFileReader.h"
#include "FuzzSupport.h"
#include "RunResults.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

std::string NumberText(double Value) {
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value < 0 ? "-INF" : "INF";
    char Buffer[32];
    return std::string(Buffer, std::to_chars(Buffer, Buffer + sizeof Buffer, Value).ptr);
}

// The results as a run writes them, but with every digit: each header cell "name (units)", so
// that a name ending in brackets keeps them, and after a byte order mark, so that a name
// starting with one keeps it.
std::string DataFileText(const TRunResults& Results) {
    std::string Text = "\xEF\xBB\xBF";
    for (size_t Column = 0; Column < Results.Columns().size(); ++Column)
        Text += (Column == 0 ? "" : "\t") + Results.Columns()[Column].Name + " (" +
                Results.Columns()[Column].Units + ")";
    Text += "\r\n";
    for (size_t Row = 0; Row < Results.Rows(); ++Row) {
        for (size_t Column = 0; Column < Results.Columns().size(); ++Column)
            Text += (Column == 0 ? "" : "\t") + NumberText(Results.Values(Column)[Row]);
        Text += "\r\n";
    }
    return Text;
}

bool Same(double A, double B) {
    return std::isnan(A) ? std::isnan(B) : std::memcmp(&A, &B, sizeof A) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    TRunResults Results;
    std::string Error;
    if (!ParseDataFile(Text, Results, Error)) {
        if (Error.empty())
            Finding("a data file was refused without a reason");
        if (!Results.Columns().empty() || Results.Rows() != 0)
            Finding("a refused data file left results", Error);
        return 0;
    }
    if (!Error.empty())
        Finding("a data file was read with an error", Error);
    const size_t Columns = Results.Columns().size();
    if (Columns == 0)
        Finding("a data file was read without columns");
    for (size_t Column = 0; Column < Columns; ++Column)
        if (Results.Values(Column).size() != Results.Rows())
            Finding("the columns of a data file have different lengths");

    TRunResults Again;
    const std::string Written = DataFileText(Results);
    if (!ParseDataFile(Written, Again, Error))
        Finding("what was read, written again, does not read", Error + "\n" + Written);
    if (Again.Columns().size() != Columns || Again.Rows() != Results.Rows())
        Finding("what was read, written again, reads back to another shape", Written);
    for (size_t Column = 0; Column < Columns; ++Column) {
        const TResultsColumn& A = Results.Columns()[Column];
        const TResultsColumn& B = Again.Columns()[Column];
        if (A.Name != B.Name || A.Units != B.Units || A.Kind != B.Kind)
            Finding("a column's name or units read back otherwise", A.Name + " (" + A.Units + ")");
        for (size_t Row = 0; Row < Results.Rows(); ++Row)
            if (!Same(Results.Values(Column)[Row], Again.Values(Column)[Row]))
                Finding("a value read back otherwise", NumberText(Results.Values(Column)[Row]));
    }

    const int Plotted = DefaultPlotColumn(Results);
    if (Plotted < -1 || Plotted >= static_cast<int>(Columns) || (Plotted == -1) != (Columns < 2))
        Finding("the column plotted by default is not one of the file's", std::to_string(Plotted));
    // A few columns: each look-up goes through them all.
    for (size_t I = 0; I < Columns && I < 16; ++I) {
        const TResultsColumn& Column = Results.Columns()[I];
        const int Found = FindColumn(Results, Column.HeaderName());
        if (Found < 0 ||
            Results.Columns()[static_cast<size_t>(Found)].HeaderName() != Column.HeaderName())
            Finding("a column is not found by its own name", Column.HeaderName());
    }
    const std::string CSV =
        ResultsCSV(Results, 0, {Plotted, static_cast<int>(Columns) - 1, -3}, -1e300, 1e300);
    if (CSV.empty() || CSV.back() != '\n')
        Finding("the exported values do not end with a line end");
    return 0;
}
