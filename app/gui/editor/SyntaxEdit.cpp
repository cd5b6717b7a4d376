/*
 * Edits one document in a Scintilla widget and ties it to its file: loading, saving, checking,
 * reformatting, exporting, searching and marking the line of a message. Loading decides whether a
 * CellML file is shown in the text notation or as raw XML; that state, Valid, then picks the
 * highlighter and the way of saving. Operations on the document's content work on a Snapshot made
 * of the current text and the metadata kept since loading, so unsaved edits count. Lines and
 * columns in the interface start at 1, while the widget's start at 0.
 */
#include "SyntaxEdit.h"

#include "CellMLDocument.h"
#include "CellMLLexer.h"
#include "CellMLModel.h"
#include "Colours.h"
#include "CommonModule.h"
#include "CurrentEquation.h"
#include "ExportLanguages.h"
#include "GuiModule.h"

#include <Qsci/qscilexerxml.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>

namespace {

// The two work as a pair: the marker colours the background of a message's line and the indicator
// its text. HighlightMsg sets both and UnhighlightMsg clears both.
constexpr int ErrorLineMarker = 1;
constexpr int ErrorLineIndicator = 8;

// Gives the last modification time in milliseconds, or -1 for a file that does not exist, as with
// a document not saved yet.
qint64 FileAge(const QString& FileName) {
    const QFileInfo Info(FileName);
    return Info.exists() ? Info.lastModified().toMSecsSinceEpoch() : -1;
}

// Only the last extension is replaced: model.v1.h with c becomes model.v1.c in the same folder.
QString WithExtension(const QString& FileName, const QString& Extension) {
    const QFileInfo Info(FileName);
    return Info.dir().filePath(Info.completeBaseName() + QLatin1Char('.') + Extension);
}

} // namespace

// Sets up the widget without reading the file's text; LoadFile does that. Options must be filled
// before ApplyLexer, which ends by applying them.
TSyntaxEdit::TSyntaxEdit(QWidget* Parent, bool NewFile, const QString& FileName)
    : QsciScintilla(Parent), FileName(FileName), NewFile(NewFile), TimeStamp(FileAge(FileName)) {
    setUtf8(true);
    setEolMode(EolUnix);
    setIndentationsUseTabs(false);
    setTabIndents(true);
    // The gutter shows line numbers, which is where messages point.
    setMarginType(0, NumberMargin);
    setMarginLineNumbers(0, true);
    setMarginWidth(1, 0);
    setCaretLineVisible(false);

    markerDefine(Background, ErrorLineMarker);
    SendScintilla(SCI_INDICSETSTYLE, ErrorLineIndicator, INDIC_TEXTFORE);
    Options = GuiModule().EditorOptions;
    ApplyLexer();
}

bool TSyntaxEdit::IsCellMLFile() const { return TGuiModule::CellMLFile(FileName); }
bool TSyntaxEdit::IsZYMProj() const { return TGuiModule::ZYMProj(FileName); }

// Chooses the highlighter from the file's name and Valid: raw XML gets the XML one, the text
// notation and projects get the CellML one with their own keywords, other files none. Call it
// again when either changes.
void TSyntaxEdit::ApplyLexer() {
    QsciLexer* Lexer = nullptr;
    if (IsCellMLFile() && !Valid) {
        Lexer = new QsciLexerXML(this);
    } else if (IsCellMLFile() || IsZYMProj()) {
        CellMLLexer = new TCellMLLexer(
            IsZYMProj() ? TCellMLLexer::TKeywordSet::ZYM : TCellMLLexer::TKeywordSet::CellML, this);
        Lexer = CellMLLexer;
    }
    QsciLexer* Old = lexer();
    setLexer(Lexer);
    // The old highlighter goes after the new one is in place, and through the event loop rather
    // than at once.
    if (Old && Old != Lexer)
        Old->deleteLater();
    // Without this, CellMLLexer could still point to the highlighter just given up, and SetOptions
    // below would use it.
    if (!Lexer || Lexer != CellMLLexer)
        CellMLLexer = nullptr;
    // A new lexer starts from its own fonts and colours.
    SetOptions(Options);
}

QFont TSyntaxEdit::EditorFont(const TEditorDisplayOptions& Display) {
    // The stored font stays the setting; where it is not installed, the system's fixed-pitch
    // font stands in.
    QFont Font = QFontDatabase::hasFamily(QStr(Display.FontName))
                     ? QFont(QStr(Display.FontName))
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // QFont takes only sizes above zero, so a stored size of 0 becomes 1.
    Font.setPointSize(std::max(Display.FontSize, 1));
    Font.setStyleHint(QFont::TypeWriter);
    return Font;
}

// Applies the whole set of options to the widget and its current highlighter. It runs again after
// each change of highlighter, and ApplyLexer then passes Options itself.
void TSyntaxEdit::SetOptions(const TEditorOptions& NewOptions) {
    Options = NewOptions;
    const TEditorGeneralOptions& General = Options.General;
    setOverwriteMode(!General.InsertMode);
    // The setting governs scrolling: with CursorBeyondEOF the view may scroll past the last line,
    // otherwise that line stops at the bottom.
    SendScintilla(SCI_SETENDATLASTLINE, static_cast<unsigned long>(!General.CursorBeyondEOF));
    setAutoIndent(General.AutoIndentMode);
    setBackspaceUnindents(General.BackspaceUnindents);
    setTabWidth(std::max(General.TabIndent, 1));
    setIndentationWidth(std::max(General.TabIndent, 1));
    // This follows setOverwriteMode because the caret's shape depends on the mode.
    UpdateCaretStyle();

    const TEditorDisplayOptions& Display = Options.Display;
    const QFont Font = EditorFont(Display);
    setFont(Font);
    // The highlighter's styles carry their own fonts, so setting the widget's font alone would not
    // reach highlighted text.
    if (CellMLLexer) {
        CellMLLexer->SetBaseFont(Font);
    } else if (QsciLexer* Lexer = lexer()) {
        Lexer->setDefaultFont(Font);
        Lexer->setFont(Font);
    }
    setMarginsFont(Font);
    setEdgeMode(Display.ShowRightMargin ? EdgeLine : EdgeNone);
    setEdgeColumn(std::max(Display.RightMargin, 0));
    // The line numbers need their room whatever the gutter's width.
    const int NumbersWidth = QFontMetrics(Font).horizontalAdvance(QStringLiteral("00000")) + 6;
    setMarginWidth(0, Display.ShowGutter ? std::max(Display.GutterWidth, NumbersWidth) : 0);

    const TEditorColElemOptionsList& Elements = Options.Colour.EditorColElemOptionsList;
    // The document's own highlighter is the project's or the CellML one, as its file is.
    const bool Project = CellMLLexer && CellMLLexer->KeywordSet() == TCellMLLexer::TKeywordSet::ZYM;
    // Each element goes to the one highlighter in use, and the other argument is null. For a raw
    // XML or plain file both are null.
    for (const TEditorColElemOptions& Element : Elements.Items())
        UpdateEditorAndHighlighters(Project ? CellMLLexer : nullptr,
                                    Project ? nullptr : CellMLLexer, Element);
    // The list must hold the error line, selected text, right margin and gutter elements, as the
    // results of Find are dereferenced directly.
    const TEditorColElemOptions& ErrorLineColours = *Elements.Find(ColElems::ErrorLine);
    setMarkerBackgroundColor(QColour(ErrorLineColours.Background), ErrorLineMarker);
    SendScintilla(SCI_INDICSETFORE, ErrorLineIndicator, QColour(ErrorLineColours.Foreground));
    const TEditorColElemOptions& Selection = *Elements.Find(ColElems::SelectedText);
    setSelectionBackgroundColor(QColour(Selection.Background));
    setSelectionForegroundColor(QColour(Selection.Foreground));
    setEdgeColor(QColour(Elements.Find(ColElems::RightMargin)->Foreground));
    const TEditorColElemOptions& Gutter = *Elements.Find(ColElems::Gutter);
    setMarginsBackgroundColor(QColour(Gutter.Background));
    setMarginsForegroundColor(QColour(Gutter.Foreground));
    // The editor has no scroll hint: its element is kept for the settings only. Colours and
    // fonts change the styles, not which text has which style: nothing is styled again.
}

void TSyntaxEdit::UpdateCaretStyle() {
    // While a message's line is marked with the caret hidden, a change of options or of insert
    // mode must not bring the caret back.
    if (ErrorLine != -1 && HiddenCaret)
        return;
    // The editor draws a line (upright when inserting, flat when overwriting) or a block: the
    // other shapes take the nearest of those.
    const uint8_t Shape =
        overwriteMode() ? Options.General.OverwriteCaret : Options.General.InsertCaret;
    const auto Caret = static_cast<TCaretShape>(Shape);
    const bool Block = Caret == TCaretShape::HalfBlock || Caret == TCaretShape::Block;
    SendScintilla(SCI_SETCARETSTYLE, Block ? CARETSTYLE_BLOCK : CARETSTYLE_LINE);
}

void TSyntaxEdit::keyPressEvent(QKeyEvent* Event) {
    // Tab is taken over only when SmartTab found a place to go; otherwise the widget handles it as
    // an ordinary Tab.
    if (Event->key() == Qt::Key_Tab && Event->modifiers() == Qt::NoModifier &&
        Options.General.SmartTabs && !hasSelectedText() && SmartTab())
        return;
    QsciScintilla::keyPressEvent(Event);
    // The base class has switched between inserting and overwriting by now, so the caret is read
    // from the new mode.
    if (Event->key() == Qt::Key_Insert && Event->modifiers() == Qt::NoModifier) {
        UpdateCaretStyle();
        emit StatusChange(this);
    }
    // Each typed character its own undo step, instead of a run of typing as one.
    if (!Options.General.GroupUndo && !Event->text().isEmpty()) {
        // An empty undo group ends the current run of typing, so the next character starts a step
        // of its own.
        SendScintilla(SCI_BEGINUNDOACTION);
        SendScintilla(SCI_ENDUNDOACTION);
    }
}

bool TSyntaxEdit::SmartTab() {
    // The caret goes under the start of the next word of the nearest line above that has text
    // there.
    int Line = 0, Index = 0;
    getCursorPosition(&Line, &Index);
    // The column counts a tab at its displayed width, whereas Index counts characters; the first
    // is compared with the line above, the second places the caret.
    const int Column =
        static_cast<int>(SendScintilla(SCI_GETCOLUMN, SendScintilla(SCI_GETCURRENTPOS)));
    for (int Above = Line - 1; Above >= 0; --Above) {
        QString Text = text(Above);
        while (!Text.isEmpty() &&
               (Text.back() == QLatin1Char('\n') || Text.back() == QLatin1Char('\r')))
            Text.chop(1);
        if (Text.trimmed().isEmpty())
            continue;
        // Blank lines are passed over and the first line with text decides. If it ends at or
        // before the caret's column, the key falls back to an ordinary Tab.
        if (Column >= Text.size())
            return false;
        // Skips the rest of the word at this column, then the spaces after it. Under "ab  cd" the
        // target is 4 from column 0 as well as from column 2, which inserts 4 or 2 spaces.
        int Target = Column;
        while (Target < Text.size() && !Text[Target].isSpace())
            ++Target;
        while (Target < Text.size() && Text[Target].isSpace())
            ++Target;
        // The line above has no further word, for instance when only trailing spaces follow.
        if (Target >= Text.size() || Target <= Column)
            return false;
        insert(QString(Target - Column, QLatin1Char(' ')));
        // The insertion itself leaves the caret in front of the new spaces.
        setCursorPosition(Line, Index + (Target - Column));
        return true;
    }
    return false;
}

std::string TSyntaxEdit::DocumentText() const { return StdStr(text()); }

void TSyntaxEdit::SetDocumentText(const std::string& Text) {
    // The writers end lines with CR LF; the editor keeps the platform's line feeds.
    QString Lines = QStr(Text);
    Lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setText(Lines);
}

// Turns the widget's line, counted from 0, into the line as messages count it, from 1.
int TSyntaxEdit::CaretLine() const {
    int Line = 0, Index = 0;
    getCursorPosition(&Line, &Index);
    return Line + 1;
}

int TSyntaxEdit::CaretCol() const {
    int Line = 0, Index = 0;
    getCursorPosition(&Line, &Index);
    return Index + 1;
}

// Takes positions counted from 1, as CaretLine and CaretCol give them; smaller values go to the
// first line or column.
void TSyntaxEdit::SetCaret(int LineNb, int ColNb) {
    setCursorPosition(std::max(LineNb - 1, 0), std::max(ColNb - 1, 0));
}

// Gathers the name, the edited text and the kept metadata into a document on its own. Checking,
// saving, reformatting and exporting start from here, so they see the text as it is now, not as it
// is on disk.
TCellMLDocument TSyntaxEdit::Snapshot() const {
    TCellMLDocument Document(StdStr(FileName));
    Document.SetText(DocumentText());
    Document.SetMetadata(KeptMetadata);
    return Document;
}

// Reads the file into the editor and settles Valid, the highlighter, the time stamp and the
// read-only state. It returns false, with the editor unchanged, when the document refuses to load.
bool TSyntaxEdit::LoadFile() {
    TCellMLDocument Document(StdStr(FileName));
    bool Converted = false;
    // A new document takes its text as it is, without conversion; a file that cannot be read gives
    // an empty text.
    if (NewFile) {
        Document.SetText(
            TCellMLDocument::ReadFileText(Document.FileName()).value_or(std::string()));
    } else {
        const TCellMLDocument::TLoadResult Loaded = Document.Load();
        // No text to show: the editor keeps what it had (nothing, for a file being opened).
        if (Loaded == TCellMLDocument::TLoadResult::Refused)
            return false;
        Converted = Loaded == TCellMLDocument::TLoadResult::Converted;
    }
    // Kept from open to close, whatever name the document is saved under.
    KeptMetadata = Document.Metadata();
    // A CellML file that was loaded but not converted is shown as raw XML. This has to be set
    // before ApplyLexer below, which reads it.
    if (!NewFile && IsCellMLFile())
        Valid = Converted;
    if (Converted)
        SetDocumentText(Document.Text());
    else
        setText(QStr(Document.Text())); // raw text keeps its own line ends
    // The first message of the file, now that its lines are shown.
    if (!NewFile && IsCellMLFile())
        CommonModule().SelFirstMsg(Document.FileName());
    ApplyLexer();
    setModified(false);
    NewFile = false;
    TimeStamp = FileAge(FileName);
    // A file that does not exist stays editable; only an existing one without write permission is
    // locked.
    setReadOnly(QFileInfo(FileName).exists() && !QFileInfo(FileName).isWritable());
    emit StatusChange(this);
    return true;
}

// Writes the document and takes over the new name. It returns false when the user cancels the
// choice of a file, declines to overwrite one, or the write fails; the name and the modified state
// are then kept.
bool TSyntaxEdit::SaveFile(bool SaveAs) {
    const QString OldFileName = FileName;
    QString Target = FileName;
    if (SaveAs || NewFile) {
        Target = GuiModule().ExecSaveDialog(FileName);
        if (Target.isEmpty() || !GuiModule().CanOverwriteFile(Target))
            return false;
    }
    // Cleared under the old name and before writing, so that messages added by the write itself
    // are not removed.
    CommonModule().ClearSpecMsgs(StdStr(FileName));
    bool Written = false;
    if (IsValidCellMLFile()) {
        Written = Snapshot().SaveAsCellML(StdStr(Target), true);
    } else {
        Written = Snapshot().SaveText(StdStr(Target));
        if (Written && IsCellMLFile()) {
            // The raw XML was edited: it comes back in the text notation when it now converts.
            FileName = Target;
            Valid = true;
            LoadFile();
        }
    }
    if (!Written)
        return false;
    setModified(false);
    NewFile = false;
    FileName = Target;
    TimeStamp = FileAge(Target);
    // A text without a highlighter may have gained a CellML name through this save, and gets its
    // highlighter now.
    if (IsCellMLFile() && Valid && !lexer())
        ApplyLexer();
    // FileName already holds the new name here, so the old one is passed along for listeners that
    // know the document by it.
    emit Saved(this, OldFileName);
    emit StatusChange(this);
    return true;
}

// True when there was nothing to save or the save succeeded; false tells the caller to stop.
bool TSyntaxEdit::SaveDependencies() { return !isModified() || SaveFile(false); }

bool TSyntaxEdit::IsValid(bool ShowMessage) {
    // This local hides the member Valid, which is left as it is: a failed check does not turn the
    // document into raw XML.
    const bool Valid = Snapshot().Check();
    if (Valid && ShowMessage)
        GuiModule().Dialogs->Information(IsZYMProj() ? QStringLiteral("The ZYM project is valid")
                                                     : QStringLiteral("The CellML file is valid"));
    return Valid;
}

void TSyntaxEdit::Reformat() {
    if (!IsCellMLFile())
        return;
    const std::optional<std::string> Text = Snapshot().Reformatted();
    if (!Text)
        return;
    QString Lines = QStr(*Text);
    Lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Both texts now have plain line feeds, so an unchanged layout compares equal and leaves
    // neither an undo step nor a modified document.
    if (Lines == text())
        return;
    // One undoable step, so that Undo brings the old layout back.
    beginUndoAction();
    // Replacing through the selection keeps the undo history, which setText would clear.
    selectAll();
    replaceSelectedText(Lines);
    endUndoAction();
}

void TSyntaxEdit::ExportCellMLFile(TExportLanguage Language) {
    const TExportLanguageInfo& Target = ExportLanguageInfo(Language);
    // A language without an engine cannot be exported to: the user gets a message and no file is
    // chosen.
    if (!Target.Engine) {
        GuiModule().Dialogs->Information(
            QStringLiteral("Export to %1...").arg(QString::fromLatin1(Target.HintName)));
        return;
    }
    // The model is built before asking for a file name, so an invalid document ends the export
    // without a save dialog.
    const std::unique_ptr<TCellMLModel> Model = Snapshot().ValidModel();
    if (!Model)
        return;
    const QString Extension = QString::fromLatin1(Target.Extension);
    QString Chosen = GuiModule().ExecSaveDialog(QStr(ProposedExportFile(Target, StdStr(FileName))),
                                                Extension, QString::fromLatin1(Target.Filter));
    if (Chosen.isEmpty())
        return;
    // A source and its header go together: the main file keeps the language's extension.
    if (Target.HeaderExtension)
        Chosen = WithExtension(Chosen, Extension);
    const std::vector<std::string> Files = ExportFiles(Target, StdStr(Chosen));
    // Both files are asked about together, before either is written.
    if (!GuiModule().CanOverwriteFile(QStr(Files[0]),
                                      Files.size() > 1 ? QStr(Files[1]) : QString()))
        return;
    std::vector<std::string> Written;
    if (!TCellMLDocument::ExportModel(*Model, Target, Files[0], Written))
        CommonModule().SelFirstMsg(Files[0]);
}

// Asks what to do with a modified document before it closes. Cancel keeps it open, and No closes
// it unsaved, which is also the answer for an unmodified one. Yes alone does not mean saving: the
// caller has to look at CanSave, which is set only when the user chose to save.
TSyntaxEdit::TCloseAnswer TSyntaxEdit::CloseFileQuery() {
    CanSave = false;
    if (!isModified())
        return TCloseAnswer::No;
    // Named as the caption names it: several documents may be asked about in turn.
    const QString Shown = QStr(CommonModule().RelativeFileName(StdStr(FileName)));
    // A text that does not parse cannot be saved: the only choice is to close it unsaved.
    if (IsValidCellMLFile() && !Snapshot().Parses()) {
        const TAnswer Answer = GuiModule().Dialogs->Question(
            Shown +
                QStringLiteral(
                    " has been modified, but is not valid and therefore cannot be saved. Do you "
                    "still want to close it?"),
            false);
        // Yes here agrees to close without saving, so CanSave stays false.
        return Answer == TAnswer::Yes ? TCloseAnswer::Yes : TCloseAnswer::Cancel;
    }
    const TAnswer Answer = GuiModule().Dialogs->Question(
        Shown + QStringLiteral(" has been modified. Do you want to save it before closing it?"),
        true);
    CanSave = Answer == TAnswer::Yes;
    return Answer == TAnswer::Yes  ? TCloseAnswer::Yes
           : Answer == TAnswer::No ? TCloseAnswer::No
                                   : TCloseAnswer::Cancel;
}

// Marks the line of a message and brings it into view. LineNb counts from 1, and -1 does nothing;
// a ColNb of -1 means the message has no column, so the caret is hidden instead of pointing at a
// place.
void TSyntaxEdit::HighlightMsg(int LineNb, int ColNb) {
    if (LineNb == -1)
        return;
    // One line is marked at a time, so the previous mark goes first; the caret is not restored,
    // since it is placed again below.
    UnhighlightMsg(false);
    if (ColNb == -1) {
        SendScintilla(SCI_SETCARETSTYLE, CARETSTYLE_INVISIBLE);
        HiddenCaret = true;
    }
    ErrorLine = LineNb;
    GoToPos(LineNb, ColNb);
    markerAdd(LineNb - 1, ErrorLineMarker);
    const long Start = SendScintilla(SCI_POSITIONFROMLINE, LineNb - 1);
    const long End = SendScintilla(SCI_GETLINEENDPOSITION, LineNb - 1);
    // The fill works on the current indicator, so it must be selected first. The range stops
    // before the line's end characters.
    SendScintilla(SCI_SETINDICATORCURRENT, ErrorLineIndicator);
    SendScintilla(SCI_INDICATORFILLRANGE, Start, End - Start);
}

void TSyntaxEdit::UnhighlightMsg(bool RestoreCaret) {
    if (ErrorLine != -1) {
        // Cleared through the whole document instead of at ErrorLine, because edits may have moved
        // the marked text to another line.
        markerDeleteAll(ErrorLineMarker);
        SendScintilla(SCI_SETINDICATORCURRENT, ErrorLineIndicator);
        SendScintilla(SCI_INDICATORCLEARRANGE, 0, SendScintilla(SCI_GETLENGTH));
        ErrorLine = -1;
    }
    if (RestoreCaret) {
        HiddenCaret = false;
        UpdateCaretStyle();
    }
}

void TSyntaxEdit::GoToPos(int LineNb, int ColNb) {
    // The target line in the middle of the view.
    const int Visible = static_cast<int>(SendScintilla(SCI_LINESONSCREEN));
    setFirstVisibleLine(std::max(LineNb - 1 - Visible / 2, 0));
    setCursorPosition(LineNb - 1, ColNb == -1 ? 0 : ColNb - 1);
}

// Proposes the selection when it lies within one line, else the word at the caret.
QString TSyntaxEdit::ProposedSearchText() const {
    int LineFrom = 0, IndexFrom = 0, LineTo = 0, IndexTo = 0;
    getSelection(&LineFrom, &IndexFrom, &LineTo, &IndexTo);
    if (hasSelectedText() && LineFrom == LineTo)
        return selectedText();
    return wordAtLineIndex(CaretLine() - 1, CaretCol() - 1);
}

// Runs one search and, when asked, the replacing. The options and texts must be set beforehand; an
// empty search text does nothing.
void TSyntaxEdit::SearchReplace() {
    if (SearchText.isEmpty())
        return;
    // This local hides the member Options, which holds the editor's settings.
    const TSearchReplaceOptions& Options = SearchReplaceOptions;
    const bool Forward = !Options.Backwards;
    // A position of -1 makes findFirst start at the caret. Replacing all starts at the beginning
    // of the text instead, or at its end when going backwards.
    int Line = -1, Index = -1;
    int LineFrom = 0, IndexFrom = 0, LineTo = 0, IndexTo = 0;
    getSelection(&LineFrom, &IndexFrom, &LineTo, &IndexTo);
    if (Options.ReplaceAll) {
        Line = Forward ? 0 : std::max(lines() - 1, 0);
        Index = Forward ? 0 : lineLength(Line);
    } else if (!Forward && hasSelectedText()) {
        // Backwards from the start of the last find, not into it again.
        Line = LineFrom;
        Index = IndexFrom;
    }
    // The search takes the text literally and does not wrap around, so a run of replacements ends
    // at the end of the document.
    if (!findFirst(SearchText, false, Options.MatchCase, Options.WholeWord, false, Forward, Line,
                   Index)) {
        GuiModule().Dialogs->Information(QStringLiteral("Search string '") + SearchText +
                                         QStringLiteral("' not found"));
        int CaretLine = 0, CaretIndex = 0;
        getCursorPosition(&CaretLine, &CaretIndex);
        // Drops the selection and keeps the caret where it was.
        setSelection(CaretLine, CaretIndex, CaretLine, CaretIndex);
        return;
    }
    if (!Options.Replace)
        return;
    // Copies, because "yes to all" changes them for this run and the stored options must stay as
    // set.
    bool Prompt = Options.Prompt;
    bool All = Options.ReplaceAll;
    // The whole run is one undo step, including the replacements made before a Cancel.
    beginUndoAction();
    do {
        // Replacing a text by itself changes nothing: no question.
        if (selectedText() == ReplaceText)
            continue;
        TAnswer Answer = TAnswer::Yes;
        if (Prompt)
            Answer = GuiModule().Dialogs->ReplaceQuestion(
                QStringLiteral("Replace this occurrence of '") + selectedText() +
                QStringLiteral("'?"));
        if (Answer == TAnswer::Cancel)
            break;
        if (Answer == TAnswer::YesToAll) {
            Prompt = false;
            All = true;
        }
        if (Answer != TAnswer::No)
            replace(ReplaceText);
    } while (All && findNext());
    endUndoAction();
}

// Gives the equation at the caret, found by the free function of the same name in a copy of the
// text with other line ends.
QString TSyntaxEdit::CrtEqn() const {
    std::string Text = DocumentText();
    // The search works on lines each ended by CR LF.
    std::string Lines;
    Lines.reserve(Text.size() + Text.size() / 16 + 2);
    // Each line feed gets a carriage return and existing ones are dropped, so none is doubled: a
    // and b on two lines become a CR LF b CR LF, the last pair added after the loop. Line numbers
    // and columns stay the same.
    for (char C : Text) {
        if (C == '\n')
            Lines += '\r';
        if (C != '\r')
            Lines += C;
    }
    Lines += "\r\n";
    // The :: is needed to reach the free function, which this method's name hides.
    return QStr(::CrtEqn(Lines, CaretLine(), CaretCol()));
}
