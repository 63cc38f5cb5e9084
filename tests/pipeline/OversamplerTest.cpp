/*
 * Runs the same noise through the plug-in's Oversampler and through juce::dsp::Oversampling and
 * demands equal samples after the way up and after the way down. One pair of objects lives through
 * forty blocks of random length, so filter state carried wrongly from one block to the next would
 * show in a later one. Between the two passes the same nonlinear value is written into both
 * upsampled blocks, so the way down starts from equal data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "pipeline/Oversampler.h"

// The plug-in's own half-band stages against JUCE's polyphase IIR chain with integer latency (the
// design they take their coefficients from): the same samples, bit for bit, up and down, over
// blocks of changing length, with a saturating road in between.
namespace
{
struct FilterCase
{
    int quality;
    int maxBlock;
};

class OversamplerMatchesJuce : public testing::TestWithParam<FilterCase>
{
};

TEST_P (OversamplerMatchesJuce, UpAndDownGiveJucesSamplesExactly)
{
    const auto [quality, maxBlock] = GetParam();
    Oversampler ours (Oversampler::Filter::polyphaseIir);
    // JUCE takes the factor as a power of two, so quality 2 means 4x. The last argument asks for a
    // whole-sample latency, so the cast to int below loses nothing.
    juce::dsp::Oversampling<float> juces (2, (size_t) quality,
                                          juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, true);
    ours.prepare (maxBlock);
    juces.initProcessing ((size_t) maxBlock);

    EXPECT_EQ (ours.latency (quality), (int) juces.getLatencyInSamples());

    std::mt19937 rng (7u + (unsigned) quality);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_int_distribution<int> length (1, maxBlock);
    juce::AudioBuffer<float> input (2, maxBlock), ourOut (2, maxBlock), juceOut (2, maxBlock);

    for (int block = 0; block < 40; ++block)
    {
        const int n = length (rng);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                input.setSample (ch, i, noise (rng));

        auto ourBlock = ours.up (quality, input.getArrayOfReadPointers(), n);
        auto juceBlock = juces.processSamplesUp (juce::dsp::AudioBlock<const float> (input.getArrayOfReadPointers(), 2, (size_t) n));
        ASSERT_EQ (ourBlock.getNumSamples(), juceBlock.getNumSamples());

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < ourBlock.getNumSamples(); ++i)
            {
                ASSERT_EQ (ourBlock.getSample ((int) ch, (int) i), juceBlock.getSample ((int) ch, (int) i))
                    << "up, block " << block << ", channel " << ch << ", sample " << i;

                // A saturating road, the same on both.
                const float y = std::tanh (3.0f * ourBlock.getSample ((int) ch, (int) i));
                // Neither down call takes an input block: each reads what is written here into the
                // block its up call returned.
                ourBlock.setSample ((int) ch, (int) i, y);
                juceBlock.setSample ((int) ch, (int) i, y);
            }

        ours.down (quality, ourOut.getArrayOfWritePointers(), n);
        juce::dsp::AudioBlock<float> juceOutBlock (juceOut.getArrayOfWritePointers(), 2, (size_t) n);
        juces.processSamplesDown (juceOutBlock);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (ourOut.getSample (ch, i), juceOut.getSample (ch, i))
                    << "down, block " << block << ", channel " << ch << ", sample " << i;
    }
}

// The name carries the factor, not the quality: quality 2 with blocks of 512 becomes
// "4x_blocksUpTo512".
INSTANTIATE_TEST_SUITE_P (Qualities, OversamplerMatchesJuce,
                          testing::Values (FilterCase { 1, 64 }, FilterCase { 1, 512 }, FilterCase { 2, 64 }, FilterCase { 2, 512 }),
                          [] (const auto& testCase)
                          { return std::to_string (1 << testCase.param.quality) + "x_blocksUpTo" + std::to_string (testCase.param.maxBlock); });
}  // namespace
