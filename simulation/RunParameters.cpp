/*
 * Builds a run's parameters from the user's options, decides whether such a run can be done, and
 * converts tier names both ways. RunParametersFrom copies without checking, so its result has to
 * go through RunParametersProblem before a run relies on it. That check looks at the single values
 * first and at the number of points and steps after, and reports the first problem it meets.
 */
#include "RunParameters.h"

#include "CommonModule.h"

std::string_view TierName(TTier Tier) {
    switch (Tier) {
    case TTier::X87: return "x87";
    case TTier::Optimised: return "optimised";
    case TTier::Auto: return "auto";
    }
    return "auto";
}

// Compares with TierName's own texts, so the two directions agree; the match is exact, and "X87"
// is refused. A new tier has to join this list too.
bool TierFromName(std::string_view Name, TTier& Tier) {
    for (TTier Candidate : {TTier::X87, TTier::Optimised, TTier::Auto})
        if (Name == TierName(Candidate)) {
            Tier = Candidate;
            return true;
        }
    return false;
}

std::string RunParametersProblem(const TRunParameters& Parameters, TRunParameter* Field) {
    // Field is written on a refusal alone and keeps its old value when the parameters pass.
    const auto Refuse = [Field](TRunParameter Which, std::string Text) {
        if (Field)
            *Field = Which;
        return Text;
    };
    const bool Adaptive = Parameters.Adaptive();
    // The order of the rows decides which problem is reported first. A time step of 0 does not
    // stop a CVODE run, whereas the tolerances must be valid for the fixed-step integrators too.
    const struct {
        TRunParameter Which;
        const char* Name;
        double Value;
        bool Checked;
    } Values[] = {
        {TRunParameter::Duration, "the duration", Parameters.Duration, true},
        {TRunParameter::Output, "the output interval", Parameters.Output, true},
        {TRunParameter::TimeStep, "the time step", Parameters.TimeStep, !Adaptive},
        {TRunParameter::RelativeTolerance, "the relative tolerance", Parameters.RelativeTolerance,
         true},
        {TRunParameter::AbsoluteTolerance, "the absolute tolerance", Parameters.AbsoluteTolerance,
         true},
    };
    // An infinity would pass the comparison with 0, hence the separate test for finite values.
    for (const auto& Value : Values)
        if (Value.Checked && (!std::isfinite(Value.Value) || !(Value.Value > 0)))
            return Refuse(Value.Which, std::string(Value.Name) +
                                           " must be a strictly positive number, not " +
                                           TCommonModule::DoubleToStr(Value.Value));
    if (Adaptive && (!std::isfinite(Parameters.MaximumStep) || !(Parameters.MaximumStep >= 0)))
        return Refuse(TRunParameter::MaximumStep,
                      "the largest step must be 0 (no limit) or a positive number, not " +
                          TCommonModule::DoubleToStr(Parameters.MaximumStep));

    // CVODE's largest step, when it has one, bounds the steps it may take per interval: one that
    // small would let it step for ever too.
    const struct {
        TRunParameter Which;
        const char* Verb;
        const char* Counted;
        const char* Per;
        double Interval;
        double Max;
        bool Checked;
    } Counts[] = {
        {TRunParameter::Output, "write", "output points", "an output every", Parameters.Output,
         MaxOutputPoints, true},
        {Adaptive ? TRunParameter::MaximumStep : TRunParameter::TimeStep, "take",
         "integration steps", Adaptive ? "a largest step of" : "a time step of",
         Parameters.IntegratorStep(), MaxIntegrationSteps, !Adaptive || Parameters.MaximumStep > 0},
    };
    // The divisions below rely on the checks above: an interval that gets this far is positive,
    // and a largest step of 0 has its row switched off.
    for (const auto& Count : Counts) {
        if (!Count.Checked)
            continue;
        // Compared whole: ceil(x) > N exactly when x > N, N being an integer.
        const double N = std::ceil(Parameters.Duration / Count.Interval);
        // A duration of 1e6 ms with an output every 0.001 ms gives about 1e9 points, over the
        // limit of 1e8. A quotient that overflows to infinity is refused as well.
        if (N > Count.Max)
            return Refuse(Count.Which,
                          std::string("the run would ") + Count.Verb + " " +
                              TCommonModule::DoubleToStr(N) + " " + Count.Counted +
                              " (a duration of " + TCommonModule::DoubleToStr(Parameters.Duration) +
                              " ms with " + Count.Per + " " +
                              TCommonModule::DoubleToStr(Count.Interval) + " ms); at most " +
                              TCommonModule::DoubleToStr(Count.Max) + " are allowed");
    }
    return {};
}

// Columns keeps its empty default, which stands for all columns.
TRunParameters RunParametersFrom(const TComputationOptions& Options) {
    TRunParameters Parameters;
    Parameters.Duration = Options.General.Duration();
    Parameters.Output = Options.General.Output();
    Parameters.TimeStep = Options.Reaction.TimeStep();
    Parameters.Integrator = Options.Reaction.Integrator;
    Parameters.RelativeTolerance = Options.Reaction.RelativeTolerance();
    Parameters.AbsoluteTolerance = Options.Reaction.AbsoluteTolerance();
    Parameters.MaximumStep = Options.Reaction.MaximumStep();
    Parameters.Tier = Options.Reaction.Tier;
    return Parameters;
}
