/*
 * Checks how currentParams turns the stored parameter values into the numbers the engine works
 * with: percentages become fractions, choice indices become table entries, and a synced rate is
 * worked out from the tempo passed in. Values are either set normally or poked in raw, to show
 * what reaches the engine when the stored value is out of range or not a number.
 */
#include <gtest/gtest.h>

#include "support/Harness.h"

TEST (ParameterSnapshot, DefaultsConvertIntoEngineUnits)
{
    PhaserProcessor processor;
    const auto p = processor.currentParams (120.0);

    EXPECT_EQ (p.mode, 0);
    // The number of stages itself, not the index of the choice.
    EXPECT_EQ (p.stages, 8);
    EXPECT_DOUBLE_EQ (p.rate, (double) 0.35f);
    EXPECT_EQ (p.shape, 0);
    EXPECT_FLOAT_EQ (p.depth, 0.70f);
    EXPECT_FLOAT_EQ (p.center, 0.45f);
    EXPECT_FLOAT_EQ (p.feedback, 0.45f);
    EXPECT_FLOAT_EQ (p.spread, 0.25f);
    EXPECT_FLOAT_EQ (p.warmth, 0.30f);
    EXPECT_FLOAT_EQ (p.stereo, 90.0f);
    EXPECT_FALSE (p.direction);
    EXPECT_FLOAT_EQ (p.tone, -0.2f);
    EXPECT_FLOAT_EQ (p.duck, 0.0f);
    EXPECT_FLOAT_EQ (p.mix, 0.5f);
}

TEST (ParameterSnapshot, ChoiceIndicesAreTruncatedAndClampedToTheirTables)
{
    struct Case
    {
        const char* id;
        // A pointer to member lets one table of cases check different fields of the result.
        int ph::Params::*field;
        float raw;
        int expected;
    };

    // Raw values a corrupt host or state could leave in the tree.
    const Case cases[] = {
        { "stages", &ph::Params::stages, 5.0f, 24 }, { "stages", &ph::Params::stages, 7.0f, 24 },
        { "stages", &ph::Params::stages, -1.0f, 4 }, { "stages", &ph::Params::stages, 3.9f, 12 },
        { "stages", &ph::Params::stages, NAN, 8 } /* not a number: the default */, { "mode", &ph::Params::mode, 9.0f, 2 },
        { "mode", &ph::Params::mode, -3.0f, 0 },     { "mode", &ph::Params::mode, 1.99f, 1 },
        { "shape", &ph::Params::shape, 4.5f, 4 },    { "shape", &ph::Params::shape, -0.5f, 0 },
        { "shape", &ph::Params::shape, 1e30f, 4 },
    };

    for (const auto& c : cases)
    {
        PhaserProcessor processor;
        harness::poke (processor, c.id, c.raw);
        EXPECT_EQ (processor.currentParams (120.0).*c.field, c.expected) << c.id << " raw " << c.raw;
    }
}

TEST (ParameterSnapshot, SyncedRateFollowsTempoAndDivision)
{
    struct Case
    {
        float div;
        double bpm;
        double hz;
    };

    // The rate is bpm / 60 divided by the beats per cycle: div 4 is one beat, so 90 bpm gives 1.5
    // Hz, and div 0 is 16 beats, so 120 bpm gives 0.125 Hz. A div of -2 reads as 0.
    const Case cases[] = {
        { 0, 120, 0.125 }, { 2, 120, 0.5 }, { 4, 120, 2.0 }, { 7, 120, 6.0 },
        { 8, 120, 8.0 },   { 4, 90, 1.5 },  { 12, 120, 8.0 } /* clamped to 1/16 */, { -2, 120, 0.125 },
    };

    for (const auto& c : cases)
    {
        PhaserProcessor processor;
        harness::set (processor, "sync", 1.0f);
        harness::poke (processor, "div", c.div);
        EXPECT_NEAR (processor.currentParams (c.bpm).rate, c.hz, 1e-12) << "div " << c.div << " at " << c.bpm;
    }
}

TEST (ParameterSnapshot, FreeRateIgnoresTempo)
{
    PhaserProcessor processor;
    harness::set (processor, "rate", 2.5f);
    EXPECT_DOUBLE_EQ (processor.currentParams (60.0).rate, 2.5);
    EXPECT_DOUBLE_EQ (processor.currentParams (180.0).rate, 2.5);
}

TEST (ParameterSnapshot, SignedAndAngularValuesKeepTheirMeaning)
{
    PhaserProcessor processor;
    harness::set (processor, "direction", 1.0f);
    harness::set (processor, "feedback", -50.0f);
    harness::set (processor, "stereo", 180.0f);
    harness::set (processor, "tone", 35.0f);

    const auto p = processor.currentParams (120.0);
    EXPECT_TRUE (p.direction);
    EXPECT_FLOAT_EQ (p.feedback, -0.5f);
    // Degrees pass through unscaled, unlike the percentages around them.
    EXPECT_FLOAT_EQ (p.stereo, 180.0f);
    EXPECT_FLOAT_EQ (p.tone, 0.35f);
}

TEST (ParameterSnapshot, ValuesThatAreNotFiniteReadAsTheDefaults)
{
    PhaserProcessor processor;
    harness::poke (processor, "feedback", NAN);
    // Infinity is not clamped to the nearest end: mix falls back to 0.5, not to full, and rate to
    // its default, not to its minimum.
    harness::poke (processor, "mix", INFINITY);
    harness::poke (processor, "rate", -INFINITY);
    const auto p = processor.currentParams (120.0);
    EXPECT_FLOAT_EQ (p.feedback, 0.45f);
    EXPECT_FLOAT_EQ (p.mix, 0.5f);
    EXPECT_DOUBLE_EQ (p.rate, (double) 0.35f);
}
