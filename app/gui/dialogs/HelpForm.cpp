/*
 * Shows the help pages compiled into the program as Qt resources in a window of their own. Pages()
 * reads the contents page, follows its list links and gathers titles and headings; the constructor
 * turns that list into the contents tree and into lower-cased plain text for searching. Tree
 * clicks, links, search hits and the Contents button meet in ShowPage, which sets the browser's
 * source. The browser's signals then drive the rest: the Back and Forward buttons are enabled from
 * its history, and the tree selection follows the page shown.
 */
#include "HelpForm.h"

#include <algorithm>

#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The resource lives in a static library: without this call the linker may leave it out.
static void InitHelpResource() {
    // The static's initialiser runs once, however often this is called. The function stands
    // outside the unnamed namespace because Q_INIT_RESOURCE cannot be used inside one.
    static const bool Done = [] {
        Q_INIT_RESOURCE(help);
        return true;
    }();
    (void)Done;
}

namespace {

// Under this role a contents item holds a full address and a search result a bare file name, to
// which OpenSearchResult adds Root().
constexpr int PageRole = Qt::UserRole;

// Relative links have an empty scheme and so count as pages of the help, as qrc addresses do.
bool IsExternal(const QUrl& Url) {
    const QString Scheme = Url.scheme().toLower();
    return Scheme == QLatin1String("http") || Scheme == QLatin1String("https") ||
           Scheme == QLatin1String("mailto");
}

// The text between the tags, without the tags inside it.
QString PlainHtml(const QString& Html) {
    // A document does the parsing, so entities are decoded as well: "Cut &amp; paste" gives "Cut &
    // paste".
    QTextDocument Document;
    Document.setHtml(Html);
    return Document.toPlainText();
}

} // namespace

// The trailing slash matters, since file names are appended directly.
QString THelpForm::Root() { return QStringLiteral("qrc:/help/"); }

QUrl THelpForm::HomeUrl() { return QUrl(Root() + QStringLiteral("index.html")); }

// QFile needs the ":/help/" form of the path where the browser takes "qrc:/help/"; both name the
// same resource. The resource is initialised here too, because this static method can be called
// before any window exists.
QString THelpForm::PageSource(const QString& FileName) {
    InitHelpResource();
    QFile File(QStringLiteral(":/help/") + FileName);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(File.readAll());
}

QList<THelpPage> THelpForm::Pages() {
    QList<THelpPage> Result;
    // Only a link that directly follows its <li> counts as a page. Excluding '#' and ':' keeps out
    // anchors and full addresses: "editor.html" is taken, "editor.html#tabs" is not.
    static const QRegularExpression Link(QStringLiteral("<li><a href=\"([^\"#:]+\\.html)\">"));
    static const QRegularExpression Title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression Heading(QStringLiteral("<h2 id=\"([^\"]+)\">(.*?)</h2>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // A page without a title, or one that can't be read, yields empty strings and lists rather
    // than an error.
    const auto Describe = [](const QString& FileName) {
        THelpPage Page;
        Page.FileName = FileName;
        const QString Html = PageSource(FileName);
        Page.Title = PlainHtml(Title.match(Html).captured(1)).simplified();
        // Id and text are appended together, so the same index in both lists means the same
        // heading.
        for (const QRegularExpressionMatch& Match : Heading.globalMatch(Html)) {
            Page.HeadingIds << Match.captured(1);
            Page.Headings << PlainHtml(Match.captured(2)).simplified();
        }
        return Page;
    };
    const QString Home = QStringLiteral("index.html");
    // The contents page goes in first, which makes it the tree's first item and lets the check
    // below drop links back to it.
    Result << Describe(Home);
    for (const QRegularExpressionMatch& Match : Link.globalMatch(PageSource(Home))) {
        const QString FileName = Match.captured(1);
        // A page linked twice keeps the place of its first link.
        const bool Known = std::any_of(Result.cbegin(), Result.cend(), [&](const THelpPage& Page) {
            return Page.FileName == FileName;
        });
        if (!Known)
            Result << Describe(FileName);
    }
    return Result;
}

// Owner must not be null. Only its direct children are searched, and the new window becomes such a
// child, which is how the next call finds it. Showing the window is left to the caller.
THelpForm* THelpForm::Of(QWidget* Owner) {
    if (auto* Form = Owner->findChild<THelpForm*>(QString(), Qt::FindDirectChildrenOnly))
        return Form;
    return new THelpForm(Owner);
}

// Qt::Window gives a separate top-level window although it has a parent; the parent still deletes
// it.
THelpForm::THelpForm(QWidget* Owner) : QWidget(Owner, Qt::Window) {
    InitHelpResource();
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("ZYM Help"));
    resize(900, 650);

    const auto NewButton = [this](const QString& Text, QStyle::StandardPixmap Icon,
                                  const QString& Hint) {
        auto* Button = new QToolButton(this);
        Button->setText(Text);
        Button->setIcon(style()->standardIcon(Icon));
        Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        Button->setToolTip(Hint);
        Button->setAutoRaise(true);
        return Button;
    };
    BackButton = NewButton(QStringLiteral("Back"), QStyle::SP_ArrowBack,
                           QStringLiteral("Back to the previous page"));
    ForwardButton = NewButton(QStringLiteral("Forward"), QStyle::SP_ArrowForward,
                              QStringLiteral("Forward to the next page"));
    HomeButton = NewButton(QStringLiteral("Contents"), QStyle::SP_DirHomeIcon,
                           QStringLiteral("The contents page"));
    // Both stay disabled until the browser reports that its history has somewhere to go.
    BackButton->setEnabled(false);
    ForwardButton->setEnabled(false);
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(BackButton);
    Buttons->addWidget(ForwardButton);
    Buttons->addWidget(HomeButton);
    Buttons->addStretch();

    Contents = new QTreeWidget;
    Contents->setObjectName(QStringLiteral("Contents"));
    Contents->setHeaderHidden(true);
    SearchField = new QLineEdit;
    SearchField->setObjectName(QStringLiteral("SearchField"));
    SearchField->setPlaceholderText(QStringLiteral("Words to look for"));
    SearchField->setClearButtonEnabled(true);
    SearchResults = new QListWidget;
    SearchResults->setObjectName(QStringLiteral("SearchResults"));
    auto* SearchPage = new QWidget;
    auto* SearchLayout = new QVBoxLayout(SearchPage);
    SearchLayout->setContentsMargins(4, 4, 4, 4);
    SearchLayout->addWidget(SearchField);
    SearchLayout->addWidget(SearchResults);
    Tabs = new QTabWidget;
    Tabs->addTab(Contents, QStringLiteral("Contents"));
    Tabs->addTab(SearchPage, QStringLiteral("Search"));

    Browser = new QTextBrowser;
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Links are followed here: pages of the help in the window, the rest in the browser.
    Browser->setOpenLinks(false);
    Browser->document()->setDocumentMargin(12);

    auto* Splitter = new QSplitter(Qt::Horizontal);
    Splitter->addWidget(Tabs);
    Splitter->addWidget(Browser);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({240, 660});
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(6, 6, 6, 6);
    Layout->addLayout(Buttons);
    Layout->addWidget(Splitter, 1);

    PageList = Pages();
    // PageList and PlainTexts must stay the same length and in the same order, because Search uses
    // one index for both.
    for (const THelpPage& Page : PageList) {
        auto* Item = new QTreeWidgetItem(Contents, {Page.Title});
        Item->setData(0, PageRole, QString(Root() + Page.FileName));
        for (qsizetype I = 0; I < Page.Headings.size(); ++I) {
            auto* Child = new QTreeWidgetItem(Item, {Page.Headings[I]});
            Child->setData(0, PageRole,
                           QString(Root() + Page.FileName + QLatin1Char('#') + Page.HeadingIds[I]));
        }
        PlainTexts << PlainHtml(PageSource(Page.FileName)).toLower();
    }
    if (QTreeWidgetItem* First = Contents->topLevelItem(0))
        First->setExpanded(true);

    connect(Browser, &QTextBrowser::anchorClicked, this, &THelpForm::FollowLink);
    connect(Browser, &QTextBrowser::backwardAvailable, BackButton, &QWidget::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ForwardButton, &QWidget::setEnabled);
    // This signal also comes after Back and Forward, so the tree keeps up with moves that don't
    // pass through ShowPage.
    connect(Browser, &QTextBrowser::sourceChanged, this, &THelpForm::SelectContentsItem);
    connect(BackButton, &QToolButton::clicked, Browser, &QTextBrowser::backward);
    connect(ForwardButton, &QToolButton::clicked, Browser, &QTextBrowser::forward);
    connect(HomeButton, &QToolButton::clicked, this, [this] { ShowPage(HomeUrl()); });
    connect(Contents, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* Item) { ShowPage(QUrl(Item->data(0, PageRole).toString())); });
    // Activation covers the keyboard. Where a click also activates, ShowPage merely gets the same
    // address twice.
    connect(Contents, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* Item) { ShowPage(QUrl(Item->data(0, PageRole).toString())); });
    connect(SearchField, &QLineEdit::textChanged, this, &THelpForm::ShowSearchResults);
    connect(SearchResults, &QListWidget::currentRowChanged, this, &THelpForm::OpenSearchResult);

    // This comes after the connections, so that the first page already selects its item in the
    // tree.
    ShowPage(HomeUrl());
}

// Words match as substrings, in any order: "tab" also finds a page that only has "table".
QStringList THelpForm::Search(const QString& Words) const {
    const QStringList Wanted =
        Words.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QStringList Found;
    // Without this, all_of over no words would be true and blank input would list every page.
    if (Wanted.isEmpty())
        return Found;
    for (qsizetype I = 0; I < PageList.size(); ++I) {
        const QString& Text = PlainTexts[I];
        if (std::all_of(Wanted.cbegin(), Wanted.cend(),
                        [&](const QString& Word) { return Text.contains(Word); }))
            Found << PageList[I].FileName;
    }
    return Found;
}

void THelpForm::ShowPage(const QUrl& Url) { Browser->setSource(Url); }

QUrl THelpForm::CurrentUrl() const { return Browser->source(); }

void THelpForm::FollowLink(const QUrl& Url) {
    if (IsExternal(Url)) {
        QDesktopServices::openUrl(Url);
        return;
    }
    // Relative links are resolved against the current page: from qrc:/help/index.html,
    // "editor.html" becomes qrc:/help/editor.html, and "#tabs" stays on the page.
    ShowPage(Browser->source().resolved(Url));
}

void THelpForm::ShowSearchResults() {
    // Refilling the list can change its current row; unblocked, that could open a page while the
    // user is still typing.
    const QSignalBlocker Blocker(SearchResults);
    SearchResults->clear();
    for (const QString& FileName : Search(SearchField->text())) {
        // The search is bound to succeed, since Search returns names taken from PageList, so Page
        // needs no check against the end.
        const auto Page =
            std::find_if(PageList.cbegin(), PageList.cend(),
                         [&](const THelpPage& Each) { return Each.FileName == FileName; });
        auto* Item = new QListWidgetItem(Page->Title, SearchResults);
        Item->setData(PageRole, FileName);
    }
}

// Row is -1 when nothing is current; item() then returns null and the page stays.
void THelpForm::OpenSearchResult(int Row) {
    QListWidgetItem* Item = SearchResults->item(Row);
    if (!Item)
        return;
    ShowPage(QUrl(Root() + Item->data(PageRole).toString()));
    // The first place where any of the words occurs is selected and shown.
    QTextDocument* Document = Browser->document();
    // Each find starts at the top of the document and ignores case. The smallest start wins,
    // whatever the order of the words: hits at 120 and 45 select the one at 45.
    QTextCursor First;
    for (const QString& Word : SearchField->text().split(QRegularExpression(QStringLiteral("\\s+")),
                                                         Qt::SkipEmptyParts)) {
        const QTextCursor Hit = Document->find(Word);
        if (!Hit.isNull() && (First.isNull() || Hit.selectionStart() < First.selectionStart()))
            First = Hit;
    }
    if (First.isNull())
        return;
    Browser->setTextCursor(First);
    Browser->ensureCursorVisible();
}

// The fragment is dropped because top-level items hold plain page addresses, so following a
// heading selects its page. For a page not in the tree the selection stays as it was.
void THelpForm::SelectContentsItem(const QUrl& Url) {
    const QString Page = Url.adjusted(QUrl::RemoveFragment).toString();
    for (int I = 0; I < Contents->topLevelItemCount(); ++I) {
        QTreeWidgetItem* Item = Contents->topLevelItem(I);
        if (Item->data(0, PageRole).toString() == Page) {
            const QSignalBlocker Blocker(Contents);
            Contents->setCurrentItem(Item);
            Item->setExpanded(true);
            return;
        }
    }
}
