#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The window-free part of the application-wide module: the messages list, the canonical number
// text, the indentation strings shared by the writers, and the program's path and version.

// Information tells what the program did for the user (a conversion it made): never a fault.
enum class TMsgKind { Error, Warning, Information };

// What a file is, told by its extension alone: ".cml" and ".cellml" are CellML files, ".zym"
// ZYM projects, anything else plain text (any case).
enum class TFileKind { CellMLFile, ZYMProject, Other };

struct TMessage {
    TMsgKind Kind;
    std::string FileName; // exactly as the reporter gave it; may be empty
    int LineNb;           // -1 when there is none
    int ColNb;            // -1 when there is none
    std::string Text;
    std::string Line; // the formatted line that the messages view shows
};

class TCommonModule {
  public:
    // Messages. Reporters call these by name; a view observes the list through OnMsgsChanged.
    void AddMsg(TMsgKind Kind, const std::string& FileName, bool Select, const std::string& Text,
                int ColNb = -1, int LineNb = -1);
    // Removes every message of the file, the names compared without regard to case.
    void ClearSpecMsgs(std::string_view FileName);
    void ClearMsgs();
    // True when a message carries exactly this file name.
    bool AtLeastOneMsg(std::string_view FileName) const;
    // True when the last message's text contains Part.
    bool LastMsgContains(std::string_view Part) const;
    // Selects the first error or warning of exactly this file and jumps to it; false when there
    // is none (information alone points at no problem).
    bool SelFirstMsg(std::string_view FileName);

    const std::vector<TMessage>& Msgs() const { return MsgList; }
    int SelectedMsg() const { return Selected; }
    void SetSelectedMsg(int Index) { Selected = Index; }

    // While off, adding messages and clearing those of a file do nothing.
    bool MsgsEnabled = true;
    // The list belongs to one thread (the window's). Another thread that reports (a run's
    // worker) sets, for as long as it runs, a call that runs each use of the list on the
    // owner's thread and waits for it; nullptr again when it is done. The setting is the
    // calling thread's own.
    using TOwnerCall = std::function<void(const std::function<void()>&)>;
    static void SetThreadOwnerCall(const TOwnerCall* Call);
    // Called after every change of the list, and with the message to jump to.
    std::function<void()> OnMsgsChanged;
    std::function<void(const TMessage&)> OnJumpToMsg;

    // The message line: "[Error] " or "[Warning] ", the file as RelativeFileName shows it, the
    // position in brackets, ": " and the text.
    std::string FormatMsg(TMsgKind Kind, std::string_view FileName, int LineNb, int ColNb,
                          std::string_view Text) const;
    // The file name as the user is shown it: "~/..." inside the home folder, as given
    // elsewhere (the program's own folder is a system folder, no place to count from).
    std::string RelativeFileName(std::string_view FileName) const;

    // The executable's full path name.
    std::string ProgramPath;
    // The user's home folder; empty means that file names are shown as given.
    std::string HomeFolder;

    // Indentation strings of the writers (a second one for a second output file).
    std::string Indent;
    std::string Indent2;
    void IncIndent() { Indent += "   "; }
    void DecIndent() { Indent.resize(Indent.size() >= 3 ? Indent.size() - 3 : 0); }
    void IncIndent2() { Indent2 += "   "; }
    void DecIndent2() { Indent2.resize(Indent2.size() >= 3 ? Indent2.size() - 3 : 0); }

    // The canonical text of a number: the part before a lower-case "e" in the general format,
    // the exponent as written (joined with the part's own exponent when it has one). A text
    // that would not read back as a finite value becomes the value's shortest exact text.
    // Throws std::invalid_argument with the message "'<text>' is not a valid floating point
    // value" when the text is no number.
    static std::string SimplifyDblNbStr(std::string_view Number);
    // Converts a number text with "." as decimal mark whatever the locale; optional blanks
    // around it and an optional sign. False when it is no number or does not fit a double.
    static bool StrToDouble(std::string_view Text, double& Value);
    // A real number of a CellML file: as StrToDouble, but CellML sets no bound to a number's
    // size, so that one too large for a double (999e999) is infinity of its sign.
    static bool StrToCellMLReal(std::string_view Text, double& Value);
    // The general format of a value: at most 15 significant digits, no trailing zeros,
    // exponent form below 0.0001 and from 1e15 in magnitude. Next to the largest double, where
    // fifteen digits would read back as infinity, the shortest exact text.
    static std::string DoubleToStr(double Value);
    // The shortest text that reads back as exactly the value, in the same format.
    static std::string ExactDoubleToStr(double Value);
    // The fifteen significant digits of a finite magnitude, rounded, without the point; Exponent
    // receives its power of ten (1.5 gives "150000000000000" and 0).
    static std::string Digits15(double Magnitude, int& Exponent);
    // The fewest significant digits that read back as exactly a finite magnitude, likewise.
    static std::string ShortestDigits(double Magnitude, int& Exponent);

    static TFileKind FileKind(std::string_view FileName);
    static bool IsCellMLFileName(std::string_view FileName) {
        return FileKind(FileName) == TFileKind::CellMLFile;
    }

    static std::string_view ProgramName() { return "ZYM"; }
    // What generated files say about their maker.
    static std::string_view NoticeLine() { return "Copyright (c) the ZYM developers"; }
    static std::string_view HomePageAddress() { return "https://zym.example.org/"; }
    static std::string_view SupportEmailAddress() { return "support@zym.example.org"; }
    static std::string_view CellMLSiteAddress() { return "http://www.cellml.org/"; }
    static std::string_view Version();
    // "major.minor", for the caption and every box.
    static std::string ShortVersion();
    // The version with its build number, by FullVersionText.
    static std::string FullVersion();
    static int BuildNumber();
    // major.minor.release.build when build is not 0, else major.minor.release when release is
    // not 0, else major.minor.
    static std::string FullVersionText(int Major, int Minor, int Release, int Build);
    // The current local date and time for the headings of generated files, every blank
    // turned into " at " (2026-12-15 at 14:05:09).
    static std::string DateTimeText();

  private:
    std::vector<TMessage> MsgList;
    int Selected = -1;
};

// The one instance, alive for the whole run of the program.
TCommonModule& CommonModule();
