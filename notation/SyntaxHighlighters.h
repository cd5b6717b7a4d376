#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Line-by-line scanners that colour the text notation and ZYM projects. The editor control stores
// the range (brace state) that each line hands to the next, so one instance can serve every
// document.

enum class TSynTokenKind { ExtraInfo, Identifier, Key, Null, Other };

struct TSynColour {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;

    friend bool operator==(const TSynColour&, const TSynColour&) = default;
};

inline constexpr TSynColour SynNavy{0, 0, 128};

// How one kind of token is drawn; an absent colour means the platform's default.
struct TSynHighlighterAttributes {
    std::string Name;
    std::optional<TSynColour> Background;
    std::optional<TSynColour> Foreground;
    bool Bold = false;
    bool Italic = false;
};

struct TSynToken {
    int Start = 0; // byte offset in the line
    int Length = 0;
    TSynTokenKind Kind = TSynTokenKind::Other;

    friend bool operator==(const TSynToken&, const TSynToken&) = default;
};

// What a highlighter tells of its language: the file filter of its dialogs, its name and the
// sample shown by the options.
struct TSynLanguageTexts {
    std::string_view DefaultFilter;
    std::string_view LanguageName;
    std::string_view SampleSource;
};

// The shared keyword-grammar scanner: words, brace blocks carried across lines, and everything
// else one character at a time.
class TSynKeywordHighlighter {
  public:
    // Range values: a brace block left open by an earlier line, or not.
    static constexpr int NormalRange = 0;
    static constexpr int ExtraInfoRange = 1;

    virtual ~TSynKeywordHighlighter() = default;

    // Scans the first token of the line at once; the line must outlive the scan.
    void SetLine(std::string_view LineText, int LineIndex);
    void Next();
    bool GetEol() const { return TokenKind == TSynTokenKind::Null; }
    std::string_view GetToken() const { return Line.substr(TokenPos, Run - TokenPos); }
    TSynTokenKind GetTokenKind() const { return TokenKind; }
    const TSynHighlighterAttributes* GetTokenAttribute() const;
    int GetTokenPos() const { return static_cast<int>(TokenPos); }
    int GetLineIndex() const { return LineIndex; }
    // Only identifiers and keys have a default attribute; null for the other kinds.
    const TSynHighlighterAttributes* GetDefaultAttribute(TSynTokenKind Kind) const;

    int GetRange() const { return Range; }
    void SetRange(int NewRange) { Range = NewRange; }
    void ResetRange() { Range = NormalRange; }

    // Every token of a line but the final null one, scanned from the incoming range;
    // OutRange receives the range the line hands on.
    std::vector<TSynToken> LineTokens(std::string_view LineText, int InRange, int& OutRange);

    bool IsKeyword(std::string_view Word) const;
    int MaxKeyHash() const { return static_cast<int>(KeywordsByHash.size()) - 1; }
    static int KeyHash(std::string_view Word);
    static bool IsIdentChar(char C);
    static std::string_view GetIdentChars();

    // In creation order: extra info, identifier, reserved word.
    const std::vector<TSynHighlighterAttributes*>& Attributes() const { return AttributeList; }

    TSynHighlighterAttributes ExtraInfoAttri{"ExtraInfo", std::nullopt, SynNavy, false, true};
    TSynHighlighterAttributes IdentifierAttri{"Identifier", std::nullopt, std::nullopt, false,
                                              false};
    TSynHighlighterAttributes KeyAttri{"Reserved word", std::nullopt, std::nullopt, true, false};

    std::string_view GetDefaultFilter() const { return Texts.DefaultFilter; }
    std::string_view GetLanguageName() const { return Texts.LanguageName; }
    std::string_view GetSampleSource() const { return Texts.SampleSource; }

  protected:
    TSynKeywordHighlighter(const std::vector<std::string_view>& Keywords, TSynLanguageTexts Texts);

    // Copying would leave AttributeList pointing into the original.
    TSynKeywordHighlighter(const TSynKeywordHighlighter&) = delete;
    TSynKeywordHighlighter& operator=(const TSynKeywordHighlighter&) = delete;

  private:
    // The line's text ends at its end or at a NUL byte, like a C string.
    char CharAt(size_t Pos) const { return Pos < Line.size() ? Line[Pos] : '\0'; }

    void NullProc();
    void LFProc();
    void CRProc();
    void IdentProc();
    void NumberProc();
    void BraceOpenProc();
    void ExtraInfoProc();
    void UnknownProc();

    TSynLanguageTexts Texts;
    std::vector<std::vector<std::string_view>> KeywordsByHash;
    std::vector<TSynHighlighterAttributes*> AttributeList{&ExtraInfoAttri, &IdentifierAttri,
                                                          &KeyAttri};
    std::string_view Line;
    int LineIndex = 0;
    size_t Run = 0;
    size_t TokenPos = 0;
    TSynTokenKind TokenKind = TSynTokenKind::Null;
    int Range = NormalRange;
};

// Documents in the text notation: the keywords are those of the notation.
class TSynCellMLSyn : public TSynKeywordHighlighter {
  public:
    TSynCellMLSyn();
};

// ZYM projects: "problem" is the only keyword.
class TSynZYMSyn : public TSynKeywordHighlighter {
  public:
    TSynZYMSyn();
};
