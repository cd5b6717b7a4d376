#pragma once

#include "RunParameters.h"

class QComboBox;
class QFormLayout;
class QLineEdit;
class QWidget;

// The fields of a run's computation, as the Options dialog and the parameters of a run both
// show them: duration and output; the integrator and its time step, or for the adaptive
// integrator its tolerances and largest step, each enabled only when the integrator uses it.
class TComputationFields {
  public:
    // The fields, children of Parent, showing Values (an integrator outside the list selects
    // none).
    TComputationFields(QWidget* Parent, const TRunParameters& Values);

    QLineEdit* Duration;
    QLineEdit* Output;
    QComboBox* Integrator;
    QLineEdit* TimeStep;
    QLineEdit* RelativeTolerance;
    QLineEdit* AbsoluteTolerance;
    // The adaptive integrator's largest step, 0 for none.
    QLineEdit* MaximumStep;

    // The rows of duration and output, then those of the integrator and its fields.
    void AddDurationRows(QFormLayout* Form) const;
    void AddIntegratorRows(QFormLayout* Form) const;

    // True, or false after refusing the first enabled field that holds no valid value (a
    // disabled field is not used, so not checked).
    bool CheckValidity() const;
    // The values of the fields into Values; a field without a valid value, and an integrator
    // not chosen, leave theirs as they are.
    void Read(TRunParameters& Values) const;
    // The field that holds a parameter.
    QLineEdit* Field(TRunParameter Parameter) const;
};
