#pragma once

#include "CellMLDocument.h"
#include "ExportLanguages.h"
#include "Options.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QString>

class TCellMLLexer;

// One document of the editorial mode: the text of a file, in the text notation for a CellML
// file, as raw text otherwise (and for a CellML file that cannot be converted).
class TSyntaxEdit : public QsciScintilla {
    Q_OBJECT

  public:
    TSyntaxEdit(QWidget* Parent, bool NewFile, const QString& FileName);

    QString FileName;
    bool NewFile;
    bool CanSave = false;
    // True while the document shows its file in the text notation; false for raw XML.
    bool Valid = true;
    qint64 TimeStamp = -1;
    int ErrorLine = -1; // 1-based line highlighted for a message, -1 for none

    bool IsCellMLFile() const;
    bool IsZYMProj() const;
    bool IsValidCellMLFile() const { return IsCellMLFile() && Valid; }
    bool IsValidZYMProj() const { return IsZYMProj() && Valid; }

    // Reads the file: a CellML file is converted to the text notation and checked. False, with
    // the editor unchanged, when the file holds no text (reported).
    bool LoadFile();
    // Saves the document (through the save dialog for save as and for a new file); false when
    // it was not saved.
    bool SaveFile(bool SaveAs);
    // Saves a modified document before a run; true when it is saved.
    bool SaveDependencies();
    // Checks the model; with ShowMessage, says so when it is valid.
    bool IsValid(bool ShowMessage);
    // Rewrites the text in the writer's layout (nothing happens on a syntax error).
    void Reformat();
    // Exports the model, asking where to.
    void ExportCellMLFile(TExportLanguage Language);

    // The close question; Cancel stops the closing.
    enum class TCloseAnswer { Yes, No, Cancel };
    TCloseAnswer CloseFileQuery();

    // Marks the line of a message (1-based; column -1 marks the whole line and hides the caret).
    void HighlightMsg(int LineNb, int ColNb);
    void UnhighlightMsg(bool RestoreCaret);
    void GoToPos(int LineNb, int ColNb);

    // The last search: its text, replacement and options.
    struct TSearchReplaceOptions {
        bool Backwards = false;
        bool MatchCase = false;
        bool WholeWord = false;
        bool Replace = false;
        bool ReplaceAll = false; // over the entire text
        bool Prompt = false;
    };
    QString SearchText;
    QString ReplaceText;
    TSearchReplaceOptions SearchReplaceOptions;
    // Finds (and replaces) as the last search says; says so when nothing is found.
    void SearchReplace();
    // What a search proposes: the selection when it lies within one line, else the word at the
    // caret.
    QString ProposedSearchText() const;

    // The equation around the caret, ready for the parser's equation mode, or empty.
    QString CrtEqn() const;

    // The text with the document's line ends as on disk.
    std::string DocumentText() const;
    void SetDocumentText(const std::string& Text);

    // Caret line and column, 1-based.
    int CaretLine() const;
    int CaretCol() const;
    void SetCaret(int LineNb, int ColNb);

    // Applies the editor options: behaviour, font, margin, gutter and colours.
    void SetOptions(const TEditorOptions& Options);
    const TEditorOptions& EditorOptions() const { return Options; }
    // The font of the display options, or the system's fixed-pitch font where that one is not
    // installed.
    static QFont EditorFont(const TEditorDisplayOptions& Display);

  signals:
    void StatusChange(TSyntaxEdit* Document);
    void Saved(TSyntaxEdit* Document, const QString& OldFileName);

  protected:
    void keyPressEvent(QKeyEvent* Event) override;

  private:
    void ApplyLexer();
    void UpdateCaretStyle();
    // Moves the caret under the next word of the line above; false when there is none.
    bool SmartTab();
    TEditorOptions Options;
    bool HiddenCaret = false;
    // The document as it stands in the editor, for one operation.
    TCellMLDocument Snapshot() const;

    TCellMLLexer* CellMLLexer = nullptr;
    // What the CellML file held that the text does not show, written back on saving.
    std::shared_ptr<const TCellMLMetadata> KeptMetadata;
};
