/*
 * Tests the end of the signal path in two ways: through a whole PhaserProcessor, for levels and
 * glides as a listener meets them, and with OutputStage alone, where exact powers or exact
 * arithmetic matter. The output is a crossfade from the wet signal, raised by the gain match, to
 * the dry one, all times the output gain. Settings made before prepareToPlay are expected to be in
 * force from the start, so a glide begins only when a test changes something between blocks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/OutputStage.h"
#include "support/Harness.h"
#include "support/SampleRate.h"

namespace
{
// Full wet through a clean, unswept cascade, so only the tone filter changes the level.
void quieterPath (PhaserProcessor& p, float tone)
{
    harness::set (p, "mix", 100.0f);
    harness::set (p, "feedback", 0.0f);
    harness::set (p, "warmth", 0.0f);
    harness::set (p, "depth", 0.0f);
    harness::set (p, "tone", tone);
}

// Takes a ratio of amplitudes, not of powers: 2 gives 6.02 dB.
double db (double ratio) { return 20.0 * std::log10 (ratio); }
} // namespace

TEST (OutputStage, GainMatchBringsAQuieterPathBackToTheInputLevel)
{
    // A 1.5 kHz low-pass (tone -100 %) takes about 12 dB off a 6 kHz sine.
    const auto input = harness::sine (2, 10 * 48000, 6000.0, fs, 0.5f);

    PhaserProcessor plain;
    quieterPath (plain, -100.0f);
    plain.prepareToPlay (fs, 512);
    auto unmatched = input;
    harness::process (plain, unmatched, 512);
    // The output is measured over the last of ten seconds, when filter and averages have settled.
    // The input is a steady sine, so its first second serves as the reference.
    const double loss = db (harness::rms (input, 0, 48000) / harness::rms (unmatched, 0, 9 * 48000, 48000));
    // Without a real loss the matched half below would pass with nothing to make up. From here on
    // the measured loss is the yardstick, not the round 12.
    ASSERT_NEAR (loss, 12.0, 1.0);
    EXPECT_EQ (plain.feed().gainMatchDb.load(), 0.0f) << "exactly 0 while off, whatever the powers";

    PhaserProcessor matched;
    quieterPath (matched, -100.0f);
    harness::set (matched, "gain_match", 1.0f);
    matched.prepareToPlay (fs, 512);
    auto output = input;
    harness::process (matched, output, 512);

    EXPECT_NEAR (matched.feed().gainMatchDb.load(), loss, 0.1);
    EXPECT_NEAR (db (harness::rms (output, 0, 9 * 48000, 48000) / harness::rms (input, 0, 48000)), 0.0, 0.1);

    // Silence: the averages hold and so does the gain.
    const float held = matched.feed().gainMatchDb.load();
    auto silence = harness::makeBuffer (2, 5 * 48000, [] (int, int) { return 0.0f; });
    harness::process (matched, silence, 512);
    EXPECT_NEAR (matched.feed().gainMatchDb.load(), held, 0.01f);
    EXPECT_LT (silence.getMagnitude (0, 4 * 48000, 48000), 1e-6f) << "no gain runaway on silence";

    // Switched off: back to unity over 0.3 s, and the read-out says 0 at once.
    harness::set (matched, "gain_match", 0.0f);
    // One block of 512 samples is about 11 ms at 48 kHz, far short of the 0.3 s glide, so a zero
    // here comes from the read-out itself and not from a finished glide.
    auto more = harness::sine (2, 512, 6000.0, fs, 0.5f);
    harness::process (matched, more, 512);
    EXPECT_EQ (matched.feed().gainMatchDb.load(), 0.0f);
}

// A full match would need some 30 dB, so a reading of 24 can only be the limit.
TEST (OutputStage, GainMatchStopsAtPlus24Db)
{
    // The 500 Hz high-pass (tone +100 %) leaves a 15 Hz sine about 30 dB down.
    PhaserProcessor p;
    quieterPath (p, 100.0f);
    harness::set (p, "gain_match", 1.0f);
    p.prepareToPlay (fs, 512);
    auto signal = harness::sine (2, 10 * 48000, 15.0, fs, 0.5f);
    harness::process (p, signal, 512);
    EXPECT_NEAR (p.feed().gainMatchDb.load(), 24.0f, 1e-3f);
}

TEST (OutputStage, CompareCrossfadesToTheDryInputIn20ms)
{
    const auto input = harness::noise (2, 8192, 0.5f, 3);

    // Runs the same noise through a new processor each time, the only difference being whether
    // compare is switched on at sample 2048. The length, 8192, is a multiple of 1024, which
    // matters because every block is taken at full size.
    auto run = [&] (bool switchCompare) {
        PhaserProcessor p;
        quieterPath (p, 0.0f);
        harness::set (p, "depth", 80.0f);
        harness::set (p, "output", -6.0f);
        p.prepareToPlay (fs, 1024);
        auto out = input;
        juce::MidiBuffer midi;
        for (int start = 0; start < out.getNumSamples(); start += 1024)
        {
            if (switchCompare && start == 2048)
                harness::set (p, "compare", 1.0f);
            // The block refers to the samples of out, so processing it changes out in place.
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, 1024);
            p.processBlock (block, midi);
        }
        return out;
    };

    const auto processed = run (false);
    const auto compared = run (true);
    const float gain = std::pow (10.0f, -6.0f / 20.0f);

    // Until the switch both runs must agree to the bit. That is what lets the first run stand in
    // for the wet signal of the second during the ramp.
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (compared.getSample (0, i), processed.getSample (0, i));

    // Inside the ramp: out = processed (1 - c) + dry c, with c rising linearly over 960 samples.
    int checked = 0;
    for (int k = 0; k < 960; ++k)
    {
        const int i = 2048 + k;
        // The output gain comes after the crossfade, so the dry input needs it before it can be
        // compared with the processed signal, which already has it.
        const double dry = input.getSample (0, i) * gain;
        const double wet = processed.getSample (0, i);
        // Where dry and wet nearly meet, dividing by their difference would blow up rounding
        // errors. The count after the loop makes sure that enough samples remain to prove the
        // ramp.
        if (std::abs (dry - wet) < 0.01)
            continue;
        // Solves the crossfade for c: with wet 0.1, dry 0.2 and 0.15 heard, c is 0.5. It should be
        // 1/960 at the first sample and 1 at the last.
        const double c = (compared.getSample (0, i) - wet) / (dry - wet);
        ASSERT_NEAR (c, (k + 1) / 960.0, 1e-3) << k;
        ++checked;
    }
    EXPECT_GT (checked, 400);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 2048 + 960; i < input.getNumSamples(); ++i)
            ASSERT_EQ (compared.getSample (ch, i), input.getSample (ch, i) * gain) << "the dry input at the output gain";
}

TEST (OutputStage, OutputGainCoversMinus24ToPlus24Db)
{
    // 0.01 in: -24 dB is 0.0630957 times, +24 dB 15.8489 times, 0 dB unchanged.
    const std::pair<float, double> cases[] = {
        { -24.0f, 0.000630957 }, { -6.0f, 0.00501187 }, { 0.0f, 0.01 }, { 24.0f, 0.158489 }
    };
    for (const auto& [dB, expected] : cases)
    {
        PhaserProcessor p;
        // With no wet signal in the mix the constant input reaches the output gain unaltered.
        harness::set (p, "mix", 0.0f);
        harness::set (p, "output", dB);
        p.prepareToPlay (fs, 512);
        auto buffer = harness::makeBuffer (2, 512, [] (int, int) { return 0.01f; });
        harness::process (p, buffer, 512);
        // The tolerance scales with the expected value, so -24 dB is judged as strictly as +24 dB.
        EXPECT_NEAR (buffer.getSample (1, 300), expected, 1e-5 * expected) << dB << " dB";
    }
}

// The stage alone: blocks of a dry and a wet signal at a chosen level each.
namespace
{
// Both signals alternate in sign and are half as strong on the right, so wet and dry differ by the
// ratio of their levels at every sample. The squares are summed over both sides as the block is
// built: 512 samples at 0.25 give 40 and at 0.5 give 160, a power ratio of 4 or 6.02 dB.
struct Blocks
{
    std::vector<float> wet[2], dry[2];
    double wetSquares = 0.0, drySquares = 0.0;

    Blocks (int n, float wetLevel, float dryLevel)
    {
        for (int side = 0; side < 2; ++side)
        {
            wet[side].resize ((size_t) n);
            dry[side].resize ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                const float s = (i % 2 == 0 ? 1.0f : -1.0f) * (side == 0 ? 1.0f : 0.5f);
                wet[side][(size_t) i] = wetLevel * s;
                dry[side][(size_t) i] = dryLevel * s;
                wetSquares += (double) wetLevel * s * wetLevel * s;
                drySquares += (double) dryLevel * s * dryLevel * s;
            }
        }
    }

    // The stage writes its result over the wet samples, while the squares stay those of the
    // original block, so a block is good for one pass. Returns the peak that the stage reports.
    float through (OutputStage& stage, const OutputStage::Listening& listening, bool held = false)
    {
        return stage.process (wet[0].data(), wet[1].data(), dry[0].data(), dry[1].data(), (int) wet[0].size(),
                              drySquares, wetSquares, held, listening);
    }
};
} // namespace

TEST (OutputStage, ABlockThatHadToBeClippedLeavesTheAveragesAsTheyWere)
{
    const OutputStage::Listening matching { true, false, 0.0f };
    // Both stages hear the same music except for block 100, where one gets the burst, marked as
    // held, and the other an ordinary block.
    OutputStage heard, twin;
    for (auto* stage : { &heard, &twin })
    {
        stage->setRate (fs);
        stage->reset (matching);
    }

    for (int block = 0; block < 400; ++block)
    {
        if (block == 100)
        {
            // Dry is 160 times wet here, about 44 dB, and carries 1024 times the dry power of an
            // ordinary block. Counted even once, it would pull the averages far off.
            Blocks burst (512, 0.1f, 16.0f);  // the dry side at the ceiling: what a clipped burst leaves
            burst.through (heard, matching, true);
            Blocks (512, 0.25f, 0.5f).through (twin, matching);
            continue;
        }
        Blocks (512, 0.25f, 0.5f).through (heard, matching);
        Blocks (512, 0.25f, 0.5f).through (twin, matching);
    }

    EXPECT_NEAR (heard.matchDb(), 6.02f, 0.05f) << "the wet side is half the dry one";
    EXPECT_NEAR (heard.matchDb(), twin.matchDb(), 0.01f) << "as if the burst had been music";
}

TEST (OutputStage, NothingGlidingIsTheSameArithmeticAsGliding)
{
    // Nothing gliding (the gains start at their values), four samples at a time and the rest one by
    // one: every sample is (wet (1 - c) m + dry c) o exactly, and the peak is the largest of them.
    for (const bool compare : { false, true })
    {
        const OutputStage::Listening settled { false, compare, -6.0f };
        OutputStage stage;
        stage.setRate (fs);
        stage.reset (settled);

        // 37 samples are nine groups of four and one left over, so both ways of computing are
        // used. The copy is needed because the wet samples are overwritten.
        Blocks b (37, 0.3f, 0.7f);
        const Blocks before = b;
        const float peak = b.through (stage, settled);

        const float c = compare ? 1.0f : 0.0f, m = 1.0f, o = std::pow (10.0f, -6.0f / 20.0f);
        float largest = 0.0f;
        for (int side = 0; side < 2; ++side)
            for (size_t i = 0; i < 37; ++i)
            {
                // Written in float and in the order of the formula, since another order could
                // differ in the last bit and the comparison is exact.
                const float expected = (before.wet[side][i] * (1.0f - c) * m + before.dry[side][i] * c) * o;
                ASSERT_EQ (b.wet[side][i], expected) << compare << " " << side << ":" << i;
                largest = std::max (largest, std::abs (expected));
            }
        // The peak is taken after the output gain and across both sides: about 0.15 for the wet
        // signal and 0.35 for the dry one.
        EXPECT_EQ (peak, largest) << compare;
    }
}
