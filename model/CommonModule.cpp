/*
 * Keeps one shared instance that holds a message list with one selected entry, and adds version
 * texts, file kinds and conversions between numbers and text. A message method called on a thread
 * with an owner call passes itself to that call and does its work when entered again where none is
 * set; callbacks then announce the change. Number reading goes through one parser with two
 * policies for values that are too large. Number writing splits a double into decimal digits and a
 * power of ten, then lays them out, and reads the text back where rounding could pass the largest
 * double.
 */
#include "CommonModule.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <system_error>

#ifndef ZYM_VERSION
#define ZYM_VERSION "0.0.0"
#endif
#ifndef ZYM_VERSION_MAJOR
// The guard tests the major number alone, so a build that defines it must define the minor and
// release numbers as well.
#define ZYM_VERSION_MAJOR 0
#define ZYM_VERSION_MINOR 0
#define ZYM_VERSION_RELEASE 0
#endif
#ifndef ZYM_BUILD_NUMBER
#define ZYM_BUILD_NUMBER 0
#endif

namespace {

std::string Upper(std::string_view S) {
    std::string Result(S);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes from 128 up are where char is signed.
    for (char& C : Result)
        C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    return Result;
}

// The result is a view into the caller's text and must not outlive it. A text of blanks alone
// gives an empty view. Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage
// return.
std::string_view Trim(std::string_view S) {
    auto IsBlank = [](char C) { return C == ' ' || (C >= 9 && C <= 13); };
    while (!S.empty() && IsBlank(S.front()))
        S.remove_prefix(1);
    while (!S.empty() && IsBlank(S.back()))
        S.remove_suffix(1);
    return S;
}

// Whether a well-formed number text that does not fit a double is too small rather than too
// large: its decimal magnitude (digits before the point, less leading zeros, plus the exponent)
// is below zero.
bool Underflows(std::string_view S) {
    long Magnitude = 0;
    bool Significant = false;
    bool AfterPoint = false;
    size_t I = 0;
    for (; I < S.size() && S[I] != 'e' && S[I] != 'E'; ++I) {
        if (S[I] == '.') {
            AfterPoint = true;
        } else if (S[I] != '0' || Significant) {
            if (!Significant && AfterPoint)
                return true; // a first significant digit after the point: 0.000...d
            Significant = true;
            if (!AfterPoint)
                ++Magnitude;
        } else if (AfterPoint && !Significant) {
            --Magnitude;
        }
    }
    long Exponent = 0;
    if (I < S.size())
        std::from_chars(S.data() + I + 1 + (S[I + 1] == '+' ? 1 : 0), S.data() + S.size(),
                        Exponent);
    // For 1e-400 the magnitude is 1 and the exponent -400, so the sum -399 means too small; for
    // 1e400 the sum is 401, too large. The plus sign is skipped above because from_chars does not
    // accept one.
    return Magnitude + Exponent < 0;
}

} // namespace

TCommonModule& CommonModule() {
    // Built on the first call; the language makes this initialization happen once even when
    // several threads arrive together.
    static TCommonModule Instance;
    return Instance;
}

std::string_view TCommonModule::Version() { return ZYM_VERSION; }

std::string TCommonModule::ShortVersion() {
    // Zero for release and build makes FullVersionText stop after the minor number.
    return FullVersionText(ZYM_VERSION_MAJOR, ZYM_VERSION_MINOR, 0, 0);
}

std::string TCommonModule::FullVersion() {
    return FullVersionText(ZYM_VERSION_MAJOR, ZYM_VERSION_MINOR, ZYM_VERSION_RELEASE,
                           ZYM_BUILD_NUMBER);
}

int TCommonModule::BuildNumber() { return ZYM_BUILD_NUMBER; }

std::string TCommonModule::FullVersionText(int Major, int Minor, int Release, int Build) {
    std::string Text = std::to_string(Major) + "." + std::to_string(Minor);
    if (Release != 0 || Build != 0)
        Text += "." + std::to_string(Release);
    if (Build != 0)
        Text += "." + std::to_string(Build);
    return Text;
}

std::string TCommonModule::DateTimeText() {
    const std::time_t Now = std::time(nullptr);
    std::tm Local{};
    localtime_r(&Now, &Local);
    char Buffer[64];
    std::strftime(Buffer, sizeof Buffer, "%Y-%m-%d %H:%M:%S", &Local);
    std::string Result;
    // The format holds a single space, between date and time, and that one becomes " at ".
    for (const char* C = Buffer; *C; ++C)
        Result += *C == ' ' ? std::string(" at ") : std::string(1, *C);
    return Result;
}

TFileKind TCommonModule::FileKind(std::string_view FileName) {
    const size_t Dot = FileName.rfind('.');
    // A slash after the last dot means the dot belongs to a folder name, as in /a.b/file, so the
    // file has no extension.
    if (Dot == std::string_view::npos || FileName.find('/', Dot) != std::string_view::npos)
        return TFileKind::Other;
    // The extension keeps its dot and is compared in upper case, so .cml and .CML are the same
    // kind.
    const std::string Extension = Upper(FileName.substr(Dot));
    if (Extension == ".CML" || Extension == ".CELLML")
        return TFileKind::CellMLFile;
    return Extension == ".ZYM" ? TFileKind::ZYMProject : TFileKind::Other;
}

std::string TCommonModule::RelativeFileName(std::string_view FileName) const {
    std::string_view Home = HomeFolder;
    // Trailing slashes are dropped so that the remainder of a file inside the home folder starts
    // with its own slash, which the test further down relies on.
    while (!Home.empty() && Home.back() == '/')
        Home.remove_suffix(1);
    // A home at the root would put every file "inside" it.
    if (Home.empty() || FileName.substr(0, Home.size()) != Home)
        return std::string(FileName);
    const std::string_view Rest = FileName.substr(Home.size());
    if (Rest.empty())
        return "~";
    if (Rest.front() != '/')
        return std::string(FileName); // /home/user2 is not inside /home/user
    return "~" + std::string(Rest);
}

std::string TCommonModule::FormatMsg(TMsgKind Kind, std::string_view FileName, int LineNb,
                                     int ColNb, std::string_view Text) const {
    std::string Line = Kind == TMsgKind::Warning       ? "[Warning] "
                       : Kind == TMsgKind::Information ? "[Information] "
                                                       : "[Error] ";
    if (!FileName.empty()) {
        Line += RelativeFileName(FileName);
        // -1 stands for an unknown line or column. A column is written only after a line, and
        // neither is written without a file name: "[Error] ~/a.cml (12, 5): text".
        if (LineNb != -1) {
            Line += " (" + std::to_string(LineNb);
            if (ColNb != -1)
                Line += ", " + std::to_string(ColNb);
            Line += ")";
        }
        Line += ": ";
    }
    Line += Text;
    return Line;
}

namespace {
// Each thread has its own pointer, null at first, which means that the thread works on the message
// list directly.
thread_local const TCommonModule::TOwnerCall* OwnerCall = nullptr;
} // namespace

// The pointer is kept without ownership, so the callable must stay alive until the same thread
// sets another one or null.
void TCommonModule::SetThreadOwnerCall(const TOwnerCall* Call) { OwnerCall = Call; }

void TCommonModule::AddMsg(TMsgKind Kind, const std::string& FileName, bool Select,
                           const std::string& Text, int ColNb, int LineNb) {
    // The lambda holds its arguments by reference, so the owner call must finish running it before
    // it returns. It must also run it where OwnerCall is null, or the method would forward itself
    // again without end.
    if (OwnerCall)
        return (*OwnerCall)([&] { AddMsg(Kind, FileName, Select, Text, ColNb, LineNb); });
    if (!MsgsEnabled)
        return;
    // The display line is built now and stored, so a later change of the home folder does not
    // alter messages already listed.
    MsgList.push_back(
        {Kind, FileName, LineNb, ColNb, Text, FormatMsg(Kind, FileName, LineNb, ColNb, Text)});
    // The selection is set before the callback, so that a listener already sees the new index.
    if (Select)
        Selected = static_cast<int>(MsgList.size()) - 1;
    if (OnMsgsChanged)
        OnMsgsChanged();
}

void TCommonModule::ClearSpecMsgs(std::string_view FileName) {
    if (OwnerCall)
        return (*OwnerCall)([&] { ClearSpecMsgs(FileName); });
    if (!MsgsEnabled)
        return;
    // Names are matched without regard to case. The key is a copy, so it stays valid while
    // messages are moved below.
    const std::string Key = Upper(FileName);
    const size_t Before = MsgList.size();
    // The selection stays on its message when that message stays.
    int NewSelected = -1;
    // Compacts the list in place and in order: Kept is the next free slot and never passes I. With
    // messages for a, b, a and index 1 selected, clearing a moves b to slot 0 and the selection
    // becomes 0; had index 0 been selected, it would become -1.
    size_t Kept = 0;
    for (size_t I = 0; I < MsgList.size(); ++I) {
        if (Upper(MsgList[I].FileName) == Key)
            continue;
        if (static_cast<int>(I) == Selected)
            NewSelected = static_cast<int>(Kept);
        // Avoids moving a message onto itself while nothing has been removed yet.
        if (Kept != I)
            MsgList[Kept] = std::move(MsgList[I]);
        ++Kept;
    }
    MsgList.resize(Kept);
    // Nothing was removed, so indexes and selection still hold and listeners are not called.
    if (MsgList.size() == Before)
        return;
    Selected = NewSelected;
    if (OnMsgsChanged)
        OnMsgsChanged();
}

void TCommonModule::ClearMsgs() {
    if (OwnerCall)
        return (*OwnerCall)([&] { ClearMsgs(); });
    // Unlike adding or clearing by file, this works even while messages are disabled, and it
    // notifies listeners even if the list was already empty.
    MsgList.clear();
    Selected = -1;
    if (OnMsgsChanged)
        OnMsgsChanged();
}

bool TCommonModule::AtLeastOneMsg(std::string_view FileName) const {
    if (OwnerCall) {
        // The answer comes back through a captured local, which is another reason why the owner
        // call must complete before returning.
        bool Found = false;
        (*OwnerCall)([&] { Found = AtLeastOneMsg(FileName); });
        return Found;
    }
    return std::any_of(MsgList.begin(), MsgList.end(),
                       [FileName](const TMessage& Msg) { return Msg.FileName == FileName; });
}

bool TCommonModule::LastMsgContains(std::string_view Part) const {
    if (OwnerCall) {
        bool Found = false;
        (*OwnerCall)([&] { Found = LastMsgContains(Part); });
        return Found;
    }
    // Searches the bare text, not the formatted line with its kind and file name. An empty part
    // matches whenever there is a message.
    return !MsgList.empty() && MsgList.back().Text.find(Part) != std::string::npos;
}

bool TCommonModule::SelFirstMsg(std::string_view FileName) {
    if (OwnerCall) {
        bool Found = false;
        (*OwnerCall)([&] { Found = SelFirstMsg(FileName); });
        return Found;
    }
    // Dropped first, so that a failed search leaves no message selected.
    Selected = -1;
    // Information is no problem to go to: a file with nothing else has no message to select.
    auto It = std::find_if(MsgList.begin(), MsgList.end(), [FileName](const TMessage& Msg) {
        return Msg.FileName == FileName && Msg.Kind != TMsgKind::Information;
    });
    if (It == MsgList.end()) {
        if (OnMsgsChanged)
            OnMsgsChanged();
        return false;
    }
    // Listeners hear of the new selection before the jump callback gets the message.
    Selected = static_cast<int>(It - MsgList.begin());
    if (OnMsgsChanged)
        OnMsgsChanged();
    if (OnJumpToMsg)
        OnJumpToMsg(*It);
    return true;
}

namespace {

bool ReadReal(std::string_view Text, double& Value, bool Unbounded) {
    std::string_view S = Trim(Text);
    bool Negative = false;
    // The sign is taken off by hand because from_chars refuses a plus. A second sign, as in +-5,
    // then fails the first-character test below.
    if (!S.empty() && (S.front() == '+' || S.front() == '-')) {
        Negative = S.front() == '-';
        S.remove_prefix(1);
    }
    // Only digits, one point and an exponent: no "inf", "nan" or hexadecimal forms.
    if (S.empty() || !(std::isdigit(static_cast<unsigned char>(S.front())) || S.front() == '.'))
        return false;
    double Result = 0;
    const auto [Ptr, Ec] =
        std::from_chars(S.data(), S.data() + S.size(), Result, std::chars_format::general);
    // The whole text must be consumed, so 1.5x and 1e are refused. This can come before the range
    // test because from_chars moves its pointer past a well-formed number even when the value does
    // not fit.
    if (Ptr != S.data() + S.size())
        return false;
    if (Ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large does not fit, or is infinity where any size is
        // a number.
        if (Underflows(S))
            Result = 0;
        else if (Unbounded)
            Result = std::numeric_limits<double>::infinity();
        else
            return false;
    } else if (Ec != std::errc()) {
        return false;
    }
    // Value is written only on success; on failure the caller's variable keeps what it had.
    Value = Negative ? -Result : Result;
    return true;
}

} // namespace

bool TCommonModule::StrToDouble(std::string_view Text, double& Value) {
    // Here 1e400 is refused, whereas StrToCellMLReal turns it into infinity; both read 1e-400 as
    // zero.
    return ReadReal(Text, Value, false);
}

bool TCommonModule::StrToCellMLReal(std::string_view Text, double& Value) {
    return ReadReal(Text, Value, true);
}

namespace {

// Significant digits and the power of ten of a to_chars scientific text (d.ddde+x).
std::string SplitScientific(std::string_view Sci, int& Exponent) {
    const size_t EPos = Sci.find('e');
    std::string Digits;
    for (char C : Sci.substr(0, EPos))
        if (C != '.')
            Digits += C;
    Exponent = 0;
    std::string_view ExpText = Sci.substr(EPos + 1);
    if (!ExpText.empty() && ExpText.front() == '+')
        ExpText.remove_prefix(1);
    std::from_chars(ExpText.data(), ExpText.data() + ExpText.size(), Exponent);
    return Digits;
}

// The general format of significant digits (no trailing zeros needed) and their power of ten.
std::string GeneralFormat(bool Negative, std::string Digits, int Exponent) {
    // At least one digit is kept, since the layouts below need a first digit.
    while (Digits.size() > 1 && Digits.back() == '0')
        Digits.pop_back();
    std::string Result = Negative ? "-" : "";
    // Powers from -4 to 14 are written without an exponent. Digits 125 give 0.00125 for power -3,
    // 1.25 for 0, 12500 for 4 and 1.25e15 for 15.
    if (Exponent < -4 || Exponent >= 15) {
        Result += Digits[0];
        if (Digits.size() > 1)
            Result += "." + Digits.substr(1);
        Result += "e" + std::to_string(Exponent);
    } else if (Exponent < 0) {
        Result += "0." + std::string(static_cast<size_t>(-Exponent - 1), '0') + Digits;
    } else {
        const size_t IntDigits = static_cast<size_t>(Exponent) + 1;
        if (Digits.size() <= IntDigits) {
            Result += Digits + std::string(IntDigits - Digits.size(), '0');
        } else {
            Result += Digits.substr(0, IntDigits) + "." + Digits.substr(IntDigits);
        }
    }
    return Result;
}

} // namespace

// Takes a magnitude without sign, because a minus would end up among the digits. One digit before
// the point and 14 after make fifteen.
std::string TCommonModule::Digits15(double Magnitude, int& Exponent) {
    char Buffer[64];
    const auto Res =
        std::to_chars(Buffer, Buffer + sizeof Buffer, Magnitude, std::chars_format::scientific, 14);
    return SplitScientific(std::string_view(Buffer, static_cast<size_t>(Res.ptr - Buffer)),
                           Exponent);
}

// Without a precision, to_chars writes the fewest digits that read back as the same double, up to
// 17.
std::string TCommonModule::ShortestDigits(double Magnitude, int& Exponent) {
    char Buffer[64];
    const auto Res =
        std::to_chars(Buffer, Buffer + sizeof Buffer, Magnitude, std::chars_format::scientific);
    return SplitScientific(std::string_view(Buffer, static_cast<size_t>(Res.ptr - Buffer)),
                           Exponent);
}

std::string TCommonModule::ExactDoubleToStr(double Value) {
    // DoubleToStr settles these values before it could call back here, so the two methods cannot
    // loop.
    if (Value == 0 || !std::isfinite(Value))
        return DoubleToStr(Value);
    int Exponent = 0;
    std::string Digits = ShortestDigits(std::abs(Value), Exponent);
    return GeneralFormat(Value < 0, std::move(Digits), Exponent);
}

// Fifteen digits hide binary rounding noise: 0.1 + 0.2 gives 0.3, where ExactDoubleToStr gives
// 0.30000000000000004. Negative zero is written as 0.
std::string TCommonModule::DoubleToStr(double Value) {
    if (Value == 0)
        return "0";
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value < 0 ? "-INF" : "INF";
    int Exponent = 0;
    std::string Digits = Digits15(std::abs(Value), Exponent);
    std::string Result = GeneralFormat(Value < 0, std::move(Digits), Exponent);
    // Next to the largest double, fifteen digits round up past it: the text would read back as
    // infinity. Only there is the text read back.
    double Back = 0;
    // 1.7976931348623157e308 rounds to 1.79769313486232e308, which no longer fits, so the shortest
    // exact digits are used instead.
    if (Exponent >= 308 && !StrToDouble(Result, Back))
        return ExactDoubleToStr(Value);
    return Result;
}

std::string TCommonModule::SimplifyDblNbStr(std::string_view Number) {
    // Trimmed here as well, because the exponent is cut out of this text and must not carry
    // trailing blanks.
    const std::string_view Text = Trim(Number);
    double Value = 0;
    if (!StrToDouble(Text, Value))
        throw std::invalid_argument("'" + std::string(Number) +
                                    "' is not a valid floating point value");
    const size_t EPos = Text.find('e');
    if (EPos == std::string_view::npos)
        return DoubleToStr(Value);
    // The exponent stays as written; but the part before it may not hold, as a value of its
    // own, what the whole does.
    double Mantissa = 0;
    // For 1e-400 the whole is zero but the mantissa is 1, so the value itself is written, giving
    // 0.
    if (!StrToDouble(Text.substr(0, EPos), Mantissa) || (Mantissa == 0) != (Value == 0))
        return DoubleToStr(Value);
    std::string Result = DoubleToStr(Mantissa);
    std::string_view Written = Text.substr(EPos + 1);
    const size_t MantissaE = Result.find('e');
    if (MantissaE == std::string::npos) {
        // The written exponent is kept as it stands, plus sign included: 1.50e+3 becomes 1.5e+3.
        Result += "e" + std::string(Written);
    } else {
        // One exponent only: the mantissa's own (from 1e15 or below 0.0001) joins the written one.
        if (!Written.empty() && Written.front() == '+')
            Written.remove_prefix(1);
        long long Sum = 0;
        const auto [Ptr, Ec] =
            std::from_chars(Written.data(), Written.data() + Written.size(), Sum);
        if (Ec != std::errc() || Ptr != Written.data() + Written.size())
            return DoubleToStr(Value);
        // For 1500000000000000e2 the mantissa is written 1.5e15, and 2 + 15 gives 1.5e17.
        Sum += std::stoll(Result.substr(MantissaE + 1));
        Result = Result.substr(0, MantissaE) + "e" + std::to_string(Sum);
    }
    // Fifteen digits of the mantissa may round the whole past the largest double.
    double Back = 0;
    if (!StrToDouble(Result, Back))
        return DoubleToStr(Value);
    return Result;
}
