#pragma once

#include "UpdateVersion.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class TUpdateCheck;

// The rich text of the changes: for each version newer than Running, a bold centred heading
// "Version x", then its descriptions as bullets of plain text, or an italic centred "No
// information available..." when it has none; a blank line between blocks.
QString VersionInfoHtml(const std::vector<TVersionChanges>& Versions, const QString& Running);

// "Newer version of ZYM available!": what is new, and whether to download it.
class TVersionInfoForm : public QDialog {
  public:
    TVersionInfoForm(QWidget* Parent, qint64 Size, const std::vector<TVersionChanges>& Versions,
                     const QString& Running);

    QLabel* Message;
    // Null when there are no versions.
    QTextBrowser* Changes = nullptr;
    // Null when there are no versions: the question is then part of the message.
    QLabel* Question = nullptr;
    QPushButton* Yes;
    QPushButton* No;
};

// "ZYM Update": the download with its progress. Shown, it downloads the release through the
// check and closes; Tag is 1 when the download completed and its script is written.
class TUpdateForm : public QDialog {
  public:
    TUpdateForm(QWidget* Parent, TUpdateCheck* Check, const QString& NewerVersion, bool AtStartUp);
    ~TUpdateForm() override;

    // The download, as the timer after showing starts it.
    void Download();
    // Work: Position of Total bytes (-1 when unknown) Milliseconds after the start.
    void ShowProgress(qint64 Position, qint64 Total, qint64 Milliseconds);

    int Tag = 0;
    QLabel* CurrentVersion;
    QLabel* NewerVersion;
    QProgressBar* Progress;
    QLabel* Elapsed;
    QLabel* Remaining;
    QLabel* Rate;
    QPushButton* Cancel;

  protected:
    void showEvent(QShowEvent* Event) override;
    void reject() override;

  private:
    TUpdateCheck* Check;
    bool AtStartUp;
    bool Started = false;
    QElapsedTimer Clock;
};

// A small dialog that asks for a password in a masked field; its label is the caption and ":".
class TPasswordForm : public QDialog {
  public:
    TPasswordForm(QWidget* Parent, const QString& Caption);
    QString Password() const;

    QLabel* Label;
    QLineEdit* Field;
};
