/*
 * Limits what can be typed into dialog fields, checks their text and leads the user to a field
 * that is wrong. Apart from the password one, each EditFieldFor routine attaches a character
 * pattern and stores on the field a phrase that describes a valid value. A failed check ends in
 * RefuseField, which reads that phrase back for its message. The patterns do not decide whether a
 * value is valid, so a dialog has to call the checks too. The message goes through
 * GuiModule().Dialogs, which must be set by then.
 */
#include "EditFields.h"

#include "CommonModule.h"
#include "GuiModule.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>

#include <cmath>

namespace {

constexpr const char* ValidValueProperty = "ValidValue";

void Restrict(QLineEdit* Field, const QString& Pattern, bool RightAligned,
              const QString& ValidValue) {
    // The validator is a child of the field and is freed with it. It matches the whole text, so
    // the patterns need no anchors; they all admit empty text, which is left to the checks.
    Field->setValidator(new QRegularExpressionValidator(QRegularExpression(Pattern), Field));
    if (RightAligned)
        Field->setAlignment(Qt::AlignRight);
    Field->setProperty(ValidValueProperty, ValidValue);
}

// The text of the label that names the field ("&Duration:" gives "Duration"), or empty.
QString FieldName(const QLineEdit* Field) {
    // Searches the whole window, because a label need not share the field's parent.
    for (const QLabel* Label : Field->window()->findChildren<QLabel*>())
        if (Label->buddy() == Field) {
            QString Name = Label->text();
            // Drops each "&" that no other follows: "&Duration:" becomes "Duration:" and "A && B"
            // becomes "A & B". "&&&X" keeps two, which the next line makes one.
            Name.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            Name.replace(QLatin1String("&&"), QLatin1String("&"));
            Name = Name.trimmed();
            if (Name.endsWith(QLatin1Char(':')))
                Name.chop(1);
            return Name;
        }
    return {};
}

} // namespace

QString ValidValueOf(const QLineEdit* Field) {
    return Field->property(ValidValueProperty).toString();
}

QString RefusalText(const QLineEdit* Field) {
    const QString ValidValue = ValidValueOf(Field);
    if (ValidValue.isEmpty())
        return QStringLiteral("Please enter a valid value.");
    const QString Name = FieldName(Field);
    // Name and phrase go into a single arg call, so a "%2" within a label is not taken for a
    // placeholder.
    return Name.isEmpty()
               ? QStringLiteral("Please enter a valid value: %1.").arg(ValidValue)
               : QStringLiteral("Please enter a valid value for '%1': %2.").arg(Name, ValidValue);
}

bool RefuseField(QLineEdit* Field, const QString& Reason) {
    // Every page that holds the field comes to the front, outermost first.
    QList<QWidget*> Chain;
    for (QWidget* Widget = Field; Widget; Widget = Widget->parentWidget())
        Chain.prepend(Widget);
    // A page lies at least two levels below its QTabWidget, which keeps its pages in an inner
    // stack. In the chain window, tabs, stack, page, field, the tabs are at 1; indexOf gives -1
    // for the stack at 2 and finds the page at 3.
    for (qsizetype I = 0; I + 2 < Chain.size(); ++I)
        if (auto* Tabs = qobject_cast<QTabWidget*>(Chain[I]))
            for (qsizetype J = I + 1; J < Chain.size(); ++J)
                if (Tabs->indexOf(Chain[J]) >= 0) {
                    Tabs->setCurrentWidget(Chain[J]);
                    break;
                }
    // Focus and selection come after the page switch, when the field can be visible, and before
    // the message, which blocks; once it is closed, typing replaces the refused text.
    Field->setFocus();
    Field->selectAll();
    GuiModule().Dialogs->Information(Reason.isEmpty() ? RefusalText(Field) : Reason);
    // The constant result lets a check be written as "valid || RefuseField(Field)".
    return false;
}

// Adding the field to the layout makes it a child of Box, whatever its parent was. Box itself has
// no owner until the caller places it.
QWidget* FieldWithUnit(QWidget* Field, const QString& Unit) {
    auto* Box = new QWidget;
    auto* Layout = new QHBoxLayout(Box);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Field);
    Layout->addWidget(new QLabel(Unit));
    return Box;
}

QDialogButtonBox* OkCancelButtons(QDialog* Dialog) {
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Dialog);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // accept and reject both lead to the virtual done, so a dialog that overrides it, as
    // TSingleCellParamsForm does, gets control before it closes.
    QObject::connect(Buttons, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    return Buttons;
}

void EditFieldForInternetIdentifier(QLineEdit* Field) {
    Restrict(Field, QStringLiteral("[A-Za-z0-9.]*"), false,
             QStringLiteral("letters, digits and dots, with no dot first, last or beside another"));
}

void EditFieldForPositiveInteger(QLineEdit* Field) {
    Restrict(Field, QStringLiteral("[0-9]*"), true, QStringLiteral("a whole number, 0 or more"));
}

// The pattern is that of EditFieldForPositiveInteger, so a 0 can be typed and is refused only by
// the check.
void EditFieldForStrictlyPositiveInteger(QLineEdit* Field) {
    Restrict(Field, QStringLiteral("[0-9]*"), true,
             QStringLiteral("a whole number greater than 0"));
}

void EditFieldForStrictlyPositiveFloat(QLineEdit* Field) {
    Restrict(Field, QStringLiteral("[0-9.]*"), true,
             QStringLiteral("a number greater than 0, such as 0.5"));
}

void EditFieldForPositiveFloat(QLineEdit* Field) {
    Restrict(Field, QStringLiteral("[0-9.]*"), true,
             QStringLiteral("a number, 0 or more, such as 0.5"));
}

void EditFieldForStrictlyPositiveNumber(QLineEdit* Field) {
    // The exponent takes a minus but no plus: 1e7 can be typed, 1e+7 cannot. An unfinished "1e-"
    // passes the pattern and is left to the check.
    Restrict(Field, QStringLiteral("[0-9.]*([eE]-?[0-9]*)?"), true,
             QStringLiteral("a number greater than 0, such as 1e-7"));
}

void EditFieldForPassword(QLineEdit* Field) { Field->setEchoMode(QLineEdit::Password); }

bool ValidInternetIdentifier(const QString& Text) {
    // Tests the dots only; keeping out other characters is left to the field's validator.
    return !Text.isEmpty() && !Text.startsWith(QLatin1Char('.')) &&
           !Text.endsWith(QLatin1Char('.')) && !Text.contains(QLatin1String(".."));
}

bool StrictlyPositiveFloat(const QString& Text, double& Value) {
    // Value may have been overwritten even when the result is false, as with a text of 0, so it is
    // to be used only after true. The last test turns away an infinity, which is greater than 0
    // too.
    return TCommonModule::StrToDouble(Text.toStdString(), Value) && Value > 0 &&
           std::isfinite(Value);
}

bool PositiveFloat(const QString& Text, double& Value) {
    return TCommonModule::StrToDouble(Text.toStdString(), Value) && Value >= 0 &&
           std::isfinite(Value);
}

bool CheckInternetIdentifierValidity(QLineEdit* Field) {
    return ValidInternetIdentifier(Field->text()) || RefuseField(Field);
}

bool CheckPositiveIntegerValidity(QLineEdit* Field) {
    bool Ok = false;
    // Fails on empty text and on numbers above 2147483647, even though they are all digits. The
    // pattern admits no minus sign, so the sign is not tested.
    Field->text().toInt(&Ok);
    return Ok || RefuseField(Field);
}

bool CheckStrictlyPositiveIntegerValidity(QLineEdit* Field) {
    bool Ok = false;
    const int Value = Field->text().toInt(&Ok);
    // Comparing with 0 is enough, as no negative number can be typed.
    return (Ok && Value != 0) || RefuseField(Field);
}

bool CheckStrictlyPositiveFloatValidity(QLineEdit* Field) {
    double Value = 0;
    return StrictlyPositiveFloat(Field->text(), Value) || RefuseField(Field);
}

bool CheckPositiveFloatValidity(QLineEdit* Field) {
    double Value = 0;
    return PositiveFloat(Field->text(), Value) || RefuseField(Field);
}

bool CheckStrictlyPositiveNumberValidity(QLineEdit* Field) {
    // The same number; only the characters the field admits differ.
    return CheckStrictlyPositiveFloatValidity(Field);
}
