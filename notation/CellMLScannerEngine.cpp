/*
 * Cuts the text into tokens, keeping one character of look-ahead in CrtChar. The constructor fills
 * the class table, loads the first character and reads the first token; after that each
 * GetNextToken skips blanks, restarts CrtToken and lets the class of CrtChar choose how the rest
 * is collected. Every path except the end of file finishes in Complete, when CrtChar is already
 * the character behind the token, and the token's positions come from there. Bad input becomes an
 * Error or NumberOutOfRange token.
 */
#include "CellMLScannerEngine.h"

#include "CommonModule.h"

// One token object serves the whole text, so whatever the former token left in Str, Nb and Msg has
// to go. The end starts equal to the position; an end-of-file token keeps it that way, as it never
// reaches Complete.
void TCellMLScannerEngineToken::Initialise(TCellMLSym NewSym, int NewLineNb, int NewColNb) {
    Sym = NewSym;
    LineNb = NewLineNb;
    ColNb = NewColNb;
    EndLineNb = NewLineNb;
    EndColNb = NewColNb;
    Str.clear();
    Nb = 0;
    Msg.clear();
}

TMathMLNodeKind TCellMLScannerEngineToken::CellMLSym() const {
    using S = TCellMLSym;
    using K = TMathMLNodeKind;
    // The trigonometric cases carry a distance over: the symbol two places after Sin gives the
    // kind two places after sin. This holds only while both enumerations list these functions in
    // the same order.
    switch (Sym) {
    // clang-format off
    case S::Sin: case S::Cos: case S::Tan: case S::Sec: case S::Csc: case S::Cot: case S::Sinh:
    case S::Cosh: case S::Tanh: case S::Sech: case S::Csch: case S::Coth:
        // clang-format on
        return static_cast<K>(static_cast<int>(K::sin) +
                              (static_cast<int>(Sym) - static_cast<int>(S::Sin)));
    // clang-format off
    case S::Asin: case S::Acos: case S::Atan: case S::Asec: case S::Acsc: case S::Acot:
    case S::Asinh: case S::Acosh: case S::Atanh: case S::Asech: case S::Acsch: case S::Acoth:
        // clang-format on
        return static_cast<K>(static_cast<int>(K::arcsin) +
                              (static_cast<int>(Sym) - static_cast<int>(S::Asin)));
    // Only the double sign is a relation here; the single Eq is among the symbols that give none.
    case S::EqEq: return K::eq;
    case S::Neq: return K::neq;
    case S::Lt: return K::lt;
    case S::Gt: return K::gt;
    case S::Leq: return K::leq;
    case S::Geq: return K::geq;
    case S::Plus: return K::plus;
    case S::Minus: return K::minus;
    case S::Times: return K::times;
    case S::Divide: return K::divide;
    case S::And: return K::and_;
    case S::Or: return K::or_;
    case S::Xor: return K::xor_;
    case S::Not: return K::not_;
    case S::Sqr:
    case S::Pow: return K::power;
    case S::Sqrt:
    case S::Root: return K::root;
    case S::Abs: return K::abs;
    case S::Exp: return K::exp;
    case S::Ln: return K::ln;
    case S::Log: return K::log;
    case S::Floor: return K::floor;
    case S::Ceil: return K::ceiling;
    case S::Fact: return K::factorial;
    case S::True: return K::true_;
    case S::False: return K::false_;
    case S::Pi: return K::pi;
    case S::E: return K::exponentiale;
    // clang-format off
    case ZYM_DEFINITION_SYMS: case ZYM_PARAMETER_SYMS: case ZYM_PREFIX_SYMS:
    case ZYM_INTERFACE_SYMS: case ZYM_VALUE_SYMS: case ZYM_PUNCTUATION_SYMS: case S::Eq:
    case S::Error: case S::EndOfFile:
        break;
        // clang-format on
    }
    return K::none;
}

// Text is viewed, not copied, so its characters must outlive the scanner.
TCellMLScannerEngine::TCellMLScannerEngine(std::string_view Text) : Text(Text) {
    // Whatever is not set below stays Other and becomes an error token. That includes the full
    // stop, so .5 does not scan as a number.
    CharClass.fill(TCharClass::Other);
    for (int C = 'A'; C <= 'Z'; ++C)
        CharClass[C] = TCharClass::Letter;
    for (int C = 'a'; C <= 'z'; ++C)
        CharClass[C] = TCharClass::Letter;
    for (int C = '0'; C <= '9'; ++C)
        CharClass[C] = TCharClass::Digit;
    CharClass['_'] = TCharClass::Underscore;
    CharClass['"'] = TCharClass::DoubleQuote;
    CharClass['\''] = TCharClass::Quote;
    CharClass[','] = TCharClass::Comma;
    CharClass['='] = TCharClass::Equal;
    CharClass['<'] = TCharClass::Lower;
    CharClass['>'] = TCharClass::Greater;
    CharClass['+'] = TCharClass::Plus;
    CharClass['-'] = TCharClass::Minus;
    CharClass['*'] = TCharClass::Times;
    CharClass['/'] = TCharClass::Divide;
    CharClass[':'] = TCharClass::Colon;
    CharClass[';'] = TCharClass::SemiColon;
    CharClass['('] = TCharClass::OpeningBracket;
    CharClass[')'] = TCharClass::ClosingBracket;
    CharClass['{'] = TCharClass::OpeningCurlyBracket;
    CharClass['}'] = TCharClass::ClosingCurlyBracket;
    CharClass[0] = TCharClass::End;

    GetNextChar();
    GetNextToken();
}

namespace {

bool IsContinuationByte(char C) { return (static_cast<unsigned char>(C) & 0xC0) == 0x80; }

} // namespace

void TCellMLScannerEngine::GetNextChar() {
    // Saved before the move, because Complete needs the position of the token's last character
    // when CrtChar is already the next one.
    PrevLineNb = LineNb;
    PrevColNb = ColNb;
    if (Pos >= Text.size()) {
        CrtChar = 0;
    } else {
        CrtChar = Text[Pos++];
        if (CrtChar == '\n') {
            ++LineNb;
            // The increment below makes this 0: the line break counts as column 0 of the new line,
            // and the first character after it gets column 1.
            ColNb = -1;
        } else if (IsContinuationByte(CrtChar)) {
            return; // the rest of a character takes no column of its own
        }
    }
    ++ColNb;
}

void TCellMLScannerEngine::Complete() {
    CrtToken.LineNb = LineNb;
    CrtToken.ColNb = ColNb;
    CrtToken.EndLineNb = PrevLineNb;
    CrtToken.EndColNb = PrevColNb + 1;
}

// Str is left alone: GetNextToken has already stored the first character, and it adds the second
// one itself before calling this again for a two-character symbol.
void TCellMLScannerEngine::Symbol(TCellMLSym Sym) {
    CrtToken.Sym = Sym;
    GetNextChar();
    Complete();
}

TCellMLSym TCellMLScannerEngine::GetNextToken() {
    while ((CrtChar >= 9 && CrtChar <= 13) || CrtChar == ' ')
        GetNextChar();

    CrtToken.Initialise(TCellMLSym::EndOfFile, LineNb, ColNb);
    CrtToken.Str.assign(1, CrtChar);

    switch (ClassOf(CrtChar)) {
    case TCharClass::Other:
        // A character outside ASCII is quoted whole in messages, never as a broken byte.
        CrtToken.Sym = TCellMLSym::Error;
        GetNextChar();
        // Only a lead byte, 0xC0 or above, collects followers, so an ASCII character or a stray
        // continuation byte stands alone. 4 bytes is the longest UTF-8 sequence.
        while (static_cast<unsigned char>(CrtToken.Str[0]) >= 0xC0 && IsContinuationByte(CrtChar) &&
               CrtToken.Str.size() < 4) {
            CrtToken.Str += CrtChar;
            GetNextChar();
        }
        Complete();
        break;
    case TCharClass::Letter:
    case TCharClass::Underscore: GetWord(); break;
    case TCharClass::Digit: GetNumber(); break;
    case TCharClass::DoubleQuote: GetString(); break;
    case TCharClass::Quote: Symbol(TCellMLSym::Quote); break;
    case TCharClass::Comma: Symbol(TCellMLSym::Comma); break;
    case TCharClass::Plus: Symbol(TCellMLSym::Plus); break;
    case TCharClass::Minus: Symbol(TCellMLSym::Minus); break;
    case TCharClass::Times: Symbol(TCellMLSym::Times); break;
    case TCharClass::Divide: Symbol(TCellMLSym::Divide); break;
    case TCharClass::Colon: Symbol(TCellMLSym::Colon); break;
    case TCharClass::SemiColon: Symbol(TCellMLSym::SemiColon); break;
    case TCharClass::OpeningBracket: Symbol(TCellMLSym::OpeningBracket); break;
    case TCharClass::ClosingBracket: Symbol(TCellMLSym::ClosingBracket); break;
    case TCharClass::OpeningCurlyBracket: Symbol(TCellMLSym::OpeningCurlyBracket); break;
    case TCharClass::ClosingCurlyBracket: Symbol(TCellMLSym::ClosingCurlyBracket); break;
    // The first call already completes a one-character token; if the look-ahead extends it, the
    // second call overwrites its kind and positions. The characters must touch: with a blank
    // between them they are two tokens.
    case TCharClass::Equal:
        Symbol(TCellMLSym::Eq);
        if (CrtChar == '=') {
            CrtToken.Str += CrtChar;
            Symbol(TCellMLSym::EqEq);
        }
        break;
    case TCharClass::Lower:
        Symbol(TCellMLSym::Lt);
        if (CrtChar == '=') {
            CrtToken.Str += CrtChar;
            Symbol(TCellMLSym::Leq);
        } else if (CrtChar == '>') {
            CrtToken.Str += CrtChar;
            Symbol(TCellMLSym::Neq);
        }
        break;
    case TCharClass::Greater:
        Symbol(TCellMLSym::Gt);
        if (CrtChar == '=') {
            CrtToken.Str += CrtChar;
            Symbol(TCellMLSym::Geq);
        }
        break;
    case TCharClass::End:
        // The position stays, so that every further call gives the end of file again.
        CrtToken.Str.clear();
        break;
    }
    return CrtToken.Sym;
}

// Str is emptied because CrtChar is still the first character and the loop adds it again. Digits
// can be accepted throughout, since GetNextToken comes here only on a letter or an underscore.
void TCellMLScannerEngine::GetWord() {
    CrtToken.Str.clear();
    for (;;) {
        const TCharClass Class = ClassOf(CrtChar);
        if (Class != TCharClass::Letter && Class != TCharClass::Digit &&
            Class != TCharClass::Underscore)
            break;
        CrtToken.Str += CrtChar;
        GetNextChar();
    }
    // The whole word is looked up, so sin1 is not split into a function name and a number.
    CrtToken.Sym = IsKeyword(CrtToken.Str);
    Complete();
}

// Takes digits, an optional fraction and an optional exponent, as in 1.5e-3. A sign in front is a
// token of its own.
void TCellMLScannerEngine::GetNumber() {
    auto CollectDigits = [this] {
        while (ClassOf(CrtChar) == TCharClass::Digit) {
            CrtToken.Str += CrtChar;
            GetNextChar();
        }
    };
    CrtToken.Str.clear();
    CollectDigits();
    if (CrtChar == '.') {
        CrtToken.Str += CrtChar;
        GetNextChar();
        CollectDigits();
    }
    // Only a small e opens an exponent: 2E3 gives the number 2 and then the word E3.
    if (CrtChar == 'e') {
        CrtToken.Str += CrtChar;
        GetNextChar();
        if (CrtChar == '+' || CrtChar == '-') {
            CrtToken.Str += CrtChar;
            GetNextChar();
        }
        // The scanner cannot step back to the shorter number, so 2e+ as a whole becomes the error
        // token.
        if (ClassOf(CrtChar) != TCharClass::Digit) {
            CrtToken.Sym = TCellMLSym::Error;
            CrtToken.Msg = "a digit was expected after the exponent";
            Complete();
            return;
        }
        CollectDigits();
    }
    double Value = 0;
    if (TCommonModule::StrToDouble(CrtToken.Str, Value)) {
        CrtToken.Sym = TCellMLSym::Number;
        CrtToken.Nb = Value;
    } else {
        // Nb stays 0 from Initialise, and Str keeps the number as written.
        CrtToken.Sym = TCellMLSym::NumberOutOfRange;
    }
    Complete();
}

// Str keeps both quotes; the opening one was stored by GetNextToken. There is no escape character,
// so the next double quote ends the string, and line breaks may stand inside it.
void TCellMLScannerEngine::GetString() {
    GetNextChar();
    for (;;) {
        // Tested before the append: at the end GetNextChar keeps delivering 0, and without this
        // exit the loop would not finish.
        if (ClassOf(CrtChar) == TCharClass::End) {
            CrtToken.Sym = TCellMLSym::Error;
            CrtToken.Msg = "end of file found while retrieving a string";
            break;
        }
        CrtToken.Str += CrtChar;
        if (CrtChar == '"') {
            GetNextChar();
            CrtToken.Sym = TCellMLSym::String;
            break;
        }
        GetNextChar();
    }
    Complete();
}
