#pragma once

#include "SimulationRun.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

// "Single cell parameters": duration, output interval, integrator and time step of a run.
class TSingleCellParamsForm : public QDialog {
    Q_OBJECT

  public:
    TSingleCellParamsForm(QWidget* Parent, const TRunParameters& Defaults);

    // The parameters the fields hold (valid once the dialog was accepted).
    TRunParameters Parameters() const;

    QLineEdit* DurationVal;
    QLineEdit* OutputVal;
    QComboBox* IntegratorVal;
    QLineEdit* TimeStepVal;
    // The adaptive integrator's tolerances, enabled only when it is chosen.
    QLineEdit* RelativeToleranceVal;
    QLineEdit* AbsoluteToleranceVal;

    void done(int Result) override;
};
