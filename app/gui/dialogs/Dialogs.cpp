/*
 * Puts questions, messages and file choices to the user in modal Qt dialogs and turns the button
 * pressed into a TAnswer. The message boxes carry the program's title, and the file dialogs first
 * pass their filter through QtFileFilter. All of them open over Parent, and each call returns only
 * once the user has answered.
 */
#include "Dialogs.h"

#include "CommonModule.h"
#include "QtStrings.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

TAnswer TDialogs::Question(const QString& Text, bool WithCancel) {
    QMessageBox::StandardButtons Buttons = QMessageBox::Yes | QMessageBox::No;
    if (WithCancel)
        Buttons |= QMessageBox::Cancel;
    switch (QMessageBox::question(Parent, ProgramTitle(), Text, Buttons)) {
    case QMessageBox::Yes: return TAnswer::Yes;
    case QMessageBox::No: return TAnswer::No;
    // Without a Cancel button, whatever is not Yes counts as No, so a caller that did not ask for
    // Cancel does not receive it.
    default: return WithCancel ? TAnswer::Cancel : TAnswer::No;
    }
}

TAnswer TDialogs::ReplaceQuestion(const QString& Text) {
    switch (QMessageBox::question(Parent, ProgramTitle(), Text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel |
                                      QMessageBox::YesToAll)) {
    case QMessageBox::Yes: return TAnswer::Yes;
    case QMessageBox::No: return TAnswer::No;
    case QMessageBox::YesToAll: return TAnswer::YesToAll;
    // Dismissing the box counts as Cancel. Nothing is remembered after YesToAll, so the caller has
    // to stop asking by itself.
    default: return TAnswer::Cancel;
    }
}

void TDialogs::Information(const QString& Text) {
    QMessageBox::information(Parent, ProgramTitle(), Text);
}

void TDialogs::Warning(const QString& Text) { QMessageBox::warning(Parent, ProgramTitle(), Text); }

QString TDialogs::SaveFileName(const QString& Proposed, const QString& DefaultExtension,
                               const QString& Filter) {
    QFileDialog Dialog(Parent, QString(), Proposed, QtFileFilter(Filter));
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog adds the extension to a name typed without one: with "cml", "model" comes back as
    // "model.cml", the name to test for an existing file.
    Dialog.setDefaultSuffix(DefaultExtension);
    Dialog.selectFile(Proposed);
    // The overwrite question is the program's own, so that it can name two files.
    Dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return {};
    return Dialog.selectedFiles().constFirst();
}

QStringList TDialogs::OpenFileNames(const QString& Folder, const QString& Filter) {
    return QFileDialog::getOpenFileNames(Parent, QString(), Folder, QtFileFilter(Filter));
}

QString QtFileFilter(const QString& Filter) {
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    QStringList Filters;
    // Descriptions and patterns alternate, and only the descriptions are kept, because Qt takes
    // the patterns from their parentheses. "CellML file (*.cml)|*.cml|Any file (*.*)|*.*" splits
    // into four parts, of which 0 and 2 give "CellML file (*.cml);;Any file (*)". A description
    // without its pattern in parentheses would lose it.
    for (qsizetype I = 0; I < Parts.size(); I += 2) {
        QString Text = Parts[I];
        // Qt separates patterns with blanks, and its "*.*" would leave out names that have no dot.
        Text.replace(QLatin1String("; "), QLatin1String(" "))
            .replace(QLatin1String("*.*"), QLatin1String("*"));
        Filters << Text;
    }
    return Filters.join(QLatin1String(";;"));
}
