#pragma once

#include <QString>

class QDialog;
class QDialogButtonBox;
class QLineEdit;
class QWidget;

// The validating edit fields of the dialogs: each routine restricts a field to its characters
// and records what a valid value of it is; each check returns true, or brings the field's page
// to the front, focuses and selects the field and says what it takes: "Please enter a valid
// value for 'Duration': a number greater than 0, such as 0.5.".

// Letters, digits and "." (host and user names).
void EditFieldForInternetIdentifier(QLineEdit* Field);
void EditFieldForPositiveInteger(QLineEdit* Field);
void EditFieldForStrictlyPositiveInteger(QLineEdit* Field);
// Digits and ".".
void EditFieldForStrictlyPositiveFloat(QLineEdit* Field);
// Digits and "." (a value that may be 0: CVODE's largest step).
void EditFieldForPositiveFloat(QLineEdit* Field);
// Digits, "." and an exponent (tolerances: 1e-7).
void EditFieldForStrictlyPositiveNumber(QLineEdit* Field);
// Each character shown as a bullet.
void EditFieldForPassword(QLineEdit* Field);

// Not empty, neither starting nor ending with ".", no two "." in a row.
bool CheckInternetIdentifierValidity(QLineEdit* Field);
// Not empty.
bool CheckPositiveIntegerValidity(QLineEdit* Field);
// Not empty and not 0.
bool CheckStrictlyPositiveIntegerValidity(QLineEdit* Field);
// A number other than 0.
bool CheckStrictlyPositiveFloatValidity(QLineEdit* Field);
// A number, 0 included.
bool CheckPositiveFloatValidity(QLineEdit* Field);
// A number greater than 0.
bool CheckStrictlyPositiveNumberValidity(QLineEdit* Field);

// The checks themselves, on a field's text.
bool ValidInternetIdentifier(const QString& Text);
// A field's text as a strictly positive number ("." as decimal mark); false when it is none.
bool StrictlyPositiveFloat(const QString& Text, double& Value);
// A field's text as a finite number that is 0 or more; false when it is none.
bool PositiveFloat(const QString& Text, double& Value);

// Brings the field's page to the front, focuses and selects the field and says what a valid
// value is (or Reason, when given: what is wrong with the value); always false.
bool RefuseField(QLineEdit* Field, const QString& Reason = {});
// What a valid value of the field is ("a number greater than 0, such as 0.5"), as its
// EditFieldFor routine recorded it; empty for a field of none.
QString ValidValueOf(const QLineEdit* Field);
// The message of a refused field: "Please enter a valid value for 'Duration': a number greater
// than 0, such as 0.5.", the field named by its label when it has one.
QString RefusalText(const QLineEdit* Field);

// A field followed by its unit ("ms").
QWidget* FieldWithUnit(QWidget* Field, const QString& Unit);

// The OK and Cancel buttons of a dialog that checks its fields when it is accepted: OK is the
// default button; the buttons accept and reject the dialog.
QDialogButtonBox* OkCancelButtons(QDialog* Dialog);
