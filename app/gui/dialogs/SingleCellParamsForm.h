#pragma once

#include "ComputationFields.h"
#include "SimulationRun.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

// "Single cell parameters": duration, output interval, integrator and time step of a run, or
// for CVODE its tolerances and largest step: the computation fields of the Options dialog.
class TSingleCellParamsForm : public QDialog, public TComputationFields {
    Q_OBJECT

  public:
    // Columns: those the model's run can keep, against which a choice of columns is checked
    // (none: any choice is taken).
    TSingleCellParamsForm(QWidget* Parent, const TRunParameters& Defaults,
                          std::vector<TResultsColumn> Columns = {});

    // The parameters the fields hold (valid once the dialog was accepted).
    TRunParameters Parameters() const;

    // The computation fields under this dialog's names.
    QLineEdit*& DurationVal = Duration;
    QLineEdit*& OutputVal = Output;
    QComboBox*& IntegratorVal = Integrator;
    QLineEdit*& TimeStepVal = TimeStep;
    QLineEdit*& RelativeToleranceVal = RelativeTolerance;
    QLineEdit*& AbsoluteToleranceVal = AbsoluteTolerance;
    QLineEdit*& MaximumStepVal = MaximumStep;
    // What the data file keeps: all, states, or names separated by commas.
    QComboBox* ColumnsVal;

    void done(int Result) override;

  private:
    TRunParameters Defaults;
    std::vector<TResultsColumn> ModelColumns;
};
