#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The options that the user edits in the Options dialog: internet, editor and (in the
// simulation library) computation. Plain objects; the settings store reads and writes them.

// Colours are stored as 0x00BBGGRR, or as a system colour: 0x80000000 plus the index of the
// platform's palette entry, resolved only when the colour is shown.
using TColour = uint32_t;

namespace Colours {
constexpr TColour White = 0x00FFFFFF;
constexpr TColour Red = 0x000000FF;
constexpr TColour Maroon = 0x00000080;
constexpr TColour Navy = 0x00800000;
constexpr TColour SystemFlag = 0x80000000;
constexpr TColour WindowText = SystemFlag | 8;
constexpr TColour Window = SystemFlag | 5;
constexpr TColour ButtonFace = SystemFlag | 15;
constexpr TColour Highlight = SystemFlag | 13;
constexpr TColour HighlightText = SystemFlag | 14;
constexpr TColour InfoBackground = SystemFlag | 24;
constexpr bool IsSystem(TColour Colour) { return (Colour & SystemFlag) != 0; }
} // namespace Colours

class TInternetOptions {
  public:
    bool CheckForNewerVersionAtStartup = true;
    bool ConnectThroughProxyServer = false;
    std::string ProxyServer;
    int ProxyPort = 8080;
    std::string ProxyAuthenticationMethod = "Basic"; // "Basic" or "NTLM"
    std::string ProxyAuthenticationUsername;
    // The protected stored form, never the password itself.
    std::string ProxyAuthenticationPassword;
    bool ProxyAuthenticationAskForPassword = false;
};

// Caret shapes, in the order of the dialog's lists.
enum class TCaretShape : uint8_t { VerticalLine = 0, HorizontalLine = 1, HalfBlock = 2, Block = 3 };

class TEditorGeneralOptions {
  public:
    bool InsertMode = true;
    bool GroupUndo = true;
    bool CursorBeyondEOF = false;
    bool AutoIndentMode = true;
    bool SmartTabs = true;
    bool BackspaceUnindents = true;
    bool ShowScrollHint = true;
    uint8_t InsertCaret = 0;
    uint8_t OverwriteCaret = 3;
    int TabIndent = 3;
};

class TEditorDisplayOptions {
  public:
    bool ShowRightMargin = true;
    int RightMargin = 80;
    bool ShowGutter = true;
    int GutterWidth = 17;
    std::string FontName = "Lucida Console";
    int FontSize = 10;
};

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4 };

struct TEditorColElemOptions {
    std::string Name;
    TColour Background;
    TColour Foreground;
    uint8_t FontStyle; // TFontStyle bits
};

// The eight colour elements, sorted by name; always all eight.
class TEditorColElemOptionsList {
  public:
    TEditorColElemOptionsList();

    // Null when there is no element of that name.
    TEditorColElemOptions* Find(std::string_view Name);
    const TEditorColElemOptions* Find(std::string_view Name) const;
    const std::vector<TEditorColElemOptions>& Items() const { return Elements; }
    std::vector<TEditorColElemOptions>& Items() { return Elements; }
    // The element names in the order they were created (the dialog's list).
    static const std::vector<std::string>& CreationOrder();
    static const TEditorColElemOptions& Default(std::string_view Name);

    bool operator==(const TEditorColElemOptionsList&) const = default;

  private:
    std::vector<TEditorColElemOptions> Elements;
};

inline bool operator==(const TEditorColElemOptions& A, const TEditorColElemOptions& B) {
    return A.Name == B.Name && A.Background == B.Background && A.Foreground == B.Foreground &&
           A.FontStyle == B.FontStyle;
}

class TEditorColourOptions {
  public:
    TEditorColElemOptionsList EditorColElemOptionsList;
};

class TEqnGraphOptions {
  public:
    bool OptimisedFontSize = true;
    bool UseUnderscoreForSub = true;
    bool UseGreekSymbols = true;
    int FontSize = 10;
    TColour BackgroundColor = Colours::Window;
    TColour ForegroundColor = Colours::WindowText;
    int SubFontPercentage() const { return SubFontPercentageValue; }
    // Only 10 to 90 are taken.
    void SetSubFontPercentage(int Value) {
        if (Value >= 10 && Value <= 90)
            SubFontPercentageValue = Value;
    }

  private:
    int SubFontPercentageValue = 50;
};

class TEditorOptions {
  public:
    TEditorGeneralOptions General;
    TEditorDisplayOptions Display;
    TEditorColourOptions Colour;
    TEqnGraphOptions EqnGraph;
};

// Names of the colour elements.
namespace ColElems {
inline constexpr std::string_view Default = "Default";
inline constexpr std::string_view ReservedWord = "Reserved word";
inline constexpr std::string_view ExtraInfo = "Extra info";
inline constexpr std::string_view ErrorLine = "Error line";
inline constexpr std::string_view SelectedText = "Selected text";
inline constexpr std::string_view RightMargin = "Right margin";
inline constexpr std::string_view Gutter = "Gutter";
inline constexpr std::string_view ScrollHint = "Scroll hint";
} // namespace ColElems
