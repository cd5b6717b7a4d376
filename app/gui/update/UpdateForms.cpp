/*
 * Builds the dialogs of an update: the question with the list of changes, the transfer with its
 * progress, and the password prompt. The transfer dialog starts its own work once shown: showEvent
 * queues Download, which reports through ShowProgress and closes the dialog itself. Clock, Tag and
 * the check's cancelled state tell reject whether there is a transfer to stop, and Tag tells the
 * caller and the destructor whether it succeeded. A check passed to that dialog must outlive it,
 * since even the destructor may call it.
 */
#include "UpdateForms.h"

#include "CommonModule.h"
#include "EditFields.h"
#include "GuiModule.h"
#include "QtStrings.h"
#include "UpdateCheck.h"
#include "UpdateVersion.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

constexpr int ChangesWidth = 420;

QString Centred(const QString& Html) {
    return QStringLiteral("<p align=\"center\">") + Html + QStringLiteral("</p>");
}

} // namespace

// Renders the blocks that NewerChanges picks for the running version, each as a centred heading
// and a list, or a line in italics when it has no descriptions. The empty paragraph goes between
// blocks, so none precedes the first; with no blocks the result is empty.
QString VersionInfoHtml(const std::vector<TVersionChanges>& Versions, const QString& Running) {
    QString Html;
    bool First = true;
    for (const TVersionChanges& Block : NewerChanges(Versions, Running.toStdString())) {
        if (!First)
            Html += QStringLiteral("<p></p>");
        First = false;
        Html += Centred(QStringLiteral("<b>Version ") + QStr(Block.Version).toHtmlEscaped() +
                        QStringLiteral("</b>"));
        Html += QStringLiteral("<p></p>");
        if (Block.Descriptions.empty()) {
            Html += Centred(QStringLiteral("<i>No information available...</i>"));
            continue;
        }
        Html += QStringLiteral("<ul>");
        // Plain text whatever it holds: no markup.
        for (const std::string& Description : Block.Descriptions)
            Html += QStringLiteral("<li>") + QStr(Description).toHtmlEscaped() +
                    QStringLiteral("</li>");
        Html += QStringLiteral("</ul>");
    }
    return Html;
}

// Without version blocks the size question joins the first sentence, and neither Changes nor
// Question is created here. With them it gets a label of its own below the list.
TVersionInfoForm::TVersionInfoForm(QWidget* Parent, qint64 Size,
                                   const std::vector<TVersionChanges>& Versions,
                                   const QString& Running)
    : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Newer version of ZYM available!"));
    auto* Layout = new QVBoxLayout(this);
    const QString SizeQuestion =
        QStringLiteral("Do you want to download it (size: %1)?").arg(QStr(SizeText(Size)));
    QString Text = QStringLiteral("A newer version of ZYM is available!");
    Text += Versions.empty()
                ? QStringLiteral(" ") + SizeQuestion
                : QStringLiteral(" Below is a summary of the changes to ZYM, since you have last "
                                 "installed/updated it:");
    Message = new QLabel(Text);
    Message->setWordWrap(true);
    Layout->addWidget(Message);
    if (!Versions.empty()) {
        Changes = new QTextBrowser;
        Changes->setReadOnly(true);
        Changes->setHtml(VersionInfoHtml(Versions, Running));
        // As high as its content, but no more than three fifths of its width.
        Changes->document()->setTextWidth(ChangesWidth - 2 * Changes->frameWidth() - 8);
        // The text width set above makes the document wrap, so this height counts the wrapped
        // lines; it has to be read after the content and the width are set.
        const int ContentHeight =
            static_cast<int>(Changes->document()->size().height()) + 2 * Changes->frameWidth() + 4;
        // The limit is 420 * 3 / 5 = 252: a content height of 180 gives a box 180 high, one of 600
        // gives 252 and the rest is reached by scrolling.
        Changes->setFixedSize(ChangesWidth, std::min(ContentHeight, ChangesWidth * 3 / 5));
        Layout->addWidget(Changes);
        Question = new QLabel(SizeQuestion);
        Layout->addWidget(Question);
    }
    Message->setFixedWidth(ChangesWidth);
    auto* Buttons = new QHBoxLayout;
    Buttons->setSpacing(8);
    Yes = new QPushButton(QStringLiteral("&Yes"));
    No = new QPushButton(QStringLiteral("&No"));
    Yes->setDefault(true);
    Yes->setAutoDefault(true);
    Buttons->addStretch();
    Buttons->addWidget(Yes);
    Buttons->addWidget(No);
    Buttons->addStretch();
    Layout->addLayout(Buttons);
    connect(Yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(No, &QPushButton::clicked, this, &QDialog::reject);
    Layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Check may be null: the form then shows the program's own version and the initial zeros, and
// starts no transfer.
TUpdateForm::TUpdateForm(QWidget* Parent, TUpdateCheck* Check, const QString& Newer, bool AtStartUp)
    : QDialog(Parent), Check(Check), AtStartUp(AtStartUp) {
    setWindowTitle(QStringLiteral("ZYM Update"));
    auto* Layout = new QVBoxLayout(this);
    // One form, so that the values of both groups line up.
    auto* Fields = new QFormLayout;
    CurrentVersion =
        new QLabel(Check ? Check->RunningVersion() : QStr(TCommonModule::FullVersion()));
    NewerVersion = new QLabel(Newer);
    Fields->addRow(QStringLiteral("Current version:"), CurrentVersion);
    Fields->addRow(QStringLiteral("Newer version:"), NewerVersion);
    Progress = new QProgressBar;
    Progress->setRange(0, 1000);
    Progress->setValue(0);
    Progress->setMinimumWidth(360);
    Fields->addRow(Progress);
    Elapsed = new QLabel(QStr(ElapsedText(0)));
    Remaining = new QLabel(QStr(ElapsedText(0)));
    Rate = new QLabel(QStr(RateText(0, 0)));
    Fields->addRow(QStringLiteral("Elapsed:"), Elapsed);
    Fields->addRow(QStringLiteral("Remaining:"), Remaining);
    Fields->addRow(QStringLiteral("Transfer rate:"), Rate);
    Layout->addLayout(Fields);
    auto* Buttons = new QHBoxLayout;
    Cancel = new QPushButton(QStringLiteral("Cancel"));
    Buttons->addStretch();
    Buttons->addWidget(Cancel);
    Buttons->addStretch();
    Layout->addLayout(Buttons);
    connect(Cancel, &QPushButton::clicked, this, &TUpdateForm::reject);
    Layout->setSizeConstraint(QLayout::SetFixedSize);
}

TUpdateForm::~TUpdateForm() {
    // A partial or refused download goes with the dialog.
    if (Tag == 0 && Check)
        Check->DiscardDownload();
}

void TUpdateForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // A dialog can get more than one show event; Started keeps it to one transfer.
    if (Started || !Check)
        return;
    Started = true;
    // Queued rather than called, so that the show event is finished before the transfer begins.
    // With the form as context, the timer does nothing once the form is gone.
    QTimer::singleShot(1, this, [this] { Download(); });
}

void TUpdateForm::reject() {
    // While downloading, Cancel stops the transfer; the download then closes the dialog.
    if (Check && Clock.isValid() && Tag == 0 && !Check->Cancelled()) {
        Check->Cancel();
        return;
    }
    QDialog::reject();
}

void TUpdateForm::Download() {
    Clock.start();
    // After a cancel the last figures stay as they are, even if the transfer still reports some
    // progress.
    const bool Done = DownloadUpdate(*Check, AtStartUp, [this](qint64 Position, qint64 Total) {
        if (!Check->Cancelled())
            ShowProgress(Position, Total, Clock.elapsed());
    });
    // Invalidated before the dialog closes, so that a later reject is not taken for a request to
    // stop the transfer.
    Clock.invalidate();
    if (Done) {
        // Set before accept, because the caller reads it when exec returns and the destructor
        // discards the download while it is 0.
        Tag = 1;
        accept();
    } else {
        QDialog::reject();
    }
}

void TUpdateForm::ShowProgress(qint64 Position, qint64 Total, qint64 Milliseconds) {
    // Per mille of the whole, so that any size fits the bar; an unknown size keeps it busy.
    if (Total > 0) {
        // Set on each call, because an earlier one with an unknown size may have left the range at
        // 0 to 0.
        Progress->setRange(0, 1000);
        // Multiplied before dividing, as the integer quotient alone would be 0 until the end: 1500
        // of 6000 bytes gives 1500 * 1000 / 6000 = 250. The cap on Position keeps the value at
        // 1000 or less.
        Progress->setValue(static_cast<int>(std::min<qint64>(Position, Total) * 1000 / Total));
        Remaining->setText(QStr(ElapsedText(RemainingMilliseconds(Total, Position, Milliseconds))));
    } else {
        Progress->setRange(0, 0);
        Remaining->setText(QStringLiteral("unknown"));
    }
    Elapsed->setText(QStr(ElapsedText(Milliseconds)));
    // RateText gets the whole position and the whole elapsed time, not the step since the last
    // call.
    Rate->setText(QStr(RateText(Position, Milliseconds)));
}

TPasswordForm::TPasswordForm(QWidget* Parent, const QString& Caption) : QDialog(Parent) {
    QString Title = Caption;
    // The ampersand marks a shortcut key in a label but not in a window title: "Proxy server
    // &password" gives the title "Proxy server password" and the label "Proxy server &password:".
    setWindowTitle(Title.remove(QLatin1Char('&')));
    auto* Layout = new QVBoxLayout(this);
    Label = new QLabel(Caption + QLatin1Char(':'));
    Field = new QLineEdit;
    EditFieldForPassword(Field);
    // Without a buddy the label's shortcut would have no field to move the focus to.
    Label->setBuddy(Field);
    Layout->addWidget(Label);
    Layout->addWidget(Field);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Layout->addWidget(Buttons);
    setMinimumWidth(300);
}

// Still readable after the dialog has closed, as long as the form exists, so a caller can fetch it
// after exec.
QString TPasswordForm::Password() const { return Field->text(); }
