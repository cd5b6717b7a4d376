#pragma once

#include "EqnBinTree.h"

#include <QDialog>
#include <QImage>
#include <QPushButton>

#include <vector>

class QLabel;
class QScrollArea;
class QTabWidget;
class TCellMLComponent;
class TCellMLModel;
class TEqnGraph;
class TEquationViewerFrame;

// A button showing the picture of one equation; a click copies the equation's picture.
class TGlyphBtn : public QPushButton {
    Q_OBJECT

  public:
    TGlyphBtn(QWidget* Parent, TEqnGraph* EqnGraph);

    // The hidden graph that draws the equation.
    TEqnGraph* EqnGraph;
    // The width that just holds the picture.
    int NaturalWidth = 0;
};

// "Equations Viewer": every equation of a model in mathematical notation, one tab per component
// with equations, and a preview of the clipboard below, so that pictures copied from here can be
// checked before they are pasted elsewhere. Each equation is drawn as the Equation Viewer of the
// owner's window would draw it: fitted to that view when the options optimise the font size,
// else at the options' font size (also without such a view).
class TEquationsViewerForm : public QDialog {
    Q_OBJECT

  public:
    // The model is not owned: it must outlive the dialog.
    TEquationsViewerForm(QWidget* Owner, TCellMLModel* Model);
    ~TEquationsViewerForm() override;

    TCellMLModel* Model;

    QTabWidget* EqnGraphPageCtrl;
    QTabWidget* ClipboardPageCtrl;
    // Shows the clipboard's picture; the pane is empty when the clipboard holds none.
    QScrollArea* ClipboardPageCtrlTabSheetScrollBox;
    QLabel* ClipboardPageCtrlTabSheetScrollBoxImage;
    // The docked view whose drawing the pictures follow; null when the owner's window has none.
    TEquationViewerFrame* EquationViewer = nullptr;
    QPushButton* OKBtn;
    QPushButton* OptionsBtn;

    // The scroll box of a tab of equations, and its buttons in the order of the equations.
    QScrollArea* EqnGraphScrollBox(int TabIndex) const;
    const std::vector<TGlyphBtn*>& GlyphBtns(int TabIndex) const;

    // The graphs take the options; the pictures of the buttons are drawn again only when
    // rebuilding; the buttons then take the width of their tab.
    void UpdateGUI(bool Rebuild);
    void UpdateGlyphBtnsWidth(QScrollArea* ScrollBox);
    void CenterClipboardPageCtrlTabSheetScrollBoxImage();

  protected:
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    struct TEqnGraphTab {
        QScrollArea* ScrollBox;
        std::vector<TGlyphBtn*> GlyphBtns;
    };

    void FormCreate(QWidget* Owner);
    void FormResize();
    void GenerateComponentsEquations(TCellMLComponent* Component);
    void GlyphBtnClick(TGlyphBtn* Sender);
    void OptionsBtnClick();
    void ClipboardChanged();
    // The size of the panel a graph draws in: the Equation Viewer's, when the pictures are fitted
    // to it; empty otherwise.
    QSize FittedSize() const;
    // The size of the clipboard's scroll content: the viewport, or the picture where larger.
    void SizeClipboardContent();

    std::vector<TEqnGraphTab> EqnGraphTabs;
    // The display trees drawn by the graphs.
    std::vector<TEqnTree> EqnTrees;
    QWidget* ClipboardContent;
    // The clipboard's picture shown last; null while the label is shown.
    QImage ClipboardImage;
};
