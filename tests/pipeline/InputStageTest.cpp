/*
 * Passes short hand-made blocks to InputStage and checks the dry and work copies it writes, and
 * the peak, sum of squares and clipped flag it reports. Finite samples up to 16 either way must
 * pass unchanged, larger ones stop at the ceiling and raise the flag, and non-finite ones become
 * zero without raising it. The detector's key goes through takeKey, which has no ceiling.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pipeline/InputStage.h"

namespace
{
struct Taken
{
    std::vector<float> dry[2], work[2];
    InputStage::Reading reading;
};

// The block is as long as the first channel and only pointers are handed on, so no other channel
// may be shorter.
Taken take (std::vector<std::vector<float>> channels, bool silent = false)
{
    const int n = channels.empty() ? 4 : (int) channels[0].size();
    Taken t;
    for (int side = 0; side < 2; ++side)
    {
        // Filled with a value that no test expects back, so a sample the stage fails to write
        // shows up.
        t.dry[side].assign ((size_t) n, -7.0f);
        t.work[side].assign ((size_t) n, -7.0f);
    }
    std::vector<const float*> in;
    for (auto& c : channels)
        in.push_back (c.data());
    float* dry[2] = { t.dry[0].data(), t.dry[1].data() };
    float* work[2] = { t.work[0].data(), t.work[1].data() };
    t.reading = InputStage::take (in.data(), (int) in.size(), silent, n, dry, work);
    return t;
}

constexpr float inf = std::numeric_limits<float>::infinity();
} // namespace

TEST (InputStage, WhatComesInAsItShouldGoesThroughExactly)
{
    // Six samples make one group of four and a tail of two. The ceiling appears with both signs,
    // and 1e-30f would reveal a stage that rounds faint samples to zero.
    const std::vector<float> left { 0.5f, -1.0f, 16.0f, -16.0f, 1e-30f, 0.0f }, right { 0.25f, 3.0f, 0.0f, 0.0f, 0.0f, -0.125f };
    const auto t = take ({ left, right });

    EXPECT_EQ (t.dry[0], left);
    EXPECT_EQ (t.dry[1], right);
    EXPECT_EQ (t.work[0], left);
    EXPECT_EQ (t.work[1], right);
    EXPECT_EQ (t.reading.peak, 16.0f);
    EXPECT_FALSE (t.reading.clipped) << "the ceiling itself is music";

    double squares = 0.0;
    for (const auto* side : { &left, &right })
        for (const float x : *side)
            squares += (double) x * (double) x;
    // The sum runs over both sides, here 522.328125. The comparison allows a few units in the last
    // place, so the order of adding is left open.
    EXPECT_DOUBLE_EQ (t.reading.squares, squares);
}

TEST (InputStage, NoiseFromABrokenUpstreamIsSilenceAndBurstsAreClipped)
{
    struct Case
    {
        const char* what;
        float in, out;
        bool clipped;
    };
    const Case cases[] = {
        { "not a number", NAN, 0.0f, false },    { "infinite", inf, 0.0f, false },
        { "minus infinite", -inf, 0.0f, false }, { "beyond the ceiling", 17.0f, 16.0f, true },
        { "far below it", -1e30f, -16.0f, true }, { "the largest float", std::numeric_limits<float>::max(), 16.0f, true },
    };

    for (const auto& c : cases)
    {
        // In every lane of the four-at-a-time pass, and in the tail after it.
        for (int at = 0; at < 6; ++at)
        {
            std::vector<float> left (6, 0.5f), right (6, 0.25f);
            // Only one sample on the left is bad, so the flag has to rise for a single lane of a
            // single side.
            left[(size_t) at] = c.in;
            const auto t = take ({ left, right });
            EXPECT_EQ (t.work[0][(size_t) at], c.out) << c.what << " at " << at;
            EXPECT_EQ (t.dry[0][(size_t) at], c.out) << c.what << " at " << at;
            EXPECT_EQ (t.reading.clipped, c.clipped) << c.what << " at " << at;
            // One NAN or infinity would spoil the sum for the whole block, and so would the
            // largest float if it were squared before clipping.
            EXPECT_TRUE (std::isfinite (t.reading.squares)) << c.what;
            EXPECT_LE (t.reading.peak, 16.0f) << c.what;
        }
    }
}

TEST (InputStage, AMonoInputFeedsBothSidesAndASilentOneIsSilence)
{
    const std::vector<float> mono { 0.1f, -0.2f, 0.3f };
    const auto t = take ({ mono });
    EXPECT_EQ (t.work[0], mono);
    EXPECT_EQ (t.work[1], mono);
    EXPECT_FLOAT_EQ (t.reading.peak, 0.3f);

    // The samples are not zero, so only the silent flag can explain zeros in the output.
    const auto silent = take ({ mono, mono }, true);
    for (int side = 0; side < 2; ++side)
    {
        EXPECT_EQ (silent.work[side], std::vector<float> (3, 0.0f)) << "whatever the memory holds";
        EXPECT_EQ (silent.dry[side], std::vector<float> (3, 0.0f));
    }
    EXPECT_EQ (silent.reading.peak, 0.0f);
}

TEST (InputStage, TheKeyIsTakenFiniteAMonoKeyOnBothSidesNoneAsSilence)
{
    std::vector<float> out[2] = { std::vector<float> (4, -7.0f), std::vector<float> (4, -7.0f) };
    float* to[2] = { out[0].data(), out[1].data() };

    // The 20 lies above the main input's ceiling of 16 and must still come through whole.
    const std::vector<float> key { 0.5f, NAN, 20.0f, -inf };
    const float* mono[] = { key.data() };
    InputStage::takeKey (mono, 1, 4, to);
    for (int side = 0; side < 2; ++side)
        EXPECT_EQ (out[side], (std::vector<float> { 0.5f, 0.0f, 20.0f, 0.0f })) << "a key is only a detector's signal: never clipped";

    // With a count of 0 the channel array may be null, so it must not be read, yet both outputs
    // still have to be overwritten.
    InputStage::takeKey (nullptr, 0, 4, to);
    for (int side = 0; side < 2; ++side)
        EXPECT_EQ (out[side], std::vector<float> (4, 0.0f));
}
