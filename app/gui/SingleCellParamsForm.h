#pragma once

#include "SimulationRun.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

// "Single cell parameters": duration, output interval, integrator and time step of a run, or
// for CVODE its tolerances and largest step.
class TSingleCellParamsForm : public QDialog {
    Q_OBJECT

  public:
    // Columns: those the model's run can keep, against which a choice of columns is checked
    // (none: any choice is taken).
    TSingleCellParamsForm(QWidget* Parent, const TRunParameters& Defaults,
                          std::vector<TResultsColumn> Columns = {});

    // The parameters the fields hold (valid once the dialog was accepted).
    TRunParameters Parameters() const;

    QLineEdit* DurationVal;
    QLineEdit* OutputVal;
    QComboBox* IntegratorVal;
    QLineEdit* TimeStepVal;
    // The adaptive integrator's tolerances and largest step (0: none), enabled only when it is
    // chosen; the time step is then disabled.
    QLineEdit* RelativeToleranceVal;
    QLineEdit* AbsoluteToleranceVal;
    QLineEdit* MaximumStepVal;
    // What the data file keeps: all, states, or names separated by commas.
    QComboBox* ColumnsVal;

    void done(int Result) override;

  private:
    TRunParameters Defaults;
    std::vector<TResultsColumn> ModelColumns;
};
