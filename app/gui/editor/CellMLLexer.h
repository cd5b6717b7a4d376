#pragma once

#include <Qsci/qscilexercustom.h>

#include <QFont>

#include <cstdint>
#include <memory>

class TSynKeywordHighlighter;

// Colours a QScintilla document with the text-notation or ZYM-project scanner. Each line's
// outgoing brace state is kept as the editor's line state, so that restyling can start at any
// line and stops once a line hands on the same state as before.
class TCellMLLexer : public QsciLexerCustom {
    Q_OBJECT

  public:
    enum class TKeywordSet { CellML, ZYM };
    // Style numbers, in the order the editor shows them.
    enum TStyle { IdentifierStyle = 0, ReservedWordStyle = 1, ExtraInfoStyle = 2 };

    explicit TCellMLLexer(TKeywordSet KeywordSet, QObject* Parent = nullptr);
    ~TCellMLLexer() override;

    TKeywordSet KeywordSet() const { return Set; }
    TSynKeywordHighlighter& Highlighter() { return *Scanner; }

    const char* language() const override;
    QString description(int Style) const override;
    QColor defaultColor(int Style) const override;
    QFont defaultFont(int Style) const override;
    QColor defaultPaper(int Style) const override;
    const char* wordCharacters() const override;

    // The font of every style; each style adds its own bold, italic and underline.
    void SetBaseFont(const QFont& Font);
    // A style's colours and font style (bits: 1 bold, 2 italic, 4 underline). The identifier
    // style is also the editor's default, which fills what no text covers.
    void SetStyleColours(int Style, const QColor& Foreground, const QColor& Background,
                         uint8_t FontStyle);

    // Positions are byte positions in the document's UTF-8 text.
    void styleText(int Start, int End) override;

  private:
    QFont StyleFont(int Style) const;

    TKeywordSet Set;
    QFont BaseFont;
    uint8_t FontStyles[3] = {0, 1, 2};
    std::unique_ptr<TSynKeywordHighlighter> Scanner;
};
