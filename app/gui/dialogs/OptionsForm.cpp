/*
 * Lets the user edit the program's options in a tabbed dialog and stores them when it is accepted.
 * The constructor fills the fields from GuiModule(), and edits then live only in the widgets and
 * in EditedColElems, a working copy of the colour elements. While fields change,
 * EditedEditorOptions and EqnGraphOptionsOfFields turn them back into option values for the
 * samples, and the same two methods supply the values stored at the end. Acceptance runs through
 * done(), which validates, copies everything into GuiModule() and closes; ExecOptionsForm then
 * notifies the observer. The duration and integrator fields come from the TComputationFields base.
 */
#include "OptionsForm.h"

#include "Colours.h"
#include "ComputationFields.h"
#include "EditFields.h"
#include "EqnGraph.h"
#include "GuiModule.h"
#include "QtStrings.h"
#include "SyntaxEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char* const SampleText = "def model sample as\n"
                               "   def comp membrane as\n"
                               "      var V: millivolt {init: -75, pub: out};\n"
                               "      var Cm: microF_per_cm2 {init: 1};\n"
                               "      var i_Na: microA_per_cm2 {pub: in};\n"
                               "\n"
                               "      ode(V, time) = -i_Na/Cm;\n"
                               "   enddef;\n"
                               "enddef;\n";
// The colour sample shows a message's line and a selection.
constexpr int SampleErrorLine = 7;
// Counted from 1, as SampleErrorLine is; UpdateSamples subtracts 1 where the editor counts from 0.
constexpr int SampleSelectionLine = 3;

// The position in this list is the stored caret value, 0 to 3, so reordering the names would
// change what saved options mean.
QStringList CaretShapes() {
    return {QStringLiteral("Vertical line"), QStringLiteral("Horizontal line"),
            QStringLiteral("Half block"), QStringLiteral("Block")};
}

// The box offers 7 to 50, so index = size - 7: size 12 is index 5. A size outside the range
// selects nothing, and index -1 later tells the readers to keep the stored size. Whoever reads the
// box must add the same 7.
QComboBox* NewSizeBox(QWidget* Parent, int Size) {
    auto* Box = new QComboBox(Parent);
    for (int I = 7; I <= 50; ++I)
        Box->addItem(QString::number(I));
    Box->setCurrentIndex(Size >= 7 && Size <= 50 ? Size - 7 : -1);
    return Box;
}

// The buddy makes the label's & shortcut move the focus to Field. The label has no parent until a
// layout takes it.
QLabel* Buddy(const QString& Text, QWidget* Field) {
    auto* Label = new QLabel(Text);
    Label->setBuddy(Field);
    return Label;
}

// The sample is for looking at only: read-only, and without focus so that the Tab key passes it
// by.
TSyntaxEdit* NewSample(QWidget* Parent) {
    auto* Sample = new TSyntaxEdit(Parent, true, QStringLiteral("Sample.cml"));
    Sample->setText(QString::fromLatin1(SampleText));
    Sample->setReadOnly(true);
    Sample->setMinimumHeight(150);
    Sample->setFocusPolicy(Qt::NoFocus);
    return Sample;
}

} // namespace

// The order matters. EditedColElems must be filled before the colour fields are shown from it, and
// the pages must all exist before UpdateSamples, which reads fields from the General, Display,
// Colour and Equation Viewer pages in one go. The page methods connect their signals after setting
// the initial values, so no handler reaches a field that hasn't been made yet.
TOptionsForm::TOptionsForm(QWidget* Parent, TOptionsPage Page, TEditorOptionsPage SubPage)
    : QDialog(Parent), TComputationFields(this, RunParametersFrom(GuiModule().ComputationOptions)) {
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Options"));
    EditedColElems = GuiModule().EditorOptions.Colour.EditorColElemOptionsList;

    Pages = new QTabWidget(this);
    Pages->addTab(NewInternetPage(), QStringLiteral("Internet"));
    EditorPages = new QTabWidget;
    EditorPages->addTab(NewEditorGeneralPage(), QStringLiteral("General"));
    EditorPages->addTab(NewEditorDisplayPage(), QStringLiteral("Display"));
    EditorPages->addTab(NewEditorColourPage(), QStringLiteral("Colour"));
    EditorPages->addTab(NewEquationViewerPage(), QStringLiteral("Equation Viewer"));
    Pages->addTab(EditorPages, QStringLiteral("Editor"));
    ComputationPages = new QTabWidget;
    ComputationPages->addTab(NewComputationGeneralPage(), QStringLiteral("General"));
    ComputationPages->addTab(NewComputationReactionPage(), QStringLiteral("Reaction"));
    ComputationPages->addTab(new QWidget, QStringLiteral("Diffusion"));
    Pages->addTab(ComputationPages, QStringLiteral("Computation"));
    // The enumerators' values serve as tab indexes, so the order of the addTab calls has to agree
    // with TOptionsPage and TEditorOptionsPage. SubPage counts only when Page is Editor.
    Pages->setCurrentIndex(static_cast<int>(Page));
    if (Page == TOptionsPage::Editor)
        EditorPages->setCurrentIndex(static_cast<int>(SubPage));

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Pages);
    Layout->addWidget(OkCancelButtons(this));

    // These three calls set the initial state that the signal handlers maintain from here on.
    UpdateInternetFields();
    UpdateColourFields();
    UpdateSamples();
}

QWidget* TOptionsForm::NewInternetPage() {
    const TInternetOptions& Options = GuiModule().InternetOptions;
    auto* Page = new QWidget;
    CheckForNewerVersion = new QCheckBox(QStringLiteral("Check for a &newer version at startup"));
    CheckForNewerVersion->setChecked(Options.CheckForNewerVersionAtStartup);
    ConnectThroughProxy = new QCheckBox(QStringLiteral("Connect through &proxy server"));
    ConnectThroughProxy->setChecked(Options.ConnectThroughProxyServer);
    ProxyServer = new QLineEdit(QStr(Options.ProxyServer));
    EditFieldForInternetIdentifier(ProxyServer);
    ProxyPort = new QLineEdit(QString::number(Options.ProxyPort));
    EditFieldForPositiveInteger(ProxyPort);
    ProxyPort->setMaximumWidth(80);
    ProxyMethod = new QComboBox;
    ProxyMethod->addItems({QStringLiteral("Basic"), QStringLiteral("NTLM")});
    // A stored method other than exactly "NTLM" shows as Basic, and accepting the dialog then
    // stores "Basic".
    ProxyMethod->setCurrentIndex(Options.ProxyAuthenticationMethod == "NTLM" ? 1 : 0);
    ProxyUsername = new QLineEdit(QStr(Options.ProxyAuthenticationUsername));
    EditFieldForInternetIdentifier(ProxyUsername);
    // The password as loaded is remembered so that CopyFields can tell whether the user changed
    // it.
    InitialPassword = GuiModule().ProxyPassword();
    ProxyPassword = new QLineEdit(InitialPassword);
    EditFieldForPassword(ProxyPassword);
    AskForPassword = new QCheckBox(QStringLiteral("Ask &for password"));
    AskForPassword->setChecked(Options.ProxyAuthenticationAskForPassword);

    auto* Proxy = new QGroupBox(QStringLiteral("Proxy server"));
    auto* Form = new QFormLayout(Proxy);
    Form->addRow(Buddy(QStringLiteral("&Server:"), ProxyServer), ProxyServer);
    Form->addRow(Buddy(QStringLiteral("P&ort:"), ProxyPort), ProxyPort);
    Form->addRow(Buddy(QStringLiteral("Authentication &method:"), ProxyMethod), ProxyMethod);
    Form->addRow(Buddy(QStringLiteral("&User name:"), ProxyUsername), ProxyUsername);
    Form->addRow(Buddy(QStringLiteral("Pass&word:"), ProxyPassword), ProxyPassword);
    Form->addRow(QString(), AskForPassword);
    auto* Layout = new QVBoxLayout(Page);
    Layout->addWidget(CheckForNewerVersion);
    Layout->addWidget(ConnectThroughProxy);
    Layout->addWidget(Proxy);
    Layout->addStretch();
    // Enabling depends on these boxes; the constructor makes the first call, once the page is
    // built.
    for (QCheckBox* Box : {ConnectThroughProxy, AskForPassword})
        connect(Box, &QCheckBox::toggled, this, &TOptionsForm::UpdateInternetFields);
    connect(ProxyMethod, &QComboBox::currentIndexChanged, this,
            &TOptionsForm::UpdateInternetFields);
    return Page;
}

// The password needs both conditions: with the proxy on and "Ask for password" ticked, the other
// proxy fields are enabled but the password is not. Enabling also decides validation, because
// ValidFields skips disabled proxy fields.
void TOptionsForm::UpdateInternetFields() {
    // The platform's NTLM needs the user name and password as Basic does.
    const bool Proxy = ConnectThroughProxy->isChecked();
    // The list's type is spelled out because the fields are pointers to different classes, from
    // which no common element type would be deduced.
    for (QWidget* Field : std::initializer_list<QWidget*>{ProxyServer, ProxyPort, ProxyMethod,
                                                          ProxyUsername, AskForPassword})
        Field->setEnabled(Proxy);
    ProxyPassword->setEnabled(Proxy && !AskForPassword->isChecked());
}

QWidget* TOptionsForm::NewEditorGeneralPage() {
    const TEditorGeneralOptions& Options = GuiModule().EditorOptions.General;
    auto* Page = new QWidget;
    const auto Box = [](const QString& Text, bool On) {
        auto* Check = new QCheckBox(Text);
        Check->setChecked(On);
        return Check;
    };
    InsertMode = Box(QStringLiteral("&Insert mode"), Options.InsertMode);
    GroupUndo = Box(QStringLiteral("&Group undo"), Options.GroupUndo);
    CursorBeyondEOF = Box(QStringLiteral("Cursor beyond &EOF"), Options.CursorBeyondEOF);
    AutoIndentMode = Box(QStringLiteral("&Auto indent mode"), Options.AutoIndentMode);
    SmartTabs = Box(QStringLiteral("S&mart tabs"), Options.SmartTabs);
    BackspaceUnindents = Box(QStringLiteral("&Backspace unindents"), Options.BackspaceUnindents);
    ShowScrollHint = Box(QStringLiteral("Show scroll &hint"), Options.ShowScrollHint);
    InsertCaret = new QComboBox;
    InsertCaret->addItems(CaretShapes());
    // A stored value above 3 has no name in the list, so nothing is selected and
    // EditedEditorOptions leaves that value alone.
    InsertCaret->setCurrentIndex(Options.InsertCaret <= 3 ? Options.InsertCaret : -1);
    OverwriteCaret = new QComboBox;
    OverwriteCaret->addItems(CaretShapes());
    OverwriteCaret->setCurrentIndex(Options.OverwriteCaret <= 3 ? Options.OverwriteCaret : -1);
    TabIndent = new QLineEdit(QString::number(Options.TabIndent));
    EditFieldForStrictlyPositiveInteger(TabIndent);
    TabIndent->setMaximumWidth(60);

    auto* Layout = new QGridLayout(Page);
    int Row = 0;
    // The seven boxes take rows 0 to 6, so Row ends at 7; the stretch given to that empty row
    // below keeps the boxes together at the top.
    for (QCheckBox* Check : {InsertMode, GroupUndo, CursorBeyondEOF, AutoIndentMode, SmartTabs,
                             BackspaceUnindents, ShowScrollHint})
        Layout->addWidget(Check, Row++, 0);
    auto* Carets = new QGroupBox(QStringLiteral("Caret"));
    auto* CaretForm = new QFormLayout(Carets);
    CaretForm->addRow(Buddy(QStringLiteral("Insert c&aret:"), InsertCaret), InsertCaret);
    CaretForm->addRow(Buddy(QStringLiteral("O&verwrite caret:"), OverwriteCaret), OverwriteCaret);
    Layout->addWidget(Carets, 0, 1, 4, 1, Qt::AlignTop);
    auto* TabForm = new QFormLayout;
    TabForm->addRow(Buddy(QStringLiteral("&Tab indent:"), TabIndent), TabIndent);
    Layout->addLayout(TabForm, 4, 1);
    Layout->setRowStretch(Row, 1);
    return Page;
}

QWidget* TOptionsForm::NewEditorDisplayPage() {
    const TEditorDisplayOptions& Options = GuiModule().EditorOptions.Display;
    auto* Page = new QWidget;
    ShowRightMargin = new QCheckBox(QStringLiteral("Show &right margin"));
    ShowRightMargin->setChecked(Options.ShowRightMargin);
    RightMargin = new QLineEdit(QString::number(Options.RightMargin));
    EditFieldForPositiveInteger(RightMargin);
    RightMargin->setMaximumWidth(60);
    ShowGutter = new QCheckBox(QStringLiteral("Show &gutter"));
    ShowGutter->setChecked(Options.ShowGutter);
    GutterWidth = new QLineEdit(QString::number(Options.GutterWidth));
    EditFieldForPositiveInteger(GutterWidth);
    GutterWidth->setMaximumWidth(60);

    FontName = new QComboBox;
    QStringList Fonts;
    // The editor is offered fixed-pitch fonts only, and families whose names start with "WST_" are
    // left out.
    for (const QString& Family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(Family) && !Family.startsWith(QLatin1String("WST_")))
            Fonts << Family;
    // The stored font stays the setting; where it is not installed, the font that stands in
    // for it is shown.
    StoredFontName = QStr(Options.FontName);
    // QFontInfo tells which family is really used, not which was asked for. It is added to the
    // list if the filter above dropped it, so the indexOf below finds it.
    const QString Shown = QFontInfo(TSyntaxEdit::EditorFont(Options)).family();
    if (!Fonts.contains(Shown))
        Fonts << Shown;
    Fonts.sort(Qt::CaseInsensitive);
    FontName->addItems(Fonts);
    FontName->setCurrentIndex(Fonts.indexOf(Shown));
    InitialFontIndex = FontName->currentIndex();
    FontSize = NewSizeBox(Page, Options.FontSize);
    DisplaySample = NewSample(Page);

    auto* Layout = new QGridLayout(Page);
    auto* Margin = new QGroupBox(QStringLiteral("Margin and gutter"));
    auto* MarginForm = new QFormLayout(Margin);
    MarginForm->addRow(ShowRightMargin);
    MarginForm->addRow(Buddy(QStringLiteral("Right &margin:"), RightMargin), RightMargin);
    MarginForm->addRow(ShowGutter);
    MarginForm->addRow(Buddy(QStringLiteral("Gutter &width:"), GutterWidth), GutterWidth);
    auto* Font = new QGroupBox(QStringLiteral("Font"));
    auto* FontForm = new QFormLayout(Font);
    FontForm->addRow(Buddy(QStringLiteral("&Font:"), FontName), FontName);
    FontForm->addRow(Buddy(QStringLiteral("&Size:"), FontSize), FontSize);
    Layout->addWidget(Margin, 0, 0);
    Layout->addWidget(Font, 0, 1, Qt::AlignTop);
    Layout->addWidget(DisplaySample, 1, 0, 1, 2);
    Layout->setRowStretch(1, 1);

    // Connected last, since UpdateSamples reads fields of pages that are built after this one.
    for (QCheckBox* Check : {ShowRightMargin, ShowGutter})
        connect(Check, &QCheckBox::toggled, this, &TOptionsForm::UpdateSamples);
    for (QLineEdit* Field : {RightMargin, GutterWidth})
        connect(Field, &QLineEdit::textChanged, this, &TOptionsForm::UpdateSamples);
    for (QComboBox* Box : {FontName, FontSize})
        connect(Box, &QComboBox::currentIndexChanged, this, &TOptionsForm::UpdateSamples);
    return Page;
}

QWidget* TOptionsForm::NewEditorColourPage() {
    auto* Page = new QWidget;
    Elements = new QListWidget;
    // An item's text doubles as the key under which UpdateColourFields and ColourFieldChanged find
    // the element, so it must stay the untranslated name.
    for (const std::string& Name : TEditorColElemOptionsList::CreationOrder())
        Elements->addItem(QStr(Name));
    Elements->setMaximumWidth(160);
    Background = new TColourBox;
    Foreground = new TColourBox;
    Bold = new QCheckBox(QStringLiteral("&Bold"));
    Italic = new QCheckBox(QStringLiteral("&Italic"));
    Underline = new QCheckBox(QStringLiteral("&Underline"));
    ColourSample = NewSample(Page);

    auto* Colours = new QGroupBox(QStringLiteral("Colours"));
    auto* ColourForm = new QFormLayout(Colours);
    ColourForm->addRow(Buddy(QStringLiteral("Bac&kground:"), Background), Background);
    ColourForm->addRow(Buddy(QStringLiteral("&Foreground:"), Foreground), Foreground);
    auto* Style = new QGroupBox(QStringLiteral("Font style"));
    auto* StyleLayout = new QVBoxLayout(Style);
    for (QCheckBox* Check : {Bold, Italic, Underline})
        StyleLayout->addWidget(Check);
    auto* Layout = new QGridLayout(Page);
    Layout->addWidget(Buddy(QStringLiteral("&Element:"), Elements), 0, 0);
    Layout->addWidget(Elements, 1, 0, 2, 1);
    Layout->addWidget(Colours, 1, 1);
    Layout->addWidget(Style, 2, 1, Qt::AlignTop);
    Layout->addWidget(ColourSample, 3, 0, 1, 2);
    Layout->setRowStretch(3, 1);
    // An element is selected from the start, so the constructor's UpdateColourFields has one to
    // show.
    Elements->setCurrentRow(0);

    connect(Elements, &QListWidget::currentRowChanged, this, &TOptionsForm::UpdateColourFields);
    for (TColourBox* Box : {Background, Foreground})
        connect(Box, &TColourBox::ColourChanged, this, &TOptionsForm::ColourFieldChanged);
    for (QCheckBox* Check : {Bold, Italic, Underline})
        connect(Check, &QCheckBox::toggled, this, &TOptionsForm::ColourFieldChanged);
    return Page;
}

// Shows the selected element in the fields, taking it from the working copy, so earlier edits made
// in this dialog reappear when the user comes back to an element.
void TOptionsForm::UpdateColourFields() {
    const QListWidgetItem* Item = Elements->currentItem();
    if (!Item)
        return;
    const std::string Name = StdStr(Item->text());
    // The result of Find is dereferenced unchecked: each name in the list must have an entry in
    // EditedColElems.
    const TEditorColElemOptions& Element = *EditedColElems.Find(Name);
    // Setting a box emits toggled, which would run ColourFieldChanged with the fields half filled.
    // Going from an italic element to a bold one, Bold switches on while Italic is still ticked;
    // without the flag, bold and italic would be stored in the new element, and the italic would
    // stick.
    FillingColourFields = true;
    Background->SetColour(Element.Background);
    Foreground->SetColour(Element.Foreground);
    Bold->setChecked((Element.FontStyle & fsBold) != 0);
    Italic->setChecked((Element.FontStyle & fsItalic) != 0);
    Underline->setChecked((Element.FontStyle & fsUnderline) != 0);
    FillingColourFields = false;
    // What an element's use has no room for cannot be chosen.
    Background->setEnabled(Name != ColElems::RightMargin);
    // The name is compared, not the row, so the order of the list doesn't matter here.
    Foreground->setEnabled(Name != ColElems::Gutter && Name != ColElems::ScrollHint);
    const bool Styled = Name != ColElems::SelectedText && Name != ColElems::RightMargin &&
                        Name != ColElems::Gutter && Name != ColElems::ScrollHint;
    for (QCheckBox* Check : {Bold, Italic, Underline})
        Check->setEnabled(Styled);
}

// Writes all the fields back to the selected element of the working copy. The disabled ones still
// hold that element's own values, so storing them changes nothing.
void TOptionsForm::ColourFieldChanged() {
    const QListWidgetItem* Item = Elements->currentItem();
    if (FillingColourFields || !Item)
        return;
    TEditorColElemOptions& Element = *EditedColElems.Find(StdStr(Item->text()));
    Element.Background = Background->Colour();
    Element.Foreground = Foreground->Colour();
    // The style is rebuilt from the three boxes alone; other bits it may have held are not kept.
    Element.FontStyle = static_cast<uint8_t>((Bold->isChecked() ? fsBold : 0) |
                                             (Italic->isChecked() ? fsItalic : 0) |
                                             (Underline->isChecked() ? fsUnderline : 0));
    UpdateSamples();
}

QWidget* TOptionsForm::NewEquationViewerPage() {
    const TEqnGraphOptions& Options = GuiModule().EditorOptions.EqnGraph;
    auto* Page = new QWidget;
    OptimisedFontSize = new QCheckBox(QStringLiteral("Op&timised font size"));
    OptimisedFontSize->setChecked(Options.OptimisedFontSize);
    EqnFontSize = NewSizeBox(Page, Options.FontSize);
    SubFontPercentage = new QScrollBar(Qt::Horizontal);
    // The bar moves in tens of percent: 1 to 9 stand for 10% to 90%.
    SubFontPercentage->setRange(1, 9);
    SubFontPercentage->setPageStep(1);
    // The division drops the units, so a stored 65 shows as 60%, and accepting the dialog stores
    // 60. A value below 10 gives 0, which the bar raises to 1.
    SubFontPercentage->setValue(Options.SubFontPercentage() / 10);
    SubFontPercentageValue = new QLabel;
    SubFontPercentageValue->setMinimumWidth(40);
    const auto ShowPercentage = [this] {
        // arg() replaces %1 and leaves the last % as a sign: position 6 reads "60%".
        SubFontPercentageValue->setText(QStringLiteral("%1%").arg(SubFontPercentage->value() * 10));
    };
    connect(SubFontPercentage, &QScrollBar::valueChanged, this, ShowPercentage);
    // Called once by hand, because the value was set before the connection was made and the label
    // would otherwise stay empty.
    ShowPercentage();
    UseUnderscoreForSub = new QCheckBox(QStringLiteral("Use &underscore for subscripts"));
    UseUnderscoreForSub->setChecked(Options.UseUnderscoreForSub);
    UseGreekSymbols = new QCheckBox(QStringLiteral("Use &Greek symbols"));
    UseGreekSymbols->setChecked(Options.UseGreekSymbols);
    EqnBackground = new TColourBox;
    EqnBackground->SetColour(Options.BackgroundColor);
    EqnForeground = new TColourBox;
    EqnForeground->SetColour(Options.ForegroundColor);
    // The sample equation: dm/dt = alpha_m (1 - m) - beta_m m.
    auto* SampleFrame = new QFrame;
    SampleFrame->setObjectName(QStringLiteral("EquationSampleFrame"));
    SampleFrame->setFrameShape(QFrame::StyledPanel);
    SampleFrame->setFrameShadow(QFrame::Sunken);
    SampleFrame->setMinimumHeight(90);
    EqnSample = new TEqnGraph;
    EqnSample->setObjectName(QStringLiteral("EquationSample"));
    EqnSample->SetInvalidBitmap(WarningBitmap());
    auto* SampleLayout = new QVBoxLayout(SampleFrame);
    SampleLayout->setContentsMargins(1, 1, 1, 1);
    SampleLayout->addWidget(EqnSample);
    // The form keeps the parsed tree in EqnSampleTree and the graph gets a bare pointer to it, so
    // the tree must not be reset while the sample can still draw it.
    CellMLEqnASCIIToCellMLEqnBinTree("ode(m, t) = alpha_m*(1{dimensionless}-m)-beta_m*m;",
                                     EqnSampleTree);
    EqnSample->SetEqnBinTree(EqnSampleTree.get());
    for (QCheckBox* Box : {OptimisedFontSize, UseUnderscoreForSub, UseGreekSymbols})
        connect(Box, &QCheckBox::toggled, this, &TOptionsForm::UpdateEqnSample);
    connect(EqnFontSize, &QComboBox::currentIndexChanged, this, &TOptionsForm::UpdateEqnSample);
    connect(SubFontPercentage, &QScrollBar::valueChanged, this, &TOptionsForm::UpdateEqnSample);
    for (TColourBox* Box : {EqnBackground, EqnForeground})
        connect(Box, &TColourBox::ColourChanged, this, &TOptionsForm::UpdateEqnSample);
    // The first drawing reads each field of this page that affects the equation, so it has to come
    // after they are all made and filled.
    UpdateEqnSample();

    auto* Percentage = new QWidget;
    auto* PercentageLayout = new QHBoxLayout(Percentage);
    PercentageLayout->setContentsMargins(0, 0, 0, 0);
    PercentageLayout->addWidget(SubFontPercentage, 1);
    PercentageLayout->addWidget(SubFontPercentageValue);
    auto* Form = new QFormLayout;
    Form->addRow(OptimisedFontSize);
    Form->addRow(Buddy(QStringLiteral("Font si&ze:"), EqnFontSize), EqnFontSize);
    Form->addRow(Buddy(QStringLiteral("Sub font &percentage:"), SubFontPercentage), Percentage);
    Form->addRow(UseUnderscoreForSub);
    Form->addRow(UseGreekSymbols);
    Form->addRow(Buddy(QStringLiteral("Bac&kground:"), EqnBackground), EqnBackground);
    Form->addRow(Buddy(QStringLiteral("&Foreground:"), EqnForeground), EqnForeground);
    auto* Note = new QLabel(
        QStringLiteral("Note: use Alt+E and Alt+Shift+E to change the way the equation viewer is "
                       "to format an equation"));
    Note->setWordWrap(true);
    auto* Layout = new QVBoxLayout(Page);
    Layout->addLayout(Form);
    Layout->addWidget(Note);
    Layout->addWidget(SampleFrame, 1);
    return Page;
}

// Overwrites only what this page edits; the caller passes in a copy of the stored options, so the
// rest survives. With no font size selected the size stays too, while index 5 gives 5 + 7 = 12.
void TOptionsForm::EqnGraphOptionsOfFields(TEqnGraphOptions& Options) const {
    Options.OptimisedFontSize = OptimisedFontSize->isChecked();
    if (EqnFontSize->currentIndex() >= 0)
        Options.FontSize = EqnFontSize->currentIndex() + 7;
    Options.SetSubFontPercentage(SubFontPercentage->value() * 10);
    Options.UseUnderscoreForSub = UseUnderscoreForSub->isChecked();
    Options.UseGreekSymbols = UseGreekSymbols->isChecked();
    Options.BackgroundColor = EqnBackground->Colour();
    Options.ForegroundColor = EqnForeground->Colour();
}

// Works on a local copy: the stored options don't change while the user tries things out.
void TOptionsForm::UpdateEqnSample() {
    TEqnGraphOptions Options = GuiModule().EditorOptions.EqnGraph;
    EqnGraphOptionsOfFields(Options);
    EqnSample->SetOptions(Options, QColour(Options.BackgroundColor),
                          QColour(Options.ForegroundColor));
}

QWidget* TOptionsForm::NewComputationGeneralPage() {
    auto* Page = new QWidget;
    AskForConfirmation =
        new QCheckBox(QStringLiteral("Ask for &confirmation (single cell modelling only)"));
    AskForConfirmation->setChecked(GuiModule().ComputationOptions.General.AskForConfirmation);
    auto* Form = new QFormLayout(Page);
    Form->addRow(AskForConfirmation);
    // The duration rows belong to the TComputationFields base, whose Read later collects them in
    // CopyFields.
    AddDurationRows(Form);
    return Page;
}

QWidget* TOptionsForm::NewComputationReactionPage() {
    auto* Page = new QWidget;
    // The code the model is compiled to: the x87 tier compiles at once, the optimised one (LLVM)
    // takes a moment longer and then runs several times as fast; automatic weighs the two for
    // each run.
    Tier = new QComboBox;
    Tier->addItem(QStringLiteral("Automatic"), static_cast<int>(TTier::Auto));
    Tier->addItem(QStringLiteral("x87 (quick to compile)"), static_cast<int>(TTier::X87));
    Tier->addItem(QStringLiteral("Optimised (quick to run)"), static_cast<int>(TTier::Optimised));
    // The tier is looked up by the value attached to each item, not by position, so items can be
    // reordered freely. A value that isn't listed gives -1, and CopyFields then keeps the stored
    // tier.
    Tier->setCurrentIndex(
        Tier->findData(static_cast<int>(GuiModule().ComputationOptions.Reaction.Tier)));
    auto* Form = new QFormLayout(Page);
    AddIntegratorRows(Form);
    Form->addRow(Buddy(QStringLiteral("Compiled &code:"), Tier), Tier);
    return Page;
}

// Starts from the stored options and replaces what the fields can express. It also runs on
// half-typed input, for the samples, so a number that doesn't parse leaves the stored value in
// place instead of failing.
TEditorOptions TOptionsForm::EditedEditorOptions() const {
    TEditorOptions Options = GuiModule().EditorOptions;
    TEditorGeneralOptions& General = Options.General;
    General.InsertMode = InsertMode->isChecked();
    General.GroupUndo = GroupUndo->isChecked();
    General.CursorBeyondEOF = CursorBeyondEOF->isChecked();
    General.AutoIndentMode = AutoIndentMode->isChecked();
    General.SmartTabs = SmartTabs->isChecked();
    General.BackspaceUnindents = BackspaceUnindents->isChecked();
    General.ShowScrollHint = ShowScrollHint->isChecked();
    if (InsertCaret->currentIndex() >= 0)
        General.InsertCaret = static_cast<uint8_t>(InsertCaret->currentIndex());
    if (OverwriteCaret->currentIndex() >= 0)
        General.OverwriteCaret = static_cast<uint8_t>(OverwriteCaret->currentIndex());
    bool Ok = false;
    // An empty field or "0" keeps the stored indent; toInt sets Ok anew on each call, so one flag
    // serves the three numbers.
    if (const int Value = TabIndent->text().toInt(&Ok); Ok && Value > 0)
        General.TabIndent = Value;
    TEditorDisplayOptions& Display = Options.Display;
    Display.ShowRightMargin = ShowRightMargin->isChecked();
    if (const int Value = RightMargin->text().toInt(&Ok); Ok)
        Display.RightMargin = Value;
    Display.ShowGutter = ShowGutter->isChecked();
    if (const int Value = GutterWidth->text().toInt(&Ok); Ok)
        Display.GutterWidth = Value;
    // A changed selection is the only thing that replaces the stored font name; see
    // InitialFontIndex.
    if (FontName->currentIndex() != InitialFontIndex && FontName->currentIndex() >= 0)
        Display.FontName = StdStr(FontName->currentText());
    if (FontSize->currentIndex() >= 0)
        Display.FontSize = FontSize->currentIndex() + 7;
    // The colours come from the working copy, as the fields show only one element at a time.
    Options.Colour.EditorColElemOptionsList = EditedColElems;
    EqnGraphOptionsOfFields(Options.EqnGraph);
    return Options;
}

// Runs after each change on the Display and Colour pages and brings both samples up to date, as
// they share one set of options. The options go in first, then the marks, and the scroll position
// last.
void TOptionsForm::UpdateSamples() {
    const TEditorOptions Options = EditedEditorOptions();
    for (TSyntaxEdit* Sample : {DisplaySample, ColourSample}) {
        Sample->SetOptions(Options);
        // The sample is read-only: it shows the insert caret and a fixed view.
        Sample->setOverwriteMode(false);
    }
    ColourSample->HighlightMsg(SampleErrorLine, 1);
    ColourSample->setSelection(SampleSelectionLine - 1, 10, SampleSelectionLine - 1, 11);
    // Selecting text can scroll the view, so both samples are put back to the top left only now.
    for (TSyntaxEdit* Sample : {DisplaySample, ColourSample}) {
        Sample->setFirstVisibleLine(0);
        // The UL suffix picks the integer overload of SendScintilla; a plain 0 could also be taken
        // for a pointer.
        Sample->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, 0UL);
    }
}

// Disabled proxy fields are passed over, so a leftover entry there can't block the dialog when no
// proxy is used. Each check returns at once on failure, so a later field isn't checked until the
// earlier ones are valid. The base's CheckValidity covers the computation fields.
bool TOptionsForm::ValidFields() {
    // In the order of the pages; the first invalid field keeps the dialog open.
    if (ProxyServer->isEnabled() && !CheckInternetIdentifierValidity(ProxyServer))
        return false;
    if (ProxyPort->isEnabled() && !CheckPositiveIntegerValidity(ProxyPort))
        return false;
    if (ProxyUsername->isEnabled() && !CheckInternetIdentifierValidity(ProxyUsername))
        return false;
    if (!CheckStrictlyPositiveIntegerValidity(TabIndent) ||
        !CheckPositiveIntegerValidity(RightMargin) || !CheckPositiveIntegerValidity(GutterWidth))
        return false;
    return CheckValidity();
}

// Expects ValidFields to have passed. Nothing here stops halfway: if the new password can't be
// protected, a warning appears and the other options are stored all the same.
void TOptionsForm::CopyFields() {
    TInternetOptions& Internet = GuiModule().InternetOptions;
    Internet.CheckForNewerVersionAtStartup = CheckForNewerVersion->isChecked();
    Internet.ConnectThroughProxyServer = ConnectThroughProxy->isChecked();
    Internet.ProxyServer = StdStr(ProxyServer->text());
    bool Ok = false;
    // The port is not validated while the proxy is off, so it may be empty or unreadable here; the
    // stored port then stays.
    if (const int Port = ProxyPort->text().toInt(&Ok); Ok)
        Internet.ProxyPort = Port;
    // The item's text is what gets stored, and NewInternetPage compares it with "NTLM", so the two
    // must be changed together.
    Internet.ProxyAuthenticationMethod = StdStr(ProxyMethod->currentText());
    Internet.ProxyAuthenticationUsername = StdStr(ProxyUsername->text());
    Internet.ProxyAuthenticationAskForPassword = AskForPassword->isChecked();
    // The password is kept protected; an unchanged one keeps its stored form.
    if (ProxyPassword->text() != InitialPassword &&
        !GuiModule().SetProxyPassword(ProxyPassword->text()))
        GuiModule().Dialogs->Warning(
            QStringLiteral("The proxy password could not be protected, so it was not kept."));

    // The edited options are built completely from the old ones before the assignment replaces
    // them.
    GuiModule().EditorOptions = EditedEditorOptions();

    TComputationOptions& Computation = GuiModule().ComputationOptions;
    Computation.General.AskForConfirmation = AskForConfirmation->isChecked();
    // The fields read as a run's parameters; the setters take them back.
    TRunParameters Values = RunParametersFrom(Computation);
    // Values starts with the stored parameters, so whatever Read doesn't set goes back unchanged.
    Read(Values);
    Computation.General.SetDuration(Values.Duration);
    Computation.General.SetOutput(Values.Output);
    Computation.Reaction.Integrator = Values.Integrator;
    Computation.Reaction.SetTimeStep(Values.TimeStep);
    Computation.Reaction.SetRelativeTolerance(Values.RelativeTolerance);
    Computation.Reaction.SetAbsoluteTolerance(Values.AbsoluteTolerance);
    Computation.Reaction.SetMaximumStep(Values.MaximumStep);
    // With nothing selected, currentData() would be empty and convert to 0, so the index is
    // checked first.
    if (Tier->currentIndex() >= 0)
        Computation.Reaction.Tier = static_cast<TTier>(Tier->currentData().toInt());
}

// QDialog's accept and reject both end here, which makes this the one place to hold the dialog
// open: returning without calling QDialog::done leaves it on screen with the input intact. A
// cancelled dialog skips validation and copying.
void TOptionsForm::done(int Result) {
    if (Result == QDialog::Accepted) {
        if (!ValidFields())
            return;
        CopyFields();
    }
    QDialog::done(Result);
}

// Returns true only when the options were stored. GuiModule().Dialogs must be set, as it supplies
// the parent window.
bool ExecOptionsForm(TOptionsPage Page, TEditorOptionsPage SubPage) {
    TOptionsForm Form(GuiModule().Dialogs->Parent, Page, SubPage);
    if (Form.exec() != QDialog::Accepted)
        return false;
    // The observer is optional. It is told after exec() returns, when CopyFields has finished, so
    // it reads the new options.
    if (GuiModule().Observer)
        GuiModule().Observer->OptionsChanged();
    return true;
}
