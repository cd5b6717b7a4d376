#pragma once

#include "ContentsFrame.h"

#include <QString>
#include <QStringList>

#include <memory>

class QTabWidget;
class QTreeWidget;
class TEquationViewerFrame;
class TMsgsFrame;
class TEqnBinTree;
class TSyntaxEdit;
struct TMessage;

// The editorial mode: one tab page per document, the messages, equation viewer and properties
// views, and the file, edit, run and tool commands.
class TEditorFrame : public TContentsFrame {
    Q_OBJECT

  public:
    explicit TEditorFrame(QMainWindow* Window);
    ~TEditorFrame() override;

    QTabWidget* Pages;
    TMsgsFrame* MsgsFrame;
    TEquationViewerFrame* EquationViewer;
    QTreeWidget* Properties;
    QDockWidget* EquationViewerView;
    QDockWidget* PropertiesView;
    QDockWidget* MsgsView;

    QAction *ActionFileNew, *ActionFileNewCellMLFile, *ActionFileNewZYMProject, *ActionFileOpen,
        *ActionFileSave, *ActionFileSaveAs, *ActionFileSaveAll, *ActionFileClose,
        *ActionFileCloseAll;
    // Data files are opened for their plots; View > Results shows the last results.
    QAction *ActionFileOpenDataFile, *ActionViewResults;
    QAction *ActionEditUndo, *ActionEditRedo, *ActionEditCut, *ActionEditCopy, *ActionEditPaste,
        *ActionEditDelete, *ActionEditSelectAll, *ActionEditFind, *ActionEditReplace,
        *ActionEditSearchAgain;
    QAction *ActionRunRun, *ActionToolsCheckValidity, *ActionToolsReformat,
        *ActionToolsEditorOptions, *ActionToolsEquationViewerOptions, *ActionToolsEquationsViewer,
        *ActionToolsEquationSolver;
    QAction *ActionUncategorisedCopyToClipboard, *ActionUncategorisedSaveEquationPicture,
        *ActionUncategorisedForwardEquationViewerFormatting,
        *ActionUncategorisedBackwardEquationViewerFormatting;
    QList<QAction*> ActionsExportTo; // in the order of the languages: C, C#, C++, ...

    TSyntaxEdit* ActiveDocument() const;
    TSyntaxEdit* Document(int Index) const;
    int DocumentCount() const;
    // The page of exactly this file name, or -1.
    int PageOf(const QString& FileName) const;

    // Opens the file in a page (or activates the page that shows it); an empty name makes a new
    // document. False when the file does not exist.
    bool OpenFile(const QString& FileName, bool Project);
    // Saves the active document if needed and runs its file.
    bool RunFile(const QString& FileName);
    // A run that refused the file: its messages from the open document, with lines.
    void ReportRejectedRun(const QString& FileName);
    // Closes the active document (after its question); false when the user cancelled.
    bool Close();
    // Asks every document, then closes them all; false when one answer was Cancel.
    bool CloseAll();
    // Whether the main window may close: every page closed.
    bool CanCloseWindow();

    // Reopens the files open at the last exit, the one then active active again.
    void ReopenFiles();
    // The recently used files: the Reopen submenu and the Open button's drop-down follow them.
    void AddMRUFile(const QString& FileName);
    void RemoveMRUFile(const QString& FileName);
    void UpdateMRUList();
    // Offers to reload the documents whose files changed on disk; true when one had.
    bool CheckFiles();

    // Goes to the message's file and line.
    void JumpToMsg(const TMessage& Message);
    // Caption, status bar, equation at the caret.
    void SyntaxEditStatusChange(TSyntaxEdit* Document);
    void UpdateActions();
    // The editor options of the module, on every open document and the equation viewer.
    void ApplyEditorOptions();
    // The equation viewer's text and tree: what it shows.
    const QString& CrtEqnText() const { return CrtEqnTextValue; }
    TEqnBinTree* CrtEqnTree() const;
    // Steps the viewer's subscripts and Greek letters through their four combinations.
    void ForwardEquationViewerFormatting();
    void BackwardEquationViewerFormatting();
    // Every equation of the active document's file, as last saved, in the Equations Viewer;
    // nothing when the document is not valid (its messages say why).
    void ShowEquationsViewer();

  signals:
    // The active document, its caret or its state changed (null: no document is left).
    void ActiveDocumentChanged(TSyntaxEdit* Document);
    // View > Results: the computational mode with the last results.
    void ResultsRequested();
    // File > Open Data File...
    void DataFileRequested();

  public:
    // The searches of the find and replace dialogs, on the active document.
    void Find(const QString& Text, bool Down, bool MatchCase, bool WholeWord);
    void Replace(const QString& Text, const QString& By, bool Down, bool MatchCase, bool WholeWord,
                 bool All);

    QMenu* ReopenMenu;

  private:
    void ShowFindReplaceDialog(bool Replacing);
    // Remembers a closing document's name: to reopen at the next start while the main window
    // closes, else as recently used. False when it is forgotten (a new file never saved).
    bool RememberClosedFile(TSyntaxEdit* Document);
    bool CheckingFiles = false;
    class QTimer* EquationTimer;
    void CloseFileAt(int Index);
    // The tab shows the file's name, and "*" after it while the document is modified.
    void UpdateTabText(TSyntaxEdit* Document);
    // Shows the equation of this text; the viewer lets go of its tree first.
    void SetCurrentEquation(const QString& Equation);
    void ApplyEquationViewerOptions();
    void StepEquationViewerFormatting(bool Forward);
    void SaveEquationPicture();
    QString CrtEqnTextValue;
    std::unique_ptr<TEqnBinTree> CrtEqnTreeValue;
    void PageChanged();
};
