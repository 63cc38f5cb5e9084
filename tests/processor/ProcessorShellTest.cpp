#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/Harness.h"

using juce::AudioChannelSet;

TEST (ProcessorShell, AnswersTheHost)
{
    PhaserProcessor processor;
    EXPECT_EQ (processor.getName(), "TAVRO Phaser");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.1);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), AudioChannelSet::stereo());
}

TEST (ProcessorShell, AcceptsMonoMonoStereoStereoAndMonoToStereoOnly)
{
    struct Case
    {
        AudioChannelSet in, out;
        bool accepted;
    };

    const Case cases[] = {
        { AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::create5point1(), false },
        { AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::disabled(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::disabled(), false },
    };

    PhaserProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    juce::AudioProcessor::BusesLayout noOutputBus;
    noOutputBus.inputBuses.add (AudioChannelSet::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noOutputBus));
}

TEST (ProcessorShell, RepeatedPrepareWithTheSameBlockSizeDoesNotAllocate)
{
    if (! ScopedAllocationCount::available())
        GTEST_SKIP() << "allocation counting is not available in this build";

    PhaserProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    {
        ScopedAllocationCount allocations;
        processor.prepareToPlay (48000.0, 512);
        processor.prepareToPlay (44100.0, 256);
        EXPECT_EQ (allocations.count(), 0u);
    }

    ScopedAllocationCount allocations;
    processor.prepareToPlay (48000.0, 4096);
    EXPECT_GT (allocations.count(), 0u) << "a larger block size grows the buffers";
}

TEST (ProcessorShell, OutputGainAndCompareStartAtTheirValuesWithoutARamp)
{
    PhaserProcessor processor;
    harness::set (processor, "output", -6.0f);
    harness::set (processor, "compare", 1.0f);
    processor.prepareToPlay (48000.0, 64);

    // Compare fully on from the first sample: the output is the dry input at -6 dB.
    auto buffer = harness::sine (2, 64, 1000.0, 48000.0, 0.5f);
    const auto input = buffer;
    harness::process (processor, buffer, 64);

    const float gain = juce::Decibels::decibelsToGain (-6.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i) * gain, 1e-6f) << ch << ":" << i;
}

TEST (ProcessorShell, PublishesItsInitialValuesBeforeTheFirstBlock)
{
    PhaserProcessor processor;
    EXPECT_EQ (processor.sweepHzA.load(), 500.0f);
    EXPECT_EQ (processor.sweepHzB.load(), 500.0f);
    EXPECT_EQ (processor.sweepWeightA.load(), 1.0f);
    EXPECT_EQ (processor.sweepWeightB.load(), 0.0f);
    EXPECT_EQ (processor.duckDb.load(), 0.0f);
    EXPECT_EQ (processor.inputDb.load(), -100.0f);
    EXPECT_EQ (processor.outputDb.load(), -100.0f);
    EXPECT_EQ (processor.gainMatchDb.load(), 0.0f);
    EXPECT_EQ (processor.hostBpm.load(), 120.0f);
    EXPECT_EQ (processor.displaySampleRate.load(), 48000.0);
    EXPECT_TRUE (processor.sweepHzA.is_always_lock_free);
    EXPECT_TRUE (processor.displaySampleRate.is_always_lock_free);

    processor.prepareToPlay (44100.0, 128);
    EXPECT_EQ (processor.displaySampleRate.load(), 44100.0);
}
