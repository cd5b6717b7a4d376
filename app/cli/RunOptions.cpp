#include "RunOptions.h"

#include "CommonModule.h"

#include <cmath>

namespace {

bool PositiveNumber(const std::string& Text, double& Value) {
    return TCommonModule::StrToDouble(Text, Value) && Value > 0 && std::isfinite(Value);
}

// The integrator's name on the command line, where its number is taken too.
std::string_view CommandLineName(TIntegratorKind Kind) {
    switch (Kind) {
    case TIntegratorKind::ForwardEuler: return "euler";
    case TIntegratorKind::RungeKutta2: return "rk2";
    case TIntegratorKind::RungeKutta4: return "rk4";
    case TIntegratorKind::CVODE: return "cvode";
    }
    return {};
}

} // namespace

TRunOptions::TRunOptions() : Parameters(RunParametersFrom(TComputationOptions())) {}

bool ParseSetting(const std::string& Text, std::string& Name, double& Value, std::string& Problem) {
    const size_t Equals = Text.find('=');
    if (Equals == std::string::npos || Equals == 0) {
        Problem = "'--set' needs NAME=VALUE, not '" + Text + "'";
        return false;
    }
    Name = Text.substr(0, Equals);
    const std::string Number = Text.substr(Equals + 1);
    if (!TCommonModule::StrToDouble(Number, Value) || !std::isfinite(Value)) {
        Problem = "'--set " + Name + "' needs a finite number, not '" + Number + "'";
        return false;
    }
    return true;
}

bool TRunOptions::Take(const std::string& Arg, const std::string& Value, std::string& Problem) {
    if (double* Number = Arg == "--duration" ? &Parameters.Duration
                         : Arg == "--output" ? &Parameters.Output
                         : Arg == "--step"   ? &Parameters.TimeStep
                         : Arg == "--rtol"   ? &Parameters.RelativeTolerance
                         : Arg == "--atol"   ? &Parameters.AbsoluteTolerance
                                             : nullptr) {
        if (!PositiveNumber(Value, *Number))
            Problem = "'" + Arg + "' needs a strictly positive number, not '" + Value + "'";
        StepGiven = StepGiven || Arg == "--step";
        return true;
    }
    if (Arg == "--max-step") {
        double Given = 0;
        if (!TCommonModule::StrToDouble(Value, Given) || !(Given >= 0) || !std::isfinite(Given))
            Problem = "'--max-step' needs 0 (no limit) or a positive number, not '" + Value + "'";
        else
            Parameters.MaximumStep = Given;
        MaximumStepGiven = true;
        return true;
    }
    if (Arg == "--integrator") {
        for (const TIntegratorKind Kind : IntegratorKinds)
            if (Value == CommandLineName(Kind) || Value == std::to_string(IntegratorNumber(Kind))) {
                Parameters.Integrator = Kind;
                return true;
            }
        Problem = "unknown integrator '" + Value + "' (euler, rk2, rk4 or cvode)";
        return true;
    }
    if (Arg == "--tier") {
        if (!TierFromName(Value, Parameters.Tier))
            Problem = "unknown tier '" + Value + "' (x87, optimised or auto)";
        return true;
    }
    if (Arg == "--set") {
        std::string Name;
        double Number = 0;
        if (ParseSetting(Value, Name, Number, Problem))
            Settings.emplace_back(Name, Number);
        return true;
    }
    return false;
}

std::string TRunOptions::Problem() const {
    if (Parameters.Adaptive() && StepGiven)
        return "CVODE takes its own steps: '--step' is the fixed-step integrators' time step; "
               "give CVODE's largest step with '--max-step MS' (0: no limit)";
    if (!Parameters.Adaptive() && MaximumStepGiven)
        return "'--max-step' is CVODE's largest step, for '--integrator cvode' only; "
               "the other integrators take '--step MS'";
    return {};
}
