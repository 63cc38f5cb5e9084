/*
 * Runs whole blocks of audio through PhaserProcessor and checks both the samples that come back
 * and the values it publishes through feed(). A test usually sets parameters, calls prepareToPlay
 * and then processes a buffer in place, so input that is needed later is copied first. Several
 * tests compare two runs that differ in one respect only, such as block size, feedback or channel
 * layout, and rely on the noise being the same each time. The EveryMode fixture repeats the checks
 * on block size, repeatability and allocation for modes 0, 1 and 2. Results that must not depend
 * on the setup are compared exactly, the others within a tolerance.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/FakePlayHead.h"
#include "support/Harness.h"
#include "support/SampleRate.h"

namespace
{
// A plain copy of the published values at one moment. The processor overwrites the originals as it
// runs, so a before-and-after comparison needs its own copy.
struct Published
{
    // Filled in the order listed in of(). A tenth value needs a larger array as well as an entry
    // there; an array enlarged alone would hold a zero that compares equal every time.
    float values[9];
    double rate;

    static Published of (PhaserProcessor& p)
    {
        return { { p.feed().sweepHzA, p.feed().sweepHzB, p.feed().sweepWeightA, p.feed().sweepWeightB, p.feed().duckDb, p.feed().inputDb, p.feed().outputDb,
                   p.feed().gainMatchDb, p.feed().hostBpm },
                 p.feed().sampleRate };
    }

    bool operator== (const Published& o) const
    {
        // Compares the floats bit for bit, so a NaN equals the same NaN and 0.0 differs from -0.0.
        // The memcmp stops at the array because nine floats take 36 bytes and the double after
        // them is usually aligned to 8, which leaves padding with no defined content.
        return std::memcmp (values, o.values, sizeof (values)) == 0 && juce::exactlyEqual (rate, o.rate);
    }
};
} // namespace

TEST (BlockPipeline, EmptyBlockReturnsWithoutTouchingAnything)
{
    PhaserProcessor p;
    p.prepareToPlay (fs, 512);
    // Four blocks of noise (2048 / 512) move the published values away from their starting state,
    // so that an empty block which reset them would be noticed.
    auto warmup = harness::noise (2, 2048, 0.5f);
    harness::process (p, warmup, 512);

    const auto before = Published::of (p);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    EXPECT_TRUE (Published::of (p) == before);
}

TEST (BlockPipeline, ABufferWithoutChannelsReturnsAtOnce)
{
    PhaserProcessor p;
    p.prepareToPlay (fs, 512);
    const auto before = Published::of (p);
    // The length is 512 here, so a check on the number of samples alone would not catch this
    // block.
    juce::AudioBuffer<float> noChannels (0, 512);
    juce::MidiBuffer midi;
    p.processBlock (noChannels, midi);
    EXPECT_TRUE (Published::of (p) == before);
}

TEST (BlockPipeline, MixAtZeroPassesTheInputUnchanged)
{
    PhaserProcessor p;
    // The comparison below starts at the very first sample, so mix is set before prepareToPlay and
    // not during the run.
    harness::set (p, "mix", 0.0f);
    p.prepareToPlay (fs, 512);

    auto buffer = harness::noise (2, 48000, 0.7f);
    // Processing overwrites the buffer, so the input is kept as a separate copy.
    const auto input = buffer;
    harness::process (p, buffer, 512);
    EXPECT_EQ (harness::maxAbsDifference (buffer, input), 0.0);
}

TEST (BlockPipeline, FullWetWithoutFeedbackIsTheAllPassSignalAtUnityLevel)
{
    PhaserProcessor p;
    harness::set (p, "mix", 100.0f);
    // With feedback, warmth, tone and depth all at 0, the expected level is simply that of the
    // input sine: 0.5 / sqrt (2), about 0.354 RMS. The tolerance of 0.005 is then roughly 0.12 dB.
    harness::set (p, "feedback", 0.0f);
    harness::set (p, "warmth", 0.0f);
    harness::set (p, "tone", 0.0f);
    harness::set (p, "depth", 0.0f);
    p.prepareToPlay (fs, 512);

    auto buffer = harness::sine (2, 96000, 1000.0, fs, 0.5f);
    const auto input = buffer;
    harness::process (p, buffer, 512);

    // Magnitude kept (an all-pass, and norm = 1 at w = 1, comp = 1), phase moved.
    EXPECT_NEAR (harness::rms (buffer, 0, 48000), harness::rms (input, 0, 48000), 0.005);
    // An untouched dry signal would pass the level check too; this one shows that the signal
    // really was changed.
    EXPECT_GT (harness::maxAbsDifference (buffer, input), 0.1);
}

TEST (BlockPipeline, FullWetLoudnessStaysSteadyAsPositiveFeedbackRises)
{
    // Feedback resonates, and would make the wet signal 6 to 9 dB louder at +90 % than at 0; the
    // normalised mix keeps it within 2.5 dB, in every mode, up to the +95 % end of the range.
    const auto noise = harness::noise (2, 72000, 0.3f, 21);
    for (int mode = 0; mode < 3; ++mode)
    {
        // Builds a new processor for each measurement, so no filter state or gain carries over
        // from the previous feedback setting.
        auto wetDb = [&] (float feedback)
        {
            PhaserProcessor p;
            harness::set (p, "mode", (float) mode);
            harness::set (p, "mix", 100.0f);
            harness::set (p, "feedback", feedback);
            harness::set (p, "warmth", 0.0f);
            harness::set (p, "tone", 0.0f);
            p.prepareToPlay (fs, 512);
            // Each run gets a fresh copy of the same noise, which leaves feedback as the only
            // cause of a level difference within a mode.
            auto buffer = noise;
            harness::process (p, buffer, 512);
            // Adds the RMS of both channels before converting to dB. The sum reads about 6 dB
            // above one channel alone, but that offset cancels because only differences from the
            // reference are judged.
            return 20.0 * std::log10 (harness::rms (buffer, 0, 12000) + harness::rms (buffer, 1, 12000));
        };

        const double reference = wetDb (0.0f);
        // The limit works both ways: a wet signal that becomes more than 2.5 dB too quiet fails as
        // well.
        for (float feedback : { 15.0f, 30.0f, 45.0f, 60.0f, 75.0f, 90.0f, 95.0f })
            EXPECT_NEAR (wetDb (feedback), reference, 2.5)
                << "mode " << mode << ", feedback " << feedback << " %";
    }
}

TEST (BlockPipeline, DuckingPullsTheWetSignalBackByUpTo20Db)
{
    PhaserProcessor p;
    harness::set (p, "duck", 100.0f);
    p.prepareToPlay (fs, 512);

    auto loud = harness::sine (2, 3 * 48000, 300.0, fs, 0.5f);
    harness::process (p, loud, 512);
    EXPECT_NEAR (p.feed().duckDb.load(), 20.0f, 0.1f);

    // Quiet input (below -42 dBFS): the effect blooms back.
    auto quiet = harness::sine (2, 3 * 48000, 300.0, fs, 0.005f);
    // A peak of 0.005 is about -46 dBFS, below the level named above. The same instance goes on
    // from its 20 dB of ducking, so this tests the release and not just a quiet start.
    harness::process (p, quiet, 512);
    EXPECT_LT (p.feed().duckDb.load(), 0.1f);

    // Duck is not set on this instance, so the exact 0 below also depends on the parameter's
    // default.
    PhaserProcessor off;
    off.prepareToPlay (fs, 512);
    auto signal = harness::sine (2, 48000, 300.0, fs, 0.5f);
    harness::process (off, signal, 512);
    EXPECT_EQ (off.feed().duckDb.load(), 0.0f) << "duck at 0 never ducks";
}

TEST (BlockPipeline, MonoOutputIsTheAverageOfTheTwoSides)
{
    const auto input = harness::noise (1, 24000, 0.5f);

    PhaserProcessor stereo;
    // The layout has to be in place before prepareToPlay. ASSERT ends the test if it is refused,
    // since the comparison would then mean nothing.
    ASSERT_TRUE (harness::setLayout (stereo, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()));
    stereo.prepareToPlay (fs, 512);
    // Two channels are needed for the stereo output although the input is mono. The input goes
    // into channel 0, and channel 1 is cleared because a new AudioBuffer does not zero its
    // samples.
    juce::AudioBuffer<float> wide (2, input.getNumSamples());
    wide.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    wide.clear (1, 0, input.getNumSamples());
    harness::process (stereo, wide, 512);

    PhaserProcessor mono;
    ASSERT_TRUE (harness::setLayout (mono, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    mono.prepareToPlay (fs, 512);
    auto narrow = input;
    harness::process (mono, narrow, 512);

    EXPECT_GT (harness::rms (wide, 0), 0.05);
    EXPECT_GT (std::abs (harness::rms (wide, 0) - harness::rms (wide, 1)) + harness::maxAbsDifference (wide, narrow), 0.0)
        << "the sides differ (stereo offset, detune)";
    // The equality is exact, so the mono path has to round just as 0.5f * (left + right) does.
    // ASSERT stops at the first wrong sample instead of reporting up to 24000 of them.
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (narrow.getSample (0, i), 0.5f * (wide.getSample (0, i) + wide.getSample (1, i))) << i;
}

TEST (BlockPipeline, MonoInputFeedsBothSidesWhichStillDiffer)
{
    PhaserProcessor p;
    ASSERT_TRUE (harness::setLayout (p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()));
    p.prepareToPlay (fs, 512);
    auto buffer = harness::makeBuffer (2, 48000, [] (int ch, int i) {
        return ch == 0 ? 0.4f * (float) std::sin (i * 0.05) : 0.0f;  // channel 1 is only the output
    });
    harness::process (p, buffer, 512);

    EXPECT_GT (harness::rms (buffer, 1, 24000), 0.1) << "the right side hears the mono input";
    double difference = 0.0;
    // Looks at the second half only, so a difference that exists just while the effect starts up
    // does not count.
    for (int i = 24000; i < 48000; ++i)
        difference = std::max (difference, (double) std::fabs (buffer.getSample (0, i) - buffer.getSample (1, i)));
    EXPECT_GT (difference, 0.01);
}

TEST (BlockPipeline, MetersReadBlockPeaksInDb)
{
    PhaserProcessor p;
    // At mix 0 the output equals the input, so both meters can be held to the same expected value.
    harness::set (p, "mix", 0.0f);
    p.prepareToPlay (fs, 512);
    // One sample at 0.5 among zeros tells a peak from an average: the peak is 20 * log10 (0.5) =
    // -6.0206 dB, while an RMS over 512 samples would be far lower.
    auto buffer = harness::makeBuffer (2, 512, [] (int, int i) { return i == 100 ? 0.5f : 0.0f; });
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_NEAR (p.feed().inputDb.load(), -6.0206f, 1e-3f);
    EXPECT_NEAR (p.feed().outputDb.load(), -6.0206f, 1e-3f);

    juce::AudioBuffer<float> silent (2, 512);
    silent.clear();
    p.processBlock (silent, midi);
    // Silence reads as a floor of -100 dB, not minus infinity. One silent block must be enough to
    // get there, so the earlier peak of -6 dB may not be held.
    EXPECT_EQ (p.feed().inputDb.load(), -100.0f);
    EXPECT_EQ (p.feed().outputDb.load(), -100.0f);
}

// The test parameter is the mode number, which configure() passes on to the processor.
class EveryMode : public testing::TestWithParam<int>
{
protected:
    // Settings that exercise every part of the sample loop for the mode.
    void configure (PhaserProcessor& p)
    {
        harness::set (p, "mode", (float) GetParam());
        harness::set (p, "shape", 3.0f);
        harness::set (p, "rate", 3.0f);
        harness::set (p, "feedback", -70.0f);
        harness::set (p, "tone", 40.0f);
        harness::set (p, "duck", 60.0f);
        harness::set (p, "stages", 3.0f);
    }

    // Starts from a new processor and the same noise on each call, so two results can differ only
    // through the block size, which is also the size given to prepareToPlay.
    juce::AudioBuffer<float> render (int blockSize)
    {
        PhaserProcessor p;
        configure (p);
        p.prepareToPlay (fs, blockSize);
        auto buffer = harness::noise (2, 30000, 0.6f, 11);
        harness::process (p, buffer, blockSize);
        return buffer;
    }
};

TEST_P (EveryMode, OutputIsBitIdenticalWhateverTheBlockSize)
{
    const auto reference = render (512);
    // 30000 is not a multiple of 7, 512 or 4096, so those runs end in a shorter block: 5 samples
    // for 7, 304 for 512 and 1328 for 4096.
    for (int blockSize : { 1, 7, 4096 })
    {
        const auto other = render (blockSize);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (reference.getReadPointer (ch), other.getReadPointer (ch), sizeof (float) * 30000), 0)
                << "block size " << blockSize << ", channel " << ch;
    }
}

// What holds of the block size at every quality, as the README states it. The output is the same bit
// for bit, pauses in the signal included (where the oversampling filters' memories go to zero).
// Locked to a playing host's position, blocks of a multiple of 16 samples agree within 1e-9 (the
// position read at each block start rounds its own way); others may shift the sweep by up to 15
// samples. Gain matching moves once per block: its gain differs by less than 0.2 dB.
TEST_P (EveryMode, WhatHoldsWhateverTheBlockSizeAtEveryQuality)
{
    // A multiple of 4096, so the last gain reading falls exactly on the end of the audio.
    constexpr int length = 8 * 4096;
    struct Heard
    {
        juce::AudioBuffer<float> audio;
        // Holds eight readings when blocks end on each multiple of 4096, as they do for 64, 512
        // and 4096. Index k then means the same moment in each of these runs.
        std::vector<float> gainDbEvery4096;
    };
    auto listen = [&] (int quality, int blockSize, bool synced, bool matched) {
        PhaserProcessor p;
        configure (p);
        harness::set (p, "quality", (float) quality);
        harness::set (p, "sync", synced ? 1.0f : 0.0f);
        harness::set (p, "gain_match", matched ? 1.0f : 0.0f);
        auto head = FakePlayHead::at (120.0, true, 0.0);
        p.setPlayHead (&head);
        p.prepareToPlay (fs, blockSize);

        Heard heard { harness::noise (2, length, 0.6f, 11), {} };
        // The first pause covers samples 3000 to 5999, noise follows up to 8999, and so on. The
        // std::min keeps the last pause inside the buffer if the length is changed.
        for (int i = 3000; i < length; i += 6000)  // pauses of 3000 samples
            for (int ch = 0; ch < 2; ++ch)
                heard.audio.clear (ch, i, std::min (3000, length - i));

        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += blockSize)
        {
            const int n = std::min (blockSize, length - start);
            // At 120 BPM two quarter notes pass per second, so a block that starts one second in
            // gets position 2.0. It must be set before processBlock, which reads it for this
            // block.
            head.position->setPpqPosition (start / fs * 2.0);
            // Refers to the samples of heard.audio from start onwards without copying them, so
            // processBlock writes its output straight into the result.
            juce::AudioBuffer<float> block (heard.audio.getArrayOfWritePointers(), 2, start, n);
            p.processBlock (block, midi);
            if ((start + n) % 4096 == 0)
                heard.gainDbEvery4096.push_back (p.feed().gainMatchDb.load());
        }
        // head is declared after p and therefore destroyed first; without this, p would hold a
        // dangling pointer during its own destruction.
        p.setPlayHead (nullptr);
        return heard;
    };

    for (int quality = 0; quality < 3; ++quality)
    {
        SCOPED_TRACE ("quality " + std::to_string (quality));
        const auto reference = listen (quality, 512, false, false);
        for (int blockSize : { 1, 7, 256, 4096 })
        {
            const auto other = listen (quality, blockSize, false, false);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (reference.audio.getReadPointer (ch), other.audio.getReadPointer (ch), sizeof (float) * length), 0)
                    << "block size " << blockSize << ", channel " << ch;
        }

        const auto synced = listen (quality, 512, true, false);
        for (int blockSize : { 16, 4096 })
            EXPECT_LT (harness::maxAbsDifference (synced.audio, listen (quality, blockSize, true, false).audio), 1e-9)
                << "synced, block size " << blockSize;

        const auto matched = listen (quality, 512, false, true);
        for (int blockSize : { 64, 4096 })
        {
            const auto other = listen (quality, blockSize, false, true);
            // Compares the gain readings and not the audio: the gain moves at block boundaries, so
            // samples between them may rightly differ from one block size to another.
            for (size_t k = 0; k < matched.gainDbEvery4096.size(); ++k)
                EXPECT_NEAR (other.gainDbEvery4096[k], matched.gainDbEvery4096[k], 0.2f) << "block size " << blockSize << ", at " << (k + 1) * 4096;
        }
    }
}

TEST_P (EveryMode, IdenticallyPreparedInstancesAgreeAndPrepareResets)
{
    PhaserProcessor a, b;
    configure (a);
    configure (b);
    a.prepareToPlay (fs, 512);
    b.prepareToPlay (fs, 512);

    auto first = harness::noise (2, 20000, 0.6f, 5);
    // Copied before either instance runs, because processing turns first into output.
    auto second = first;
    harness::process (a, first, 512);
    harness::process (b, second, 512);
    EXPECT_EQ (harness::maxAbsDifference (first, second), 0.0);

    // After more audio, a new prepare starts from the same state again.
    a.prepareToPlay (fs, 512);
    // Generates the original noise again, as first now holds the output of the first run, which is
    // what this run must reproduce.
    auto again = harness::noise (2, 20000, 0.6f, 5);
    harness::process (a, again, 512);
    EXPECT_EQ (harness::maxAbsDifference (first, again), 0.0);
}

TEST_P (EveryMode, ProcessBlockDoesNotAllocateOncePrepared)
{
    if (! ScopedAllocationCount::available())
        GTEST_SKIP() << "allocation counting is not available in this build";

    PhaserProcessor p;
    configure (p);
    harness::set (p, "gain_match", 1.0f);
    harness::set (p, "sync", 1.0f);
    auto head = FakePlayHead::at (128.0, true, 0.0);
    p.setPlayHead (&head);
    p.prepareToPlay (fs, 512);

    auto buffer = harness::noise (2, 512, 0.5f);
    juce::MidiBuffer midi;
    // The parameter is looked up before counting begins, so whatever the lookup does is not
    // charged to processBlock.
    auto* compare = &p.parameters.store (params::compare);
    // Declared last, after the buffer, the play head and prepareToPlay, so that their allocations
    // stay out of the count.
    ScopedAllocationCount allocations;
    for (int i = 0; i < 50; ++i)
    {
        p.processBlock (buffer, midi);
        // Alternates between 0 and 1, so the blocks run in both states and through the switches
        // between them.
        compare->store ((float) (i % 2));  // automation between blocks
    }
    EXPECT_EQ (allocations.count(), 0u);
}

static std::string modeName (const testing::TestParamInfo<int>& info)
{
    // The list is indexed by mode number, so its order must follow the modes. A value beyond the
    // list would read out of bounds, and GoogleTest accepts only letters, digits and underscores
    // in these names.
    return std::vector<std::string> { "Classic", "Dual", "Barber" }[(size_t) info.param];
}

// A new mode needs its number here and its name in modeName().
INSTANTIATE_TEST_SUITE_P (Modes, EveryMode, testing::Values (0, 1, 2), modeName);

TEST (BlockPipeline, ABlockLargerThanAnnouncedAllocatesNothing)
{
    if (! ScopedAllocationCount::available())
        GTEST_SKIP() << "allocation counting is not available in this build";

    PhaserProcessor p;
    p.prepareToPlay (fs, 256);
    juce::MidiBuffer midi;
    for (const int n : { 1024, 8192, 20000 })  // the last one longer than the buffers: cut into pieces
    {
        // Created outside the counted scope, since the buffer's own memory would otherwise be
        // counted.
        auto big = harness::noise (2, n, 0.5f);
        {
            ScopedAllocationCount allocations;
            p.processBlock (big, midi);
            EXPECT_EQ (allocations.count(), 0u) << n;
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (big.getSample (ch, i))) << n;
        // Silence is finite too, so the level is checked as well to show that sound came through.
        EXPECT_GT (harness::rms (big, 0), 0.01) << n;
    }
}

TEST (BlockPipeline, RunsBeforeAnyPrepare)
{
    PhaserProcessor p;
    auto buffer = harness::noise (2, 2048, 0.5f);
    // prepareToPlay is left out on purpose: the processor has to run on the state its constructor
    // gave it.
    harness::process (p, buffer, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    EXPECT_GT (harness::rms (buffer, 0), 0.01);
}

// A resonant burst, then silence for as long as a host plays on: the tail dies away without one
// subnormal sample (each costs the host's next plug-in dearly), and then the output is exact silence.
TEST (BlockPipeline, ALongTailEndsInExactSilenceWithoutSubnormals)
{
    constexpr double seconds = 30.0;  // Barber's tail at full resonance takes 16 s to reach exact zero
    for (int mode = 0; mode < 3; ++mode)
        for (int quality = 0; quality < 3; ++quality)
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + ", quality " + std::to_string (quality));
            PhaserProcessor p;
            // The first entry spells out std::pair because the list's element type is deduced from
            // it; the entries after it can then use plain braces.
            for (const auto& [id, value] : { std::pair ("mode", (float) mode),
                                             { "quality", (float) quality },
                                             { "feedback", 95.0f },
                                             { "mix", 100.0f },
                                             { "stages", 5.0f },
                                             { "warmth", 0.0f },
                                             { "gain_match", 1.0f } })
                harness::set (p, id, value);
            p.prepareToPlay (fs, 512);

            auto signal = harness::makeBuffer (2, (int) (seconds * fs), [] (int, int) { return 0.0f; });
            const auto burst = harness::noise (2, 4800, 0.9f, 12);
            for (int ch = 0; ch < 2; ++ch)
                signal.copyFrom (ch, 0, burst, ch, 0, burst.getNumSamples());
            harness::process (p, signal, 512);

            // lastSound starts at -1, meaning no sound found, so an output that is silent
            // throughout fails the check for a tail.
            int subnormals = 0, lastSound = -1;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < signal.getNumSamples(); ++i)
                {
                    const float x = signal.getSample (ch, i);
                    subnormals += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;
                    // Any value other than zero counts as sound, however small, so a faint residue
                    // near the end would push lastSound past the limit of 20 seconds (30 - 10).
                    // The maximum covers both channels.
                    if (! juce::exactlyEqual (x, 0.0f))
                        lastSound = std::max (lastSound, i);
                }
            EXPECT_EQ (subnormals, 0);
            EXPECT_GT (lastSound, burst.getNumSamples()) << "a tail";
            EXPECT_LT (lastSound, (int) ((seconds - 10.0) * fs)) << "exact silence for the last ten seconds";
        }
}
