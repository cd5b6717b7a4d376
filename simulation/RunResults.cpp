/*
 * Stores a run's rows column by column within a bound on the number of values, and finds, selects
 * and exports columns. RuntimeColumns describes what a compiled model can deliver, and
 * ChooseColumns narrows such a list to indexes. SetColumns has to come before AddRow, which
 * accepts a row only if it has one value per column. Several functions rely on the free variable
 * being column 0.
 */
#include "RunResults.h"

#include "CellMLModelRuntime.h"

#include <algorithm>
#include <charconv>
#include <cmath>

std::string TResultsColumn::HeaderName() const {
    return Component.empty() ? Name : Component + "_" + Name;
}

// Drops the rows and restarts the thinning, but unlike Clear leaves the title and file names
// alone.
void TRunResults::SetColumns(std::vector<TResultsColumn> Columns) {
    ColumnList = std::move(Columns);
    Data.assign(ColumnList.size(), {});
    StrideValue = 1;
    Offered = 0;
}

// Keeps the rows whose index is a multiple of the stride, and returns true for a skipped row too.
// With room for four rows, 0 to 3 are stored; row 4 halves them to 0 and 2, doubles the stride to
// 2 and is added. Row 5 is then skipped.
bool TRunResults::AddRow(const double* Values, size_t Count) {
    if (ColumnList.empty() || Count != ColumnList.size())
        return false;
    // Skipped rows count as well, so that Index stays the row's position in the run.
    const size_t Index = Offered++;
    if (Index % StrideValue != 0)
        return true;
    // Thinned while at least two rows are kept: row 0 and the last row kept are never lost, and
    // the stride cannot grow beyond the rows offered.
    while (Rows() >= 2 && (Rows() + 1) * Count > MaxValues) {
        // Compacts in place: Kept never passes Row, so no value is overwritten before it is read.
        for (std::vector<double>& Column : Data) {
            size_t Kept = 0;
            for (size_t Row = 0; Row < Column.size(); Row += 2)
                Column[Kept++] = Column[Row];
            Column.resize(Kept);
        }
        StrideValue *= 2;
        // The new row may not fit the doubled stride: with room for three rows, row 3 leaves 0 and
        // 2 stored and is itself dropped.
        if (Index % StrideValue != 0)
            return true;
    }
    for (size_t Column = 0; Column < Count; ++Column)
        Data[Column].push_back(Values[Column]);
    return true;
}

void TRunResults::Reserve(size_t Rows) {
    if (ColumnList.empty())
        return;
    // Thinning makes more room than this pointless, however many rows are asked for. The return
    // above also avoids a division by zero.
    const size_t Fitting = MaxValues / ColumnList.size() + 1;
    for (std::vector<double>& Column : Data)
        Column.reserve(std::min(Rows, Fitting));
}

void TRunResults::Clear() {
    ColumnList.clear();
    Data.clear();
    StrideValue = 1;
    Offered = 0;
    Title.clear();
    ModelFile.clear();
    DataFile.clear();
}

// The free variable goes first, without a component, so its header is its bare name.
std::vector<TResultsColumn> RuntimeColumns(const TCellMLModelRuntime& Runtime) {
    std::vector<TResultsColumn> Columns;
    Columns.reserve(1 + Runtime.StateVariables.size() + Runtime.Constants.size() +
                    Runtime.ComputedVariables.size());
    Columns.push_back(
        {{}, Runtime.FreeVariable, Runtime.FreeVariableUnits, TResultsColumnKind::Free});
    const struct {
        const std::vector<TCellMLModelRuntimeVariable>* List;
        TResultsColumnKind Kind;
    } Lists[] = {{&Runtime.StateVariables, TResultsColumnKind::State},
                 {&Runtime.Constants, TResultsColumnKind::Constant},
                 {&Runtime.ComputedVariables, TResultsColumnKind::Computed}};
    for (const auto& List : Lists)
        for (const TCellMLModelRuntimeVariable& Variable : *List.List)
            Columns.push_back({Variable.Component, Variable.Name, Variable.Units, List.Kind});
    return Columns;
}

namespace {

bool EndsWith(std::string_view Text, std::string_view End) {
    // The size test comes first because the subtraction would wrap for a shorter Text.
    return Text.size() >= End.size() && Text.substr(Text.size() - End.size()) == End;
}

} // namespace

int FindColumn(const TRunResults& Results, std::string_view Name, std::string* Problem) {
    return FindColumn(Results.Columns(), Name, Problem);
}

// Tries the full header, then component.variable, then the end of the header. Returns -1 when
// nothing matches and -2 when the short name fits several columns; Problem is written on failure
// only. Where two headers are equal, the first column wins.
int FindColumn(const std::vector<TResultsColumn>& Columns, std::string_view Name,
               std::string* Problem) {
    const auto Fail = [Problem](int Result, std::string Text) {
        if (Problem)
            *Problem = std::move(Text);
        return Result;
    };
    if (Name.empty())
        return Fail(-1, "no column name was given");
    for (size_t I = 0; I < Columns.size(); ++I)
        if (Columns[I].HeaderName() == Name)
            return static_cast<int>(I);
    // component.variable: a run's columns know their component; a data file's header joins the
    // two with "_", and a component's name has no dot, so the first dot is where it ends.
    if (const size_t Dot = Name.find('.'); Dot != std::string_view::npos) {
        const std::string_view Component = Name.substr(0, Dot), Variable = Name.substr(Dot + 1);
        const std::string Joined = std::string(Component) + "_" + std::string(Variable);
        for (size_t I = 0; I < Columns.size(); ++I)
            if (Columns[I].Component.empty()
                    ? Columns[I].Name == Joined
                    : Columns[I].Component == Component && Columns[I].Name == Variable)
                return static_cast<int>(I);
        // A dotted name that matches nothing stops here, without the search by ending.
        return Fail(-1, "no column is named \"" + std::string(Name) + "\"");
    }
    // The underscore makes the ending start at a word: "V" finds "membrane_V" but not
    // "membrane_IV". It may also fall inside a variable's name, so "K" finds "membrane_i_K".
    const std::string Suffix = "_" + std::string(Name);
    std::vector<size_t> Matches;
    for (size_t I = 0; I < Columns.size(); ++I)
        if (EndsWith(Columns[I].HeaderName(), Suffix))
            Matches.push_back(I);
    if (Matches.size() == 1)
        return static_cast<int>(Matches[0]);
    const std::string Quoted = "\"" + std::string(Name) + "\"";
    if (Matches.empty())
        return Fail(-1, "no column is named " + Quoted);
    std::string Text = Quoted + " could be any of ";
    for (size_t I = 0; I < Matches.size(); ++I)
        Text += (I == 0 ? "" : ", ") + Columns[Matches[I]].HeaderName();
    return Fail(-2, Text);
}

int DefaultPlotColumn(const TRunResults& Results) {
    const std::vector<TResultsColumn>& Columns = Results.Columns();
    const auto Kinds = [&](TResultsColumnKind Kind) {
        for (const TResultsColumn& Column : Columns)
            if (Column.Kind == Kind)
                return true;
        return false;
    };
    const char* const VoltageNames[] = {"V", "Vm", "V_m"};
    // Columns read from a data file are recognised by having none of these three kinds.
    const bool Run = Kinds(TResultsColumnKind::State) || Kinds(TResultsColumnKind::Constant) ||
                     Kinds(TResultsColumnKind::Computed);
    if (Run) {
        // The names form the outer loop, so a state called V wins over Vm even when Vm comes
        // first.
        for (const char* Voltage : VoltageNames)
            for (size_t I = 0; I < Columns.size(); ++I)
                if (Columns[I].Kind == TResultsColumnKind::State && Columns[I].Name == Voltage)
                    return static_cast<int>(I);
        for (size_t I = 0; I < Columns.size(); ++I)
            if (Columns[I].Kind == TResultsColumnKind::State && Columns[I].Component == "membrane")
                return static_cast<int>(I);
        for (size_t I = 0; I < Columns.size(); ++I)
            if (Columns[I].Kind == TResultsColumnKind::State)
                return static_cast<int>(I);
        // With no state variable there is no default, even if constants or computed variables are
        // present.
        return -1;
    }
    // A data file's columns: the free variable, first, is never the one plotted.
    for (const char* Voltage : VoltageNames)
        for (size_t I = 1; I < Columns.size(); ++I) {
            const std::string Header = Columns[I].HeaderName();
            if (Header == Voltage || EndsWith(Header, "_" + std::string(Voltage)))
                return static_cast<int>(I);
        }
    // Searching backwards from position 0 can match at the start only, which makes this a prefix
    // test.
    for (size_t I = 1; I < Columns.size(); ++I)
        if (Columns[I].HeaderName().rfind("membrane_", 0) == 0)
            return static_cast<int>(I);
    return Columns.size() >= 2 ? 1 : -1;
}

namespace {

void AppendCell(std::string& Out, const TResultsColumn& Column) {
    std::string Cell = Column.HeaderName();
    if (!Column.Units.empty())
        Cell += " (" + Column.Units + ")";
    if (Cell.find_first_of(",\"\r\n") == std::string::npos) {
        Out += Cell;
        return;
    }
    // A quote inside a quoted cell is doubled: a"b is written as "a""b".
    Out += '"';
    for (char C : Cell) {
        if (C == '"')
            Out += '"';
        Out += C;
    }
    Out += '"';
}

void AppendNumber(std::string& Out, double Value) {
    if (std::isnan(Value)) {
        Out += "NAN";
    } else if (std::isinf(Value)) {
        Out += Value < 0 ? "-INF" : "INF";
    } else {
        // Without a format, to_chars writes the shortest text that reads back as the same double,
        // whatever the locale. That takes at most 24 characters, and no terminating null is
        // written, hence the append by range.
        char Buffer[32];
        const std::to_chars_result Written = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
        Out.append(Buffer, Written.ptr);
    }
}

} // namespace

std::string ResultsCSV(const TRunResults& Results, int XColumn, const std::vector<int>& Columns,
                       double XMin, double XMax) {
    const size_t Count = Results.Columns().size();
    const auto InRange = [Count](int Column) {
        return Column >= 0 && static_cast<size_t>(Column) < Count;
    };
    // A bad X column gives an empty text without even a header, while bad entries in Columns are
    // just left out.
    if (!InRange(XColumn))
        return {};
    std::vector<size_t> Chosen{static_cast<size_t>(XColumn)};
    for (int Column : Columns)
        if (InRange(Column))
            Chosen.push_back(static_cast<size_t>(Column));

    std::string Out;
    for (size_t I = 0; I < Chosen.size(); ++I) {
        if (I != 0)
            Out += ',';
        AppendCell(Out, Results.Columns()[Chosen[I]]);
    }
    Out += '\n';
    const std::vector<double>& X = Results.Values(Chosen[0]);
    for (size_t Row = 0; Row < X.size(); ++Row) {
        // Both bounds are included, and the negated form also drops rows whose X is NaN. Each row
        // is tested, so X need not be sorted.
        if (!(X[Row] >= XMin && X[Row] <= XMax))
            continue;
        for (size_t I = 0; I < Chosen.size(); ++I) {
            if (I != 0)
                Out += ',';
            AppendNumber(Out, Results.Values(Chosen[I])[Row]);
        }
        Out += '\n';
    }
    return Out;
}

bool ChooseColumns(const std::vector<TResultsColumn>& Columns, std::string_view Choice,
                   std::vector<size_t>& Chosen, std::string& Problem) {
    Chosen.clear();
    if (Choice.empty() || Choice == "all") {
        for (size_t I = 0; I < Columns.size(); ++I)
            Chosen.push_back(I);
        return true;
    }
    // Flags rather than a list of indexes give column order without duplicates: "m,V,m" yields the
    // same choice as "V,m". Column 0 is kept whether named or not.
    std::vector<bool> Kept(Columns.size(), false);
    if (!Columns.empty())
        Kept[0] = true;
    if (Choice == "states") {
        for (size_t I = 0; I < Columns.size(); ++I)
            Kept[I] = Kept[I] || Columns[I].Kind == TResultsColumnKind::State;
    } else {
        size_t Start = 0;
        // The <= allows one more pass after a trailing comma: "V," leaves Start at 2, the size of
        // the text, and the empty name is refused by FindColumn. For "V" alone, Start becomes 2
        // with a size of 1 and the loop ends.
        while (Start <= Choice.size()) {
            size_t End = Choice.find(',', Start);
            if (End == std::string_view::npos)
                End = Choice.size();
            std::string_view Name = Choice.substr(Start, End - Start);
            while (!Name.empty() && Name.front() == ' ')
                Name.remove_prefix(1);
            while (!Name.empty() && Name.back() == ' ')
                Name.remove_suffix(1);
            const int Column = FindColumn(Columns, Name, &Problem);
            // Chosen was cleared at the top and is filled only at the end, so a failure leaves it
            // empty.
            if (Column < 0)
                return false;
            Kept[static_cast<size_t>(Column)] = true;
            Start = End + 1;
        }
    }
    for (size_t I = 0; I < Columns.size(); ++I)
        if (Kept[I])
            Chosen.push_back(I);
    return true;
}
