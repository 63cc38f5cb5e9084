// The optimised engine against the plain one: the same sound (within 1e-6, -120 dBFS) for every mode
// and shape, and exactly the same published values, block by block.

#include <gtest/gtest.h>

#include "support/FakePlayHead.h"
#include "support/Harness.h"
#include "support/ReferencePhaser.h"
#include "engine/SampleLoop.h"
#include "support/SampleRate.h"

namespace
{
// One row of the test table. The values are put onto a fresh processor, so a parameter a row
// leaves out keeps the value the processor starts with.
struct Setting
{
    // Becomes part of the generated test name, so it must be unique in the table and hold just
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // Parameter id and plain value. A choice is given by its index: stages 0 stands for 4 stages
    // and 5 for 24, as the row names show.
    std::vector<std::pair<const char*, float>> values;
};

// Every mode and shape, stage counts from 4 to 24, both extremes of feedback, tone and warmth,
// ducking and gain matching.
const std::vector<Setting> kSettings = {
    { "ClassicSineDefaults", {} },
    { "ClassicTriangle4FeedbackMax", { { "shape", 1 }, { "stages", 0 }, { "feedback", 95 } } },
    { "ClassicAnalog24FeedbackMin", { { "shape", 2 }, { "stages", 5 }, { "feedback", -95 }, { "warmth", 100 } } },
    { "ClassicRandom12Dark", { { "shape", 3 }, { "stages", 3 }, { "tone", -100 }, { "rate", 7 } } },
    { "ClassicEnvelopeThinDucked", { { "shape", 4 }, { "tone", 100 }, { "duck", 100 }, { "warmth", 0 } } },
    { "DualSine8", { { "mode", 1 }, { "feedback", 90 } } },
    { "DualTriangle24", { { "mode", 1 }, { "shape", 1 }, { "stages", 5 }, { "feedback", -95 }, { "tone", -100 } } },
    { "DualAnalog6", { { "mode", 1 }, { "shape", 2 }, { "stages", 1 }, { "warmth", 0 }, { "duck", 60 } } },
    { "DualRandom16", { { "mode", 1 }, { "shape", 3 }, { "stages", 4 }, { "rate", 4 }, { "tone", 100 } } },
    { "DualEnvelope12", { { "mode", 1 }, { "shape", 4 }, { "stages", 3 }, { "feedback", 95 }, { "warmth", 100 } } },
    { "BarberUp24", { { "mode", 2 }, { "stages", 5 }, { "feedback", 95 }, { "rate", 2 } } },
    { "BarberDown4", { { "mode", 2 }, { "stages", 0 }, { "direction", 1 }, { "feedback", -95 }, { "tone", 100 } } },
    { "BarberDucked12", { { "mode", 2 }, { "stages", 3 }, { "duck", 100 }, { "depth", 0 }, { "warmth", 0 } } },
    { "GainMatchedSynced", { { "gain_match", 1 }, { "sync", 1 }, { "div", 7 }, { "mix", 100 }, { "stereo", 180 } } },
};

// Noise with bursts: loud enough to duck, quiet enough in between to let the envelope fall.
juce::AudioBuffer<float> testSignal (int samples)
{
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random rng (17);
    return harness::makeBuffer (2, samples, [&] (int ch, int i) {
        const double t = i / fs;
        const double burst = std::fmod (t, 0.7) < 0.35 ? 0.6 : 0.02;
        // The weights 0.7 and 0.3 add up to 1, so the level stays within burst: 0.6 when loud,
        // 0.02 when quiet. The sines are at 220 and 330 Hz, so swapped channels would show as a
        // difference.
        return (float) (burst * (0.7 * (2.0 * rng.nextFloat() - 1.0) + 0.3 * std::sin (2.0 * M_PI * (220.0 + 110.0 * ch) * t)));
    });
}

class AgainstTheReference : public testing::TestWithParam<std::tuple<Setting, ph::Kernel>>
{
protected:
    void SetUp() override
    {
        // The skip returns before the kernel is chosen, and GoogleTest then leaves out the test
        // body.
        if (! ph::kernelAvailable (std::get<1> (GetParam())))
            GTEST_SKIP() << "this processor cannot run that build of the sample loop";
        ph::useKernel (std::get<1> (GetParam()));
    }

    // The choice of kernel outlives the fixture, so it is undone here. GoogleTest calls this after
    // a failed or skipped test too.
    void TearDown() override { ph::useKernel (ph::Kernel::automatic); }
};
} // namespace

TEST_P (AgainstTheReference, SameSoundAndTheSamePublishedValues)
{
    PhaserProcessor processor;
    for (const auto& [id, value] : std::get<0> (GetParam()).values)
        harness::set (processor, id, value);

    auto head = FakePlayHead::at (120.0, true, 0.25);
    processor.setPlayHead (&head);
    processor.prepareToPlay (fs, 512);

    // Read once before the loop, because the test changes no parameter while the audio runs.
    ReferencePhaser::Listening listening { harness::get (processor, "output"), harness::get (processor, "compare") > 0.5f,
                                           harness::get (processor, "gain_match") > 0.5f };
    ReferencePhaser reference;
    reference.prepare (fs, listening);

    const bool synced = harness::get (processor, "sync") > 0.5f;
    const double beats = ph::kSyncBeats[(int) harness::get (processor, "div")];

    auto signal = testSignal (3 * 48000);
    // Both engines work in place, so each needs its own copy of the input.
    auto expected = signal;
    juce::MidiBuffer midi;
    double worst = 0.0;
    const int sizes[] = { 512, 512, 37, 1024, 1, 300 };  // blocks of varying length, as hosts send them

    for (int start = 0, block = 0; start < signal.getNumSamples(); ++block)
    {
        // The last block takes what is left. One round of sizes is 2386 samples; 60 rounds make
        // 143160 of the 144000, then come 512 and a final 328.
        const int n = std::min (sizes[block % 6], signal.getNumSamples() - start);
        // At 120 BPM a second holds two beats, so the position runs on from 0.25 without a jump,
        // whatever the block length.
        const double ppq = 0.25 + start / fs * 2.0;
        head.position->setPpqPosition (ppq);

        // This buffer only refers to the samples in signal, so processBlock overwrites signal
        // itself and the comparison below reads the result from there.
        juce::AudioBuffer<float> ours (signal.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (ours, midi);
        // The reference gets the same parameter snapshot and, when synced, the phase within the
        // current division: beat 5 in a division of 4 beats gives 0.25. Without sync it gets no
        // phase.
        reference.process (expected.getWritePointer (0, start), expected.getWritePointer (1, start), n,
                           ph::Params (processor.parameters.snapshot(), 120.0), listening,
                           synced ? std::optional<double> (ph::frac (ppq / beats)) : std::nullopt);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = start; i < start + n; ++i)
                worst = std::max (worst, (double) std::fabs (signal.getSample (ch, i) - expected.getSample (ch, i)));

        // An assertion rather than an expectation, so the test stops at the first block that
        // differs and names it, instead of reporting each later block as well.
        ASSERT_EQ (processor.feed().sweepHzA.load(), reference.sweepHzA) << "block " << block;
        ASSERT_EQ (processor.feed().sweepHzB.load(), reference.sweepHzB) << "block " << block;
        ASSERT_EQ (processor.feed().sweepWeightA.load(), reference.sweepWeightA) << "block " << block;
        ASSERT_EQ (processor.feed().sweepWeightB.load(), reference.sweepWeightB) << "block " << block;
        ASSERT_EQ (processor.feed().duckDb.load(), reference.duckDb) << "block " << block;
        ASSERT_NEAR (processor.feed().gainMatchDb.load(), reference.gainMatchDb, 1e-4f) << "block " << block;
        start += n;
    }

    EXPECT_LT (worst, 1e-6) << "largest difference from the plain engine";
    // With zero decimal places JUCE uses the standard library's default format, so a tiny value
    // such as 3e-8 is not recorded as 0.
    RecordProperty ("largest_difference", juce::String (worst, 0).toStdString());
    // Two silent outputs would agree perfectly, so the processed signal must also hold some sound.
    EXPECT_GT (harness::rms (signal, 0), 0.01);
    // The play head is declared after the processor and so destroyed before it; the processor must
    // not keep the pointer.
    processor.setPlayHead (nullptr);
}

std::string nameOf (const testing::TestParamInfo<std::tuple<Setting, ph::Kernel>>& param)
{
    return std::string (std::get<0> (param.param).name) + (std::get<1> (param.param) == ph::Kernel::avx2 ? "Avx2" : "Generic");
}

// 14 settings times 2 kernels give 28 tests, with names such as BarberUp24Avx2.
INSTANTIATE_TEST_SUITE_P (Settings, AgainstTheReference,
                          testing::Combine (testing::ValuesIn (kSettings), testing::Values (ph::Kernel::generic, ph::Kernel::avx2)),
                          nameOf);
