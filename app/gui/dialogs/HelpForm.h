#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// One page of the help, as the contents page lists it.
struct THelpPage {
    QString FileName; // relative to the help's root, "editor.html"
    QString Title;
    QStringList Headings;   // the page's second-level headings, in order
    QStringList HeadingIds; // their anchors
};

// ZYM's own help window: the contents on the left (or the pages that hold the words searched
// for), the page on the right. One window per main window, shown again when asked for.
class THelpForm : public QWidget {
    Q_OBJECT

  public:
    explicit THelpForm(QWidget* Owner);

    // The owner's help window, made on the first call.
    static THelpForm* Of(QWidget* Owner);

    // Where the pages are: the contents page, and the folder of the others.
    static QUrl HomeUrl();
    static QString Root();
    // The page's text as stored, empty when there is no such page.
    static QString PageSource(const QString& FileName);
    // The pages the contents page links to, in its order, with their headings.
    static QList<THelpPage> Pages();

    // The pages (file names, contents order) whose plain text holds every word of Words,
    // ignoring case.
    QStringList Search(const QString& Words) const;

    void ShowPage(const QUrl& Url);
    QUrl CurrentUrl() const;

    QTextBrowser* Browser;
    QTreeWidget* Contents;
    QLineEdit* SearchField;
    QListWidget* SearchResults;
    QTabWidget* Tabs;
    QToolButton* BackButton;
    QToolButton* ForwardButton;
    QToolButton* HomeButton;

  private:
    void FollowLink(const QUrl& Url);
    void ShowSearchResults();
    void OpenSearchResult(int Row);
    void SelectContentsItem(const QUrl& Url);

    QList<THelpPage> PageList;
    QStringList PlainTexts; // lower-cased, one per page of PageList
};
