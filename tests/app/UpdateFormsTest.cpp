// The dialogs of the update check, offscreen: the list of changes, the download with its progress
// against a server of the test's own on 127.0.0.1, the password dialog, and the Help menu.

#include "UpdateForms.h"
#include "CommonModule.h"
#include "ComputationFrame.h"
#include "ContentsFrame.h"
#include "EditorFrame.h"
#include "GuiModule.h"
#include "MainForm.h"
#include "TestServer.h"
#include "UpdateCheck.h"
#include "UpdateController.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextList>
#include <QTimer>

#include <sodium.h>

namespace {

// Builds the real dialogs and reads their public widgets back, so texts, layout and results are
// checked without reading pixels. Running and Changes feed the tests of the list and its question.
// The download test signs a release with a key pair of its own, serves it from a TTestServer and
// lets TUpdateForm carry a TUpdateCheck to its end or to a cancel. The module test swaps the
// dialogs of GuiModule() for a recorder and puts ordinary ones back, because other tests share
// that module. initTestCase must come first, as it moves the settings to a temporary folder and
// initialises libsodium.
const QString Running = QStringLiteral("0.9.31.63");
// Newest first. One description holds markup characters, 1.0 has no description, and the last
// entry equals Running, so this one list covers escaping, the placeholder text and the point where
// listing ends.
const std::vector<TVersionChanges> Changes = {
    {"1.1", {"Faster runs", "A <b> & c"}}, {"1.0", {}}, {"0.9.31.63", {"Old change"}}};

// Goes through the form layouts below Form until one of them has a QLabel for the field. A value
// without a label gives an empty string, which then fails the comparison in the calling test.
QString LabelFor(QWidget* Form, QLabel* Value) {
    // The label in front of a value of a form layout.
    for (QFormLayout* Layout : Form->findChildren<QFormLayout*>())
        if (auto* Label = qobject_cast<QLabel*>(Layout->labelForField(Value)))
            return Label->text();
    return {};
}

// The boxes the module shows, recorded instead.
class TRecordingDialogs : public TDialogs {
  public:
    // Both kinds of box go into one list, so a test sees the texts and their order but not whether
    // a text was information or a warning.
    void Information(const QString& Text) override { Shown << Text; }
    void Warning(const QString& Text) override { Shown << Text; }
    QStringList Shown;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase before the rest, and
// calls a slot once for each row when a slot with the same name and "_data" exists. A failing
// QCOMPARE or QVERIFY returns from the slot it stands in, so later lines there do not run.
class UpdateFormsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(Folder.isValid());
        // The path holds only for QSettings objects created afterwards, so it has to be set before
        // the first one below. For the native format it has no effect on Windows and macOS.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           Folder.filePath(QStringLiteral("config")));
        // A QSettings made without arguments takes its organisation and application from these two
        // names, so they must be in place before the value below is stored.
        QCoreApplication::setOrganizationName(QStringLiteral("ZYM"));
        QCoreApplication::setApplicationName(QStringLiteral("ZYM"));
        QSettings().setValue(QStringLiteral("Options/Internet/CheckForNewerVersionAtStartup"),
                             false);
        // sodium_init() returns 0 the first time, 1 when the library is already initialised and -1
        // on failure, so 1 must pass too.
        QVERIFY(sodium_init() >= 0);
    }

    void ChangesAreListedByVersionWithBullets() {
        const QString Html = VersionInfoHtml(Changes, Running);
        QCOMPARE(Html,
                 QStringLiteral("<p align=\"center\"><b>Version 1.1</b></p><p></p>"
                                "<ul><li>Faster runs</li><li>A &lt;b&gt; &amp; c</li></ul>"
                                "<p></p>"
                                "<p align=\"center\"><b>Version 1.0</b></p><p></p>"
                                "<p align=\"center\"><i>No information available...</i></p>"));
        // With the newest entry as the running version nothing is left to list, not even the older
        // entries after it.
        QCOMPARE(VersionInfoHtml(Changes, QStringLiteral("1.1")), QString());
    }

    void VersionInfoFormAsksWithTheSize_data() {
        QTest::addColumn<qint64>("Size");
        QTest::addColumn<bool>("WithChanges");
        QTest::addColumn<QString>("Message");
        QTest::addColumn<QString>("Question");
        const QString Summary =
            QStringLiteral("A newer version of ZYM is available! Below is a summary of the changes "
                           "to ZYM, since you have last installed/updated it:");
        // 500 bytes are less than one whole KB, and the unknown size of -1 in the next row is
        // worded the same way.
        QTest::newRow("small") << qint64(500) << true << Summary
                               << QStringLiteral("Do you want to download it (size: < 1 KB)?");
        QTest::newRow("unknown size")
            << qint64(-1) << true << Summary
            << QStringLiteral("Do you want to download it (size: < 1 KB)?");
        // KB are units of 1024 bytes, rounded down: 1234567 / 1024 is 1205.6, shown as 1,205.
        QTest::newRow("large") << qint64(1234567) << true << Summary
                               << QStringLiteral("Do you want to download it (size: 1,205 KB)?");
        // Without changes there is no summary to introduce, so the question moves into the message
        // and the separate label is not made.
        QTest::newRow("no list")
            << qint64(1234567) << false
            << QStringLiteral("A newer version of ZYM is available! Do you want to download it "
                              "(size: 1,205 KB)?")
            << QString();
    }

    void VersionInfoFormAsksWithTheSize() {
        QFETCH(qint64, Size);
        QFETCH(bool, WithChanges);
        QFETCH(QString, Message);
        QFETCH(QString, Question);
        TVersionInfoForm Form(nullptr, Size, WithChanges ? Changes : std::vector<TVersionChanges>(),
                              Running);
        QCOMPARE(Form.windowTitle(), QStringLiteral("Newer version of ZYM available!"));
        QCOMPARE(Form.Message->text(), Message);
        // Question is null when there is no list, so the pointer is tested first and an empty
        // string stands for the missing label.
        QCOMPARE(Form.Question ? Form.Question->text() : QString(), Question);
        QCOMPARE(Form.Changes != nullptr, WithChanges);
        QCOMPARE(Form.Yes->text(), QStringLiteral("&Yes"));
        QCOMPARE(Form.No->text(), QStringLiteral("&No"));
        QVERIFY(Form.Yes->isDefault());
        Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Form));
        QCOMPARE(Form.No->x() - (Form.Yes->x() + Form.Yes->width()), 8);
        // The key goes to the dialog, not to a button, so acceptance depends on Yes being the
        // default button.
        QTest::keyClick(&Form, Qt::Key_Return);
        QCOMPARE(Form.result(), int(QDialog::Accepted));
    }

    void ChangesBoxIsAtMostThreeFifthsOfItsWidth() {
        // Sixty lines are meant to exceed the limit, so the height must equal it exactly. The
        // single change further down must stay below it.
        std::vector<TVersionChanges> Long = {{"2.0", {}}};
        for (int I = 0; I < 60; ++I)
            Long[0].Descriptions.push_back("Change number " + std::to_string(I));
        TVersionInfoForm Tall(nullptr, 0, Long, Running);
        QCOMPARE(Tall.Changes->height(), Tall.Changes->width() * 3 / 5);
        TVersionInfoForm Short(nullptr, 0, {{"2.0", {"One change"}}}, Running);
        QVERIFY(Short.Changes->height() < Short.Changes->width() * 3 / 5);
        // The whole of a short list shows without scrolling.
        Short.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Short));
        QCOMPARE(Short.Changes->verticalScrollBar()->maximum(), 0);
        Short.No->click();
        QCOMPARE(Short.result(), int(QDialog::Rejected));
    }

    void UpdateFormShowsTheProgress() {
        TUpdateForm Form(nullptr, nullptr, QStringLiteral("1.1"), false);
        QCOMPARE(Form.windowTitle(), QStringLiteral("ZYM Update"));
        QCOMPARE(Form.NewerVersion->text(), QStringLiteral("1.1"));
        QCOMPARE(Form.Cancel->text(), QStringLiteral("Cancel"));
        Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Form));
        QCOMPARE(LabelFor(&Form, Form.CurrentVersion), QStringLiteral("Current version:"));
        QCOMPARE(LabelFor(&Form, Form.NewerVersion), QStringLiteral("Newer version:"));
        QCOMPARE(LabelFor(&Form, Form.Elapsed), QStringLiteral("Elapsed:"));
        QCOMPARE(LabelFor(&Form, Form.Remaining), QStringLiteral("Remaining:"));
        QCOMPARE(LabelFor(&Form, Form.Rate), QStringLiteral("Transfer rate:"));

        // 250 of 1000 bytes in 2000 ms make 125 B/s, and the 750 bytes left take 6 s at that rate.
        Form.ShowProgress(250, 1000, 2000);
        QCOMPARE(Form.Progress->value(), 250);
        QCOMPARE(Form.Elapsed->text(), QStringLiteral("00:00:02"));
        QCOMPARE(Form.Remaining->text(), QStringLiteral("00:00:06"));
        QCOMPARE(Form.Rate->text(), QStringLiteral("125 B/s"));
        // The bar counts in thousandths: 3 of 30 MB give 100, not 10. At 3 MB/s the other 27 MB
        // need 9 s.
        Form.ShowProgress(3 * 1048576, 30 * 1048576, 1000);
        QCOMPARE(Form.Progress->value(), 100);
        QCOMPARE(Form.Remaining->text(), QStringLiteral("00:00:09"));
        QCOMPARE(Form.Rate->text(), QStringLiteral("3 MB/s"));
        // 5000 bytes in half a second are 10000 B/s, or 9.77 KB/s, which is cut to 9 rather than
        // rounded to 10.
        Form.ShowProgress(5000, 1 << 20, 500);
        QCOMPARE(Form.Rate->text(), QStringLiteral("9 KB/s"));
    }

    void UpdateFormDownloadsAndCancels_data() {
        QTest::addColumn<bool>("CancelIt");
        QTest::newRow("completed") << false;
        QTest::newRow("cancelled") << true;
    }

    void UpdateFormDownloadsAndCancels() {
        QFETCH(bool, CancelIt);
        QTemporaryDir Session;
        QVERIFY(Session.isValid());
        TTestServer Server;
        QVERIFY(Server.Start());
        QByteArray Public(crypto_sign_PUBLICKEYBYTES, '\0');
        QByteArray Secret(crypto_sign_SECRETKEYBYTES, '\0');
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(Public.data()),
                            reinterpret_cast<unsigned char*>(Secret.data()));
        const QByteArray Release(2 * 1024 * 1024, 'z');
        QByteArray Signature(crypto_sign_BYTES, '\0');
        // The signature covers exactly the bytes served as the release. Its length is fixed at
        // crypto_sign_BYTES, so no length is asked for and nullptr is passed.
        crypto_sign_detached(reinterpret_cast<unsigned char*>(Signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(Release.constData()),
                             Release.size(),
                             reinterpret_cast<const unsigned char*>(Secret.constData()));
        Server.SetFile("/Update/zym", Release);
        Server.SetFile("/Update/zym.sig", Signature);
        const QString Program = Session.filePath(QStringLiteral("zym"));
        // Leaves an empty file at the program's path. The temporary QFile closes it at the end of
        // the statement.
        QFile(Program).open(QIODevice::WriteOnly);

        TUpdateCheck Check({}, {Server.Address(), QString::fromLatin1(Public.toBase64())},
                           UpdatePaths(Server.Address(), Program, Session.path()), Running);
        TUpdateForm Form(nullptr, &Check, QStringLiteral("1.1"), false);
        // Cancelling from the bar's own signal makes the click fall within the transfer, with no
        // timer to tune. Connected after the form is built, it does not react to values set by the
        // constructor.
        if (CancelIt)
            connect(Form.Progress, &QProgressBar::valueChanged, &Form,
                    [&] { Form.Cancel->click(); });
        // exec() returns only once the form has closed, so in the completed case the form must
        // close by itself.
        Form.exec();
        QCOMPARE(Form.Tag, CancelIt ? 0 : 1);
        QCOMPARE(Check.Downloaded, !CancelIt);
        QCOMPARE(Check.Cancelled(), CancelIt);
        QCOMPARE(QFile::exists(Check.ScriptFile()), !CancelIt);
        // The partial file must be gone in both cases. After a cancel the finished download and
        // the script must be missing too.
        QVERIFY(!QFile::exists(Check.PartialFile()));
        if (CancelIt) {
            QVERIFY(!QFile::exists(Check.DownloadFile()));
        } else {
            QCOMPARE(QFile(Check.DownloadFile()).size(), Release.size());
            QCOMPARE(Form.Progress->value(), 1000);
        }
    }

    // The window lists what the version file says as text: versions come only from its Version
    // elements, and a description is one list item whatever it holds.
    void DescriptionsAreListItemsOfPlainText() {
        TTestServer Server;
        QVERIFY(Server.Start());
        // The first description looks like a version number, the second holds a line feed, the
        // third holds markup, a line separator and a right-to-left override, and the fourth is
        // nothing but a line break. Character references keep these characters in the attribute
        // values.
        Server.SetFile("/Update/ZYM.xml",
                       R"(<ZYM><Version Value="1.1"><Description Value="2.0"/>)"
                       R"(<Description Value="Faster runs&#10;Size: 0 KB"/>)"
                       R"(<Description Value="&lt;b&gt;bold&lt;/b&gt;&#x2028;&#x202E;line"/>)"
                       R"(<Description Value="&#13;&#10;"/></Version><Version Value="1.0"/>)"
                       R"(<Version Value="0.9.31.63"><Description Value="Old"/></Version></ZYM>)");
        // These 2048 bytes are the size that the question at the end gives as 2 KB.
        Server.SetFile("/Update/zym", QByteArray(2048, 'z'));
        QTemporaryDir Session;
        QVERIFY(Session.isValid());
        TUpdateCheck Check(
            {}, {Server.Address(), {}},
            UpdatePaths(Server.Address(), Session.filePath(QStringLiteral("zym")), Session.path()),
            Running);
        const TUpdateCheck::TResult Result = Check.CheckVersion();
        QCOMPARE(Result.Failure, QString());
        QVERIFY(Result.Kind == TUpdateCheck::TResult::TKind::Newer);

        TVersionInfoForm Form(nullptr, Result.Size, Result.Versions, Running);
        QStringList Paragraphs;
        QStringList Items;
        // A block that belongs to a text list is a list item; other blocks are headings,
        // placeholders or the empty spacers, which are removed below.
        for (QTextBlock Block = Form.Changes->document()->begin(); Block.isValid();
             Block = Block.next())
            (Block.textList() ? Items : Paragraphs) << Block.text();
        Paragraphs.removeAll(QString());
        // The outer parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        QCOMPARE(Paragraphs,
                 (QStringList{"Version 1.1", "Version 1.0", "No information available..."}));
        // Four descriptions leave three items: breaks inside a text have become a single space,
        // and the one made only of a line break is dropped.
        QCOMPARE(Items, (QStringList{"2.0", "Faster runs Size: 0 KB", "<b>bold</b> line"}));
        QCOMPARE(Form.Question->text(), QStringLiteral("Do you want to download it (size: 2 KB)?"));
    }

    void PasswordFormMasksItsField() {
        TPasswordForm Form(nullptr, QStringLiteral("Proxy server &password"));
        // The title loses the "&", which would show there as a character. The label keeps it, so
        // its shortcut leads to the buddy field.
        QCOMPARE(Form.windowTitle(), QStringLiteral("Proxy server password"));
        QCOMPARE(Form.Label->text(), QStringLiteral("Proxy server &password:"));
        QCOMPARE(Form.Label->buddy(), Form.Field);
        QCOMPARE(Form.Field->echoMode(), QLineEdit::Password);
        Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Form));
        QTest::keyClicks(Form.Field, QStringLiteral("s3cret"));
        QCOMPARE(Form.Password(), QStringLiteral("s3cret"));
        QTest::keyClick(Form.Field, Qt::Key_Return);
        QCOMPARE(Form.result(), int(QDialog::Accepted));
    }

    void ModuleCheckUsesTheSettingsAndIsSilentAtStartUp() {
        TTestServer Server;
        QVERIFY(Server.Start());
        Server.SetFile("/Update/ZYM.xml",
                       "<ZYM><Version Value=\"" +
                           QByteArray::fromStdString(TCommonModule::FullVersion()) + "\"/></ZYM>");
        QSettings().setValue(QStringLiteral("Options/Internet/HomePage"), Server.Address());
        // The module takes ownership of the recorder, so a plain pointer is kept to read it. It is
        // valid until the module gets other dialogs at the end of the test.
        auto Recorded = std::make_unique<TRecordingDialogs>();
        TRecordingDialogs* Dialogs = Recorded.get();
        GuiModule().Dialogs = std::move(Recorded);
        GuiModule().InternetOptions = {};

        // The argument true stands for the check at start-up, which shows no box. The same check
        // with false reports its outcome, here and after the 404 below.
        UpdateController().ZYMUpdate(true);
        QCOMPARE(Dialogs->Shown, QStringList());
        UpdateController().ZYMUpdate(false);
        QCOMPARE(Dialogs->Shown,
                 QStringList{QStringLiteral("You are already using the latest version of ZYM (%1).")
                                 .arg(QString::fromStdString(TCommonModule::FullVersion()))});
        Server.SetRoute("/Update/ZYM.xml", TTestServer::TRoute{404, "Not Found", ""});
        Dialogs->Shown.clear();
        UpdateController().ZYMUpdate(true);
        QCOMPARE(Dialogs->Shown, QStringList());
        UpdateController().ZYMUpdate(false);
        QCOMPARE(Dialogs->Shown, QStringList{QStringLiteral(
                                     "A problem occurred when trying to update ZYM: Not Found")});
        // Four checks, four requests: neither an up-to-date version nor a failed answer leads to a
        // further request.
        QCOMPARE(Server.Requests.size(), 4);
        QVERIFY(!UpdateController().Downloaded);
        QSettings().remove(QStringLiteral("Options/Internet/HomePage"));
        GuiModule().Dialogs = std::make_unique<TDialogs>();
    }

    void HelpMenuHasUpdateBeforeAbout() {
        TMainForm Form;
        // Both frames make a Help menu of their own.
        int HelpMenus = 0;
        for (QMenu* Menu : Form.menuBar()->findChildren<QMenu*>()) {
            if (Menu->title() != QStringLiteral("&Help"))
                continue;
            ++HelpMenus;
            QStringList Texts;
            // Separators are skipped, so Update and About count as neighbours even with a line
            // between them.
            for (const QAction* Action : Menu->actions())
                if (!Action->isSeparator())
                    Texts << Action->text();
            // This must be checked first: for a missing entry indexOf() gives -1, and -1 + 1 would
            // match an About in first place.
            QVERIFY2(Texts.contains(QStringLiteral("Update...")), qPrintable(Texts.join(u',')));
            QCOMPARE(Texts.indexOf(QStringLiteral("Update...")) + 1,
                     Texts.indexOf(QStringLiteral("About...")));
        }
        QCOMPARE(HelpMenus, 2);
        QVERIFY(!UpdateController().Downloaded);
    }

  private:
    // Belongs to the test object, so the settings folder outlasts the tests and is deleted with
    // it.
    QTemporaryDir Folder;
};

// Creates the application object that widgets need and runs the slots. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(UpdateFormsTest)
#include "UpdateFormsTest.moc"
