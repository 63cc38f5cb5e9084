/*
 * Checks how a table of plain parameter values and a tempo become the engine's parameters. The
 * conversion scales percentages to fractions, turns choice indices into table entries and works
 * out the LFO rate from either the free rate or the tempo. Most tests start from the default
 * table, change one or a few entries and read the converted fields.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Params.h"

namespace
{
// Returns a changed copy of the defaults, so no test sees another's values.
params::Values with (params::Index index, float plain)
{
    auto values = params::defaults();
    values[index] = plain;
    return values;
}
} // namespace

TEST (Params, DefaultsConvertIntoEngineUnits)
{
    const ph::Params p;

    EXPECT_EQ (p.mode, 0);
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
    EXPECT_FALSE (p.key);

    // The defaults exist twice, in the engine's own fields and in the parameter table; this fails
    // when only one of them is changed.
    EXPECT_EQ (p, ph::Params (params::defaults(), 120.0)) << "the defaults are the table's";
}

TEST (Params, ChoiceIndicesAreTruncatedAndClampedToTheirTables)
{
    struct Case
    {
        params::Index index;
        // A pointer to the member, so that one loop can check different fields.
        int ph::Params::*field;
        float plain;
        int expected;
    };

    // Plain values a corrupt host or state could leave behind.
    const Case cases[] = {
        { params::stages, &ph::Params::stages, 5.0f, 24 }, { params::stages, &ph::Params::stages, 7.0f, 24 },
        { params::stages, &ph::Params::stages, -1.0f, 4 }, { params::stages, &ph::Params::stages, 3.9f, 12 },
        { params::stages, &ph::Params::stages, NAN, 4 },   { params::mode, &ph::Params::mode, 9.0f, 2 },
        { params::mode, &ph::Params::mode, -3.0f, 0 },     { params::mode, &ph::Params::mode, 1.99f, 1 },
        { params::shape, &ph::Params::shape, 4.5f, 4 },    { params::shape, &ph::Params::shape, -0.5f, 0 },
        { params::shape, &ph::Params::shape, 1e30f, 4 },
    };

    // Truncation shows at 3.9, which picks entry 3 (12 stages) and not entry 4. NaN falls to the
    // first entry. A value like 1e30 has to be limited while still a float, as converting it to
    // int is undefined.
    for (const auto& c : cases)
        EXPECT_EQ (ph::Params (with (c.index, c.plain), 120.0).*c.field, c.expected)
            << params::id (c.index) << " at " << c.plain;
}

TEST (Params, SyncedRateFollowsTempoAndDivision)
{
    struct Case
    {
        float div;
        double bpm;
        double hz;
    };

    const Case cases[] = {
        { 0, 120, 0.125 }, { 2, 120, 0.5 }, { 4, 120, 2.0 }, { 7, 120, 6.0 },
        { 8, 120, 8.0 },   { 4, 90, 1.5 },  { 12, 120, 8.0 } /* clamped to 1/16 */, { -2, 120, 0.125 },
    };

    // At 120 bpm a beat lasts half a second, so the 2 Hz of division 4 is one cycle per beat; at
    // 90 bpm that becomes 1.5 Hz. Division 0 takes 16 beats, 8 seconds, for a cycle. Indices
    // outside the table use its nearest end.
    for (const auto& c : cases)
    {
        // Sync has to be on, or the division and the tempo would not reach the rate.
        auto values = with (params::sync, 1.0f);
        values[params::div] = c.div;
        EXPECT_NEAR (ph::Params (values, c.bpm).rate, c.hz, 1e-12) << "div " << c.div << " at " << c.bpm;
    }
}

TEST (Params, FreeRateIgnoresTempo)
{
    // Sync stays at its default here, which is off, so both tempos must give the same rate.
    const auto values = with (params::rate, 2.5f);
    EXPECT_DOUBLE_EQ (ph::Params (values, 60.0).rate, 2.5);
    EXPECT_DOUBLE_EQ (ph::Params (values, 180.0).rate, 2.5);
}

TEST (Params, SignedAndAngularValuesKeepTheirMeaning)
{
    // Feedback and tone are signed percentages and keep their sign: -50 becomes -0.5. The stereo
    // angle stays in degrees, and the switches are on at 1.
    auto values = params::defaults();
    values[params::direction] = 1.0f;
    values[params::feedback] = -50.0f;
    values[params::stereo] = 180.0f;
    values[params::tone] = 35.0f;
    values[params::key] = 1.0f;

    const ph::Params p (values, 120.0);
    EXPECT_TRUE (p.direction);
    EXPECT_FLOAT_EQ (p.feedback, -0.5f);
    EXPECT_FLOAT_EQ (p.stereo, 180.0f);
    EXPECT_FLOAT_EQ (p.tone, 0.35f);
    EXPECT_TRUE (p.key);
}
