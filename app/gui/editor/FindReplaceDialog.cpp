/*
 * Builds the find dialog and, when asked to replace, the replace dialog from the same code. The
 * constructor creates the fields and the buttons; nothing is searched here. Each command button
 * stores its command and then accepts, so the caller runs the dialog, reads the command and takes
 * the search settings from the widgets.
 */
#include "FindReplaceDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

TFindReplaceDialog::TFindReplaceDialog(QWidget* Parent, bool Replacing, const QString& SearchText)
    : QDialog(Parent) {
    setWindowTitle(Replacing ? QStringLiteral("Replace") : QStringLiteral("Find"));
    SearchVal = new QLineEdit(SearchText, this);
    // The proposed text is selected, so typing replaces it at once.
    SearchVal->selectAll();
    auto* Fields = new QFormLayout;
    Fields->addRow(QStringLiteral("Fi&nd what:"), SearchVal);
    // In the find dialog ReplaceVal stays null, so test it before reading it.
    if (Replacing) {
        ReplaceVal = new QLineEdit(this);
        Fields->addRow(QStringLiteral("Re&place with:"), ReplaceVal);
    }
    MatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    WholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    auto* Direction = new QGroupBox(QStringLiteral("Direction"), this);
    // Up needs no member: the two buttons share a parent and exclude each other, so Down unchecked
    // means up.
    auto* Up = new QRadioButton(QStringLiteral("&Up"), Direction);
    Down = new QRadioButton(QStringLiteral("&Down"), Direction);
    Down->setChecked(true);
    auto* DirectionLayout = new QHBoxLayout(Direction);
    DirectionLayout->addWidget(Up);
    DirectionLayout->addWidget(Down);
    auto* Options = new QHBoxLayout;
    auto* Checks = new QVBoxLayout;
    Checks->addWidget(MatchCase);
    Checks->addWidget(WholeWord);
    Options->addLayout(Checks);
    Options->addWidget(Direction);

    auto* Buttons = new QDialogButtonBox(Qt::Vertical, this);
    QPushButton* FindNext =
        Buttons->addButton(QStringLiteral("&Find Next"), QDialogButtonBox::AcceptRole);
    FindNext->setDefault(true);
    // The command is stored before accept(), which ends the dialog and lets the caller read it.
    connect(FindNext, &QPushButton::clicked, this, [this] {
        Command = TCommand::Find;
        accept();
    });
    if (Replacing) {
        QPushButton* Replace =
            Buttons->addButton(QStringLiteral("&Replace"), QDialogButtonBox::ActionRole);
        connect(Replace, &QPushButton::clicked, this, [this] {
            Command = TCommand::Replace;
            accept();
        });
        QPushButton* ReplaceAll =
            Buttons->addButton(QStringLiteral("Replace &All"), QDialogButtonBox::ActionRole);
        connect(ReplaceAll, &QPushButton::clicked, this, [this] {
            Command = TCommand::ReplaceAll;
            accept();
        });
    }
    Buttons->addButton(QDialogButtonBox::Cancel);
    // Cancelling leaves Command at None.
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* Left = new QVBoxLayout;
    Left->addLayout(Fields);
    Left->addLayout(Options);
    auto* Layout = new QHBoxLayout(this);
    Layout->addLayout(Left);
    Layout->addWidget(Buttons);
}
