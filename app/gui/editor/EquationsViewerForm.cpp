/*
 * Shows the equations of a model as picture buttons, one tab per component that has any, above a
 * pane that mirrors the clipboard's picture. FormCreate turns each equation into a display tree, a
 * hidden graph that draws it and a button that carries the drawing. UpdateGUI passes the options
 * to the graphs and, when asked to rebuild, redraws the pictures. Resizes of the dialog or of a
 * scroll box viewport lead back to UpdateGlyphBtnsWidth and to the clipboard sizing methods.
 * Clicking a button copies its graph, which changes the clipboard and so refreshes the lower pane.
 */
#include "EquationsViewerForm.h"

#include "CellMLModel.h"
#include "Collation.h"
#include "Colours.h"
#include "EqnGraph.h"
#include "EquationViewerFrame.h"
#include "GuiModule.h"
#include "OptionsForm.h"
#include "QtStrings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <algorithm>
#include <exception>

TGlyphBtn::TGlyphBtn(QWidget* Parent, TEqnGraph* EqnGraph)
    : QPushButton(Parent), EqnGraph(EqnGraph) {}

TEquationsViewerForm::TEquationsViewerForm(QWidget* Owner, TCellMLModel* Model)
    : QDialog(Owner), Model(Model) {
    setObjectName(QStringLiteral("EquationsViewerForm"));
    setWindowTitle(QStringLiteral("Equations Viewer"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setMinimumSize(320, 240);

    EqnGraphPageCtrl = new QTabWidget(this);
    EqnGraphPageCtrl->setObjectName(QStringLiteral("EqnGraphPageCtrl"));

    ClipboardPageCtrl = new QTabWidget(this);
    ClipboardPageCtrl->setObjectName(QStringLiteral("ClipboardPageCtrl"));
    ClipboardPageCtrlTabSheetScrollBox = new QScrollArea;
    ClipboardPageCtrlTabSheetScrollBox->setObjectName(
        QStringLiteral("ClipboardPageCtrlTabSheetScrollBox"));
    // The stored colour Window, which the pictures' default background is too.
    ClipboardPageCtrlTabSheetScrollBox->setBackgroundRole(QPalette::Base);
    ClipboardContent = new QWidget;
    // The scroll area takes ownership of the content widget, and the label goes with it as its
    // child.
    ClipboardPageCtrlTabSheetScrollBox->setWidget(ClipboardContent);
    ClipboardPageCtrlTabSheetScrollBoxImage = new QLabel(ClipboardContent);
    ClipboardPageCtrlTabSheetScrollBoxImage->setObjectName(
        QStringLiteral("ClipboardPageCtrlTabSheetScrollBoxImage"));
    ClipboardPageCtrlTabSheetScrollBoxImage->resize(0, 0);
    ClipboardPageCtrlTabSheetScrollBoxImage->hide();
    ClipboardPageCtrlTabSheetScrollBox->viewport()->installEventFilter(this);
    ClipboardPageCtrl->addTab(ClipboardPageCtrlTabSheetScrollBox, QStringLiteral("Clipboard"));

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    OptionsBtn = new QPushButton(QStringLiteral("&Options..."), this);
    OptionsBtn->setObjectName(QStringLiteral("OptionsBtn"));
    connect(OptionsBtn, &QPushButton::clicked, this, &TEquationsViewerForm::OptionsBtnClick);
    // Both buttons get the larger of the two size hints, and at least 75 by 25.
    const QSize BtnSize =
        OKBtn->sizeHint().expandedTo(OptionsBtn->sizeHint()).expandedTo(QSize(75, 25));
    OKBtn->resize(BtnSize);
    OptionsBtn->resize(BtnSize);

    // Comes last: the clipboard update it makes uses the pane built above, and the layout in
    // FormResize reads the buttons' sizes.
    FormCreate(Owner);
}

TEquationsViewerForm::~TEquationsViewerForm() {
    // The graphs point into the display trees: they go first.
    EqnGraphTabs.clear();
    // Left to the QWidget destructor, the graphs would be destroyed only after the members,
    // EqnTrees among them. With the tab list emptied beforehand, a late resize event finds no
    // scroll box that is being destroyed.
    delete EqnGraphPageCtrl;
}

// TabIndex counts the tabs shown, not the model's components, since components without equations
// have none. An index out of range, negative ones included, makes at() throw.
QScrollArea* TEquationsViewerForm::EqnGraphScrollBox(int TabIndex) const {
    return EqnGraphTabs.at(static_cast<size_t>(TabIndex)).ScrollBox;
}

const std::vector<TGlyphBtn*>& TEquationsViewerForm::GlyphBtns(int TabIndex) const {
    return EqnGraphTabs.at(static_cast<size_t>(TabIndex)).GlyphBtns;
}

void TEquationsViewerForm::FormCreate(QWidget* Owner) {
    // Nine tenths of the owner window (of the screen without one), centred on it.
    const QWidget* OwnerWindow = Owner ? Owner->window() : nullptr;
    const QRect Area = OwnerWindow ? OwnerWindow->geometry() : screen()->availableGeometry();
    // Multiplied before dividing, as 9 / 10 alone is 0 in integers: a width of 1366 gives 1229.
    QRect Bounds(0, 0, Area.width() * 9 / 10, Area.height() * 9 / 10);
    Bounds.moveCenter(Area.center());
    // The client area, not the frame: both are then centred whatever the frame.
    setGeometry(Bounds);
    // Stays without a viewer when the owner window holds none; FittedSize then falls back to the
    // options' font size.
    if (OwnerWindow)
        EquationViewer = OwnerWindow->findChild<TEquationViewerFrame*>();

    // Without a model the dialog still opens, with no equation tabs and a working clipboard pane.
    if (Model) {
        std::vector<TCellMLComponent*> Components;
        for (TCellMLComponent* Component : Model->ComponentList)
            Components.push_back(Component);
        // The list sorts itself only on a lookup: the tabs are in name order whatever it holds now.
        std::stable_sort(Components.begin(), Components.end(),
                         [](const TCellMLComponent* A, const TCellMLComponent* B) {
                             return CompareStr(A->Name, B->Name) < 0;
                         });
        for (TCellMLComponent* Component : Components)
            if (!Component->EquationList.Empty())
                GenerateComponentsEquations(Component);
    }
    UpdateGUI(true);

    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &TEquationsViewerForm::ClipboardChanged);
    // The signal reports only later changes, so what the clipboard holds now is fetched once by
    // hand.
    ClipboardChanged();
}

// Creates the tab's widgets and trees only; the pictures, sizes and vertical positions of the
// buttons come from UpdateGUI(true), which has to follow.
void TEquationsViewerForm::GenerateComponentsEquations(TCellMLComponent* Component) {
    auto* ScrollBox = new QScrollArea;
    auto* Content = new QWidget;
    ScrollBox->setWidget(Content);
    // The buttons follow the width of the box, which changes with its scroll bars too.
    ScrollBox->viewport()->installEventFilter(this);
    TEqnGraphTab Tab{ScrollBox, {}};
    for (TMathMLEquation* Equation : Component->EquationList) {
        EqnTrees.push_back(MathMLEqnToEqnBinTreeConv(Equation->Tree.get()));
        auto* Graph = new TEqnGraph(Content);
        // Hidden explicitly, so that it does not appear when its parent is shown: it serves only
        // to draw the button's picture and to copy the equation.
        Graph->setVisible(false);
        // The graph gets a plain pointer while EqnTrees keeps the tree, so the tree has to outlive
        // the graph.
        Graph->SetEqnBinTree(EqnTrees.back().get());
        auto* Btn = new TGlyphBtn(Content, Graph);
        Btn->move(5, Btn->y());
        connect(Btn, &QPushButton::clicked, this, [this, Btn] { GlyphBtnClick(Btn); });
        Tab.GlyphBtns.push_back(Btn);
    }
    // Recorded before addTab, so that a resize of the viewport from then on finds its tab in
    // eventFilter.
    EqnGraphTabs.push_back(std::move(Tab));
    EqnGraphPageCtrl->addTab(ScrollBox, QStr(Component->Name));
}

// Returns the size the graphs should fill, or an invalid QSize, which UpdateGUI takes as a request
// for the options' font size. A view of 300 by 30, for example, gives an invalid size because its
// height is below 40.
QSize TEquationsViewerForm::FittedSize() const {
    if (!GuiModule().EditorOptions.EqnGraph.OptimisedFontSize || !EquationViewer)
        return {};
    // A view never laid out has no size of its own to fill.
    const QSize View = EquationViewer->EqnGraph->size();
    if (View.width() < 40 || View.height() < 40)
        return {};
    return View;
}

// Options and sizes reach the graphs on every call, because a click copies from the graph and not
// from the button. Only Rebuild redraws the pictures, so a mere resize of the dialog skips that
// work.
void TEquationsViewerForm::UpdateGUI(bool Rebuild) {
    const TEqnGraphOptions& Options = GuiModule().EditorOptions.EqnGraph;
    const QColor Background = QColour(Options.BackgroundColor);
    const QColor Foreground = QColour(Options.ForegroundColor);
    const QSize Fitted = FittedSize();
    for (TEqnGraphTab& Tab : EqnGraphTabs) {
        int Top = 4;
        for (TGlyphBtn* Btn : Tab.GlyphBtns) {
            TEqnGraph* Graph = Btn->EqnGraph;
            Graph->SetOptions(Options, Background, Foreground);
            // As large as in the Equation Viewer: scaled to fill a panel of its size, or at the
            // options' font size.
            Graph->SetOptimisedFontSize(Fitted.isValid());
            if (Fitted.isValid())
                Graph->resize(Fitted);
            if (!Rebuild)
                continue;
            Btn->move(5, Top);
            // Black on white on the buttons, whatever the colours: they stay readable.
            Graph->SetMonochrome(true);
            QImage Picture = Graph->Bitmap();
            // Switched back at once, or a click would copy the equation in black on white.
            Graph->SetMonochrome(false);
            if (Picture.isNull()) {
                Picture = WarningBitmap();
                Btn->setToolTip(Graph->TooLarge()
                                    ? QStringLiteral("This equation is too large to be drawn.")
                                    : QStringLiteral("This equation cannot be drawn."));
            } else {
                Btn->setToolTip(QString());
            }
            // The 16 extra pixels leave a margin around the picture. A picture 34 high makes a
            // button 50 high, so after a first button at 4 the next one starts at 4 + 50 + 4 = 58.
            Btn->resize(Picture.width() + 16, Picture.height() + 16);
            // Kept before the button is stretched: it is the lower limit that lets the button
            // shrink again with the box.
            Btn->NaturalWidth = Btn->width();
            Btn->setIcon(QIcon(QPixmap::fromImage(Picture)));
            Btn->setIconSize(Picture.size());
            Top += Btn->height() + 4;
        }
        UpdateGlyphBtnsWidth(Tab.ScrollBox);
    }
}

// Gives all buttons of a tab one width: that of the viewport less 8, or the widest natural width
// if larger. In a viewport 400 wide, natural widths of 120 and 300 give 392 and a content of
// exactly 400; with 120 and 450 both become 450, and the content of 458 has to scroll.
void TEquationsViewerForm::UpdateGlyphBtnsWidth(QScrollArea* ScrollBox) {
    const auto Tab =
        std::find_if(EqnGraphTabs.begin(), EqnGraphTabs.end(),
                     [ScrollBox](const TEqnGraphTab& Item) { return Item.ScrollBox == ScrollBox; });
    if (Tab == EqnGraphTabs.end())
        return;
    int Width = ScrollBox->viewport()->width() - 8;
    for (const TGlyphBtn* Btn : Tab->GlyphBtns)
        Width = std::max(Width, Btn->NaturalWidth);
    int Bottom = 0;
    for (TGlyphBtn* Btn : Tab->GlyphBtns) {
        if (Btn->width() != Width)
            Btn->resize(Width, Btn->height());
        Bottom = std::max(Bottom, Btn->y() + Btn->height());
    }
    // Last: resizing the content may show or hide a scroll bar, and so come back here.
    const QSize ContentSize(5 + Width + 3, Bottom + 4);
    if (ScrollBox->widget()->size() != ContentSize)
        ScrollBox->widget()->resize(ContentSize);
}

void TEquationsViewerForm::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    FormResize();
}

// Places everything by hand, with about three quarters of the height for the equations. At a
// height of 600 with an OK button 25 high, Available is 563 and the equation tabs get 416; the
// clipboard tabs start at 424 and are 143 high, and OK sits at 571, which leaves 4 below it.
void TEquationsViewerForm::FormResize() {
    const int ClientWidth = width();
    const int Available = height() - (4 + OKBtn->height() + 8);
    const int TabsHeight = (Available - 8) * 3 / 4;
    EqnGraphPageCtrl->setGeometry(4, 4, ClientWidth - 8, TabsHeight);
    ClipboardPageCtrl->setGeometry(4, 4 + TabsHeight + 4, ClientWidth - 8,
                                   Available - TabsHeight - 4);
    OKBtn->move((ClientWidth - OKBtn->width()) / 2,
                ClipboardPageCtrl->y() + ClipboardPageCtrl->height() + 4);
    OptionsBtn->move(4, OKBtn->y());
    UpdateGUI(false);
    if (!ClipboardImage.isNull())
        CenterClipboardPageCtrlTabSheetScrollBoxImage();
}

void TEquationsViewerForm::keyPressEvent(QKeyEvent* Event) {
    // OK is the cancel button too: Escape closes with OK.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        OKBtn->click();
        // Returns so that QDialog does not handle Escape as well, which would reject the dialog.
        return;
    }
    QDialog::keyPressEvent(Event);
}

// Only watches: the event goes on to the base class and the viewport. The viewport already has its
// new size when a resize event arrives, so the methods called here can measure it.
bool TEquationsViewerForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Resize) {
        if (Watched == ClipboardPageCtrlTabSheetScrollBox->viewport()) {
            if (!ClipboardImage.isNull())
                CenterClipboardPageCtrlTabSheetScrollBoxImage();
            else
                SizeClipboardContent();
        } else {
            for (const TEqnGraphTab& Tab : EqnGraphTabs)
                if (Watched == Tab.ScrollBox->viewport()) {
                    UpdateGlyphBtnsWidth(Tab.ScrollBox);
                    break;
                }
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TEquationsViewerForm::GlyphBtnClick(TGlyphBtn* Sender) {
    // In the options' colours, as the graph draws when not on a button.
    Sender->EqnGraph->CopyToClipboard();
}

void TEquationsViewerForm::OptionsBtnClick() {
    const TEqnGraphOptions& Options = GuiModule().EditorOptions.EqnGraph;
    // Options refers to the live settings that the options dialog edits, so the old values are
    // copied first; otherwise the comparisons below would set each value against itself.
    const bool OptimisedFontSize = Options.OptimisedFontSize;
    const int FontSize = Options.FontSize;
    const int SubFontPercentage = Options.SubFontPercentage();
    const bool UseUnderscoreForSub = Options.UseUnderscoreForSub;
    const bool UseGreekSymbols = Options.UseGreekSymbols;
    if (ExecOptionsForm(TOptionsPage::Editor, TEditorOptionsPage::EquationViewer))
        // The colours do not show on the buttons' pictures; the rest changes their drawing.
        UpdateGUI(Options.OptimisedFontSize != OptimisedFontSize || Options.FontSize != FontSize ||
                  Options.SubFontPercentage() != SubFontPercentage ||
                  Options.UseUnderscoreForSub != UseUnderscoreForSub ||
                  Options.UseGreekSymbols != UseGreekSymbols);
    EqnGraphPageCtrl->setFocus();
}

// Brings the pane in line with the clipboard: emptied when there is no picture, left alone when
// the picture is the same, otherwise replaced and scrolled back to its top left corner.
void TEquationsViewerForm::ClipboardChanged() {
    QImage Picture;
    try {
        Picture = QGuiApplication::clipboard()->image();
    } catch (const std::exception&) {
        // A clipboard that cannot be read shows as one without a picture.
        Picture = QImage();
    }
    QLabel* Image = ClipboardPageCtrlTabSheetScrollBoxImage;
    if (Picture.isNull()) {
        // Nothing to show: an empty pane, which no width of the dialog can cut short.
        ClipboardImage = QImage();
        Image->hide();
        Image->setPixmap(QPixmap());
        Image->resize(0, 0);
        // With ClipboardImage already null, the content shrinks to the viewport, and no scroll bar
        // remains from an earlier picture.
        SizeClipboardContent();
        return;
    }
    // The cache keys are compared first because that is cheap; the pixels are compared only when
    // the keys differ. Leaving here keeps the user's scroll position.
    if (!ClipboardImage.isNull() &&
        (Picture.cacheKey() == ClipboardImage.cacheKey() || Picture == ClipboardImage))
        return;
    // Set before the centring below, since SizeClipboardContent allows for the label only when
    // this image is not null.
    ClipboardImage = Picture;
    ClipboardPageCtrlTabSheetScrollBox->horizontalScrollBar()->setValue(0);
    ClipboardPageCtrlTabSheetScrollBox->verticalScrollBar()->setValue(0);
    Image->setPixmap(QPixmap::fromImage(Picture));
    Image->resize(Picture.size());
    CenterClipboardPageCtrlTabSheetScrollBoxImage();
    Image->show();
}

void TEquationsViewerForm::SizeClipboardContent() {
    QSize Size = ClipboardPageCtrlTabSheetScrollBox->viewport()->size();
    // Takes the larger value in each direction: a viewport of 400 by 200 and a picture of 600 by
    // 100 give a content of 600 by 200.
    if (!ClipboardImage.isNull())
        Size = Size.expandedTo(ClipboardPageCtrlTabSheetScrollBoxImage->size());
    if (ClipboardContent->size() != Size)
        ClipboardContent->resize(Size);
}

// Centres the picture in each direction where it fits and puts it at 0 where it does not, so that
// scrolling reaches all of it. The label must have its new size before the call.
void TEquationsViewerForm::CenterClipboardPageCtrlTabSheetScrollBoxImage() {
    QLabel* Image = ClipboardPageCtrlTabSheetScrollBoxImage;
    if (Image->width() <= 0 || Image->height() <= 0)
        return;
    SizeClipboardContent();
    // Measured after the content's size, which may have brought a scroll bar.
    const QSize View = ClipboardPageCtrlTabSheetScrollBox->viewport()->size();
    // For a picture of 600 by 100 in a viewport of 400 by 183, x is 0 and y is 83 / 2 = 41.
    Image->move(Image->width() < View.width() ? (View.width() - Image->width()) / 2 : 0,
                Image->height() < View.height() ? (View.height() - Image->height()) / 2 : 0);
}
