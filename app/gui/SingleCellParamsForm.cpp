#include "SingleCellParamsForm.h"

#include "CommonModule.h"
#include "EditFields.h"
#include "GuiModule.h"
#include "ODEIntegrator.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>


namespace {

QLineEdit* PositiveFloatField(QWidget* Parent, double Value, bool Exponent = false) {
    auto* Field = new QLineEdit(Parent);
    // Tolerances may have an exponent: 1E-7.
    if (Exponent)
        EditFieldForStrictlyPositiveNumber(Field);
    else
        EditFieldForStrictlyPositiveFloat(Field);
    Field->setText(QString::fromStdString(GeneralFloatText(Value, ".")));
    return Field;
}

// The field of a value that may be 0.
QLineEdit* PositiveOrZeroFloatField(QWidget* Parent, double Value) {
    auto* Field = new QLineEdit(Parent);
    EditFieldForPositiveFloat(Field);
    Field->setText(QString::fromStdString(GeneralFloatText(Value, ".")));
    return Field;
}

} // namespace

TSingleCellParamsForm::TSingleCellParamsForm(QWidget* Parent, const TRunParameters& Defaults,
                                             std::vector<TResultsColumn> Columns)
    : QDialog(Parent), Defaults(Defaults), ModelColumns(std::move(Columns)) {
    setWindowTitle(QStringLiteral("Single cell parameters"));
    setObjectName(QStringLiteral("SingleCellParamsForm"));
    DurationVal = PositiveFloatField(this, Defaults.Duration);
    OutputVal = PositiveFloatField(this, Defaults.Output);
    TimeStepVal = PositiveFloatField(this, Defaults.TimeStep);
    IntegratorVal = new QComboBox(this);
    for (std::string_view Name : ODEIntegratorNames())
        IntegratorVal->addItem(QStr(Name));
    IntegratorVal->setCurrentIndex(Defaults.Integrator >= 0 && Defaults.Integrator < IntegratorVal->count()
                                       ? Defaults.Integrator
                                       : -1);

    auto* Form = new QFormLayout;
    auto* DurationLabel = new QLabel(QStringLiteral("&Duration:"));
    DurationLabel->setBuddy(DurationVal);
    Form->addRow(DurationLabel, FieldWithUnit(DurationVal, QStringLiteral("ms")));
    auto* OutputLabel = new QLabel(QStringLiteral("&Output:"));
    OutputLabel->setBuddy(OutputVal);
    Form->addRow(OutputLabel, FieldWithUnit(OutputVal, QStringLiteral("ms")));
    auto* Separator = new QFrame;
    Separator->setFrameShape(QFrame::HLine);
    Separator->setFrameShadow(QFrame::Sunken);
    Form->addRow(Separator);
    auto* IntegratorLabel = new QLabel(QStringLiteral("&Integrator:"));
    IntegratorLabel->setBuddy(IntegratorVal);
    Form->addRow(IntegratorLabel, IntegratorVal);
    auto* TimeStepLabel = new QLabel(QStringLiteral("Time &step:"));
    TimeStepLabel->setBuddy(TimeStepVal);
    Form->addRow(TimeStepLabel, FieldWithUnit(TimeStepVal, QStringLiteral("ms")));
    RelativeToleranceVal = PositiveFloatField(this, Defaults.RelativeTolerance, true);
    AbsoluteToleranceVal = PositiveFloatField(this, Defaults.AbsoluteTolerance, true);
    Form->addRow(QStringLiteral("&Relative tolerance:"), RelativeToleranceVal);
    Form->addRow(QStringLiteral("&Absolute tolerance:"), AbsoluteToleranceVal);
    MaximumStepVal = PositiveOrZeroFloatField(this, Defaults.MaximumStep);
    MaximumStepVal->setToolTip(
        QStringLiteral("0: no limit (CVODE still stops at every output point)"));
    auto* MaximumStepLabel = new QLabel(QStringLiteral("&Largest step:"));
    MaximumStepLabel->setBuddy(MaximumStepVal);
    Form->addRow(MaximumStepLabel, FieldWithUnit(MaximumStepVal, QStringLiteral("ms")));
    const auto FollowIntegrator = [this] {
        // The fixed-step integrators have a time step; the adaptive one tolerances and a
        // largest step of its own.
        const bool Adaptive = IntegratorVal->currentIndex() == AdaptiveIntegratorNumber;
        TimeStepVal->setEnabled(!Adaptive);
        RelativeToleranceVal->setEnabled(Adaptive);
        AbsoluteToleranceVal->setEnabled(Adaptive);
        MaximumStepVal->setEnabled(Adaptive);
    };
    connect(IntegratorVal, &QComboBox::currentIndexChanged, this, FollowIntegrator);
    FollowIntegrator();

    auto* ColumnsSeparator = new QFrame;
    ColumnsSeparator->setFrameShape(QFrame::HLine);
    ColumnsSeparator->setFrameShadow(QFrame::Sunken);
    Form->addRow(ColumnsSeparator);
    ColumnsVal = new QComboBox(this);
    ColumnsVal->setEditable(true);
    ColumnsVal->addItems({QStringLiteral("all"), QStringLiteral("states")});
    ColumnsVal->setCurrentText(Defaults.Columns.empty() ? QStringLiteral("all") : QStr(Defaults.Columns));
    ColumnsVal->setToolTip(QStringLiteral(
        "What the data file keeps besides the free variable: every variable (all), the state "
        "variables (states), or the variables named, separated by commas (component.variable, "
        "membrane_V, or V when only one variable of that name exists)"));
    auto* ColumnsLabel = new QLabel(QStringLiteral("&Columns:"));
    ColumnsLabel->setBuddy(ColumnsVal);
    Form->addRow(ColumnsLabel, ColumnsVal);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Form);
    Layout->addWidget(Buttons);
    setSizeGripEnabled(false);
}

TRunParameters TSingleCellParamsForm::Parameters() const {
    // What the dialog does not show (the tier) stays as it came.
    TRunParameters Result = Defaults;
    StrictlyPositiveFloat(DurationVal->text(), Result.Duration);
    StrictlyPositiveFloat(OutputVal->text(), Result.Output);
    StrictlyPositiveFloat(TimeStepVal->text(), Result.TimeStep);
    Result.Integrator = IntegratorVal->currentIndex();
    StrictlyPositiveFloat(RelativeToleranceVal->text(), Result.RelativeTolerance);
    StrictlyPositiveFloat(AbsoluteToleranceVal->text(), Result.AbsoluteTolerance);
    PositiveFloat(MaximumStepVal->text(), Result.MaximumStep);
    Result.Columns = StdStr(ColumnsVal->currentText().trimmed());
    if (Result.Columns == "all")
        Result.Columns.clear();
    return Result;
}

void TSingleCellParamsForm::done(int Result) {
    if (Result == QDialog::Accepted) {
        // The first enabled field that holds no strictly positive number (for the largest step:
        // no number, 0 included) keeps the dialog open; a disabled one is not used.
        for (QLineEdit* Field : {DurationVal, OutputVal, TimeStepVal, RelativeToleranceVal, AbsoluteToleranceVal}) {
            double Value = 0;
            if (Field->isEnabled() && !StrictlyPositiveFloat(Field->text(), Value)) {
                RefuseField(Field);
                return;
            }
        }
        if (double Value = 0;
            MaximumStepVal->isEnabled() && !PositiveFloat(MaximumStepVal->text(), Value)) {
            RefuseField(MaximumStepVal);
            return;
        }
        // So does a run that would never end in practice: on the output field for too many
        // output points, on the time step (or largest step) for too many integration steps.
        TRunParameter Offending = TRunParameter::Output;
        if (const std::string Problem = RunParametersProblem(Parameters(), &Offending); !Problem.empty()) {
            // The value is a number, but the run it makes is refused: the reason says why.
            QString Reason = QStr(Problem) + QLatin1Char('.');
            Reason[0] = Reason[0].toUpper();
            RefuseField(Offending == TRunParameter::Duration            ? DurationVal
                        : Offending == TRunParameter::Output            ? OutputVal
                        : Offending == TRunParameter::TimeStep          ? TimeStepVal
                        : Offending == TRunParameter::RelativeTolerance ? RelativeToleranceVal
                        : Offending == TRunParameter::AbsoluteTolerance ? AbsoluteToleranceVal
                                                                        : MaximumStepVal,
                        Reason);
            return;
        }
        // The columns, when the model's are known: every name must stand for one of them.
        std::vector<size_t> Chosen;
        if (std::string Problem; !ModelColumns.empty() &&
                                 !ChooseColumns(ModelColumns, Parameters().Columns, Chosen, Problem)) {
            QString Reason = QStringLiteral("The columns to keep: ") + QStr(Problem) + QLatin1Char('.');
            RefuseField(ColumnsVal->lineEdit(), Reason);
            return;
        }
    }
    QDialog::done(Result);
}
