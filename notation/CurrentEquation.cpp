#include "CurrentEquation.h"

#include <algorithm>
#include <string_view>

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

// A ";", or an "as" with blanks or line breaks on both sides (so never at either end of the
// text), ends a statement.
bool IsCmdSep(std::string_view Text, size_t Pos) {
    if (Pos >= Text.size())
        return false;
    if (Text[Pos] == ';')
        return true;
    return Text[Pos] == 'a' && Pos > 0 && Pos + 2 < Text.size() && Text[Pos + 1] == 's' &&
           IsBlank(Text[Pos - 1]) && IsBlank(Text[Pos + 2]);
}

size_t CmdSepLen(std::string_view Text, size_t Pos) { return Text[Pos] == ';' ? 1 : 2; }

// On the "s" of a separating "as" the position moves back to its "a", so that the whole
// separator belongs to the statement it ends.
size_t CheckForCmdSep(std::string_view Text, size_t Pos) {
    if (Pos > 0 && Text[Pos - 1] == 'a' && IsCmdSep(Text, Pos - 1))
        return Pos - 1;
    return Pos;
}

struct TCmd {
    size_t Start = 0; // just after the previous separator
    size_t End = 0;   // just after its own separator, or the end of the text
    std::string_view Text;
};

std::string_view Trim(std::string_view Text) {
    while (!Text.empty() && IsBlank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && IsBlank(Text.back()))
        Text.remove_suffix(1);
    return Text;
}

// The statement containing Pos, which must lie inside the text.
TCmd CmdAt(std::string_view Text, size_t Pos) {
    Pos = CheckForCmdSep(Text, Pos);
    TCmd Cmd;
    for (size_t I = Pos; I > 0; --I)
        if (IsCmdSep(Text, I - 1)) {
            Cmd.Start = I - 1 + CmdSepLen(Text, I - 1);
            break;
        }
    Cmd.End = Text.size();
    for (size_t I = Pos; I < Text.size(); ++I)
        if (IsCmdSep(Text, I)) {
            Cmd.End = I + CmdSepLen(Text, I);
            break;
        }
    Cmd.Text = Trim(Text.substr(Cmd.Start, Cmd.End - Cmd.Start));
    return Cmd;
}

// The statement containing Pos (N = 0), the N-th before it (N < 0) or the N-th after it (N > 0);
// false when the text has no such statement.
bool GetCmd(std::string_view Text, size_t Pos, int N, TCmd& Cmd) {
    if (Pos >= Text.size())
        return false;
    Cmd = CmdAt(Text, Pos);
    for (; N < 0; ++N) {
        if (Cmd.Start == 0)
            return false;
        Cmd = CmdAt(Text, Cmd.Start - 1);
    }
    for (; N > 0; --N) {
        if (Cmd.End >= Text.size())
            return false;
        Cmd = CmdAt(Text, Cmd.End);
    }
    return true;
}

bool IsSingleCharWord(char C) {
    return C == '(' || C == ')' || C == ',' || C == '=' || C == ':' || C == ';';
}

// The N-th word (1-based) of a statement; empty when there is none.
std::string_view GetWord(std::string_view Cmd, int N) {
    size_t Pos = 0;
    for (;;) {
        while (Pos < Cmd.size() && IsBlank(Cmd[Pos]))
            ++Pos;
        if (Pos == Cmd.size())
            return {};
        const size_t Start = Pos;
        if (IsSingleCharWord(Cmd[Pos]))
            ++Pos;
        else
            while (Pos < Cmd.size() && !IsBlank(Cmd[Pos]) && !IsSingleCharWord(Cmd[Pos]))
                ++Pos;
        if (--N == 0)
            return Cmd.substr(Start, Pos - Start);
    }
}

bool IsName(std::string_view Word) { return !Word.empty() && !IsSingleCharWord(Word[0]); }

// "name = sel" or "ode(x, t) = sel": the statement that opens a piecewise equation.
bool OpensPiecewise(std::string_view Cmd) {
    if (GetWord(Cmd, 1) == "ode")
        return GetWord(Cmd, 2) == "(" && IsName(GetWord(Cmd, 3)) && GetWord(Cmd, 4) == "," &&
               IsName(GetWord(Cmd, 5)) && GetWord(Cmd, 6) == ")" && GetWord(Cmd, 7) == "=" &&
               GetWord(Cmd, 8) == "sel";
    return GetWord(Cmd, 2) == "=" && GetWord(Cmd, 3) == "sel";
}

} // namespace

std::string CrtEqn(const std::string& Text, int CaretLine, int CaretCol) {
    if (Text.empty() || CaretLine < 1)
        return {};

    // The caret as an index into the text, at most just after its line.
    size_t LineStart = 0;
    for (int Line = 1; Line < CaretLine; ++Line) {
        const size_t Break = Text.find("\r\n", LineStart);
        if (Break == std::string::npos)
            return {};
        LineStart = Break + 2;
    }
    if (LineStart >= Text.size())
        return {};
    const size_t LineEnd = std::min(Text.find("\r\n", LineStart), Text.size());
    const size_t Col = static_cast<size_t>(std::max(CaretCol, 1)) - 1;
    const size_t Pos = LineStart + std::min(Col, LineEnd - LineStart);

    // The last line break is no part of any statement; the caret just after the last line is
    // therefore outside every statement.
    std::string_view Doc = Text;
    if (Doc.ends_with("\r\n"))
        Doc.remove_suffix(2);

    TCmd Cmd;
    if (!GetCmd(Doc, Pos, 0, Cmd))
        return {};
    const std::string_view First = GetWord(Cmd.Text, 1);
    bool NeedBefore = false;
    bool NeedAfter = false;
    if (First == "ode" || GetWord(Cmd.Text, 2) == "=") {
        if (!OpensPiecewise(Cmd.Text))
            return std::string(Cmd.Text);
        NeedAfter = true;
    } else if (First == "case" || First == "otherwise") {
        NeedBefore = NeedAfter = true;
    } else if (First == "endsel") {
        NeedBefore = true;
    } else {
        return {};
    }

    std::string Result(Cmd.Text);
    if (NeedBefore) {
        TCmd Before = Cmd;
        for (;;) {
            if (!GetCmd(Doc, Before.Start, -1, Before))
                return {};
            const std::string_view Word = GetWord(Before.Text, 1);
            if (Word == "def" || Word == "var")
                return {};
            Result.insert(0, Before.Text);
            if (OpensPiecewise(Before.Text))
                break;
        }
    }
    if (NeedAfter) {
        TCmd After = Cmd;
        for (;;) {
            if (!GetCmd(Doc, After.Start, 1, After))
                return {};
            const std::string_view Word = GetWord(After.Text, 1);
            if (Word == "enddef")
                return {};
            Result += After.Text;
            if (Word == "endsel")
                break;
        }
    }
    return Result;
}
