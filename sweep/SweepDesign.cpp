/*
 * Turns text describing which parameters to vary into lists of parameter sets. ParseVaried reads a
 * single option into a TVaried, either an explicit list or a range spread into evenly placed
 * points, and GridSets, RandomSets or LatinHypercubeSets then combine several of these into sets.
 * ReadSetsCsv takes the other path and fills both the parameters and the sets from a table. In a
 * set, position P holds the value of Varied[P], so the order of the parameters must stay the same
 * throughout. Nothing is shared between calls; the parsers and the random designs work on local
 * copies and replace the caller's objects only on success, with Problem describing a failure.
 */
#include "SweepDesign.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace {

// Upper limit for the N of a range, used by ReadCount and quoted in ParseVaried's message. It
// limits neither the product of several ranges in a grid nor the Count of the random designs.
constexpr int MaxCount = 1000000;

std::string_view Trimmed(std::string_view Text) {
    while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t'))
        Text.remove_prefix(1);
    while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t'))
        Text.remove_suffix(1);
    return Text;
}

// Only Finite is accepted by the parsers; the other kinds exist so that NumberFault can word the
// message. Value is left as it was for OutOfRange, but receives the infinity or NaN for NotFinite.
enum class TNumber : uint8_t { Finite, NotFinite, OutOfRange, NotNumber };

// A whole field as a number with "." as decimal mark, whatever the locale.
TNumber ReadNumber(std::string_view Text, double& Value) {
    if (Text.empty())
        return TNumber::NotNumber;
    const char* const End = Text.data() + Text.size();
    const auto [Ptr, Error] = std::from_chars(Text.data(), End, Value);
    // Leftover characters are tested before the range, so "1e999x" is NotNumber while "1e999" is
    // OutOfRange. from_chars skips no blanks and takes no leading '+', hence callers trim first
    // and "+1" is refused.
    if (Ptr != End || (Error != std::errc() && Error != std::errc::result_out_of_range))
        return TNumber::NotNumber;
    if (Error == std::errc::result_out_of_range)
        return TNumber::OutOfRange; // beyond the largest double, or nearer 0 than the smallest
    return std::isfinite(Value) ? TNumber::Finite : TNumber::NotFinite; // "inf", "nan"
}

// The fault of a field that is no finite number, after the field quoted.
std::string NumberFault(std::string_view Field, TNumber Kind) {
    // Callers come here only after ruling out Finite; that case and NotNumber share the general
    // message after the switch.
    switch (Kind) {
    case TNumber::Finite: break;
    case TNumber::NotFinite: return "'" + std::string(Field) + "' is not a finite number";
    case TNumber::OutOfRange:
        return "'" + std::string(Field) + "' is beyond the range of double numbers";
    case TNumber::NotNumber: break;
    }
    return "'" + std::string(Field) + "' is not a number";
}

bool ReadCount(std::string_view Text, int& Count) {
    if (Text.empty())
        return false;
    const char* const End = Text.data() + Text.size();
    const auto [Ptr, Error] = std::from_chars(Text.data(), End, Count);
    // The end test refuses "1.5" and "10x", the error test refuses numbers too large for an int,
    // and the lower bound refuses "0" and "-5". Count may have been overwritten even when the
    // result is false.
    return Error == std::errc() && Ptr == End && Count >= 1 && Count <= MaxCount;
}

// Empty fields are kept: "1,,2" gives three fields and an empty text gives one empty field, so
// callers can report a missing value. The views point into Text and must not outlive its
// characters.
std::vector<std::string_view> Split(std::string_view Text, char Separator) {
    std::vector<std::string_view> Fields;
    for (;;) {
        const size_t At = Text.find(Separator);
        Fields.push_back(Text.substr(0, At));
        if (At == std::string_view::npos)
            return Fields;
        Text.remove_prefix(At + 1);
    }
}

// The point of a range at a fraction F of the way (in log10 for a log range); exact at both ends
// and never past them, whatever the rounding.
double RangePoint(double Low, double High, bool Log, double F) {
    // The ends are returned directly because pow(10, log10(Low)) need not give back Low exactly.
    // Between them, a log range from 1 to 100 at F = 0.5 gives 10 to the power 0 * 0.5 + 2 * 0.5,
    // which is 10.
    if (F <= 0)
        return Low;
    if (F >= 1)
        return High;
    // Never High - Low, which overflows for ends of opposite signs near the largest double.
    const double Point = Log ? std::pow(10.0, std::log10(Low) * (1 - F) + std::log10(High) * F)
                             : Low * (1 - F) + High * F;
    // Low may be above High, as in a descending range 10:0:3, and std::clamp needs its bounds in
    // order.
    return std::clamp(Point, std::min(Low, High), std::max(Low, High));
}

// SplitMix64: the generator of the random designs, as the header describes it.
class TSplitMix64 {
  public:
    // The seed is the whole state, so equal seeds give equal sequences. Changing the constants,
    // the shifts or the order of draws in the designs changes the sets that a given seed yields.
    explicit TSplitMix64(uint64_t Seed) : State(Seed) {}
    uint64_t Next() {
        State += 0x9E3779B97F4A7C15u;
        uint64_t Z = State;
        Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9u;
        Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBu;
        return Z ^ (Z >> 31);
    }
    // In [0, 1), from the top 53 bits.
    double Fraction() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // In [0, Bound), the high half of the 128-bit product.
    uint64_t Below(uint64_t Bound) {
        // Next() is below 2^64, so the result stays below Bound: with Bound 3, a draw of 2^63
        // gives 1.5, cut to 1. Each call uses exactly one draw.
        return static_cast<uint64_t>((static_cast<unsigned __int128>(Next()) * Bound) >> 64);
    }

  private:
    uint64_t State;
};

// Both random designs call this before drawing. They use only Low, High and Log of each parameter,
// which a list does not supply; the N of a range plays no part, as Count sets the number of sets.
bool CheckRandomDesign(const std::vector<TVaried>& Varied, size_t Count, std::string_view Design,
                       std::string& Problem) {
    if (Count == 0) {
        Problem = "a " + std::string(Design) + " design needs at least one set";
        return false;
    }
    for (const TVaried& Each : Varied)
        if (!Each.IsRange) {
            Problem = "a " + std::string(Design) + " design draws from ranges LO:HI:N, but '" +
                      Each.Label() + "' is given as a list";
            return false;
        }
    return true;
}

} // namespace

// The label puts back the '*' that parsing removed from the name, so messages show the parameter
// as it was given.
std::string TVaried::Label() const { return Scaled ? Name + "*" : Name; }

bool ParseVaried(std::string_view Text, TVaried& Varied, std::string& Problem) {
    const std::string Quoted = "'--vary " + std::string(Text) + "'";
    const size_t Equals = Text.find('=');
    if (Equals == std::string_view::npos) {
        Problem = Quoted + " needs NAME=VALUES or NAME*=VALUES";
        return false;
    }
    // Everything is gathered in Read and moved to Varied at the end, so a refused text leaves the
    // caller's object untouched.
    TVaried Read;
    std::string_view Name = Text.substr(0, Equals);
    // Only one '*' is removed: "g*=0.5,2" gives the name "g" with Scaled set, while "g**=1" keeps
    // a star and is refused below. The name is not trimmed, so a blank before '=' is refused too.
    if (!Name.empty() && Name.back() == '*') {
        Read.Scaled = true;
        Name.remove_suffix(1);
    }
    if (Name.empty()) {
        Problem = Quoted + " names no parameter before '='";
        return false;
    }
    if (Name.find_first_of(" \t*") != std::string_view::npos) {
        Problem = Quoted + " has a parameter name with a blank or a '*' in it";
        return false;
    }
    Read.Name = std::string(Name);
    const std::string_view Given = Text.substr(Equals + 1);
    Read.Spec = std::string(Given);
    const std::string Forms = "LO:HI:N, LO:HI:N:log or a list V1,V2,...";

    // A single colon anywhere selects the range form, so "1:2,3" is judged as a range and fails on
    // its number of fields.
    if (Given.find(':') == std::string_view::npos) {
        if (Trimmed(Given).empty()) {
            Problem = Quoted + " needs " + Forms + " after '='";
            return false;
        }
        for (const std::string_view Field : Split(Given, ',')) {
            double Value = 0;
            const TNumber Kind = ReadNumber(Trimmed(Field), Value);
            if (Kind != TNumber::Finite) {
                Problem = Quoted + ": " + NumberFault(Trimmed(Field), Kind);
                return false;
            }
            Read.Values.push_back(Value);
        }
        Varied = std::move(Read);
        return true;
    }

    const std::vector<std::string_view> Fields = Split(Given, ':');
    if (Fields.size() != 3 && Fields.size() != 4) {
        Problem = Quoted + " needs " + Forms;
        return false;
    }
    if (Fields.size() == 4) {
        if (Trimmed(Fields[3]) != "log") {
            Problem = Quoted + ": a range's fourth field can only be 'log'";
            return false;
        }
        Read.Log = true;
    }
    Read.IsRange = true;
    // Pairs each text field with the member it fills, so both ends go through the same checks and
    // messages.
    for (const auto& [Field, End] :
         {std::pair{Fields[0], &Read.Low}, std::pair{Fields[1], &Read.High}}) {
        const TNumber Kind = ReadNumber(Trimmed(Field), *End);
        if (Kind != TNumber::Finite) {
            Problem = Quoted + ": " + NumberFault(Trimmed(Field), Kind);
            return false;
        }
    }
    if (!ReadCount(Trimmed(Fields[2]), Read.Count)) {
        Problem = Quoted + ": N must be a whole number from 1 to " + std::to_string(MaxCount);
        return false;
    }
    // log10 of zero or a negative number is not finite, and RangePoint relies on this check, as do
    // the random designs that later reuse Low and High.
    if (Read.Log && (Read.Low <= 0 || Read.High <= 0)) {
        Problem = Quoted + ": a log range needs LO and HI above 0";
        return false;
    }
    Read.Values.reserve(static_cast<size_t>(Read.Count));
    for (int I = 0; I < Read.Count; ++I) {
        // With N = 1 the division would be 0 / 0, so the single point is LO. Otherwise both ends
        // are included: 0:10:5 has F = 0, 0.25, 0.5, 0.75 and 1 and gives 0, 2.5, 5, 7.5 and 10.
        const double F = Read.Count == 1 ? 0.0 : static_cast<double>(I) / (Read.Count - 1);
        Read.Values.push_back(RangePoint(Read.Low, Read.High, Read.Log, F));
    }
    Varied = std::move(Read);
    return true;
}

std::string_view DesignKindName(TDesignKind Kind) {
    switch (Kind) {
    case TDesignKind::Grid: return "grid";
    case TDesignKind::Random: return "random";
    case TDesignKind::LatinHypercube: return "lhs";
    case TDesignKind::Sets: return "sets";
    }
    // Reached only by a value outside the enumerators.
    return "grid";
}

// The product of the value counts: 1 for no parameters, 0 when one has no values, and the largest
// size_t in place of an overflow.
size_t GridSize(const std::vector<TVaried>& Varied) {
    size_t Size = 1;
    for (const TVaried& Each : Varied) {
        const size_t Values = Each.Values.size();
        // Dividing first detects the overflow without causing it; the test for zero keeps the
        // division valid.
        if (Values != 0 && Size > std::numeric_limits<size_t>::max() / Values)
            return std::numeric_limits<size_t>::max();
        Size *= Values;
    }
    return Size;
}

std::vector<TParameterSet> GridSets(const std::vector<TVaried>& Varied) {
    std::vector<TParameterSet> Sets;
    const size_t Size = GridSize(Varied);
    if (Size == 0)
        return Sets;
    // Room for the whole grid is requested at once, and a saturated GridSize makes reserve throw
    // std::length_error. A caller that may face a huge grid needs to look at GridSize first.
    Sets.reserve(Size);
    // An odometer whose last wheel turns fastest.
    std::vector<size_t> Index(Varied.size(), 0);
    for (;;) {
        TParameterSet Set(Varied.size());
        for (size_t P = 0; P < Varied.size(); ++P)
            Set[P] = Varied[P].Values[Index[P]];
        Sets.push_back(std::move(Set));
        size_t P = Varied.size();
        // Advances the last index and carries to the left when it wraps. Parameters with 2 and 3
        // values give (0,0), (0,1), (0,2), (1,0), (1,1), (1,2); the carry out of index 0 then ends
        // the grid.
        while (P > 0) {
            --P;
            if (++Index[P] < Varied[P].Values.size())
                break;
            Index[P] = 0;
            if (P == 0)
                return Sets;
        }
        // Without parameters the loop above never runs, so this is the way out, after one empty
        // set that agrees with GridSize's 1.
        if (Varied.empty())
            return Sets;
    }
}

bool RandomSets(const std::vector<TVaried>& Varied, size_t Count, uint64_t Seed,
                std::vector<TParameterSet>& Sets, std::string& Problem) {
    if (!CheckRandomDesign(Varied, Count, "random", Problem))
        return false;
    TSplitMix64 Generator(Seed);
    std::vector<TParameterSet> Drawn(Count, TParameterSet(Varied.size()));
    // Draws go set by set, parameter by parameter. With the same seed and parameters, a larger
    // Count therefore starts with the same sets and adds more.
    for (TParameterSet& Set : Drawn)
        for (size_t P = 0; P < Varied.size(); ++P)
            Set[P] = RangePoint(Varied[P].Low, Varied[P].High, Varied[P].Log, Generator.Fraction());
    Sets = std::move(Drawn);
    return true;
}

// Splits each range into Count equal strata (equal in log10 for a log range) and uses each stratum
// once per parameter. With 4 sets over 0 to 8, stratum 2 and a fraction of 0.5 give F = 2.5 / 4 =
// 0.625 and the value 5, inside the stratum from 4 to 6.
bool LatinHypercubeSets(const std::vector<TVaried>& Varied, size_t Count, uint64_t Seed,
                        std::vector<TParameterSet>& Sets, std::string& Problem) {
    if (!CheckRandomDesign(Varied, Count, "Latin hypercube", Problem))
        return false;
    TSplitMix64 Generator(Seed);
    std::vector<TParameterSet> Drawn(Count, TParameterSet(Varied.size()));
    std::vector<size_t> Strata(Count);
    const double N = static_cast<double>(Count);
    for (size_t P = 0; P < Varied.size(); ++P) {
        for (size_t I = 0; I < Count; ++I)
            Strata[I] = I;
        // A Fisher-Yates shuffle: the bound I + 1 lets an element stay in place, which every
        // ordering needs to be reachable. Count - 1 would wrap for zero sets, which
        // CheckRandomDesign has already refused.
        for (size_t I = Count - 1; I > 0; --I)
            std::swap(Strata[I], Strata[Generator.Below(I + 1)]);
        const TVaried& Each = Varied[P];
        const auto Point = [&](double F) { return RangePoint(Each.Low, Each.High, Each.Log, F); };
        for (size_t S = 0; S < Count; ++S) {
            const double K = static_cast<double>(Strata[S]);
            const double At = Point((K + Generator.Fraction()) / N);
            // Rounding may carry a point just past its stratum's end.
            const double End1 = Point(K / N), End2 = Point((K + 1) / N);
            // The stratum's ends are put in order first because a descending range has End1 above
            // End2.
            Drawn[S][P] = std::clamp(At, std::min(End1, End2), std::max(End1, End2));
        }
    }
    Sets = std::move(Drawn);
    return true;
}

namespace {

// One header name: bare or in double quotes ("" inside quotes is one quote).
bool ReadHeaderName(std::string_view Field, std::string& Name) {
    Field = Trimmed(Field);
    // A bare name may hold no quote at all, so a"b is refused. Blanks around the field are
    // dropped, but those inside quotes stay part of the name.
    if (Field.empty() || Field.front() != '"') {
        if (Field.find('"') != std::string_view::npos)
            return false;
        Name = std::string(Field);
        return true;
    }
    Name.clear();
    for (size_t I = 1; I < Field.size(); ++I) {
        if (Field[I] != '"') {
            Name += Field[I];
            continue;
        }
        if (I + 1 < Field.size() && Field[I + 1] == '"') {
            Name += '"';
            ++I;
            continue;
        }
        // The closing quote must be the field's last character: "a""b" reads as a"b, while "a"b is
        // refused.
        return I + 1 == Field.size();
    }
    return false; // no closing quote
}

// The header's fields, split at commas outside quotes.
std::vector<std::string_view> HeaderFields(std::string_view Line) {
    std::vector<std::string_view> Fields;
    bool Quoted = false;
    size_t Start = 0;
    for (size_t I = 0; I < Line.size(); ++I) {
        // A doubled quote flips the state twice and so leaves it unchanged. An unclosed quote
        // swallows the rest of the line into one field, which ReadHeaderName then refuses.
        if (Line[I] == '"')
            Quoted = !Quoted;
        else if (Line[I] == ',' && !Quoted) {
            Fields.push_back(Line.substr(Start, I - Start));
            Start = I + 1;
        }
    }
    Fields.push_back(Line.substr(Start));
    return Fields;
}

std::string LineText(size_t Number) { return "line " + std::to_string(Number) + ": "; }

} // namespace

bool ReadSetsCsv(std::string_view Text, std::vector<TVaried>& Varied,
                 std::vector<TParameterSet>& Sets, std::string& Problem) {
    // A spreadsheet's byte order mark.
    if (Text.substr(0, 3) == "\xEF\xBB\xBF")
        Text.remove_prefix(3);
    std::vector<TVaried> Read;
    std::vector<TParameterSet> Rows;
    bool HasHeader = false;
    size_t Number = 0;
    while (!Text.empty()) {
        const size_t End = Text.find('\n');
        std::string_view Line = Text.substr(0, End);
        // The last line may lack its newline; the whole remainder is then consumed and the loop
        // ends.
        Text.remove_prefix(End == std::string_view::npos ? Text.size() : End + 1);
        // Blank lines are counted before they are skipped, so the numbers in messages match those
        // of a text editor.
        ++Number;
        if (!Line.empty() && Line.back() == '\r')
            Line.remove_suffix(1);
        if (Trimmed(Line).empty())
            continue;

        if (!HasHeader) {
            HasHeader = true;
            for (const std::string_view Field : HeaderFields(Line)) {
                std::string Name;
                if (!ReadHeaderName(Field, Name)) {
                    Problem = LineText(Number) + "the name " + std::string(Trimmed(Field)) +
                              " has a stray or missing double quote";
                    return false;
                }
                TVaried Column;
                // The star is looked for after unquoting, so a quoted "g*" is scaled too. The
                // duplicate test below compares names without it, so g and g* cannot both be
                // columns.
                if (!Name.empty() && Name.back() == '*') {
                    Column.Scaled = true;
                    Name.pop_back();
                }
                if (Name.empty()) {
                    Problem = LineText(Number) + "column " + std::to_string(Read.size() + 1) +
                              " has no name";
                    return false;
                }
                for (const TVaried& Before : Read)
                    if (Before.Name == Name) {
                        Problem = LineText(Number) + "'" + Name + "' is named twice";
                        return false;
                    }
                Column.Name = std::move(Name);
                Column.Spec = "sets";
                Read.push_back(std::move(Column));
            }
            continue;
        }

        // Rows are split at every comma, without regard to quotes; a quoted number fails in
        // ReadNumber.
        const std::vector<std::string_view> Fields = Split(Line, ',');
        if (Fields.size() != Read.size()) {
            Problem = LineText(Number) + std::to_string(Fields.size()) + " value" +
                      (Fields.size() == 1 ? "" : "s") + " where the header names " +
                      std::to_string(Read.size());
            return false;
        }
        TParameterSet Set(Fields.size());
        for (size_t I = 0; I < Fields.size(); ++I) {
            const std::string_view Field = Trimmed(Fields[I]);
            if (Field.empty()) {
                Problem = LineText(Number) + "the value of '" + Read[I].Label() + "' is missing";
                return false;
            }
            const TNumber Kind = ReadNumber(Field, Set[I]);
            if (Kind != TNumber::Finite) {
                Problem = LineText(Number) + NumberFault(Field, Kind);
                return false;
            }
        }
        Rows.push_back(std::move(Set));
    }
    if (!HasHeader) {
        Problem = "the file of parameter sets is empty: it needs a header of names and a row of "
                  "values per set";
        return false;
    }
    if (Rows.empty()) {
        Problem = "the file of parameter sets has a header but no row of values";
        return false;
    }
    // Turns the rows into columns: each parameter receives one value per row, repeats included, so
    // Values[R] belongs to Sets[R]. These are not grid axes, and GridSets would cross them instead
    // of giving back the rows.
    for (size_t I = 0; I < Read.size(); ++I) {
        Read[I].Values.reserve(Rows.size());
        for (const TParameterSet& Row : Rows)
            Read[I].Values.push_back(Row[I]);
    }
    Varied = std::move(Read);
    Sets = std::move(Rows);
    return true;
}
