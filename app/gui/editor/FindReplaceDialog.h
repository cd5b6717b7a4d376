#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;

// The find and the replace dialogs: what to look for, how, and (to replace) by what.
class TFindReplaceDialog : public QDialog {
    Q_OBJECT

  public:
    enum class TCommand { None, Find, Replace, ReplaceAll };

    TFindReplaceDialog(QWidget* Parent, bool Replacing, const QString& SearchText);

    QLineEdit* SearchVal;
    QLineEdit* ReplaceVal = nullptr;
    QCheckBox* MatchCase;
    QCheckBox* WholeWord;
    QRadioButton* Down;
    // The button that closed the dialog.
    TCommand Command = TCommand::None;
};
