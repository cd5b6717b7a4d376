/*
 * Creates the fields for a run's computation, places them in a form the caller supplies, and moves
 * values between them and a TRunParameters. The constructor fills the fields and links their
 * enabled state to the chosen integrator; the two row methods then add them to a layout.
 * CheckValidity tells the user about a bad field, whereas Read silently keeps the old value for
 * one, so a caller that wants errors reported checks first. The object holds only pointers to
 * widgets that Qt's parents own, so a copy of it refers to the same fields.
 */
#include "ComputationFields.h"

#include "CommonModule.h"
#include "EditFields.h"
#include "QtStrings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// Restrict is one of the EditFieldFor routines, which sets the characters the field takes and the
// phrase shown when its value is refused.
QLineEdit* NewField(QWidget* Parent, double Value, void (*Restrict)(QLineEdit*)) {
    auto* Field = new QLineEdit(QStr(TCommonModule::DoubleToStr(Value)), Parent);
    Restrict(Field);
    return Field;
}

void AddRow(QFormLayout* Form, const QString& Label, QWidget* Field, const QString& Unit) {
    // The buddy does more than give the field its Alt key: RefusalText finds a field's name
    // through the label whose buddy it is, so without it the message would not say which field is
    // wrong.
    auto* Buddy = new QLabel(Label);
    Buddy->setBuddy(Field);
    // A number field no wider than a number; its unit (or an empty one) lines the fields up.
    Field->setMaximumWidth(120);
    Form->addRow(Buddy, FieldWithUnit(Field, Unit));
}

} // namespace

TComputationFields::TComputationFields(QWidget* Parent, const TRunParameters& Values) {
    Duration = NewField(Parent, Values.Duration, EditFieldForStrictlyPositiveFloat);
    Output = NewField(Parent, Values.Output, EditFieldForStrictlyPositiveFloat);
    Integrator = new QComboBox(Parent);
    // An item's index is its integrator's number.
    for (const TIntegratorKind Kind : IntegratorKinds)
        Integrator->addItem(QStr(IntegratorName(Kind)));
    const int Index = IntegratorNumber(Values.Integrator);
    // With -1 nothing is selected, and Read then leaves the integrator alone, so one outside the
    // list is kept unless the user picks another.
    Integrator->setCurrentIndex(Index < Integrator->count() ? Index : -1);
    TimeStep = NewField(Parent, Values.TimeStep, EditFieldForStrictlyPositiveFloat);
    // Tolerances may have an exponent: 1E-7.
    RelativeTolerance =
        NewField(Parent, Values.RelativeTolerance, EditFieldForStrictlyPositiveNumber);
    AbsoluteTolerance =
        NewField(Parent, Values.AbsoluteTolerance, EditFieldForStrictlyPositiveNumber);
    MaximumStep = NewField(Parent, Values.MaximumStep, EditFieldForPositiveFloat);
    MaximumStep->setToolTip(
        QStringLiteral("0: no limit (CVODE still stops at every output point)"));

    // The fixed-step integrators have a time step; the adaptive one tolerances and a largest
    // step of its own.
    const auto FollowIntegrator = [Fields = *this] {
        const bool Adaptive =
            Fields.Integrator->currentIndex() == IntegratorNumber(TIntegratorKind::CVODE);
        Fields.TimeStep->setEnabled(!Adaptive);
        for (QLineEdit* Field :
             {Fields.RelativeTolerance, Fields.AbsoluteTolerance, Fields.MaximumStep})
            Field->setEnabled(Adaptive);
    };
    // The slot holds its own copy of the field pointers, so it keeps working when this object,
    // which is no QObject, goes before the widgets. That copy is taken where the lambda is
    // defined, so every field must be assigned above it.
    QObject::connect(Integrator, &QComboBox::currentIndexChanged, Integrator, FollowIntegrator);
    // The selection was made before the connection existed, so the first enabled states are set by
    // a direct call.
    FollowIntegrator();
}

void TComputationFields::AddDurationRows(QFormLayout* Form) const {
    AddRow(Form, QStringLiteral("&Duration:"), Duration, QStringLiteral("ms"));
    AddRow(Form, QStringLiteral("&Output:"), Output, QStringLiteral("ms"));
}

// The Alt letters differ over both groups of rows (D, O, I, S, R, A, L), so that they do not clash
// when one dialog shows both.
void TComputationFields::AddIntegratorRows(QFormLayout* Form) const {
    auto* IntegratorLabel = new QLabel(QStringLiteral("&Integrator:"));
    IntegratorLabel->setBuddy(Integrator);
    Form->addRow(IntegratorLabel, Integrator);
    AddRow(Form, QStringLiteral("Time &step:"), TimeStep, QStringLiteral("ms"));
    AddRow(Form, QStringLiteral("&Relative tolerance:"), RelativeTolerance, QString());
    AddRow(Form, QStringLiteral("&Absolute tolerance:"), AbsoluteTolerance, QString());
    AddRow(Form, QStringLiteral("&Largest step:"), MaximumStep, QStringLiteral("ms"));
}

bool TComputationFields::CheckValidity() const {
    // In the order of the rows; the largest step alone may be 0.
    double Value = 0;
    // The validators limit characters only and let 1.2.3 be typed, so the text is parsed here.
    // RefuseField shows its message and returns false, so the user hears of one field at a time.
    for (QLineEdit* Field : {Duration, Output, TimeStep, RelativeTolerance, AbsoluteTolerance})
        if (Field->isEnabled() && !StrictlyPositiveFloat(Field->text(), Value))
            return RefuseField(Field);
    if (MaximumStep->isEnabled() && !PositiveFloat(MaximumStep->text(), Value))
        return RefuseField(MaximumStep);
    return true;
}

void TComputationFields::Read(TRunParameters& Values) const {
    const auto ReadField = [](const QLineEdit* Field, double& Value, bool ZeroAllowed) {
        // Parsing goes into a local, so that a refused number, such as 0 for the duration, does
        // not reach Values.
        if (double Read = 0; ZeroAllowed ? PositiveFloat(Field->text(), Read)
                                         : StrictlyPositiveFloat(Field->text(), Read))
            Value = Read;
    };
    // Disabled fields are read as well: a time step typed before switching to CVODE is still
    // stored.
    ReadField(Duration, Values.Duration, false);
    ReadField(Output, Values.Output, false);
    if (Integrator->currentIndex() >= 0)
        Values.Integrator = IntegratorFromNumber(Integrator->currentIndex(), Values.Integrator);
    ReadField(TimeStep, Values.TimeStep, false);
    ReadField(RelativeTolerance, Values.RelativeTolerance, false);
    ReadField(AbsoluteTolerance, Values.AbsoluteTolerance, false);
    ReadField(MaximumStep, Values.MaximumStep, true);
}

QLineEdit* TComputationFields::Field(TRunParameter Parameter) const {
    // In the order of the parameters.
    QLineEdit* const Fields[] = {Duration,          Output,     TimeStep, RelativeTolerance,
                                 AbsoluteTolerance, MaximumStep};
    // Six entries require MaximumStep to be 5. This catches a changed count but not a changed
    // order, so reordering the parameters means reordering the array too.
    static_assert(sizeof Fields / sizeof Fields[0] ==
                  static_cast<size_t>(TRunParameter::MaximumStep) + 1);
    return Fields[static_cast<size_t>(Parameter)];
}
