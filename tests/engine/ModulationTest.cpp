/*
 * Checks the modulation arithmetic and the constants derived from the parameters, against values
 * worked out from the formulas. The modulation functions keep no state of their own: the caller
 * holds the phase, the generator state and the envelope, and passes them in for each step. An LFO
 * shape or envelope gives a position from 0 to 1, which the sweep mappings turn into a frequency
 * around a centre. The Character tests measure the tone filters by their response in dB, computed
 * from the coefficients.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <utility>

#include "engine/Character.h"
#include "engine/Modulation.h"
#include "support/SampleRate.h"

TEST (Modulation, ShapesAtChosenPhases)
{
    struct Case
    {
        int shape;
        double phi, expected;
    };

    // The sine is (1 - cos (2 pi phi)) / 2, so every shape here starts from a position and not
    // from a signed wave. The triangle at 0.9 is 2 x (1 - 0.9) = 0.2, and the analog shape at 0.25
    // is 0.5^1.8, about 0.287.
    const Case cases[] = {
        { ph::sine, 0.0, 0.0 },        { ph::sine, 0.25, 0.5 },      { ph::sine, 0.5, 1.0 },
        { ph::sine, 0.75, 0.5 },       { ph::triangle, 0.0, 0.0 },   { ph::triangle, 0.25, 0.5 },
        { ph::triangle, 0.5, 1.0 },    { ph::triangle, 0.9, 0.2 },   { ph::analog, 0.0, 0.0 },
        { ph::analog, 0.5, 1.0 },      { ph::analog, 0.25, std::pow (0.5, 1.8) },
        { ph::random, 0.0, 0.5 },      { ph::random, 0.5, 0.4 },     { ph::random, 1.0, 0.3 },
    };

    // 0.5 and 0.3 are the random shape's start and target, giving 0.4 half-way; the last argument
    // is the level the envelope shape reads.
    for (const auto& c : cases)
        EXPECT_NEAR (ph::lfoShape (c.shape, c.phi, 0.5, 0.3, 0.0), c.expected, 1e-12) << c.shape << " at " << c.phi;
}

TEST (Modulation, RandomGlideIsSmooth)
{
    // Smoothstep: flat at both ends, so successive random targets join without a corner.
    const double h = 1e-6;
    // A straight glide from 0.2 to 0.8 would have a slope of 0.6 here; smoothstep leaves about
    // 1.8e-6 over a step this small.
    EXPECT_NEAR ((ph::randomShape (h, 0.2, 0.8) - ph::randomShape (0.0, 0.2, 0.8)) / h, 0.0, 1e-5);
    EXPECT_NEAR ((ph::randomShape (1.0, 0.2, 0.8) - ph::randomShape (1.0 - h, 0.2, 0.8)) / h, 0.0, 1e-5);
}

TEST (Modulation, EnvelopeShapeSpansMinus48ToMinus6Dbfs)
{
    // Zero has no finite level in dB, yet the result has to be exactly 0.
    EXPECT_EQ (ph::lfoShape (ph::envelope, 0.3, 0.5, 0.5, 0.0), 0.0) << "silence";
    EXPECT_NEAR (ph::envelopeShape (std::pow (10.0, -48.0 / 20.0)), 0.0, 1e-6);
    // The range is 42 dB wide and linear in dB, so -27 dBFS lies half-way: 21 / 42.
    EXPECT_NEAR (ph::envelopeShape (std::pow (10.0, -27.0 / 20.0)), 0.5, 1e-6);
    EXPECT_NEAR (ph::envelopeShape (std::pow (10.0, -6.0 / 20.0)), 1.0, 1e-6);
    EXPECT_EQ (ph::envelopeShape (1.0), 1.0) << "clamped above -6 dBFS";
}

TEST (Modulation, RandomGeneratorIsTheFixedLcg)
{
    // The generator x -> 1664525 x + 1013904223 (mod 2^32) from the seed every prepare starts from,
    // and the levels of its top 24 bits in [0.1, 0.9): worked out once, by hand, outside this code.
    const std::pair<std::uint32_t, double> expected[] = { { 535790490u, 0.19979872703552248 },
                                                          { 605158961u, 0.21271963119506837 },
                                                          { 258564572u, 0.14816136360168458 },
                                                          { 2420282251u, 0.55081267356872570 } };
    // Each state feeds the next call, so one wrong step would also spoil the ones after it.
    std::uint32_t state = 19088743u;
    for (const auto& [next, level] : expected)
    {
        state = ph::nextRandom (state);
        EXPECT_EQ (state, next);
        EXPECT_NEAR (ph::randomLevel (state), level, 1e-15);
    }

    // The levels cover their range evenly: no corner of the sweep is favoured or left out.
    int tenths[8] = {};
    for (int i = 0; i < 8000; ++i)
    {
        state = ph::nextRandom (state);
        const double level = ph::randomLevel (state);
        ASSERT_GE (level, 0.1);
        ASSERT_LT (level, 0.9);
        // The eight buckets are 0.1 wide: a level of 0.55 gives 4.5 and lands in bucket 4. The
        // minimum keeps the index inside the array should a level near 0.9 round up.
        ++tenths[std::min (7, (int) ((level - 0.1) * 10.0))];
    }
    for (int count : tenths)
        EXPECT_NEAR (count, 1000, 150);

    // The top 24 bits reach at most 1 - 2^-24, so the highest level is about 4.8e-8 short of 0.9.
    EXPECT_NEAR (ph::randomLevel (0xFFFFFFFFu), 0.9, 1e-7);
    EXPECT_EQ (ph::randomLevel (0u), 0.1);
}

TEST (Modulation, PhasesAdvanceAndWrapOnce)
{
    double phase = 0.9;
    ph::advancePhase (phase, 0.05);
    EXPECT_NEAR (phase, 0.95, 1e-15);
    ph::advancePhase (phase, 0.1);
    EXPECT_NEAR (phase, 0.05, 1e-15);

    EXPECT_NEAR (ph::frac (2.25), 0.25, 1e-15);
    // A negative value has to wrap upwards into 0 to 1; a plain remainder would leave -0.25.
    EXPECT_NEAR (ph::frac (-0.25), 0.75, 1e-15);
}

TEST (Modulation, EnvelopeFollowerAttacksIn4msAndReleasesIn180ms)
{
    const auto k = ph::EnvelopeCoefficients::forRate (48000.0);
    double env = 0.0;
    for (int i = 0; i < 192; ++i)  // one time constant: 4 ms
        env = k.follow (env, 1.0);
    EXPECT_NEAR (env, 1.0 - std::exp (-1.0), 1e-9);

    // The release starts from the 0.632 the attack reached, not from 1, and falls to 0.632 x 0.368
    // = 0.233.
    for (int i = 0; i < 8640; ++i)  // 180 ms
        env = k.follow (env, 0.0);
    EXPECT_NEAR (env, (1.0 - std::exp (-1.0)) * std::exp (-1.0), 1e-9);
}

TEST (Modulation, SweepMappings)
{
    EXPECT_DOUBLE_EQ (ph::centreHz (0.0), 80.0);
    EXPECT_DOUBLE_EQ (ph::centreHz (1.0), 4000.0);
    EXPECT_DOUBLE_EQ (ph::depthOctaves (0.0), 0.25);
    EXPECT_DOUBLE_EQ (ph::depthOctaves (1.0), 4.0);
    EXPECT_DOUBLE_EQ (ph::sweepHz (500.0, 2.0, 0.5), 500.0);
    // The depth counts octaves to each side of the centre: position 0 is two octaves below 500 Hz,
    // position 1 two above.
    EXPECT_DOUBLE_EQ (ph::sweepHz (500.0, 2.0, 0.0), 125.0);
    EXPECT_DOUBLE_EQ (ph::sweepHz (500.0, 2.0, 1.0), 2000.0);
}

TEST (Modulation, BarberPoleClimbsThroughItsSpanAndCrossfades)
{
    const auto pole = ph::BarberPole::forSweep (1000.0, 3.0);
    // The span is the whole climb, twice the depth: three octaves below 1000 Hz to three above,
    // 125 to 8000 Hz.
    EXPECT_DOUBLE_EQ (pole.span, 6.0);
    EXPECT_DOUBLE_EQ (pole.hz (0.0, false), 1000.0 / 8.0);
    EXPECT_DOUBLE_EQ (pole.hz (0.5, false), 1000.0);
    EXPECT_NEAR (pole.hz (1.0, false), 8000.0, 1e-9);

    for (double phi : { 0.0, 0.1, 0.37, 0.5, 0.93 })
    {
        // Two sweeps half a cycle apart share the level: one fades out as the other fades in, and
        // their sum stays 1.
        EXPECT_NEAR (ph::BarberPole::weight (phi) + ph::BarberPole::weight (ph::frac (phi + 0.5)), 1.0, 1e-12);
        EXPECT_DOUBLE_EQ (pole.hz (phi, true), pole.hz (1.0 - phi, false)) << "Down runs the other way";
    }

    // At phase 0 the sweep drops from the top of its span back to the bottom, so it must carry no
    // weight there.
    EXPECT_EQ (ph::BarberPole::weight (0.0), 0.0) << "silent at the jump";
    // The smallest depth, 0.25 octaves, would give a span of only 0.5 without the lower limit.
    EXPECT_DOUBLE_EQ (ph::BarberPole::forSweep (1000.0, ph::depthOctaves (0.0)).span, 2.0) << "at least two octaves";
}

namespace
{
// The gain in dB at `hz` of the tone's one-pole low-pass y += c (x - y), or of its high-pass x - y.
double onePoleDb (double c, double hz, double sampleRate, bool highPass)
{
    // A one-sample delay at this frequency, as a point on the unit circle; putting it into the
    // filter's transfer function gives the gain without running any samples.
    const auto zInverse = std::polar (1.0, -2.0 * M_PI * hz / sampleRate);
    const auto lowPass = c / (1.0 - (1.0 - c) * zInverse);
    return 20.0 * std::log10 (std::abs (highPass ? 1.0 - lowPass : lowPass));
}
}  // namespace

TEST (Character, BlockConstants)
{
    ph::Params p;
    p.feedback = 0.95f;
    p.warmth = 0.5f;
    p.tone = -1.0f;
    auto k = ph::BlockConstants::make (p, fs);
    EXPECT_NEAR (k.drive, 3.0, 1e-6);
    EXPECT_EQ (k.comp, ph::BlockConstants::wetCompensation (0.9, ph::classic))
        << "+95 % is compensated as +90 %: no more";
    EXPECT_NEAR (onePoleDb (k.lpCoef, 1500.0, fs, false), -3.0, 0.05) << "a 1.5 kHz low-pass at -100 %";
    EXPECT_GT (onePoleDb (k.lpCoef, 100.0, fs, false), -0.05);
    EXPECT_EQ (k.hpCoef, 0.0);

    p.mode = ph::dual;
    p.feedback = 0.6f;
    p.tone = 1.0f;
    p.stages = 24;
    k = ph::BlockConstants::make (p, fs);
    // 0.6 x 0.75 = 0.45.
    EXPECT_NEAR (k.gain, 0.45, 1e-6) << "Dual runs each section at 0.75";
    EXPECT_NEAR (onePoleDb (k.hpCoef, 500.0, fs, true), -3.0, 0.4) << "a 500 Hz high-pass at +100 %";
    EXPECT_NEAR (onePoleDb (k.hpCoef, 50.0, fs, true), -20.0, 0.5) << "6 dB an octave below it";
    EXPECT_GT (onePoleDb (k.lpCoef, 10000.0, fs, false), -0.6) << "the low-pass open (20 kHz)";
    EXPECT_EQ (k.stages, 24);

    // Just below 0 the low-pass starts at 18 kHz; it never sits above 0.45 fs. The poles of those
    // one-poles, e^(-2 pi 18000 / 48000) and e^(-2 pi 0.45):
    p.tone = -0.0001f;
    EXPECT_NEAR (ph::BlockConstants::make (p, fs).lpCoef, 1.0 - 0.0947802, 1e-4);
    // At 22.05 kHz the limit takes over: 0.45 fs is 9922.5 Hz, below the 18 kHz start.
    EXPECT_NEAR (ph::BlockConstants::make (p, 22050.0).lpCoef, 1.0 - 0.0591645, 1e-6);
}

TEST (Character, DuckingSpansMinus42ToMinus12Dbfs)
{
    EXPECT_EQ (ph::duckDepth (0.0), 0.0);
    EXPECT_NEAR (ph::duckDepth (std::pow (10.0, -42.0 / 20.0)), 0.0, 1e-6);
    // Half-way through the 30 dB range: (42 - 27) / 30 = 0.5.
    EXPECT_NEAR (ph::duckDepth (std::pow (10.0, -27.0 / 20.0)), 0.5, 1e-6);
    EXPECT_NEAR (ph::duckDepth (std::pow (10.0, -12.0 / 20.0)), 1.0, 1e-6);
    EXPECT_EQ (ph::duckDepth (1.0), 1.0);
    // With no wet signal in the mix the factor is 1, however large the second argument is.
    EXPECT_EQ (ph::mixNormalisation (0.0, 5.0), 1.0) << "dry only is untouched";
}
