/*
 * Checks the chain of first-order all-pass stages, mostly by reading its coefficients and turning
 * them back into frequencies with stageHz. The calls build on each other: prepare clears the state
 * and loads the detune ratios, target sets the coefficients at once or starts a ramp to them, and
 * section processes one sample and moves a running ramp one step. The last two tests run sines
 * through the chain instead and compare the energy going in and coming out.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Cascade.h"
#include "support/SampleRate.h"

namespace
{
// A cascade without detune, so stage frequencies are exactly freq x ratio.
ph::Cascade undetuned()
{
    // The array ends with this function while the cascade is returned, so prepare has to copy the
    // ratios and not keep the pointer.
    double ones[ph::kMaxStages];
    std::fill (std::begin (ones), std::end (ones), 1.0);
    ph::Cascade c;
    c.prepare (fs, ones);
    return c;
}

// The frequency whose prewarped all-pass coefficient is a (inverse of allpassCoefficient).
double stageHz (double a) { return std::atan ((1.0 + a) / (1.0 - a)) * fs / M_PI; }
} // namespace

TEST (Cascade, DetuneTableHoldsRatiosNearOne)
{
    for (const auto& row : ph::kDetune)
        for (double r : row)
        {
            // 3 % either way is about half a semitone: 1.03 is 51 cents up.
            EXPECT_GE (r, 0.97);
            EXPECT_LE (r, 1.03);
        }

    // Exact comparisons, one entry from each of four rows, since any change to the table changes
    // the sound.
    EXPECT_EQ (ph::kDetune[0][0], 0.972534008026123);
    EXPECT_EQ (ph::kDetune[1][13], 0.9716703796386719);
    EXPECT_EQ (ph::kDetune[2][8], 1.0298055684566498);
    EXPECT_EQ (ph::kDetune[3][23], 0.9935190105438232);
}

TEST (Cascade, PrepareClearsStateAndLoadsItsDetuneRow)
{
    ph::Cascade c;
    EXPECT_EQ (c.fbCoef, 0.5) << "before prepare";
    EXPECT_EQ (c.detune[5], 0.0);

    // The state is made dirty first; on a fresh cascade the zeros below would prove nothing.
    c.fbState = 3.0;
    c.x1[2] = c.y1[2] = c.coef[2] = c.inc[2] = 1.0;
    c.prepare (44100.0, ph::kDetune[2]);

    EXPECT_EQ (c.fs, 44100.0);
    // The coefficient is 1 - e^(-2 pi 7000 / 44100), that is 1 - 0.3689 = 0.6311, so it has to
    // follow the rate handed to prepare.
    EXPECT_NEAR (c.fbCoef, 0.631137377548, 1e-12) << "the pole of a 7 kHz one-pole low-pass at 44.1 kHz";
    EXPECT_EQ (c.fbState, 0.0);
    EXPECT_EQ (c.x1[2] + c.y1[2] + c.coef[2] + c.inc[2], 0.0);
    for (int i = 0; i < ph::kMaxStages; ++i)
        EXPECT_EQ (c.detune[i], ph::kDetune[2][i]);
}

TEST (Cascade, StagesFanOutSymmetricallyAroundTheSweep)
{
    struct Case
    {
        int stages;
        double spread;
    };

    // At spread 1 the outer stages of a 1000 Hz sweep stand near 435 and 2297 Hz. Eight stages at
    // 0.5 cover 1.2 octaves in seven steps of 0.171.
    for (const auto& [stages, spread] : { Case { 2, 1.0 }, Case { 2, 0.25 }, Case { 8, 0.5 }, Case { 24, 1.0 } })
    {
        auto c = undetuned();
        c.target (1000.0, stages, spread, 1);

        // The outermost stages 1.2 x spread octaves either side, the rest evenly between in octaves.
        EXPECT_NEAR (std::log2 (stageHz (c.coef[0]) / 1000.0), -1.2 * spread, 1e-9) << "lowest stage";
        EXPECT_NEAR (std::log2 (stageHz (c.coef[stages - 1]) / 1000.0), 1.2 * spread, 1e-9) << "highest stage";

        const double step = std::log2 (stageHz (c.coef[1]) / stageHz (c.coef[0]));
        // The first pair sets the step and the others are held to it; with two stages there is no
        // other pair and the loop does not run.
        for (int i = 1; i + 1 < stages; ++i)
            EXPECT_NEAR (std::log2 (stageHz (c.coef[i + 1]) / stageHz (c.coef[i])), step, 1e-9)
                << stages << " stages, stage " << i;
    }
}

TEST (Cascade, DetuneMovesEachStageByItsRatio)
{
    ph::Cascade c;
    c.prepare (fs, ph::kDetune[1]);
    // Spread 0 puts the stages on one frequency, so that only the detune ratios separate them.
    c.target (2000.0, 6, 0.0, 1);

    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (stageHz (c.coef[i]), 2000.0 * ph::kDetune[1][i], 1e-6);
}

TEST (Cascade, StageFrequenciesAreClampedTo15HzAnd046Fs)
{
    ph::Cascade low;
    low.prepare (fs, ph::kDetune[0]);
    // With differing ratios the stages still all end on exactly 15 Hz, so the clamp has to come
    // after the detune. Before it, a ratio of 0.9725 would give 14.59 Hz.
    low.target (5.0, 12, 0.0, 1);

    ph::Cascade high;
    high.prepare (fs, ph::kDetune[0]);
    high.target (30000.0, 12, 0.0, 1);

    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR (stageHz (low.coef[i]), 15.0, 1e-6);
        EXPECT_NEAR (stageHz (high.coef[i]), 0.46 * fs, 1e-6);
    }
}

TEST (Cascade, RampsArriveOnTargetAfterTheirLength)
{
    auto c = undetuned();
    c.target (300.0, 8, 0.5, 1);
    const double start = c.coef[3];

    c.target (3000.0, 8, 0.5, 16);
    EXPECT_EQ (c.coef[3], start) << "a ramp does not jump";

    // The reference jumps straight to the target and so holds the coefficients the ramp must
    // reach.
    auto reference = undetuned();
    reference.target (3000.0, 8, 0.5, 1);

    for (int n = 0; n < 16; ++n)
    {
        c.section (0.1, 0.0, 1.0, 8);
        // n counts from 0, so this is after the eighth of 16 steps.
        if (n == 7)
        {
            EXPECT_NEAR (c.coef[3], 0.5 * (start + reference.coef[3]), 1e-12) << "linear, half-way after 8";
        }
    }

    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (c.coef[i], reference.coef[i], 1e-14) << i;
}

TEST (Cascade, RampOfOneAppliesFromTheNextSample)
{
    auto c = undetuned();
    // This ramp is still pending when the next target arrives. Its increments must be dropped, or
    // the following samples would carry the coefficients away from 700 Hz.
    c.target (300.0, 4, 0.5, 16);
    c.target (700.0, 4, 0.5, 1);

    auto reference = undetuned();
    reference.target (700.0, 4, 0.5, 1);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (c.coef[i], reference.coef[i]);
        EXPECT_EQ (c.inc[i], 0.0);
    }
}

TEST (Cascade, WithoutFeedbackOrDriveItIsAPureAllPass)
{
    for (double hz : { 100.0, 1000.0, 9000.0 })
    {
        ph::Cascade c;
        c.prepare (fs, ph::kDetune[0]);
        c.target (800.0, 12, 0.6, 1);

        double in = 0.0, out = 0.0;
        for (int n = 0; n < 48000; ++n)
        {
            const double x = std::sin (2.0 * M_PI * hz * n / fs);
            const double y = c.section (x, 0.0, 1.0, 12);
            // The first half of the run lets the filters settle; only the steady state is
            // measured.
            if (n >= 24000)
            {
                in += x * x;
                out += y * y;
            }
        }
        EXPECT_NEAR (std::sqrt (out / in), 1.0, 1e-3) << hz << " Hz";
    }
}

TEST (Cascade, FeedbackMakesNotchesAndResonances)
{
    // The same all-pass chain summed with its input has a notch where the chain's phase is -180.
    auto gainAt = [] (double hz, double g) {
        auto c = undetuned();
        c.target (1000.0, 4, 0.0, 1);
        double in = 0.0, out = 0.0;
        for (int n = 0; n < 48000; ++n)
        {
            const double x = 0.01 * std::sin (2.0 * M_PI * hz * n / fs);
            const double y = x + c.section (x, g, 1.0, 4);
            if (n >= 24000)
            {
                in += x * x;
                out += y * y;
            }
        }
        return std::sqrt (out / in);
    };

    // Four stages at 1 kHz: -360 degrees at 1 kHz (peak), -180 (-45 per stage) at the notch below.
    const double notchHz = fs / M_PI * std::atan (std::tan (M_PI * 1000.0 / fs) * std::tan (M_PI / 8.0));
    // At -180 degrees the chain cancels its input and the sum goes towards 0; at -360 it doubles
    // it, towards 2. As tan (pi / 8) is 0.414, the notch lies near 414 Hz.
    EXPECT_LT (gainAt (notchHz, 0.0), 0.05);
    EXPECT_GT (gainAt (1000.0, 0.0), 1.9);
    EXPECT_GT (gainAt (1000.0, 0.5), gainAt (1000.0, 0.0)) << "positive feedback raises the peak";
}
