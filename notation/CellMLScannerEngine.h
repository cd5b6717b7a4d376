#pragma once

#include "Keywords.h"
#include "MathMLEquationBinTree.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The current token. LineNb and ColNb are the scanner's running position when the token was
// complete, that is the position of the character that follows the token.
class TCellMLScannerEngineToken {
  public:
    void Initialise(TCellMLSym NewSym, int NewLineNb, int NewColNb);
    // The equation-tree node kind the token stands for; none for every other token.
    TMathMLNodeKind CellMLSym() const;

    TCellMLSym Sym = TCellMLSym::EndOfFile;
    int LineNb = 1;
    int ColNb = 0;
    // Just behind the token's last character, on its own line (where a missing ";" belongs).
    int EndLineNb = 1;
    int EndColNb = 0;
    std::string Str;
    double Nb = 0;
    std::string Msg;
};

// Cuts the text notation into tokens, one token of look-ahead: after construction the first
// token is current, and every GetNextToken replaces it with the next one. The text is UTF-8:
// columns count characters, and a character outside ASCII is one error token.
class TCellMLScannerEngine {
  public:
    explicit TCellMLScannerEngine(std::string_view Text);

    TCellMLSym GetNextToken();
    const TCellMLScannerEngineToken& Token() const { return CrtToken; }

  private:
    enum class TCharClass : uint8_t {
        Letter,
        Digit,
        Underscore,
        DoubleQuote,
        Quote,
        Comma,
        Equal,
        Lower,
        Greater,
        Plus,
        Minus,
        Times,
        Divide,
        Colon,
        SemiColon,
        OpeningBracket,
        ClosingBracket,
        OpeningCurlyBracket,
        ClosingCurlyBracket,
        End,
        Other
    };

    void GetNextChar();
    void GetWord();
    void GetNumber();
    void GetString();
    TCharClass ClassOf(char C) const { return CharClass[static_cast<unsigned char>(C)]; }
    void Symbol(TCellMLSym Sym);
    // The token is complete: it takes the position of the look-ahead character and its own end.
    void Complete();

    std::string_view Text;
    size_t Pos = 0;
    char CrtChar = 0;
    int LineNb = 1;
    int ColNb = 0;
    // The position of the character before the current one.
    int PrevLineNb = 1;
    int PrevColNb = 0;
    TCellMLScannerEngineToken CrtToken;
    std::array<TCharClass, 256> CharClass;
};
