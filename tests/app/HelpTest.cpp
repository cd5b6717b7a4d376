// The help: its pages and links in the resource, the models it shows, its search, and the
// window that F1 opens.

#include "CellMLDocument.h"
#include "CommonModule.h"
#include "ContentsFrame.h"
#include "EditorFrame.h"
#include "HelpForm.h"
#include "MainForm.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Every page of the help in the resource, the contents page included.
QStringList ResourcePages() {
    // The names come sorted, which lets the contents test compare them directly with its own
    // sorted list.
    return QDir(QStringLiteral(":/help"))
        .entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

// Whether the page holds an anchor of that name.
bool HasAnchor(const QString& Html, const QString& Name) {
    // The quotes belong to the searched text, so a name matches whole: looking for "data" does not
    // match id="data-file". Case counts, and only attributes in double quotes are seen.
    return Html.contains(QStringLiteral("id=\"%1\"").arg(Name)) ||
           Html.contains(QStringLiteral("name=\"%1\"").arg(Name));
}

// The links of a page that stay in the help and lead nowhere, as "page: link".
QStringList BrokenLinks(const QString& FileName) {
    static const QRegularExpression Href(QStringLiteral("href=\"([^\"]*)\""));
    // The page's own address is the base, so "#connections" in notation.html resolves to
    // notation.html itself, and "running.html#data-file" to the page beside it. The file name is
    // appended directly, so Root() has to end with a slash.
    const QUrl Base(THelpForm::Root() + FileName);
    const QString Html = THelpForm::PageSource(FileName);
    QStringList Broken;
    for (const QRegularExpressionMatch& Match : Href.globalMatch(Html)) {
        const QUrl Link(Match.captured(1));
        const QString Scheme = Link.scheme();
        // Links that leave the help are skipped, not fetched, so the result does not depend on a
        // network.
        if (Scheme == QLatin1String("http") || Scheme == QLatin1String("https") ||
            Scheme == QLatin1String("mailto"))
            continue;
        const QUrl Target = Base.resolved(Link);
        const QString TargetFile = Target.path().section(QLatin1Char('/'), -1);
        // Comparing the whole path keeps out deeper folders: for /help/sub/a.html the last section
        // is a.html, and /help/a.html is not the path of the link.
        const bool InHelp = Target.scheme() == QLatin1String("qrc") &&
                            Target.path() == QStringLiteral("/help/") + TargetFile;
        const QString TargetHtml = InHelp ? THelpForm::PageSource(TargetFile) : QString();
        // An empty source stands both for a target outside the help and for a page that does not
        // exist. The anchor is looked up only when the link has a fragment, and in the target
        // page, which may be another one than the page being read.
        if (TargetHtml.isEmpty() || (Link.hasFragment() && !HasAnchor(TargetHtml, Link.fragment())))
            Broken << FileName + QStringLiteral(": ") + Match.captured(1);
    }
    return Broken;
}

} // namespace

// Qt Test calls initTestCase first and then the other private slots as tests. OpenUrl is a public
// slot, so it is not run as a test, but QDesktopServices can still call it by name.
class THelpTest : public QObject {
    Q_OBJECT

    QTemporaryDir Folder;
    // Addresses handed to OpenUrl, in the order they arrived. The link test empties the list
    // before it compares it.
    QList<QUrl> OpenedUrls;

  public slots:
    // Stands in for the desktop's browser.
    void OpenUrl(const QUrl& Url) { OpenedUrls << Url; }

  private slots:
    void initTestCase() {
        QVERIFY(Folder.isValid());
        // The main window's settings stay in the test folder.
        QDir().mkpath(Folder.filePath(QStringLiteral("config")));
        QDir().mkpath(Folder.filePath(QStringLiteral("runtime")));
        // The environment and the settings path are changed here, before any test builds a window
        // or a QSettings object, because setPath does not affect QSettings objects that already
        // exist.
        qputenv("XDG_CONFIG_HOME", Folder.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", Folder.filePath(QStringLiteral("runtime")).toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           Folder.filePath(QStringLiteral("config")));
        // A QSettings made without arguments, as in the F1 test, finds its store through these two
        // names.
        QCoreApplication::setOrganizationName(QStringLiteral("ZYM"));
        QCoreApplication::setApplicationName(QStringLiteral("ZYM"));
    }

    void EveryPageOfTheContentsLoads() {
        const QList<THelpPage> Pages = THelpForm::Pages();
        QStringList Listed;
        for (const THelpPage& Page : Pages)
            Listed << Page.FileName;
        // The contents lead to every page of the resource, and to nothing else.
        QStringList Sorted = Listed;
        Sorted.sort();
        // Equal sorted lists catch a page missing from the contents, an entry without a file and a
        // page listed twice. Listed keeps the order of the contents for the check of the first
        // page.
        QCOMPARE(Sorted, ResourcePages());
        QCOMPARE(Listed.first(), QStringLiteral("index.html"));
        QVERIFY(Pages.size() >= 9);

        THelpForm Help(nullptr);
        // The tree has one top-level item for each page; the headings are children of these items,
        // as the link test relies on.
        QCOMPARE(Help.Contents->topLevelItemCount(), Pages.size());
        for (const THelpPage& Page : Pages) {
            QVERIFY2(!Page.Title.isEmpty(), qPrintable(Page.FileName));
            QVERIFY2(!Page.Headings.isEmpty(), qPrintable(Page.FileName));
            Help.ShowPage(QUrl(THelpForm::Root() + Page.FileName));
            QCOMPARE(Help.CurrentUrl(), QUrl(THelpForm::Root() + Page.FileName));
            // The page's title is its first heading, and its text is there.
            QVERIFY2(Help.Browser->toPlainText().contains(Page.Title),
                     qPrintable(Help.Browser->toPlainText().left(80)));
            for (const QString& Heading : Page.Headings)
                QVERIFY2(Help.Browser->toPlainText().contains(Heading),
                         qPrintable(Page.FileName + QStringLiteral(": ") + Heading));
        }
    }

    void EveryInternalLinkLeadsToAPageAndAnchor() {
        // The broken links of all pages are gathered before the check, so one failure names them
        // all.
        QStringList Broken;
        for (const QString& Page : ResourcePages())
            Broken << BrokenLinks(Page);
        QVERIFY2(Broken.isEmpty(), qPrintable(Broken.join(QStringLiteral(", "))));
        // The checker itself finds a link that leads nowhere.
        QVERIFY(!HasAnchor(THelpForm::PageSource(QStringLiteral("notation.html")),
                           QStringLiteral("no-such-anchor")));
        // BrokenLinks relies on this: a page that does not exist has an empty source.
        QCOMPARE(THelpForm::PageSource(QStringLiteral("no-such-page.html")), QString());
    }

    void AnAnchorScrollsThePage() {
        THelpForm Help(nullptr);
        Help.show();
        // The scroll position depends on the laid-out size of the view, so the window has to be on
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&Help));
        Help.ShowPage(QUrl(THelpForm::Root() + QStringLiteral("notation.html#connections")));
        // Polled, since the scrolling may need a turn of the event loop after ShowPage returns.
        QTRY_VERIFY(Help.Browser->verticalScrollBar()->value() > 0);
        // The heading stands at the top of the view.
        const QTextCursor Heading =
            Help.Browser->document()->find(QRegularExpression(QStringLiteral("^Connections$")));
        // The pattern is tied to both ends of a text block, so it finds the heading and not a
        // sentence that mentions connections.
        QVERIFY(!Heading.isNull());
        // cursorRect counts from the top of the visible part, not of the document. A value from 0
        // to 59 therefore means that the heading is in view, near the upper edge.
        const int Top = Help.Browser->cursorRect(Heading).top();
        QVERIFY2(Top >= 0 && Top < 60, qPrintable(QString::number(Top)));
    }

    void TheModelsOfTheNotationPageAreValid() {
        // The lazy match ends at the nearest closing tag; a greedy one would run from the first
        // model to the end of the last. The dot has to match line breaks too, as a model can take
        // several lines.
        static const QRegularExpression Model(QStringLiteral("<pre class=\"model\">(.*?)</pre>"),
                                              QRegularExpression::DotMatchesEverythingOption);
        int Count = 0;
        for (const QRegularExpressionMatch& Match :
             Model.globalMatch(THelpForm::PageSource(QStringLiteral("notation.html")))) {
            ++Count;
            // Going through a document fragment turns entities such as &lt; back into characters,
            // and the pre element keeps the line breaks, so the checker gets the text as a reader
            // sees it.
            const QString Text =
                QTextDocumentFragment::fromHtml(QStringLiteral("<pre>") + Match.captured(1) +
                                                QStringLiteral("</pre>"))
                    .toPlainText();
            // The message list is shared by the whole program. Cleared for each model, it holds
            // only the messages of the one being checked when a failure prints them.
            CommonModule().ClearMsgs();
            TCellMLDocument Document(QStringLiteral("example%1.txt").arg(Count).toStdString());
            Document.SetText(Text.toStdString());
            QStringList Lines;
            const bool Valid = Document.Check();
            for (const TMessage& Message : CommonModule().Msgs())
                Lines << QString::fromStdString(Message.Line);
            QVERIFY2(Valid, qPrintable(Text + Lines.join(QLatin1Char('\n'))));
        }
        // Without the count, a page whose markup no longer fits the pattern would pass with no
        // model checked.
        QCOMPARE(Count, 3);
    }

    void SearchListsThePagesThatHoldEveryWord_data() {
        QTest::addColumn<QString>("Words");
        QTest::addColumn<QStringList>("Pages");
        QTest::newRow("one page") << QStringLiteral("yocto")
                                  << QStringList{QStringLiteral("notation.html")};
        QTest::newRow("case ignored")
            << QStringLiteral("YoCTo") << QStringList{QStringLiteral("notation.html")};
        // The lists are compared in order, so editor.html has to come before running.html.
        QTest::newRow("two pages")
            << QStringLiteral("Ctrl+F2")
            << QStringList{QStringLiteral("editor.html"), QStringLiteral("running.html")};
        // The first word alone finds editor.html and running.html, as in the row above; the second
        // leaves only running.html.
        QTest::newRow("every word")
            << QStringLiteral("ctrl+f2 xls") << QStringList{QStringLiteral("running.html")};
        // Each of the two words has pages of its own, as the rows above show, but no page holds
        // both.
        QTest::newRow("no page") << QStringLiteral("ctrl+f2 yocto") << QStringList();
        QTest::newRow("nothing typed") << QStringLiteral("   ") << QStringList();
    }

    void SearchListsThePagesThatHoldEveryWord() {
        QFETCH(QString, Words);
        QFETCH(QStringList, Pages);
        THelpForm Help(nullptr);
        QCOMPARE(Help.Search(Words), Pages);
        // Typed in the field: the results are the pages' titles.
        Help.SearchField->setText(Words);
        // Search returns file names while the list shows titles, so the expected names are turned
        // into titles, read from each page's source. With no pages expected, both lists have to be
        // empty.
        QStringList Titles;
        for (const QString& Page : Pages) {
            static const QRegularExpression Title(QStringLiteral("<title>(.*?)</title>"));
            Titles << Title.match(THelpForm::PageSource(Page)).captured(1);
        }
        QStringList Shown;
        for (int I = 0; I < Help.SearchResults->count(); ++I)
            Shown << Help.SearchResults->item(I)->text();
        QCOMPARE(Shown, Titles);
    }

    void ASearchResultOpensItsPageAtTheFirstHit() {
        THelpForm Help(nullptr);
        Help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Help));
        Help.SearchField->setText(QStringLiteral("absolute TOLERANCE"));
        QVERIFY(Help.SearchResults->count() >= 2);
        // The row is found by its title, so the test does not depend on the order of the results;
        // -1 means it was not found.
        int Row = -1;
        for (int I = 0; I < Help.SearchResults->count(); ++I)
            if (Help.SearchResults->item(I)->text() == QStringLiteral("The integrators"))
                Row = I;
        QVERIFY(Row >= 0);
        // Changing the current row is enough to open the page; no click is sent.
        Help.SearchResults->setCurrentRow(Row);
        QCOMPARE(Help.CurrentUrl(), QUrl(THelpForm::Root() + QStringLiteral("integrators.html")));
        // "tolerance" comes before "absolute" in that page: its first place is selected.
        const QTextCursor Hit = Help.Browser->textCursor();
        QCOMPARE(Hit.selectedText().toLower(), QStringLiteral("tolerance"));
        // The search from the start of the document ignores case by default, so it gives the first
        // place of the word to compare with the selection.
        QCOMPARE(Hit.selectionStart(),
                 Help.Browser->document()->find(QStringLiteral("tolerance")).selectionStart());
        QVERIFY(Hit.selectionStart() <
                Help.Browser->document()->find(QStringLiteral("absolute")).selectionStart());
    }

    void LinksStayInTheHelpOrGoToTheDesktopBrowser() {
        THelpForm Help(nullptr);
        // While a handler is set, QDesktopServices passes addresses of that scheme to the named
        // slot, and no real browser or mail program starts.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "OpenUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "OpenUrl");
        OpenedUrls.clear();

        // A link of the help opens its page here, at its anchor; Back and Forward follow.
        emit Help.Browser->anchorClicked(QUrl(QStringLiteral("running.html#data-file")));
        QCOMPARE(Help.CurrentUrl(),
                 QUrl(THelpForm::Root() + QStringLiteral("running.html#data-file")));
        // One followed link is enough to enable Back, because the form starts at the home page and
        // that page is already in the history.
        QVERIFY(Help.BackButton->isEnabled());
        Help.BackButton->click();
        QCOMPARE(Help.CurrentUrl(), THelpForm::HomeUrl());
        QVERIFY(Help.ForwardButton->isEnabled());
        Help.ForwardButton->click();
        QCOMPARE(Help.CurrentUrl(),
                 QUrl(THelpForm::Root() + QStringLiteral("running.html#data-file")));

        // Addresses on the web and mail go to the desktop; the page stays.
        emit Help.Browser->anchorClicked(QUrl(QStringLiteral("https://www.cellml.org/")));
        emit Help.Browser->anchorClicked(QUrl(QStringLiteral("mailto:someone@example.org")));
        QCOMPARE(OpenedUrls, (QList<QUrl>{QUrl(QStringLiteral("https://www.cellml.org/")),
                                          QUrl(QStringLiteral("mailto:someone@example.org"))}));
        QCOMPARE(Help.CurrentUrl(),
                 QUrl(THelpForm::Root() + QStringLiteral("running.html#data-file")));

        // The contents tree opens a page at a heading; Contents goes home.
        QTreeWidgetItem* Integrators = nullptr;
        for (int I = 0; I < Help.Contents->topLevelItemCount(); ++I)
            if (Help.Contents->topLevelItem(I)->text(0) == QStringLiteral("The integrators"))
                Integrators = Help.Contents->topLevelItem(I);
        QVERIFY(Integrators);
        QTreeWidgetItem* Cvode = nullptr;
        for (int I = 0; I < Integrators->childCount(); ++I)
            if (Integrators->child(I)->text(0) == QStringLiteral("CVODE (adaptive BDF)"))
                Cvode = Integrators->child(I);
        QVERIFY(Cvode);
        // The signal is emitted directly, so the item need not be visible or its branch expanded.
        emit Help.Contents->itemClicked(Cvode, 0);
        QCOMPARE(Help.CurrentUrl(),
                 QUrl(THelpForm::Root() + QStringLiteral("integrators.html#cvode")));
        Help.HomeButton->click();
        QCOMPARE(Help.CurrentUrl(), THelpForm::HomeUrl());
        // The handlers are global to the application and point at this object, so they are taken
        // back once the links are checked.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    }

    void F1OnTheMainWindowOpensTheHelp() {
        // Drops the stored "Files" entry and all keys below it, so the main window does not start
        // from values saved there earlier.
        QSettings().remove(QStringLiteral("Files"));
        auto MainForm = std::make_unique<TMainForm>();
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm.get()));
        MainForm->activateWindow();
        // A shortcut fires only in the active window, so the key press has to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(MainForm.get()));
        // The help window is not built with the main window but at the first request.
        QVERIFY(!MainForm->findChild<THelpForm*>());

        // Help is the first item of the Help menu of both modes.
        QList<QMenu*> HelpMenus;
        for (QAction* Item : MainForm->menuBar()->actions())
            if (Item->menu() && Item->text() == QStringLiteral("&Help"))
                HelpMenus << Item->menu();
        // The menu bar holds the menus of both modes at once, so two entries carry the same text.
        QCOMPARE(HelpMenus.size(), 2);
        for (QMenu* Menu : HelpMenus) {
            QAction* First = Menu->actions().first();
            QCOMPARE(First->text(), QStringLiteral("Help"));
            QCOMPARE(First->shortcut(), QKeySequence(Qt::Key_F1));
            QCOMPARE(First->toolTip(), QStringLiteral("Help"));
            QCOMPARE(First->statusTip(), QStringLiteral("Show the help"));
        }
        QCOMPARE(HelpMenus[0]->actions().first(), MainForm->EditorFrame->ActionHelpHelp);

        QTest::keyClick(MainForm.get(), Qt::Key_F1);
        auto* Help = MainForm->findChild<THelpForm*>();
        QVERIFY(Help);
        QTRY_VERIFY(Help->isVisible());
        // The form is a child of the main window, which is how findChild reaches it, yet it is a
        // window of its own.
        QVERIFY(Help->isWindow());
        QCOMPARE(Help->CurrentUrl(), THelpForm::HomeUrl());
        QVERIFY(Help->Browser->toPlainText().startsWith(QStringLiteral("ZYM Help")));

        // Asked for again, the same window comes back.
        Help->hide();
        // The main window is made active again so that the second F1 reaches its shortcut.
        MainForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(MainForm.get()));
        QTest::keyClick(MainForm.get(), Qt::Key_F1);
        QTRY_VERIFY(Help->isVisible());
        // The old pointer shows the window again and there is still one form, so the second
        // request reused the hidden window instead of building another.
        QCOMPARE(MainForm->findChildren<THelpForm*>().size(), 1);
        MainForm->close();
    }
};

// Supplies a main function that creates the application and runs the tests. The moc output is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(THelpTest)
#include "HelpTest.moc"
