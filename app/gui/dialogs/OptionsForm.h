#pragma once

#include "ComputationFields.h"
#include "EqnBinTree.h"
#include "Options.h"
#include "OptionsPages.h"
#include "SimulationRun.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollBar;
class QTabWidget;
class TColourBox;
class TEqnGraph;
class TSyntaxEdit;

// The Options dialog: internet, editor (general, display, colour, equation viewer) and
// computation (general, reaction, diffusion). It edits copies; OK checks the fields and copies
// them into the module's options. Its computation fields are those of a run's parameters.
class TOptionsForm : public QDialog, public TComputationFields {
    Q_OBJECT

  public:
    // The sub-page is that of the editor page.
    TOptionsForm(QWidget* Parent, TOptionsPage Page = TOptionsPage::Internet,
                 TEditorOptionsPage SubPage = TEditorOptionsPage::General);

    QTabWidget* Pages;
    QTabWidget* EditorPages;
    QTabWidget* ComputationPages;

    // Internet.
    QCheckBox* CheckForNewerVersion;
    QCheckBox* ConnectThroughProxy;
    QLineEdit* ProxyServer;
    QLineEdit* ProxyPort;
    QComboBox* ProxyMethod;
    QLineEdit* ProxyUsername;
    QLineEdit* ProxyPassword;
    QCheckBox* AskForPassword;
    // Editor, general.
    QCheckBox *InsertMode, *GroupUndo, *CursorBeyondEOF, *AutoIndentMode, *SmartTabs,
        *BackspaceUnindents, *ShowScrollHint;
    QComboBox* InsertCaret;
    QComboBox* OverwriteCaret;
    QLineEdit* TabIndent;
    // Display.
    QCheckBox* ShowRightMargin;
    QLineEdit* RightMargin;
    QCheckBox* ShowGutter;
    QLineEdit* GutterWidth;
    QComboBox* FontName;
    QComboBox* FontSize;
    TSyntaxEdit* DisplaySample;
    // Colour.
    QListWidget* Elements;
    TColourBox* Background;
    TColourBox* Foreground;
    QCheckBox *Bold, *Italic, *Underline;
    TSyntaxEdit* ColourSample;
    // Equation viewer.
    QCheckBox* OptimisedFontSize;
    QComboBox* EqnFontSize;
    QScrollBar* SubFontPercentage;
    QLabel* SubFontPercentageValue;
    QCheckBox* UseUnderscoreForSub;
    QCheckBox* UseGreekSymbols;
    TColourBox* EqnBackground;
    TColourBox* EqnForeground;
    // The sample equation, drawn with the page's settings as they change.
    TEqnGraph* EqnSample;
    std::unique_ptr<TEqnBinTree> EqnSampleTree;
    // Computation, besides the fields of a run's parameters.
    QCheckBox* AskForConfirmation;
    QComboBox* Tier;

    // The editor options as the dialog's fields stand (the samples show them).
    TEditorOptions EditedEditorOptions() const;

    void done(int Result) override;

  private:
    void UpdateInternetFields();
    void UpdateColourFields();
    void ColourFieldChanged();
    void UpdateSamples();
    void UpdateEqnSample();
    // The equation viewer's fields into the options.
    void EqnGraphOptionsOfFields(TEqnGraphOptions& Options) const;
    bool ValidFields();
    void CopyFields();

    QWidget* NewInternetPage();
    QWidget* NewEditorGeneralPage();
    QWidget* NewEditorDisplayPage();
    QWidget* NewEditorColourPage();
    QWidget* NewEquationViewerPage();
    QWidget* NewComputationGeneralPage();
    QWidget* NewComputationReactionPage();

    TEditorColElemOptionsList EditedColElems; // the dialog's own copy
    QString StoredFontName;
    int InitialFontIndex = -1;
    QString InitialPassword;
    bool FillingColourFields = false;
};

// The Options dialog, modal, on a page (for the editor page, on a sub-page). True when closed
// with OK: the options are then applied and the window takes them.
bool ExecOptionsForm(TOptionsPage Page = TOptionsPage::Internet,
                     TEditorOptionsPage SubPage = TEditorOptionsPage::General);
