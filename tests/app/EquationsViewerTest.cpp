// The Equations Viewer dialog, offscreen: its tabs and equation buttons, the clipboard pane, the
// layout and the Options dialog reached from it.

#include "CellMLFileToCellMLAPIEngine.h"
#include "CellMLModel.h"
#include "Colours.h"
#include "CommonModule.h"
#include "EqnGraph.h"
#include "EqnPainter.h"
#include "EquationViewerFrame.h"
#include "EquationsViewerForm.h"
#include "GuiModule.h"
#include "OptionsForm.h"
#include "QtStrings.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Ends in a slash so that Model() can append a bare file name to it. ZYM_SHARED_MODELS has to
// expand to a string literal, as it is joined to the rest at compile time. The folder may be
// absent, so the rows that read from it look for it first and skip.
const QString RealModels = QStringLiteral(ZYM_SHARED_MODELS "/real/");

// As stored: 0x00BBGGRR.
constexpr TColour Yellow = 0x0000FFFF;

// A picture of one colour, for the clipboard.
QImage Filled(int Width, int Height, Qt::GlobalColor Colour) {
    // A new QImage holds undefined pixels until it is filled. RGB32 has no alpha, so the colour
    // comes back from the clipboard as it was put there.
    QImage Picture(Width, Height, QImage::Format_RGB32);
    Picture.fill(Colour);
    return Picture;
}

} // namespace

// Each test reads a model, builds the dialog on Owner, drives it through clicks, the clipboard or
// a resize, and compares the result with sizes and pictures worked out here. The model is a local
// declared before the dialog, so it is destroyed after it. Editor options and the clipboard are
// shared by the whole process: init() puts them back before each test and each data row, and a
// test that wants its own sets them before it builds the dialog.
class TEquationsViewerTest : public QObject {
    Q_OBJECT

    QTemporaryDir Folder;
    // The tests count on what this file holds: the tabs "alpha" and "zeta", two equations in
    // "zeta" and three in all, which leaves one for "alpha". Changing the file means changing
    // those numbers as well.
    const QString SmallModelFile = QStringLiteral(ZYM_TEST_DATA "/equations_viewer.cellml");
    // Parent of the dialogs, made anew for each test. Its geometry decides the size and place in
    // which a dialog opens, and a child added to it goes with it in cleanup().
    std::unique_ptr<QWidget> Owner;

    // The model of a file, as read for the dialog; null when it cannot be read.
    static std::unique_ptr<TCellMLModel> ReadModel(const QString& FileName) {
        // The reader fills the model through a plain pointer while this function keeps the
        // ownership, so the model has to exist before the reader does.
        auto Model = std::make_unique<TCellMLModel>(StdStr(FileName));
        TCellMLFileToCellMLAPIEngine Reader(StdStr(FileName), true, Model.get());
        Reader.Execute();
        // A failed read drops the half-filled model and gives null, which the callers catch with
        // QVERIFY before they build a dialog on it.
        return Reader.ErrorFound ? nullptr : std::move(Model);
    }

    // The fixture, or a published model.
    std::unique_ptr<TCellMLModel> Model(const QString& Name) {
        // "small" stands for the fixture; any other name is taken as a file name within
        // RealModels.
        return ReadModel(Name == QLatin1String("small") ? SmallModelFile : RealModels + Name);
    }

    // The picture of a graph with its monochrome setting on, which is what the buttons show. The
    // setting is put back to false, not to its former value, so the graph must come in with it
    // off; CheckPictures() verifies that before it calls here.
    static QImage Monochrome(TEqnGraph* Graph) {
        Graph->SetMonochrome(true);
        const QImage Picture = Graph->Bitmap();
        Graph->SetMonochrome(false);
        return Picture;
    }

    // Whether the clipboard pane shows nothing: no text at all, whatever its width, and no
    // picture.
    static bool ClipboardPaneEmpty(const TEquationsViewerForm& Form) {
        // Label texts are checked even on hidden labels, so a text left in a hidden one counts as
        // not empty. The second loop relies on isVisible(), which is false for everything in a
        // window that is not shown: call this only after Show(), or a picture in the pane would go
        // unnoticed.
        QWidget* Content = Form.ClipboardPageCtrlTabSheetScrollBox->widget();
        for (const QLabel* Label : Content->findChildren<QLabel*>())
            if (!Label->text().isEmpty())
                return false;
        for (const QWidget* Child : Content->findChildren<QWidget*>())
            if (Child->isVisible())
                return false;
        return true;
    }

    static void Show(QWidget& Widget) {
        // The wait runs the event loop, so the first layout is done when this returns. A window
        // that is never exposed only gives a warning, and the test goes on to its own checks.
        Widget.show();
        if (!QTest::qWaitForWindowExposed(&Widget))
            qWarning("the window was not shown");
    }

    // Every button of the dialog shows the equation's picture as the options now draw it.
    static void CheckPictures(TEquationsViewerForm& Form) {
        // A failing check returns from this function alone, not from the test that called it, so
        // the callers have it as their last step. Top follows the stacking of the buttons: the
        // first is at y = 4, and with a picture 30 high it is 30 + 16 = 46 high, which puts the
        // next at 4 + 46 + 4 = 54.
        for (int Tab = 0; Tab < Form.EqnGraphPageCtrl->count(); ++Tab) {
            int Top = 4;
            for (TGlyphBtn* Btn : Form.GlyphBtns(Tab)) {
                QVERIFY(Btn->EqnGraph->EqnBinTree() != nullptr);
                QVERIFY(!Btn->EqnGraph->isVisible());
                QVERIFY(!Btn->EqnGraph->OptimisedFontSize());
                QVERIFY(!Btn->EqnGraph->Monochrome());
                // Holds only while Owner has no Equation Viewer, which would give the pictures a
                // size of its own.
                QCOMPARE(Btn->EqnGraph->FontSize(), GuiModule().EditorOptions.EqnGraph.FontSize);
                const QImage Picture = Monochrome(Btn->EqnGraph);
                QVERIFY(!Picture.isNull());
                QVERIFY(!Btn->icon().isNull());
                QCOMPARE(Btn->iconSize(), Picture.size());
                // QIcon does not enlarge a pixmap, so an icon made from a smaller picture would
                // come out smaller than asked for and fail here.
                QCOMPARE(Btn->icon().pixmap(Picture.size()).size(), Picture.size());
                QCOMPARE(Btn->height(), Picture.height() + 16);
                QCOMPARE(Btn->NaturalWidth, Picture.width() + 16);
                QCOMPARE(Btn->pos(), QPoint(5, Top));
                Top += Btn->height() + 4;
            }
        }
    }

  private slots:
    // Qt Test runs this once, before the first init(), which is where these tests first touch
    // GuiModule(). The settings paths must point into the temporary folder by then, or the tests
    // would work on the settings of whoever runs them.
    void initTestCase() {
        QVERIFY(Folder.isValid());
        QDir().mkpath(Folder.filePath(QStringLiteral("config")));
        qputenv("XDG_CONFIG_HOME", Folder.filePath(QStringLiteral("config")).toUtf8());
        qputenv("ZYM_SECRET_STORE", "keyfile");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           Folder.filePath(QStringLiteral("config")));
        // A QSettings made without arguments finds its file by these two names.
        QCoreApplication::setOrganizationName(QStringLiteral("ZYM"));
        QCoreApplication::setApplicationName(QStringLiteral("ZYM"));
    }

    // Runs before every test function and every data row, so no row sees the options, messages,
    // dialogs or clipboard of the one before. The clipboard matters because the dialog shows a
    // picture already on it as soon as it opens.
    void init() {
        CommonModule().ClearMsgs();
        GuiModule().EditorOptions = {};
        GuiModule().Dialogs = std::make_unique<TDialogs>();
        QGuiApplication::clipboard()->clear();
        Owner = std::make_unique<QWidget>();
        Owner->setWindowTitle(QStringLiteral("Owner"));
        // The sizes expected below come from this one: nine tenths of 760 by 560 is 684 by 504.
        Owner->setGeometry(20, 30, 760, 560);
        Show(*Owner);
    }

    // Called after a failed test too. The dialogs are locals of the test functions and are gone by
    // now, so Owner does not delete them as its children; an Equation Viewer made with new is
    // still its child and is deleted here.
    void cleanup() { Owner.reset(); }

    void TheDialogAndItsParts() {
        auto Small = Model(QStringLiteral("small"));
        QVERIFY(Small);
        TEquationsViewerForm Form(Owner.get(), Small.get());
        QCOMPARE(Form.Model, Small.get());
        QCOMPARE(Form.windowTitle(), QStringLiteral("Equations Viewer"));
        QVERIFY(Form.windowFlags() & Qt::WindowMaximizeButtonHint);
        // Checked before the dialog is shown and again afterwards, so neither the constructor nor
        // showing it may give another size.
        QCOMPARE(Form.size(), QSize(760 * 9 / 10, 560 * 9 / 10));
        Show(Form);
        // QRect::center() rounds to whole pixels, so the centres may differ by one pixel, across
        // or down but not both.
        QVERIFY((Form.geometry().center() - Owner->geometry().center()).manhattanLength() <= 1);
        QCOMPARE(Form.size(), QSize(684, 504));

        const char* const Names[] = {"EqnGraphPageCtrl",
                                     "ClipboardPageCtrl",
                                     "ClipboardPageCtrlTabSheetScrollBox",
                                     "ClipboardPageCtrlTabSheetScrollBoxImage",
                                     "OKBtn",
                                     "OptionsBtn"};
        // Looked up by object name, so renaming one of these widgets breaks the test even when its
        // member keeps its name.
        for (const char* Name : Names)
            QVERIFY2(Form.findChild<QWidget*>(QLatin1String(Name)), Name);
        QCOMPARE(Form.ClipboardPageCtrl->count(), 1);
        QCOMPARE(Form.ClipboardPageCtrl->tabText(0), QStringLiteral("Clipboard"));
        QCOMPARE(Form.ClipboardPageCtrl->widget(0), Form.ClipboardPageCtrlTabSheetScrollBox);
        QVERIFY(ClipboardPaneEmpty(Form));
        QWidget* Viewport = Form.ClipboardPageCtrlTabSheetScrollBox->viewport();
        QCOMPARE(Viewport->palette().color(Viewport->backgroundRole()), QColour(Colours::Window));
        QCOMPARE(Form.OKBtn->text(), QStringLiteral("OK"));
        QVERIFY(Form.OKBtn->isDefault());
        QCOMPARE(Form.OptionsBtn->text(), QStringLiteral("&Options..."));

        // OK closes with OK, and so does Escape.
        for (const bool ByEscape : {false, true}) {
            // Queued before exec(), which blocks, and run by the event loop that exec() starts.
            // The captures by reference stay valid because exec() returns within the same turn of
            // the loop.
            QTimer::singleShot(0, &Form, [&] {
                if (ByEscape)
                    QTest::keyClick(Form.focusWidget() ? Form.focusWidget() : &Form,
                                    Qt::Key_Escape);
                else
                    QTest::mouseClick(Form.OKBtn, Qt::LeftButton);
                // Reached with the dialog still open only when the key or the click did not close
                // it. Closing it with -1 lets exec() return, so the comparison fails and the test
                // does not hang.
                if (Form.isVisible())
                    Form.done(-1);
            });
            QCOMPARE(Form.exec(), int(QDialog::Accepted));
        }
    }

    // The tabs are listed in the expected order, which is part of the check: "X_gate" comes before
    // "Xi_gate", and a current before its own gates.
    void OneTabPerComponentWithEquationsInNameOrder_data() {
        QTest::addColumn<QString>("File");
        QTest::addColumn<QStringList>("Tabs");
        QTest::newRow("fixture") << "small" << QStringList{"alpha", "zeta"};
        QTest::newRow("luo_rudy_1991") << "luo_rudy_1991.cellml"
                                       << QStringList{"background_current",
                                                      "fast_sodium_current",
                                                      "fast_sodium_current_h_gate",
                                                      "fast_sodium_current_j_gate",
                                                      "fast_sodium_current_m_gate",
                                                      "intracellular_calcium_concentration",
                                                      "membrane",
                                                      "plateau_potassium_current",
                                                      "slow_inward_current",
                                                      "slow_inward_current_d_gate",
                                                      "slow_inward_current_f_gate",
                                                      "time_dependent_potassium_current",
                                                      "time_dependent_potassium_current_X_gate",
                                                      "time_dependent_potassium_current_Xi_gate",
                                                      "time_independent_potassium_current",
                                                      "time_independent_potassium_current_K1_gate"};
    }

    void OneTabPerComponentWithEquationsInNameOrder() {
        QFETCH(QString, File);
        QFETCH(QStringList, Tabs);
        // Has to come before the model is read: without the folder ReadModel() gives null, and the
        // row would fail where it should be skipped.
        if (File != QLatin1String("small") && !QFileInfo(RealModels).isDir())
            QSKIP("the shared models (real/ and suite/) are absent: skipped");
        auto Read = Model(File);
        QVERIFY(Read);
        TEquationsViewerForm Form(Owner.get(), Read.get());
        Show(Form);
        QStringList Captions;
        for (int Tab = 0; Tab < Form.EqnGraphPageCtrl->count(); ++Tab) {
            Captions << Form.EqnGraphPageCtrl->tabText(Tab);
            // The scroll box fills the tab.
            QCOMPARE(Form.EqnGraphPageCtrl->widget(Tab), Form.EqnGraphScrollBox(Tab));
            // One button per equation of the component.
            TCellMLComponent* Component = Read->FindComponent(StdStr(Captions.last()));
            // Looking the component up by its caption also proves that the caption is the
            // component's name, unaltered.
            QVERIFY(Component);
            QCOMPARE(Form.GlyphBtns(Tab).size(), Component->EquationList.Count());
            for (TGlyphBtn* Btn : Form.GlyphBtns(Tab))
                QCOMPARE(Btn->parentWidget(), Form.EqnGraphScrollBox(Tab)->widget());
        }
        // Compared as a whole, so a tab too many, one missing and two swapped all fail. A
        // component without equations must therefore have no tab.
        QCOMPARE(Captions, Tabs);
        CheckPictures(Form);
    }

    // A null model is accepted: the dialog opens with no tabs, and its clipboard pane is there all
    // the same.
    void NoModelGivesNoTab() {
        TEquationsViewerForm Form(Owner.get(), nullptr);
        Show(Form);
        QCOMPARE(Form.EqnGraphPageCtrl->count(), 0);
        QVERIFY(ClipboardPaneEmpty(Form));
    }

    void AnEquationThatCannotBeDrawnShowsTheWarning() {
        // Built in memory: one equation without a tree, one too deep to draw, one fine.
        const std::string File = "built.cellml";
        TCellMLModel Built(File);
        TCellMLComponent* Component =
            Built.ComponentList.Add(std::make_unique<TCellMLComponent>(&Built));
        Component->Name = std::string("c");
        // Tree is left unset, so this equation has nothing to draw from and must give the first of
        // the tool tips below.
        Component->EquationList.Add(std::make_unique<TMathMLEquation>(Component));
        // Each turn builds x = y with Depth - 1 minus signs before the y. The first makes the
        // right side MaxDepth + 1 nodes deep, one past the limit even without the equals node
        // above it; the second has Depth 1, skips the loop and gives plain x = y.
        for (const int Depth : {TEqnPainter::MaxDepth + 1, 1}) {
            TMathMLTree Chain = std::make_unique<TMathMLEquationBinTree>(File, std::string("y"));
            for (int Level = 1; Level < Depth; ++Level) {
                auto Minus = std::make_unique<TMathMLEquationBinTree>(File, TMathMLNodeKind::minus);
                // The minus takes its operand on the left and has no right side, so the chain
                // grows by one level for each turn.
                Minus->Left = std::move(Chain);
                Chain = std::move(Minus);
            }
            auto Eq = std::make_unique<TMathMLEquationBinTree>(File, TMathMLNodeKind::eqdef);
            Eq->Left = std::make_unique<TMathMLEquationBinTree>(File, std::string("x"));
            Eq->Right = std::move(Chain);
            Component->EquationList.Add(std::make_unique<TMathMLEquation>(Component))->Tree =
                std::move(Eq);
        }
        TEquationsViewerForm Form(Owner.get(), &Built);
        Show(Form);
        QCOMPARE(Form.EqnGraphPageCtrl->count(), 1);
        const std::vector<TGlyphBtn*>& Btns = Form.GlyphBtns(0);
        QCOMPARE(Btns.size(), size_t(3));
        // In the order in which the equations were added: no tree, too deep, fine. The last has no
        // tool tip.
        const QString ToolTips[] = {QStringLiteral("This equation cannot be drawn."),
                                    QStringLiteral("This equation is too large to be drawn."),
                                    QString()};
        for (size_t Index = 0; Index < Btns.size(); ++Index) {
            QCOMPARE(Btns[Index]->toolTip(), ToolTips[Index]);
            QVERIFY(!Btns[Index]->icon().isNull());
            // The first two show the warning bitmap in place of an equation; the third shows its
            // own picture.
            const QSize Expected =
                Index < 2 ? WarningBitmap().size() : Monochrome(Btns[Index]->EqnGraph).size();
            QCOMPARE(Btns[Index]->iconSize(), Expected);
        }
        // Nothing to copy: the clipboard keeps what it had.
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        // The equation that is too deep does have a tree, but no picture. The click must leave the
        // clipboard alone, not clear it or put the warning bitmap on it.
        QTest::mouseClick(Btns[1], Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        QVERIFY(ClipboardPaneEmpty(Form));
    }

    void AButtonCopiesItsPictureAndTheClipboardPaneShowsIt() {
        // Colours of their own: the copy is in them, the button's picture is not.
        GuiModule().EditorOptions.EqnGraph.BackgroundColor = Yellow;
        // Set before the dialog is built, as its graphs take their colours from these options.
        GuiModule().EditorOptions.EqnGraph.ForegroundColor = Colours::Red;
        auto Small = Model(QStringLiteral("small"));
        QVERIFY(Small);
        TEquationsViewerForm Form(Owner.get(), Small.get());
        Show(Form);
        QLabel* Image = Form.ClipboardPageCtrlTabSheetScrollBoxImage;
        QScrollArea* ScrollBox = Form.ClipboardPageCtrlTabSheetScrollBox;
        const QSize View = ScrollBox->viewport()->size();
        QVERIFY(ClipboardPaneEmpty(Form));

        Form.EqnGraphPageCtrl->setCurrentIndex(1);
        QCOMPARE(Form.EqnGraphPageCtrl->tabText(1), QStringLiteral("zeta"));
        QCOMPARE(Form.GlyphBtns(1).size(), size_t(2));
        TGlyphBtn* Btn = Form.GlyphBtns(1)[1];
        QTest::mouseClick(Btn, Qt::LeftButton);
        const QImage Copied = QGuiApplication::clipboard()->image();
        QVERIFY(!Copied.isNull());
        // The clipboard may hand the picture back in another pixel format, and QImage counts that
        // as a difference, so both sides are converted first.
        QCOMPARE(Copied.convertToFormat(QImage::Format_RGB32),
                 Btn->EqnGraph->Bitmap().convertToFormat(QImage::Format_RGB32));
        QCOMPARE(Copied.pixelColor(0, 0), QColour(Yellow));
        // Guards the point of the test: if the copy were the black and white picture of the
        // button, the sizes would still agree and only the colours would tell.
        QVERIFY(Copied.convertToFormat(QImage::Format_RGB32) !=
                Monochrome(Btn->EqnGraph).convertToFormat(QImage::Format_RGB32));
        // The pane shows it, centred.
        QVERIFY(Image->isVisible());
        QCOMPARE(Image->size(), Copied.size());
        QCOMPARE(Image->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                 Copied.convertToFormat(QImage::Format_RGB32));
        // The centring below is only right for a picture smaller than the view. In a view 600
        // wide, for example, a copy 100 wide is placed at x = (600 - 100) / 2 = 250.
        QVERIFY(Copied.width() < View.width() && Copied.height() < View.height());
        QCOMPARE(Image->pos(), QPoint((View.width() - Copied.width()) / 2,
                                      (View.height() - Copied.height()) / 2));

        // Text on the clipboard: an empty pane again.
        QGuiApplication::clipboard()->setText(QStringLiteral("not a picture"));
        // Checked without a wait, so the pane must have followed the clipboard by the time
        // setText() returns.
        QVERIFY(ClipboardPaneEmpty(Form));
        // And the same picture as before is shown again.
        QTest::mouseClick(Btn, Qt::LeftButton);
        QVERIFY(Image->isVisible());
        QCOMPARE(Image->size(), Copied.size());
    }

    void ALargePictureScrollsFromItsOrigin() {
        auto Small = Model(QStringLiteral("small"));
        QVERIFY(Small);
        // The picture on the clipboard when the dialog opens is shown at once.
        const QImage Large = Filled(2000, 1500, Qt::cyan);
        // Put there before the dialog exists, so no change of the clipboard can tell the dialog
        // about it; it has to look for itself on opening.
        QGuiApplication::clipboard()->setImage(Large);
        TEquationsViewerForm Form(Owner.get(), Small.get());
        Show(Form);
        QLabel* Image = Form.ClipboardPageCtrlTabSheetScrollBoxImage;
        QScrollArea* ScrollBox = Form.ClipboardPageCtrlTabSheetScrollBox;
        QVERIFY(Image->isVisible());
        QCOMPARE(Image->size(), Large.size());
        // Larger than the view both ways: at the origin, and the content holds it.
        QCOMPARE(Image->pos(), QPoint(0, 0));
        QCOMPARE(ScrollBox->widget()->size(), Large.size());
        QVERIFY(ScrollBox->horizontalScrollBar()->maximum() > 0 &&
                ScrollBox->verticalScrollBar()->maximum() > 0);

        // The same picture again changes nothing, not even where the view is scrolled to.
        ScrollBox->horizontalScrollBar()->setValue(300);
        ScrollBox->verticalScrollBar()->setValue(200);
        // Setting the picture again announces a change of the clipboard although the picture is
        // the same, so the pane has to compare it with the one shown before it resets the scroll
        // position.
        QGuiApplication::clipboard()->setImage(Large);
        QCOMPARE(ScrollBox->horizontalScrollBar()->value(), 300);
        QCOMPARE(ScrollBox->verticalScrollBar()->value(), 200);
        // Another one is shown from its origin; wide only, it is centred up and down.
        const QImage Wide = Filled(1800, 20, Qt::magenta);
        QGuiApplication::clipboard()->setImage(Wide);
        QCOMPARE(ScrollBox->horizontalScrollBar()->value(), 0);
        QCOMPARE(ScrollBox->verticalScrollBar()->value(), 0);
        QCOMPARE(Image->size(), Wide.size());
        // Read after the picture is set, because the horizontal scroll bar it brings may take some
        // of the view's height.
        const QSize View = ScrollBox->viewport()->size();
        QCOMPARE(Image->pos(), QPoint(0, (View.height() - Wide.height()) / 2));
        QCOMPARE(Image->pixmap().toImage().pixelColor(0, 0), QColor(Qt::magenta));
    }

    void TheLayoutFollowsTheSize_data() {
        QTest::addColumn<QString>("File");
        QTest::addColumn<QSize>("Size");
        QTest::newRow("fixture, as created") << "small" << QSize(684, 504);
        QTest::newRow("fixture, large") << "small" << QSize(1000, 760);
        QTest::newRow("fixture, smallest") << "small" << QSize(320, 240);
        QTest::newRow("luo_rudy_1991, large") << "luo_rudy_1991.cellml" << QSize(1100, 780);
        QTest::newRow("luo_rudy_1991, narrow") << "luo_rudy_1991.cellml" << QSize(360, 500);
    }

    void TheLayoutFollowsTheSize() {
        QFETCH(QString, File);
        QFETCH(QSize, Size);
        // Skips only the rows on the published model; those on the fixture run everywhere.
        if (File != QLatin1String("small") && !QFileInfo(RealModels).isDir())
            QSKIP("the shared models (real/ and suite/) are absent: skipped");
        auto Read = Model(File);
        QVERIFY(Read);
        TEquationsViewerForm Form(Owner.get(), Read.get());
        Show(Form);
        // A picture on the clipboard, small enough to be centred at every size.
        QGuiApplication::clipboard()->setImage(Filled(30, 10, Qt::blue));
        Form.resize(Size);
        QTRY_COMPARE(Form.size(), Size);

        const int Width = Size.width();
        // The height above the row of buttons, whose strip takes a margin of 4, the OK button and
        // a gap of 8. With a height of 504 and a button 24 high, Available is 504 - 36 = 468, the
        // tabs get (468 - 8) * 3 / 4 = 345, and the clipboard pane starts at 4 + 345 + 4 = 353 and
        // is 468 - 345 - 4 = 119 high.
        const int Available = Size.height() - (4 + Form.OKBtn->height() + 8);
        const int TabsHeight = (Available - 8) * 3 / 4;
        QCOMPARE(Form.EqnGraphPageCtrl->geometry(), QRect(4, 4, Width - 8, TabsHeight));
        QCOMPARE(Form.ClipboardPageCtrl->geometry(),
                 QRect(4, 4 + TabsHeight + 4, Width - 8, Available - TabsHeight - 4));
        QCOMPARE(Form.OKBtn->pos(), QPoint((Width - Form.OKBtn->width()) / 2, Available + 8));
        QCOMPARE(Form.OptionsBtn->pos(), QPoint(4, Available + 8));
        // QRect::bottom() is the last row inside the rectangle, so Size.height() - 5 leaves 4 rows
        // free below the button.
        QCOMPARE(Form.OKBtn->geometry().bottom(), Size.height() - 5);

        QLabel* Image = Form.ClipboardPageCtrlTabSheetScrollBoxImage;
        const QSize View = Form.ClipboardPageCtrlTabSheetScrollBox->viewport()->size();
        QCOMPARE(Image->pos(), QPoint((View.width() - 30) / 2, (View.height() - 10) / 2));

        // The buttons of each tab share one width: the view's less 8, or the widest picture.
        int Wider = 0;
        for (int Tab = 0; Tab < Form.EqnGraphPageCtrl->count(); ++Tab) {
            // Only the current tab is visible, and the width of its view is needed for the sums
            // below.
            Form.EqnGraphPageCtrl->setCurrentIndex(Tab);
            QScrollArea* ScrollBox = Form.EqnGraphScrollBox(Tab);
            QVERIFY(ScrollBox->isVisible());
            int Natural = 0;
            for (const TGlyphBtn* Btn : Form.GlyphBtns(Tab))
                Natural = std::max(Natural, Btn->NaturalWidth);
            // In a view 330 wide with a widest picture button of 400, all buttons are 400 wide,
            // the content is 5 + 400 + 3 = 408, and the tab scrolls. In a view 672 wide with a
            // natural width of 300 they are 664 wide, and the content is exactly 672, with no
            // scroll bar.
            const int Expected = std::max(ScrollBox->viewport()->width() - 8, Natural);
            if (Natural > ScrollBox->viewport()->width() - 8)
                ++Wider;
            // A tab exists only for a component with equations, so there is a last button to take.
            const TGlyphBtn* Last = Form.GlyphBtns(Tab).back();
            for (const TGlyphBtn* Btn : Form.GlyphBtns(Tab))
                QCOMPARE(Btn->width(), Expected);
            // The content holds them all, and no more across than the view when they fit.
            QCOMPARE(ScrollBox->widget()->size(),
                     QSize(5 + Expected + 3, Last->y() + Last->height() + 4));
            QCOMPARE(ScrollBox->horizontalScrollBar()->maximum() > 0,
                     Natural > ScrollBox->viewport()->width() - 8);
        }
        // The narrow row has pictures wider than its view, the large ones none.
        if (Size.width() == 360)
            QVERIFY(Wider > 0);
        else if (Size.width() >= 1000)
            QCOMPARE(Wider, 0);
    }

    void TheClipboardPaneShowsThePictureOrNothing_data() {
        QTest::addColumn<QSize>("Size");
        QTest::newRow("as created") << QSize(684, 504);
        QTest::newRow("smallest") << QSize(320, 240);
        QTest::newRow("narrow") << QSize(330, 700);
    }

    void TheClipboardPaneShowsThePictureOrNothing() {
        QFETCH(QSize, Size);
        auto Small = Model(QStringLiteral("small"));
        QVERIFY(Small);
        // There before the dialog opens, so the first look at the clipboard is tested with text on
        // it.
        QGuiApplication::clipboard()->setText(QStringLiteral("some text, not a picture"));
        TEquationsViewerForm Form(Owner.get(), Small.get());
        Show(Form);
        Form.resize(Size);
        QTRY_COMPARE(Form.size(), Size);
        QVERIFY(ClipboardPaneEmpty(Form));
        // Nothing but the pane's own background where the text used to be cut short.
        const QImage Pane = Form.ClipboardPageCtrlTabSheetScrollBox->viewport()->grab().toImage();
        // The corner pixel serves as the reference, and a single pixel that differs from it fails
        // the row. This catches anything painted that the search for labels and child widgets
        // would miss.
        const QColor Background = Pane.pixelColor(0, 0);
        for (int Y = 0; Y < Pane.height(); ++Y)
            for (int X = 0; X < Pane.width(); ++X)
                if (Pane.pixelColor(X, Y) != Background)
                    QFAIL(qPrintable(
                        QStringLiteral("ink at %1, %2 of the empty pane").arg(X).arg(Y)));
        // A picture shows; clearing the clipboard empties the pane again.
        QTest::mouseClick(Form.GlyphBtns(0).front(), Qt::LeftButton);
        QVERIFY(Form.ClipboardPageCtrlTabSheetScrollBoxImage->isVisible());
        QGuiApplication::clipboard()->clear();
        QVERIFY(ClipboardPaneEmpty(Form));
    }

    void ThePicturesAreAsLargeAsTheEquationViewerDrawsThem_data() {
        QTest::addColumn<bool>("Optimised");
        QTest::addColumn<int>("FontSize");
        QTest::addColumn<QSize>("ViewSize"); // empty: the owner has no Equation Viewer
        QTest::newRow("fitted to a wide view") << true << 10 << QSize(900, 150);
        QTest::newRow("fitted to a tall view") << true << 10 << QSize(300, 400);
        QTest::newRow("fitted, whatever the font size") << true << 30 << QSize(900, 150);
        QTest::newRow("font size 20, not optimised") << false << 20 << QSize(900, 150);
        // A default QSize is not valid, and that is what keeps the test from making a viewer;
        // fitting is on in this row but has no view to fit to.
        QTest::newRow("no Equation Viewer") << true << 12 << QSize();
    }

    void ThePicturesAreAsLargeAsTheEquationViewerDrawsThem() {
        QFETCH(bool, Optimised);
        QFETCH(int, FontSize);
        QFETCH(QSize, ViewSize);
        TEqnGraphOptions& Options = GuiModule().EditorOptions.EqnGraph;
        Options.OptimisedFontSize = Optimised;
        Options.FontSize = FontSize;
        TEquationViewerFrame* Viewer = nullptr;
        // The viewer must be in place, at its final size and with its options, before the dialog
        // is built, since the dialog is expected to find it in its owner. Owner deletes it in
        // cleanup().
        if (ViewSize.isValid()) {
            // The docked view of the window the dialog opens from, with its options.
            Viewer = new TEquationViewerFrame(Owner.get());
            Viewer->setGeometry(QRect(QPoint(0, 0), ViewSize));
            Viewer->show();
            // The graph gets its size from the layout of the frame, which may happen only once
            // events are handled, hence the comparison that retries.
            QTRY_COMPARE(Viewer->EqnGraph->size(), ViewSize);
            Viewer->EqnGraph->SetOptions(Options, QColour(Options.BackgroundColor),
                                         QColour(Options.ForegroundColor));
        }
        auto Small = Model(QStringLiteral("small"));
        QVERIFY(Small);
        TEquationsViewerForm Form(Owner.get(), Small.get());
        Show(Form);
        // Null on both sides when the owner has no viewer.
        QCOMPARE(Form.EquationViewer, Viewer);

        // A graph alone at the options' font size: what the pictures were before.
        TEqnGraph Plain;
        Plain.SetOptions(Options, Qt::white, Qt::black);
        // Comes after SetOptions(), which is given options that may ask for a fitted font size;
        // this graph has to stay at the plain one.
        Plain.SetOptimisedFontSize(false);
        int Pictures = 0;
        for (int Tab = 0; Tab < Form.EqnGraphPageCtrl->count(); ++Tab)
            for (TGlyphBtn* Btn : Form.GlyphBtns(Tab)) {
                const QSize Shown = Btn->iconSize();
                QCOMPARE(Btn->height(), Shown.height() + 16);
                Plain.SetEqnBinTree(Btn->EqnGraph->EqnBinTree());
                const QSize AtFontSize = Monochrome(&Plain).size();
                if (Viewer && Optimised) {
                    // Exactly what the Equation Viewer shows for this equation, filling it.
                    Viewer->EqnGraph->SetEqnBinTree(Btn->EqnGraph->EqnBinTree());
                    QCOMPARE(Shown, Monochrome(Viewer->EqnGraph).size());
                    QVERIFY(Shown.width() <= ViewSize.width() &&
                            Shown.height() <= ViewSize.height());
                    // A fitted picture is held back by one direction only, so the larger of the
                    // two ratios counts. In a view of 900 by 150, a picture of 500 by 140 gives
                    // 0.56 and 0.93, and passes.
                    QVERIFY(std::max(double(Shown.width()) / ViewSize.width(),
                                     double(Shown.height()) / ViewSize.height()) > 0.8);
                    // Only at this small font size is the fitted picture sure to be more than
                    // twice as high; a plain picture at 30 is already large.
                    if (FontSize == 10)
                        QVERIFY(Shown.height() > 2 * AtFontSize.height());
                    // The viewer lives until cleanup(), longer than the model read in this test,
                    // so it is not left with a tree taken from that model.
                    Viewer->EqnGraph->SetEqnBinTree(nullptr);
                } else {
                    QCOMPARE(Shown, AtFontSize);
                }
                // A copy is the picture shown, in the options' colours.
                QTest::mouseClick(Btn, Qt::LeftButton);
                QCOMPARE(QGuiApplication::clipboard()->image().size(), Shown);
                ++Pictures;
            }
        // Makes sure the loops did look at every equation of the fixture; with no buttons they
        // would pass without checking anything.
        QCOMPARE(Pictures, 3);
    }

    void TheOptionsRebuildThePicturesOnlyWhenTheirDrawingChanges_data() {
        QTest::addColumn<QString>("Change");
        QTest::addColumn<bool>("Accepted");
        QTest::addColumn<bool>("Rebuilt");
        QTest::newRow("background colour") << "background" << true << false;
        QTest::newRow("foreground colour") << "foreground" << true << false;
        QTest::newRow("font size") << "font size" << true << true;
        QTest::newRow("sub font percentage") << "sub font" << true << true;
        QTest::newRow("Greek symbols") << "Greek" << true << true;
        QTest::newRow("font size, cancelled") << "font size" << false << false;
    }

    void TheOptionsRebuildThePicturesOnlyWhenTheirDrawingChanges() {
        QFETCH(QString, Change);
        QFETCH(bool, Accepted);
        QFETCH(bool, Rebuilt);
        auto Small = Model(QStringLiteral("small"));
        QVERIFY(Small);
        TEquationsViewerForm Form(Owner.get(), Small.get());
        Show(Form);
        // The pointers are used again after the options have changed, so the dialog must update
        // its buttons in place; making new ones would leave these dangling.
        std::vector<TGlyphBtn*> Btns;
        for (int Tab = 0; Tab < Form.EqnGraphPageCtrl->count(); ++Tab)
            Btns.insert(Btns.end(), Form.GlyphBtns(Tab).begin(), Form.GlyphBtns(Tab).end());
        QCOMPARE(Btns.size(), size_t(3));
        // The cache key of an icon changes when the icon is set anew, so it tells a redrawn
        // picture from a kept one even when both look the same.
        std::vector<qint64> Keys;
        std::vector<QSize> Sizes;
        for (TGlyphBtn* Btn : Btns) {
            Keys.push_back(Btn->icon().cacheKey());
            Sizes.push_back(Btn->size());
        }
        // Taken before the change. The index set below, FontSize + 6 - 7, counts on a list that
        // starts at size 7: from 10 it selects entry 9, which is size 16.
        const int FontSize = GuiModule().EditorOptions.EqnGraph.FontSize;

        // Neither is a page, so the checks below fail if the Options dialog never came up.
        int Page = -1, SubPage = -1;
        // Queued ahead of the click, because the click opens a modal dialog and does not return
        // until that is closed. The timer then fires inside the event loop of that dialog.
        QTimer::singleShot(0, &Form, [&] {
            QWidget* Modal = QApplication::activeModalWidget();
            auto* Options = qobject_cast<TOptionsForm*>(Modal);
            if (!Options) {
                // Not the Options dialog: closed, so that the test goes on and fails.
                if (Modal)
                    Modal->close();
                return;
            }
            Page = Options->Pages->currentIndex();
            SubPage = Options->EditorPages->currentIndex();
            if (Change == QLatin1String("background"))
                Options->EqnBackground->SetColour(Colours::Red);
            else if (Change == QLatin1String("foreground"))
                Options->EqnForeground->SetColour(Colours::Navy);
            else if (Change == QLatin1String("font size"))
                Options->EqnFontSize->setCurrentIndex(FontSize + 6 - 7);
            else if (Change == QLatin1String("sub font"))
                Options->SubFontPercentage->setValue(8);
            else if (Change == QLatin1String("Greek"))
                Options->UseGreekSymbols->setChecked(false);
            // Either call closes the dialog, which lets the click below return.
            if (Accepted)
                Options->accept();
            else
                Options->reject();
        });
        QTest::mouseClick(Form.OptionsBtn, Qt::LeftButton);
        QCOMPARE(Page, int(TOptionsPage::Editor));
        QCOMPARE(SubPage, int(TEditorOptionsPage::EquationViewer));
        QVERIFY(Form.isVisible());
        // The tabs take the focus through their bar.
        QCOMPARE(Form.focusWidget(), Form.EqnGraphPageCtrl->tabBar());

        const TEqnGraphOptions& Options = GuiModule().EditorOptions.EqnGraph;
        if (Accepted && Change == QLatin1String("background"))
            QCOMPARE(Options.BackgroundColor, Colours::Red);
        // The cancelled row goes through the same checks: its options are unchanged, so the graphs
        // must still agree with them, and icons and sizes must be the old ones.
        for (size_t Index = 0; Index < Btns.size(); ++Index) {
            TGlyphBtn* Btn = Btns[Index];
            // The graphs take the options whether the pictures are drawn again or not.
            QCOMPARE(Btn->EqnGraph->Color(), QColour(Options.BackgroundColor));
            QCOMPARE(Btn->EqnGraph->FontColor(), QColour(Options.ForegroundColor));
            QCOMPARE(Btn->EqnGraph->SubFontPercentage(), Options.SubFontPercentage());
            QCOMPARE(Btn->icon().cacheKey() != Keys[Index], Rebuilt);
            if (Change == QLatin1String("font size") && Accepted)
                QVERIFY(Btn->height() > Sizes[Index].height());
            if (!Rebuilt)
                QCOMPARE(Btn->size(), Sizes[Index]);
        }
        // Compares the buttons with the options as they are now, so a picture that should have
        // been redrawn but kept its old size is found here as well.
        CheckPictures(Form);
    }
};

// Makes the QApplication and runs the slots above. The moc output is included after it because the
// class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TEquationsViewerTest)
#include "EquationsViewerTest.moc"
