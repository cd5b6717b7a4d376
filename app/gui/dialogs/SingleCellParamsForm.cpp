#include "SingleCellParamsForm.h"

#include "CommonModule.h"
#include "Dialogs.h"
#include "EditFields.h"
#include "QtStrings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

TSingleCellParamsForm::TSingleCellParamsForm(QWidget* Parent, const TRunParameters& Defaults,
                                             std::vector<TResultsColumn> Columns)
    : QDialog(Parent), TComputationFields(this, Defaults), Defaults(Defaults),
      ModelColumns(std::move(Columns)) {
    setWindowTitle(QStringLiteral("Single cell parameters"));
    setObjectName(QStringLiteral("SingleCellParamsForm"));
    auto* Form = new QFormLayout;
    AddDurationRows(Form);
    auto* Separator = new QFrame;
    Separator->setFrameShape(QFrame::HLine);
    Separator->setFrameShadow(QFrame::Sunken);
    Form->addRow(Separator);
    AddIntegratorRows(Form);

    auto* ColumnsSeparator = new QFrame;
    ColumnsSeparator->setFrameShape(QFrame::HLine);
    ColumnsSeparator->setFrameShadow(QFrame::Sunken);
    Form->addRow(ColumnsSeparator);
    ColumnsVal = new QComboBox(this);
    ColumnsVal->setEditable(true);
    ColumnsVal->addItems({QStringLiteral("all"), QStringLiteral("states")});
    ColumnsVal->setCurrentText(Defaults.Columns.empty() ? QStringLiteral("all")
                                                        : QStr(Defaults.Columns));
    ColumnsVal->setToolTip(QStringLiteral(
        "What the data file keeps besides the free variable: every variable (all), the state "
        "variables (states), or the variables named, separated by commas (component.variable, "
        "membrane_V, or V when only one variable of that name exists)"));
    auto* ColumnsLabel = new QLabel(QStringLiteral("&Columns:"));
    ColumnsLabel->setBuddy(ColumnsVal);
    Form->addRow(ColumnsLabel, ColumnsVal);

    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Form);
    Layout->addWidget(OkCancelButtons(this));
    setSizeGripEnabled(false);
}

TRunParameters TSingleCellParamsForm::Parameters() const {
    // What the dialog does not show (the tier) stays as it came.
    TRunParameters Result = Defaults;
    Read(Result);
    Result.Columns = StdStr(ColumnsVal->currentText().trimmed());
    if (Result.Columns == "all")
        Result.Columns.clear();
    return Result;
}

void TSingleCellParamsForm::done(int Result) {
    if (Result == QDialog::Accepted) {
        // The first enabled field without a valid value keeps the dialog open.
        if (!CheckValidity())
            return;
        // So does a run that would never end in practice: on the output field for too many
        // output points, on the time step (or largest step) for too many integration steps.
        TRunParameter Offending = TRunParameter::Output;
        if (const std::string Problem = RunParametersProblem(Parameters(), &Offending);
            !Problem.empty()) {
            // The value is a number, but the run it makes is refused: the reason says why.
            QString Reason = QStr(Problem) + QLatin1Char('.');
            Reason[0] = Reason[0].toUpper();
            RefuseField(Field(Offending), Reason);
            return;
        }
        // The columns, when the model's are known: every name must stand for one of them.
        std::vector<size_t> Chosen;
        if (std::string Problem;
            !ModelColumns.empty() &&
            !ChooseColumns(ModelColumns, Parameters().Columns, Chosen, Problem)) {
            QString Reason =
                QStringLiteral("The columns to keep: ") + QStr(Problem) + QLatin1Char('.');
            RefuseField(ColumnsVal->lineEdit(), Reason);
            return;
        }
    }
    QDialog::done(Result);
}

// The boxes' parameters dialog is this form.
bool TDialogs::RunParameters(TRunParameters& Parameters) {
    TSingleCellParamsForm Form(Parent, Parameters, RunColumns);
    if (!RunFileName.isEmpty())
        Form.setWindowTitle(Form.windowTitle() + QStringLiteral(" - ") +
                            QStr(CommonModule().RelativeFileName(StdStr(RunFileName))));
    if (Form.exec() != QDialog::Accepted)
        return false;
    Parameters = Form.Parameters();
    return true;
}
