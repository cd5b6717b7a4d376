/*
 * Turns an error into a plain text report and lets the user read, copy or mail it.
 * ShowExceptionReport is the way in: it counts the error, builds the text and opens the form, or
 * writes to standard error when no form can be opened. The form keeps its own copy of the report;
 * Copy puts it on the clipboard as it is, while Send puts a boxed request for files in front. Two
 * variables outlive the single form: the number of reports and whether one is on show.
 */
#include "ExceptionReportForm.h"

#include "CommonModule.h"
#include "QtStrings.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QSysInfo>
#include <QThread>
#include <QVBoxLayout>

#include <iostream>

namespace {

// Counts the reports that went to standard error as well as those shown.
int ReportCount = 0;
bool ReportShown = false;

// The lines centred in a box of characters, one blank on each side of the longest.
QString Boxed(const QStringList& Lines) {
    qsizetype Width = 0;
    for (const QString& Line : Lines)
        Width = std::max(Width, Line.size());
    // Six more than the longest line leaves three blanks on each side of it. For the mail's
    // request the lines have 22 and 52 characters, so the width is 58.
    Width += 6;
    const QString Edge = QLatin1Char('+') + QString(Width, QLatin1Char('-')) + QLatin1Char('+');
    QString Text = Edge + QLatin1Char('\n');
    for (const QString& Line : Lines) {
        // The 22 characters get 18 blanks on each side of 58. When the rest is odd, the division
        // rounds down and the extra blank goes to the right: 21 characters would get 18 and 19.
        // Characters are counted, so the box lines up only in a fixed-width font.
        const qsizetype Left = (Width - Line.size()) / 2;
        Text += QLatin1Char('|') + QString(Left, QLatin1Char(' ')) + Line +
                QString(Width - Left - Line.size(), QLatin1Char(' ')) + QStringLiteral("|\n");
    }
    return Text + Edge + QLatin1Char('\n');
}

} // namespace

QString ExceptionReportText(const QString& What, const QString& Message) {
    QStringList Lines;
    Lines << What;
    Lines << QStringLiteral("Exception: ") +
                 (Message.isEmpty() ? QStringLiteral("(no message)") : Message);
    // An empty line sets the error apart from the details of the program and system.
    Lines << QString();
    Lines << QStringLiteral("Program: %1 %2")
                 .arg(QStr(TCommonModule::ProgramName()), QStr(TCommonModule::FullVersion()));
    Lines << QStringLiteral("Qt: %1").arg(QString::fromLatin1(qVersion()));
    Lines << QStringLiteral("Operating system: %1 (%2, %3 %4)")
                 .arg(QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture(),
                      QSysInfo::kernelType(), QSysInfo::kernelVersion());
    // Local time, which this format writes without an offset from UTC.
    Lines << QStringLiteral("Date: ") + QDateTime::currentDateTime().toString(Qt::ISODate);
    // The closing line break keeps whatever follows on standard error off the report's last line.
    return Lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString BugReportMailBody(const QString& Report) {
    return Boxed({QStringLiteral("PLEASE PROVIDE US WITH"),
                  QStringLiteral("WORKING FILE(S) AND INSTRUCTION(S) WHENEVER POSSIBLE")}) +
           QLatin1Char('\n') + Report;
}

TExceptionReportForm::TExceptionReportForm(const QString& Report, QWidget* Parent)
    : QDialog(Parent), Report(Report) {
    setObjectName(QStringLiteral("ExceptionReportForm"));
    setWindowTitle(ProgramTitle() + QStringLiteral(" - Error"));
    auto* Icon = new QLabel;
    Icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    Icon->setAlignment(Qt::AlignTop);
    auto* Intro = new QLabel(
        QStringLiteral("Something went wrong in %1. Please send us this report, with the "
                       "files and the steps that led to it if you can.")
            .arg(QStr(TCommonModule::ProgramName())));
    Intro->setWordWrap(true);
    // Within the constructor Report is the parameter, which hides the member of that name. Copy
    // and Send use the member, so the report must be stored there to last beyond this call.
    ReportText = new QPlainTextEdit(Report);
    ReportText->setReadOnly(true);
    // Long lines scroll instead of wrapping, so the report appears with its own line breaks.
    ReportText->setLineWrapMode(QPlainTextEdit::NoWrap);
    ReportText->setMinimumSize(520, 200);
    CopyButton = new QPushButton(QStringLiteral("&Copy"));
    SendButton = new QPushButton(QStringLiteral("&Send..."));
    // The Alt key is L because Copy already has C.
    CloseButton = new QPushButton(QStringLiteral("C&lose"));
    // Enter closes the form, unless another button has the focus, rather than starting a mail.
    CloseButton->setDefault(true);
    connect(CopyButton, &QPushButton::clicked, this, &TExceptionReportForm::Copy);
    connect(SendButton, &QPushButton::clicked, this, [this] {
        // A false result means that the mail command could not be started, so the user is given
        // the address to write to instead.
        if (!Send())
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("No mail program could be started. Please copy the "
                                                "report and send it to %1.")
                                     .arg(QStr(TCommonModule::SupportEmailAddress())));
    });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* Top = new QHBoxLayout;
    Top->addWidget(Icon);
    Top->addWidget(Intro, 1);
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(CopyButton);
    Buttons->addWidget(SendButton);
    Buttons->addStretch();
    Buttons->addWidget(CloseButton);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Top);
    Layout->addWidget(ReportText);
    Layout->addLayout(Buttons);
}

void TExceptionReportForm::Copy() { QGuiApplication::clipboard()->setText(Report); }

bool TExceptionReportForm::Send() {
    // An argument list, never a shell: the report may hold any character.
    return QProcess::startDetached(QStringLiteral("xdg-email"),
                                   {QStringLiteral("--utf8"), QStringLiteral("--subject"),
                                    QStringLiteral("ZYM - Bug Report"), QStringLiteral("--body"),
                                    BugReportMailBody(Report),
                                    QStr(TCommonModule::SupportEmailAddress())});
}

void ShowExceptionReport(const QString& What, const QString& Message) {
    // Counted before the choice below, so that it makes no difference where the report goes.
    ++ReportCount;
    const QString Report = ExceptionReportText(What, Message);
    auto* App = qobject_cast<QApplication*>(QCoreApplication::instance());
    // A form needs a QApplication, its thread, since widgets work in no other, and no report
    // already open. App is tested first because the last condition uses it.
    if (!App || ReportShown || QThread::currentThread() != App->thread()) {
        std::cerr << StdStr(Report) << std::flush;
        return;
    }
    // Set before exec, which runs an event loop in which another error may occur; that one then
    // goes to standard error instead of opening a second form over the first.
    ReportShown = true;
    // With no active window the parent is null and the form stands alone. It lives on the stack,
    // since exec returns only after it is closed.
    TExceptionReportForm Form(Report, QApplication::activeWindow());
    Form.exec();
    ReportShown = false;
}

int ExceptionReportCount() { return ReportCount; }
