// Biomarkers of one beat, on traces made of straight pieces whose corners lie on samples, so
// that the interpolated crossings, and hence the durations, are known exactly.

#include "Biomarkers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr double Tolerance = 1e-9;

struct TTrace {
    std::vector<double> T, Values;
};

// Straight pieces through the corners (time, value), sampled every Step from the first corner's
// time to the last's; the corners' times are multiples of Step.
TTrace Piecewise(const std::vector<std::pair<double, double>>& Corners, double Step) {
    TTrace Trace;
    size_t Piece = 0;
    const auto Samples =
        static_cast<size_t>(std::lround((Corners.back().first - Corners.front().first) / Step));
    for (size_t I = 0; I <= Samples; ++I) {
        const double T = Corners.front().first + static_cast<double>(I) * Step;
        while (Piece + 2 < Corners.size() && T > Corners[Piece + 1].first)
            ++Piece;
        const auto [T0, V0] = Corners[Piece];
        const auto [T1, V1] = Corners[Piece + 1];
        Trace.T.push_back(T);
        Trace.Values.push_back(T == T1 ? V1 : V0 + (V1 - V0) * (T - T0) / (T1 - T0));
    }
    return Trace;
}

// Rest at -85 mV, an upstroke from 10 ms to +40 mV at 10.5 ms, a sloping plateau to
// +20 mV at 110.5 ms, repolarisation to -85 mV at 310.5 ms, then an after-hyperpolarisation
// below rest that the resting potential must not take in.
const std::vector<std::pair<double, double>> ActionPotential = {
    {0, -85},     {10, -85},    {10.5, 40},   {110.5, 20},
    {310.5, -85}, {330.5, -90}, {350.5, -85}, {400, -85}};

// The time at which the repolarisation from +20 mV at 110.5 ms to -85 mV at 310.5 ms reaches V.
double Repolarised(double V) { return 110.5 + (20 - V) / 105 * 200; }

TEST(ActionPotentialBiomarkers, DurationsOfAKnownBeat) {
    for (const double Step : {0.5, 0.25}) {
        const TTrace Beat = Piecewise(ActionPotential, Step);
        const TActionPotential AP = ActionPotentialBiomarkers(Beat.T, Beat.Values, 10);
        EXPECT_TRUE(AP.HasUpstroke);
        EXPECT_EQ(AP.Problem, "");
        // The upstroke's samples are equally steep: the first of them times it.
        EXPECT_NEAR(AP.UpstrokeTime, 10 + Step / 2, Tolerance) << Step;
        EXPECT_NEAR(AP.dVdtMax, 125 / 0.5, Tolerance) << Step;
        EXPECT_NEAR(AP.Rest, -85, Tolerance);
        EXPECT_NEAR(AP.Peak, 40, Tolerance);
        EXPECT_NEAR(AP.Amplitude, 125, Tolerance);
        EXPECT_NEAR(AP.APD30, Repolarised(40 - 0.3 * 125) - AP.UpstrokeTime, Tolerance) << Step;
        EXPECT_NEAR(AP.APD50, Repolarised(40 - 0.5 * 125) - AP.UpstrokeTime, Tolerance) << Step;
        EXPECT_NEAR(AP.APD90, Repolarised(40 - 0.9 * 125) - AP.UpstrokeTime, Tolerance) << Step;
    }
}

// The upstroke may take several samples: the steepest one times it, the rest before it is the
// minimum before that sample, here a dip below the level the trace settles at.
TEST(ActionPotentialBiomarkers, SlowerUpstrokeAfterADip) {
    const TTrace Beat = Piecewise(
        {{0, -80}, {4, -88}, {8, -84}, {10, -60}, {11, -10}, {12, 30}, {112, -88}, {120, -88}}, 1);
    const TActionPotential AP = ActionPotentialBiomarkers(Beat.T, Beat.Values, 10);
    ASSERT_TRUE(AP.HasUpstroke);
    EXPECT_NEAR(AP.UpstrokeTime, 10.5, Tolerance);
    EXPECT_NEAR(AP.dVdtMax, 50, Tolerance);
    EXPECT_NEAR(AP.Rest, -88, Tolerance);
    EXPECT_NEAR(AP.Amplitude, 118, Tolerance);
    // From 30 mV at 12 ms down 1.18 mV per ms.
    EXPECT_NEAR(AP.APD50, 12 + 59 / 1.18 - 10.5, Tolerance);
    EXPECT_NEAR(AP.APD90, 12 + 0.9 * 118 / 1.18 - 10.5, Tolerance);
}

TEST(ActionPotentialBiomarkers, NoUpstroke) {
    const struct {
        const char* What;
        std::vector<std::pair<double, double>> Corners;
        double Rest, Peak;
    } Cases[] = {
        {"flat", {{0, -80}, {100, -80}}, -80, -80},
        {"a rise below the least amplitude",
         {{0, -80}, {10, -80}, {12, -72}, {100, -80}},
         -80,
         -72},
        {"only falling", {{0, 20}, {50, -85}, {100, -90}}, -90, 20},
    };
    for (const auto& Case : Cases) {
        const TTrace Beat = Piecewise(Case.Corners, 0.5);
        const TActionPotential AP = ActionPotentialBiomarkers(Beat.T, Beat.Values, 10);
        EXPECT_FALSE(AP.HasUpstroke) << Case.What;
        EXPECT_EQ(AP.Problem, "no upstroke in this beat") << Case.What;
        EXPECT_EQ(AP.Rest, Case.Rest) << Case.What;
        EXPECT_EQ(AP.Peak, Case.Peak) << Case.What;
        for (const double Missing :
             {AP.UpstrokeTime, AP.dVdtMax, AP.Amplitude, AP.APD30, AP.APD50, AP.APD90})
            EXPECT_TRUE(std::isnan(Missing)) << Case.What;
    }
}

// Down to -20 mV only: past the 30 % level (+2.5 mV), not the 50 % one (-22.5 mV).
TEST(ActionPotentialBiomarkers, BeatThatDoesNotRepolarise) {
    const TTrace Beat = Piecewise({{0, -85}, {10, -85}, {10.5, 40}, {210.5, -20}, {300, -20}}, 0.5);
    const TActionPotential AP = ActionPotentialBiomarkers(Beat.T, Beat.Values, 10);
    EXPECT_TRUE(AP.HasUpstroke);
    EXPECT_EQ(AP.Problem, "the potential does not repolarise by 90 % within the beat");
    EXPECT_NEAR(AP.APD30, 10.5 + 37.5 / 60 * 200 - 10.25, Tolerance);
    EXPECT_TRUE(std::isnan(AP.APD50));
    EXPECT_TRUE(std::isnan(AP.APD90));
    EXPECT_NEAR(AP.Amplitude, 125, Tolerance);
}

TEST(Biomarkers, SamplesThatAreNoBeat) {
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* What;
        std::vector<double> T, Values;
    } Cases[] = {
        {"no samples", {}, {}},
        {"one sample", {0}, {-80}},
        {"sizes that differ", {0, 1, 2}, {-80, 20}},
        {"a value that blew up", {0, 1, 2, 3}, {-80, 20, Inf, 0}},
        {"a value that is NaN", {0, 1, 2, 3}, {-80, 20, NaN, 0}},
        {"a time that is NaN", {0, NaN, 2, 3}, {-80, 20, 10, 0}},
        {"times that go back", {0, 2, 1, 3}, {-80, 20, 10, 0}},
        {"a time repeated", {0, 1, 1, 3}, {-80, 20, 10, 0}},
    };
    for (const auto& Case : Cases) {
        const TActionPotential AP = ActionPotentialBiomarkers(Case.T, Case.Values, 10);
        EXPECT_FALSE(AP.HasUpstroke) << Case.What;
        EXPECT_FALSE(AP.Problem.empty()) << Case.What;
        for (const double Missing : {AP.UpstrokeTime, AP.dVdtMax, AP.Rest, AP.Peak, AP.Amplitude,
                                     AP.APD30, AP.APD50, AP.APD90})
            EXPECT_TRUE(std::isnan(Missing)) << Case.What;
        const TCalciumTransient Ca = CalciumBiomarkers(Case.T, Case.Values, 0);
        for (const double Missing : {Ca.Amplitude, Ca.TimeToPeak, Ca.CaD90})
            EXPECT_TRUE(std::isnan(Missing)) << Case.What;
    }
}

// Diastolic 0.1 until 10 ms, a rise to 1.0 at 40 ms, a decay to 0.1 at 240 ms, then a fall below
// the diastolic level that the amplitude must not take in.
TEST(CalciumBiomarkers, TransientOfKnownShape) {
    const TTrace Beat =
        Piecewise({{0, 0.1}, {10, 0.1}, {40, 1.0}, {240, 0.1}, {300, 0.05}, {400, 0.05}}, 0.5);
    const TCalciumTransient Ca = CalciumBiomarkers(Beat.T, Beat.Values, 10.25);
    EXPECT_NEAR(Ca.Amplitude, 0.9, 1e-12);
    EXPECT_NEAR(Ca.TimeToPeak, 40 - 10.25, Tolerance);
    // 90 % down: 0.19, reached 0.81 / 0.9 of the way through the decay.
    EXPECT_NEAR(Ca.CaD90, 40 + 0.81 / 0.9 * 200 - 10.25, Tolerance);
}

TEST(CalciumBiomarkers, NoDecayOrNoTransient) {
    const TTrace Rising = Piecewise({{0, 0.1}, {10, 0.1}, {40, 1.0}, {100, 0.5}}, 0.5);
    const TCalciumTransient Ca = CalciumBiomarkers(Rising.T, Rising.Values, 0);
    EXPECT_NEAR(Ca.Amplitude, 0.9, 1e-12);
    EXPECT_NEAR(Ca.TimeToPeak, 40, Tolerance);
    EXPECT_TRUE(std::isnan(Ca.CaD90));

    const TTrace Flat = Piecewise({{0, 0.1}, {100, 0.1}}, 0.5);
    const TCalciumTransient None = CalciumBiomarkers(Flat.T, Flat.Values, 0);
    EXPECT_EQ(None.Amplitude, 0);
    EXPECT_TRUE(std::isnan(None.TimeToPeak));
    EXPECT_TRUE(std::isnan(None.CaD90));
}

TEST(ObservedRange, ExtremesAndFinalValue) {
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const struct {
        std::vector<double> Values;
        double Min, Max, Final;
    } Cases[] = {
        {{3, -1, 7, 2}, -1, 7, 2},    {{5}, 5, 5, 5},
        {{1, Inf, 2}, 1, Inf, 2},     {{1, NaN, 2}, NaN, NaN, 2},
        {{1, 2, NaN}, NaN, NaN, NaN}, {{}, NaN, NaN, NaN},
    };
    const auto Same = [](double A, double B) { return std::isnan(A) ? std::isnan(B) : A == B; };
    for (const auto& Case : Cases) {
        const TObservedRange Range = ObservedRange(Case.Values);
        EXPECT_TRUE(Same(Range.Min, Case.Min)) << Range.Min;
        EXPECT_TRUE(Same(Range.Max, Case.Max)) << Range.Max;
        EXPECT_TRUE(Same(Range.Final, Case.Final)) << Range.Final;
    }
}

} // namespace
