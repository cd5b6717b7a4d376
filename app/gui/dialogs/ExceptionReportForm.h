#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

// What the program shows when an exception escapes: the report, and the means to hand it over.

// The report: what happened, the exception's message, the program and its full version, the
// Qt version, the operating system and the date.
QString ExceptionReportText(const QString& What, const QString& Message);

// The body of the mail that "Send..." composes: the boxed request for files and instructions,
// then the report.
QString BugReportMailBody(const QString& Report);

class TExceptionReportForm : public QDialog {
    Q_OBJECT

  public:
    TExceptionReportForm(const QString& Report, QWidget* Parent = nullptr);

    QString Report;
    QPlainTextEdit* ReportText;
    QPushButton* CopyButton;
    QPushButton* SendButton;
    QPushButton* CloseButton;

    // Copies the report to the clipboard.
    void Copy();
    // Composes the mail to the support address with the desktop's mail program; false when it
    // could not be started.
    bool Send();
};

// Shows the report: the dialog when the program has windows, the error output otherwise. One
// report at a time: an exception while a report is shown goes to the error output.
void ShowExceptionReport(const QString& What, const QString& Message);
// How many reports were made since the program started.
int ExceptionReportCount();
