/*
 * Checks the processor as a host meets it: its answers about itself, the bus layouts it takes,
 * what preparing it costs, the values it publishes, and how it behaves when many instances play or
 * when one is prepared again. Settings are mostly made before prepareToPlay, because preparing is
 * what makes them count from the first sample. Two tests depend on the message thread: one plays
 * fifty instances from a second thread and counts the messages that arrive meanwhile, the other
 * waits there for a latency to be reported.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/Harness.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <chrono>
#include <thread>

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

    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), AudioChannelSet::stereo());

    // The key: stereo when a host switches it on, off until then.
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Key");
    EXPECT_EQ (processor.getBus (true, 1)->getDefaultLayout(), AudioChannelSet::stereo());
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
    // The disabled key adds no channels: 2 here, not 4.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
}

TEST (ProcessorShell, TheStandaloneHasNoKey)
{
    // This is one static for the whole process, and the processor chooses its buses while it is
    // constructed. It is therefore changed just around the constructor and put back before the
    // checks, so that processors built later do not take themselves for the standalone.
    auto& loadedAs = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    const auto before = loadedAs;
    loadedAs = juce::AudioProcessor::wrapperType_Standalone;
    PhaserProcessor standalone;
    loadedAs = before;

    EXPECT_EQ (standalone.getBusCount (true), 1);
    EXPECT_EQ (standalone.getBus (true, 0)->getName(), "Input");
}

TEST (ProcessorShell, AcceptsMonoMonoStereoStereoAndMonoToStereoOnly)
{
    struct Case
    {
        AudioChannelSet in, out, key;
        bool accepted;
    };

    // A disabled set means the bus exists but is switched off, so these layouts still list two
    // input buses.
    const auto off = AudioChannelSet::disabled();
    const Case cases[] = {
        { AudioChannelSet::mono(), AudioChannelSet::mono(), off, true },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), off, true },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), off, true },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), off, false },
        { AudioChannelSet::stereo(), AudioChannelSet::create5point1(), off, false },
        { AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), off, false },
        { AudioChannelSet::stereo(), AudioChannelSet::disabled(), off, false },
        { AudioChannelSet::disabled(), AudioChannelSet::stereo(), off, false },
        { AudioChannelSet::disabled(), AudioChannelSet::disabled(), off, false },
        // The key, mono or stereo, beside each layout of the main buses.
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), AudioChannelSet::mono(), true },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::mono(), AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), AudioChannelSet::create5point1(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), AudioChannelSet::stereo(), false },
    };

    PhaserProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // The order of the adds is the bus index: the main input is bus 0 and the key is bus 1.
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.key);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " + key " << c.key.getDescription() << " -> "
            << c.out.getDescription();
    }

    // JUCE refuses a layout whose number of buses differs from the processor's before asking about
    // channels: this one has one input and no output, against two and one.
    juce::AudioProcessor::BusesLayout noOutputBus;
    noOutputBus.inputBuses.add (AudioChannelSet::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noOutputBus));
}

TEST (ProcessorShell, RepeatedPrepareWithTheSameBlockSizeDoesNotAllocate)
{
    if (! ScopedAllocationCount::available())
        GTEST_SKIP() << "allocation counting is not available in this build";

    PhaserProcessor processor;
    // The first prepare may allocate, so it stays outside the count. The two counted ones ask for
    // 512 and 256 samples, which both fit what this one made room for, even at another sample
    // rate.
    processor.prepareToPlay (48000.0, 512);

    {
        ScopedAllocationCount allocations;
        processor.prepareToPlay (48000.0, 512);
        processor.prepareToPlay (44100.0, 256);
        EXPECT_EQ (allocations.count(), 0u);
    }

    ScopedAllocationCount allocations;
    // This also shows that the counter works: with 4096 samples after 512 it has to see something,
    // so the zero above means what it says.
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
    // Processing works in place, so the input is kept aside for the comparison.
    const auto input = buffer;
    harness::process (processor, buffer, 64);

    // -6 dB is a factor of about 0.501, so the sine's peak of 0.5 should come out near 0.251. With
    // a tolerance of 1e-6, a gain still gliding from 0 dB, or a trace of the wet signal, fails in
    // the first samples.
    const float gain = juce::Decibels::decibelsToGain (-6.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i) * gain, 1e-6f) << ch << ":" << i;
}

TEST (ProcessorShell, PublishesItsInitialValuesBeforeTheFirstBlock)
{
    PhaserProcessor processor;
    // Read before any prepareToPlay or processBlock, so these are the values a reader finds if it
    // looks at the feed before the audio starts.
    EXPECT_EQ (processor.feed().sweepHzA.load(), 500.0f);
    EXPECT_EQ (processor.feed().sweepHzB.load(), 500.0f);
    EXPECT_EQ (processor.feed().sweepWeightA.load(), 1.0f);
    EXPECT_EQ (processor.feed().sweepWeightB.load(), 0.0f);
    EXPECT_EQ (processor.feed().duckDb.load(), 0.0f);
    EXPECT_EQ (processor.feed().inputDb.load(), -100.0f);
    EXPECT_EQ (processor.feed().outputDb.load(), -100.0f);
    EXPECT_EQ (processor.feed().gainMatchDb.load(), 0.0f);
    EXPECT_EQ (processor.feed().hostBpm.load(), 120.0f);
    EXPECT_EQ (processor.feed().sampleRate.load(), 48000.0);
    // The audio thread can store into an atomic that is lock-free on the platform without waiting
    // for a reader.
    EXPECT_TRUE (processor.feed().sweepHzA.is_always_lock_free);
    EXPECT_TRUE (processor.feed().sampleRate.is_always_lock_free);

    // Preparing alone must publish the new rate; no block is processed before the check.
    processor.prepareToPlay (44100.0, 128);
    EXPECT_EQ (processor.feed().sampleRate.load(), 44100.0);
}

// A session of many instances with no editor open: playing, automated from the audio thread, they
// leave the message thread alone, and a saved state still holds what the automation set.
TEST (ProcessorShell, FiftyInstancesWithNoEditorWakeTheMessageThreadForNothing)
{
    std::vector<std::unique_ptr<PhaserProcessor>> instances;
    for (int i = 0; i < 50; ++i)
    {
        instances.push_back (std::make_unique<PhaserProcessor>());
        instances.back()->prepareToPlay (48000.0, 256);
    }
    // Building and preparing may leave messages in the queue. They are dispatched here so that the
    // count below holds just what playing causes.
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }

    std::atomic<bool> running { true };
    std::atomic<float> lastMix { 0.0f };
    std::atomic<int> rounds { 0 };  // blocks played by every instance
    std::atomic<bool> audible { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        juce::Random rng (7);
        while (running)
        {
            // One mix value is shared by all the instances in a round, so whichever instance is
            // saved later can be compared with lastMix. The feedback below differs from instance
            // to instance and lies between -45 and 45.
            lastMix = 100.0f * rng.nextFloat();
            for (auto& p : instances)
            {
                harness::set (*p, "mix", lastMix);
                harness::set (*p, "feedback", 90.0f * rng.nextFloat() - 45.0f);
                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < block.getNumSamples(); ++n)
                        block.setSample (ch, n, 0.2f * (2.0f * rng.nextFloat() - 1.0f));
                p->processBlock (block, midi);
                // Once false this stays false, so a single silent block of any instance fails the
                // check at the end.
                audible = audible && block.getMagnitude (0, block.getNumSamples()) > 0.0f;
            }
            // Counted after all fifty have played, so one round means one block from each
            // instance.
            ++rounds;
            // A block of 256 samples lasts 5.3 ms at 48 kHz, so with this pause the rounds come at
            // about the pace of real playing, or slower.
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    // The watch starts once the audio thread plays, and lasts a second and a half and twenty rounds
    // of every instance at least, however slowly a loaded machine lets them come.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (rounds.load() == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    const int roundsBefore = rounds.load();
    int wakes = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
    // Both conditions must be met to finish: 1.5 s have passed and 20 more rounds were played. The
    // 60 s limit ends the loop in any case, and then the check on roundsWatched tells that too
    // little was played.
    while ((std::chrono::steady_clock::now() < end || rounds.load() < roundsBefore + 20) &&
           std::chrono::steady_clock::now() < limit)
    {
        if (juce::detail::dispatchNextMessageOnSystemQueue (true))
            ++wakes;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    // Taken before the thread is told to stop, so that rounds played after the watch do not count.
    const int roundsWatched = rounds.load() - roundsBefore;
    running = false;
    // The join comes before the state is saved: from here on no other thread touches the
    // instances, and lastMix no longer changes.
    audio.join();
    EXPECT_GE (roundsWatched, 20) << "the audio thread played while the message thread was watched";
    EXPECT_TRUE (audible.load()) << "every block came out with sound";
    EXPECT_EQ (wakes, 0) << "no timer, no message: nothing to do while no editor shows";

    juce::MemoryBlock saved;
    instances.front()->getStateInformation (saved);
    PhaserProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    // A mix of 37.46 is stored as 37.5, so rounding can move the value by up to 0.05.
    EXPECT_NEAR (restored.parameters.plain (params::mix), lastMix.load(), 0.051f)  // steps of 0.1
        << "the state saved holds the last value the audio thread set";
}

// A host that moves a playing instance to another sample rate and quality prepares it again: from
// then on it sounds exactly as a fresh instance prepared so, and reports the same latency.
TEST (ProcessorShell, PreparedAgainAtAnotherRateAndQualityItIsAFreshInstance)
{
    const auto play = [] (PhaserProcessor& p, double rate, int block)
    {
        // Music with the sweep, the envelope, the ducking and the gain match all moving.
        auto signal = harness::makeBuffer (
            2, (int) (0.75 * rate),
            [rate, rng = juce::Random (31)] (int ch, int i) mutable
            {
                const double t = i / rate;
                // Loud for 0.12 s out of every 0.25 s and at a tenth of the level in between,
                // which makes three swells in 0.75 s for the envelope and the ducking to follow.
                const double on = std::fmod (t, 0.25) < 0.12 ? 1.0 : 0.1;
                return (float) (on * (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi *
                                                      (220.0 + 110.0 * ch) * t) +
                                      0.05 * (2.0 * rng.nextDouble() - 1.0)));
            });
        harness::process (p, signal, block);
        return signal;
    };
    const auto setUp = [] (PhaserProcessor& p, int quality)
    {
        // The first entry is spelled out as a std::pair so that the list has a type; the bare
        // braces after it take the same one.
        for (const auto& [id, value] : { std::pair ("mode", 1.0f),
                                         { "shape", 4.0f },
                                         { "duck", 40.0f },
                                         { "gain_match", 1.0f },
                                         { "feedback", 70.0f },
                                         { "warmth", 80.0f } })
            harness::set (p, id, value);
        harness::set (p, "quality", (float) quality);
    };

    // Both directions are needed: going up, buffers and filters must grow, and going down, nothing
    // of the larger setup may remain in use.
    for (const auto& [from, to] : { std::pair (44100.0, 96000.0), std::pair (96000.0, 44100.0) })
        for (int quality = 0; quality < 3; ++quality)
            for (int block : { 64, 512, 1000 })
            {
                SCOPED_TRACE (juce::String (from) + " -> " + juce::String (to) + " Hz, quality " +
                              juce::String (quality) + ", blocks of " + juce::String (block));
                PhaserProcessor moved;
                setUp (moved, (quality + 1) % 3);  // it played at another quality too
                moved.prepareToPlay (from, 256);
                // The sound is thrown away. This run is there to fill the filters, envelopes and
                // smoothers with a past that the next prepare has to clear.
                play (moved, from, 256);
                // Set before the second prepare, so that preparing takes up the quality at once
                // instead of fading over to it while playing.
                harness::set (moved, "quality", (float) quality);
                moved.prepareToPlay (to, block);

                PhaserProcessor fresh;
                setUp (fresh, quality);
                fresh.prepareToPlay (to, block);

                EXPECT_TRUE (
                    waitUntil ([&] { return moved.getLatencySamples() == fresh.getLatencySamples(); }))
                    << moved.getLatencySamples() << " samples of latency, a fresh instance "
                    << fresh.getLatencySamples();
                const auto heard = play (moved, to, block), expected = play (fresh, to, block);
                // Two silent outputs would also be equal, so the reference must have sound in it.
                EXPECT_GT (harness::rms (expected, 0), 0.01);
                // Exactly zero: the smallest remainder of the earlier playing would show up as a
                // difference.
                EXPECT_EQ (harness::maxAbsDifference (heard, expected), 0.0);
                EXPECT_EQ (moved.getLatencySamples(), fresh.getLatencySamples());
            }
}
