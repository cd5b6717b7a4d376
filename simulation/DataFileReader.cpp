#include "DataFileReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\r' || C == '\v' || C == '\f'; }

std::string_view Trimmed(std::string_view Text) {
    while (!Text.empty() && IsBlank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && IsBlank(Text.back()))
        Text.remove_suffix(1);
    return Text;
}

bool EqualsNoCase(std::string_view Text, std::string_view Upper) {
    return std::equal(Text.begin(), Text.end(), Upper.begin(), Upper.end(), [](char A, char B) {
        return (A >= 'a' && A <= 'z' ? static_cast<char>(A - 'a' + 'A') : A) == B;
    });
}

// A number outside the doubles' range, well formed: its power of ten tells whether it is too
// large (infinite) or too small (zero).
double OutOfRange(std::string_view Text, bool Negative) {
    long long Magnitude = 0;
    size_t I = 0;
    size_t Integral = 0;
    bool Leading = true;
    for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9'; ++I)
        if (!(Leading && Text[I] == '0')) {
            Leading = false;
            ++Integral;
        }
    if (Integral > 0) {
        Magnitude = static_cast<long long>(std::min<size_t>(Integral, 100000)) - 1;
    } else if (I < Text.size() && Text[I] == '.') {
        size_t Zeros = 0;
        for (++I; I < Text.size() && Text[I] == '0'; ++I)
            ++Zeros;
        Magnitude = -static_cast<long long>(std::min<size_t>(Zeros, 100000)) - 1;
    }
    const size_t E = Text.find_first_of("eE");
    if (E != std::string_view::npos) {
        long long Exponent = 0;
        size_t J = E + 1;
        const bool NegativeExponent = J < Text.size() && Text[J] == '-';
        if (J < Text.size() && (Text[J] == '-' || Text[J] == '+'))
            ++J;
        for (; J < Text.size() && Text[J] >= '0' && Text[J] <= '9'; ++J)
            Exponent = std::min<long long>(Exponent * 10 + (Text[J] - '0'), 1000000);
        Magnitude += NegativeExponent ? -Exponent : Exponent;
    }
    const double Value = Magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return Negative ? -Value : Value;
}

// A value as the data files write it: "." or "," as the decimal mark (not both, and one only),
// INF, -INF and NAN in any case.
bool ParseValue(std::string_view Text, double& Value) {
    Text = Trimmed(Text);
    std::string_view Unsigned = Text;
    const bool Negative = !Unsigned.empty() && Unsigned.front() == '-';
    if (!Unsigned.empty() && (Unsigned.front() == '-' || Unsigned.front() == '+'))
        Unsigned.remove_prefix(1);
    if (EqualsNoCase(Unsigned, "INF")) {
        Value = Negative ? -std::numeric_limits<double>::infinity()
                         : std::numeric_limits<double>::infinity();
        return true;
    }
    if (EqualsNoCase(Unsigned, "NAN")) {
        Value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    // from_chars would take its own spellings of the non-finite values, and a sign again.
    if (Unsigned.empty() || !((Unsigned.front() >= '0' && Unsigned.front() <= '9') ||
                              Unsigned.front() == '.' || Unsigned.front() == ','))
        return false;
    const size_t Commas = static_cast<size_t>(std::count(Unsigned.begin(), Unsigned.end(), ','));
    if (Commas > 1 || (Commas == 1 && Unsigned.find('.') != std::string_view::npos))
        return false;
    char Buffer[64];
    std::string Long;
    char* Start = Buffer;
    if (Unsigned.size() > sizeof Buffer) {
        Long.assign(Unsigned);
        Start = Long.data();
    } else {
        std::copy(Unsigned.begin(), Unsigned.end(), Buffer);
    }
    char* const End = Start + Unsigned.size();
    std::replace(Start, End, ',', '.');
    double Parsed = 0;
    const std::from_chars_result Result = std::from_chars(Start, End, Parsed);
    if (Result.ptr != End)
        return false;
    if (Result.ec == std::errc::result_out_of_range) {
        Value = OutOfRange(std::string_view(Start, Unsigned.size()), Negative);
        return true;
    }
    if (Result.ec != std::errc())
        return false;
    Value = Negative ? -Parsed : Parsed;
    return true;
}

// A value quoted in a message: at most 40 bytes, not ending inside a UTF-8 character, without
// control characters.
std::string Quoted(std::string_view Text) {
    constexpr size_t Most = 40;
    const bool Cut = Text.size() > Most;
    if (Cut) {
        size_t End = Most;
        while (End > 0 && (static_cast<unsigned char>(Text[End]) & 0xC0) == 0x80)
            --End;
        Text = Text.substr(0, End);
    }
    std::string Result = "\"";
    for (char C : Text)
        Result += static_cast<unsigned char>(C) < 0x20 || C == 0x7F ? '?' : C;
    return Result + (Cut ? "...\"" : "\"");
}

std::string Counted(size_t Count, const char* Singular, const char* Plural) {
    return std::to_string(Count) + " " + (Count == 1 ? Singular : Plural);
}

// The lines of the text, without their line ends; whether the line had one.
struct TLines {
    std::string_view Text;
    size_t At = 0;

    bool Next(std::string_view& Line, bool& Ended) {
        if (At >= Text.size())
            return false;
        const size_t End = Text.find('\n', At);
        Ended = End != std::string_view::npos;
        Line = Text.substr(At, (Ended ? End : Text.size()) - At);
        if (!Line.empty() && Line.back() == '\r')
            Line.remove_suffix(1);
        At = Ended ? End + 1 : Text.size();
        return true;
    }
};

TResultsColumn HeaderColumn(std::string_view Cell) {
    TResultsColumn Column;
    Cell = Trimmed(Cell);
    const size_t Open = Cell.rfind(" (");
    if (!Cell.empty() && Cell.back() == ')' && Open != std::string_view::npos) {
        Column.Units = Trimmed(Cell.substr(Open + 2, Cell.size() - Open - 3));
        Cell = Trimmed(Cell.substr(0, Open));
    }
    Column.Name = Cell;
    return Column;
}

bool Fail(TRunResults& Results, std::string& Error, std::string Text) {
    Results.Clear();
    Error = std::move(Text);
    return false;
}

} // namespace

bool ParseDataFile(std::string_view Text, TRunResults& Results, std::string& Error) {
    Results.Clear();
    Error.clear();
    if (Text.substr(0, 3) == "\xEF\xBB\xBF")
        Text.remove_prefix(3);
    TLines Lines{Text};
    std::string_view Line;
    bool Ended = false;
    if (!Lines.Next(Line, Ended))
        return Fail(Results, Error, "the file is empty: it has no header line naming the columns");
    if (Trimmed(Line).empty())
        return Fail(Results, Error, "line 1, which should name the columns, is empty");

    std::vector<TResultsColumn> Columns;
    for (size_t Start = 0;;) {
        const size_t Tab = Line.find('\t', Start);
        Columns.push_back(
            HeaderColumn(Line.substr(Start, Tab == std::string_view::npos ? Tab : Tab - Start)));
        if (Columns.back().Name.empty())
            return Fail(Results, Error,
                        "line 1, column " + std::to_string(Columns.size()) +
                            ": the column has no name");
        if (Tab == std::string_view::npos)
            break;
        Start = Tab + 1;
    }
    Columns[0].Kind = TResultsColumnKind::Free;
    const size_t Count = Columns.size();
    Results.SetColumns(std::move(Columns));

    // Past the last character that is not blank: the lines beyond are trailing blank lines.
    size_t ContentEnd = Text.size();
    while (ContentEnd > Lines.At && (Text[ContentEnd - 1] == '\n' || IsBlank(Text[ContentEnd - 1])))
        --ContentEnd;
    std::vector<double> Row(Count);
    for (size_t LineNb = 2; Lines.Next(Line, Ended); ++LineNb) {
        const bool Last = Lines.At >= ContentEnd;
        if (Trimmed(Line).empty()) {
            if (Last)
                break;
            return Fail(Results, Error, "line " + std::to_string(LineNb) + " is empty");
        }
        const size_t Values = static_cast<size_t>(std::count(Line.begin(), Line.end(), '\t')) + 1;
        if (Values != Count) {
            // The line a stopped run was writing.
            if (Last && Values < Count)
                break;
            return Fail(Results, Error,
                        "line " + std::to_string(LineNb) + " has " +
                            Counted(Values, "value", "values") + " where the header names " +
                            Counted(Count, "column", "columns"));
        }
        size_t Start = 0;
        for (size_t Column = 0; Column < Count; ++Column) {
            const size_t Tab = Line.find('\t', Start);
            const std::string_view Value =
                Line.substr(Start, Tab == std::string_view::npos ? Tab : Tab - Start);
            if (!ParseValue(Value, Row[Column])) {
                // A last value cut short, on a last line without its line end.
                if (Last && !Ended && Column + 1 == Count)
                    return true;
                return Fail(Results, Error,
                            "line " + std::to_string(LineNb) + ", column " +
                                std::to_string(Column + 1) + ": " + Quoted(Value) +
                                " is not a number");
            }
            Start = Tab + 1;
        }
        Results.AddRow(Row.data(), Count);
    }
    return true;
}

bool ReadDataFile(const std::string& Path, TRunResults& Results, std::string& Error) {
    std::string Text;
    bool Read = false;
    if (std::FILE* File = std::fopen(Path.c_str(), "rb")) {
        char Buffer[65536];
        for (size_t Got; (Got = std::fread(Buffer, 1, sizeof Buffer, File)) > 0;)
            Text.append(Buffer, Got);
        Read = !std::ferror(File);
        std::fclose(File);
    }
    if (!Read) {
        Results.Clear();
        Error = "the file cannot be read";
        return false;
    }
    if (!ParseDataFile(Text, Results, Error))
        return false;
    const size_t Slash = Path.rfind('/');
    Results.Title = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    Results.DataFile = Path;
    return true;
}
