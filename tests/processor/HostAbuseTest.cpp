// What hosts, automation lanes and upstream plug-ins throw at the processor: odd sample rates and
// block sizes, blocks larger than announced, processing before preparing, every bus layout,
// non-finite input and parameter values, and all of it from several threads with the editor
// opening and closing. The output stays finite and bounded; nothing crashes, deadlocks or allocates.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "editor/PhaserEditor.h"
#include "support/AllocationCounter.h"
#include "support/FakePlayHead.h"
#include "support/Harness.h"
#include "support/MessageLoop.h"
#include "support/Mouse.h"
#include "support/Runaway.h"
#include "support/SampleRate.h"

namespace
{
// The loudest settings there are: full feedback both ways, full wet, +24 dB out.
void extremeSettings (PhaserProcessor& p, int variant)
{
    harness::set (p, "mode", (float) (variant % 3));
    harness::set (p, "stages", (float) (variant % 6));
    harness::set (p, "feedback", variant % 2 == 0 ? 95.0f : -95.0f);
    harness::set (p, "warmth", (float) ((variant * 37) % 101));
    harness::set (p, "mix", 100.0f);
    harness::set (p, "output", 24.0f);
    harness::set (p, "rate", 10.0f);
    harness::set (p, "tone", variant % 2 == 0 ? 100.0f : -100.0f);
}

// One of the things a user does in the panel, in turn: drags a knob, presses undo, redo, A/B or
// copy, or types Ctrl+Z.
void useThePanel (PhaserEditor& e, int turn)
{
    const auto down = juce::ModifierKeys::leftButtonModifier;
    switch (turn % 6)
    {
    case 0:
    {
        auto& dial = (turn / 6) % 2 == 0 ? e.depthKnob.slider : e.mixKnob.slider;
        dial.mouseDown (mouse::at (dial, { 40.0f, 80.0f }, down));
        for (float y : { 70.0f, 40.0f, 60.0f })
            dial.mouseDrag (mouse::at (dial, { 40.0f, y }, down));
        dial.mouseUp (mouse::at (dial, { 40.0f, 60.0f }, {}));
        break;
    }
    case 1:
        e.undoKey.press();
        break;
    case 2:
        e.redoKey.press();
        break;
    case 3:
        e.slotKey.press();
        break;
    case 4:
        e.copyKey.press();
        break;
    default:
        e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
        break;
    }
}
} // namespace

TEST (HostAbuse, AnySampleRateAndBlockSizeStaysFiniteAndBounded)
{
    juce::Random rng (5);
    int variant = 0;

    for (double rate : { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 })
    {
        PhaserProcessor p;
        extremeSettings (p, variant++);
        const int announced = 1 + rng.nextInt (1024);
        p.prepareToPlay (rate, announced);

        juce::AudioBuffer<float> block (2, 8192);
        juce::MidiBuffer midi;
        for (int i = 0; i < 40; ++i)
        {
            const int n = i % 7 == 0 ? 8192 : 1 + rng.nextInt (i % 2 == 0 ? 16 : 4096);  // some larger than announced
            block.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < n; ++k)
                    block.setSample (ch, k, rng.nextFloat() * 2.0f - 1.0f);
            p.processBlock (block, midi);
            // Unity input through +24 dB with full resonance: loud, but never runaway.
            ASSERT_LT (worstSample (block, 2, n), kRunawayBound) << rate << " Hz, block " << i << " of " << n;
        }
        EXPECT_TRUE (std::isfinite (p.feed().inputDb.load()) && std::isfinite (p.feed().outputDb.load()));
    }
}

TEST (HostAbuse, EveryLayoutProcessingBeforePrepareAndRepeatedPrepares)
{
    using juce::AudioChannelSet;
    const std::tuple<AudioChannelSet, AudioChannelSet, AudioChannelSet> layouts[] = {
        { AudioChannelSet::mono(), AudioChannelSet::mono(), AudioChannelSet::disabled() },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), AudioChannelSet::disabled() },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), AudioChannelSet::disabled() },
        { AudioChannelSet::mono(), AudioChannelSet::mono(), AudioChannelSet::mono() },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), AudioChannelSet::stereo() },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), AudioChannelSet::stereo() },
    };

    for (const auto& [in, out, key] : layouts)
    {
        PhaserProcessor p;
        ASSERT_TRUE (harness::setLayout (p, in, out, key));
        harness::set (p, "key", 1.0f);
        harness::set (p, "duck", 100.0f);
        const int channels = std::max (in.size() + key.size(), out.size());
        auto block = harness::noise (channels, 700, 0.8f);
        juce::MidiBuffer midi;

        p.processBlock (block, midi);  // no prepare yet
        EXPECT_LT (worstSample (block, out.size(), 700), 100.0f);

        for (double rate : { 44100.0, 96000.0, 8000.0 })
            for (int size : { 64, 4096, 1 })
            {
                p.prepareToPlay (rate, size);
                p.prepareToPlay (rate, size);
                auto more = harness::noise (channels, 513, 0.8f);
                p.processBlock (more, midi);
                ASSERT_LT (worstSample (more, out.size(), 513), 100.0f) << in.getDescription() << " " << rate << " " << size;

                // A host that hands over fewer channels than its layout has (no key among them).
                auto narrow = harness::noise (in.size(), 300, 0.8f);
                p.processBlock (narrow, midi);
                ASSERT_LT (worstSample (narrow, in.size(), 300), 100.0f) << in.getDescription() << " narrow";
            }
        p.releaseResources();
    }

    // Hosts that announce nothing usable.
    PhaserProcessor p;
    p.prepareToPlay (0.0, 0);
    p.prepareToPlay (-44100.0, -5);
    auto block = harness::noise (2, 256, 0.8f);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    EXPECT_LT (worstSample (block, 2, 256), 100.0f);
    EXPECT_EQ (p.feed().sampleRate.load(), 48000.0);
}

TEST (HostAbuse, NonFiniteInputIsSilenceEverywhere)
{
    // The same signal twice: once with NaN and infinities in it, once with zeros in their place.
    auto clean = harness::noise (2, 48000, 0.5f, 21);
    auto broken = clean;
    juce::Random rng (3);
    const float poison[] = { NAN, INFINITY, -INFINITY };
    for (int k = 0; k < 300; ++k)
    {
        const int ch = rng.nextInt (2), i = rng.nextInt (48000);
        broken.setSample (ch, i, poison[k % 3]);
        clean.setSample (ch, i, 0.0f);
    }
    for (int i = 20000; i < 21000; ++i)  // and a whole stretch of it
        broken.setSample (0, i, NAN), clean.setSample (0, i, 0.0f);

    for (int mode = 0; mode < 3; ++mode)
    {
        auto run = [mode] (juce::AudioBuffer<float> signal, bool compare) {
            PhaserProcessor p;
            harness::set (p, "mode", (float) mode);
            harness::set (p, "duck", 50.0f);
            harness::set (p, "gain_match", 1.0f);
            harness::set (p, "compare", compare ? 1.0f : 0.0f);
            p.prepareToPlay (48000.0, 512);
            harness::process (p, signal, 512);
            EXPECT_TRUE (std::isfinite (p.feed().inputDb.load()));
            EXPECT_TRUE (std::isfinite (p.feed().outputDb.load()));
            EXPECT_TRUE (std::isfinite (p.feed().gainMatchDb.load()));
            return signal;
        };

        for (bool compare : { false, true })
        {
            const auto fromBroken = run (broken, compare);
            const auto fromClean = run (clean, compare);
            EXPECT_TRUE (std::isfinite (worstSample (fromBroken, 2, 48000))) << "mode " << mode;
            EXPECT_EQ (harness::maxAbsDifference (fromBroken, fromClean), 0.0) << "mode " << mode << (compare ? ", compare" : "");
        }
    }
}

// Samples no music holds (beyond +-16, +24 dBFS) from a broken plug-in upstream, at every quality.
// Each pattern is forgotten within its row's seconds: the gain match, the ducking and the envelope's
// sweep are then those of a twin that never heard it, and the output is finite and bounded all along
// (two samples of 3e38 once left 2x and 4x playing NaN for good; a burst at 1e6 held the gain match
// at +24 dB for 44 s, one at 1e20 for ever, and the envelope's sweep off for 8 s).
TEST (HostAbuse, WildSamplesAreForgottenWithinSeconds)
{
    constexpr int block = 512, length = 480 * block, start = 24000;  // 5.1 s, the pattern at 0.5 s
    struct Pattern
    {
        const char* what;
        float level;
        int samples;
        double forgottenWithin;  // seconds after its end
    };
    const Pattern patterns[] = {
        { "two samples of 3e38", 3.0e38f, 2, 3.0 },
        { "100 ms at 1e6", 1.0e6f, 4800, 3.0 },
        { "100 ms at 1e20", 1.0e20f, 4800, 3.0 },
        { "100 ms at the largest float", std::numeric_limits<float>::max(), 4800, 3.0 },
    };

    struct Heard
    {
        std::vector<float> gainMatchDb, duckDb, sweepHz;
        float worst = 0.0f;
    };
    auto listen = [&] (int quality, const Pattern* pattern) {
        auto signal = harness::noise (2, length, 0.05f, 5);  // -26 dBFS: ducking and envelope have room
        juce::Random signs (8);
        for (int i = start; pattern != nullptr && i < start + pattern->samples; ++i)
            for (int ch = 0; ch < 2; ++ch)
                signal.setSample (ch, i, signs.nextBool() ? pattern->level : -pattern->level);

        PhaserProcessor p;
        harness::set (p, "quality", (float) quality);
        harness::set (p, "gain_match", 1.0f);
        harness::set (p, "shape", 4.0f);  // the envelope
        harness::set (p, "duck", 60.0f);
        harness::set (p, "mix", 100.0f);
        p.prepareToPlay (fs, block);

        Heard heard;
        juce::MidiBuffer midi;
        for (int s = 0; s < length; s += block)
        {
            juce::AudioBuffer<float> audio (signal.getArrayOfWritePointers(), 2, s, block);
            p.processBlock (audio, midi);
            heard.gainMatchDb.push_back (p.feed().gainMatchDb.load());
            heard.duckDb.push_back (p.feed().duckDb.load());
            heard.sweepHz.push_back (p.feed().sweepHzA.load());
            heard.worst = std::max (heard.worst, worstSample (audio, 2, block));
        }
        return heard;
    };

    for (int quality = 0; quality < 3; ++quality)
    {
        const auto twin = listen (quality, nullptr);
        for (const auto& pattern : patterns)
        {
            SCOPED_TRACE (std::string (pattern.what) + ", quality " + std::to_string (quality));
            const auto heard = listen (quality, &pattern);
            EXPECT_LT (heard.worst, kRunawayBound) << "finite and bounded";

            const int forgotten = (int) ((start + pattern.samples + pattern.forgottenWithin * fs) / block) + 1;
            ASSERT_LT (forgotten, (int) twin.sweepHz.size());
            for (size_t k = (size_t) forgotten; k < twin.sweepHz.size(); ++k)
            {
                ASSERT_NEAR (heard.gainMatchDb[k], twin.gainMatchDb[k], 0.5f) << "block " << k;
                ASSERT_NEAR (heard.duckDb[k], twin.duckDb[k], 0.5f) << "block " << k;
                ASSERT_NEAR (heard.sweepHz[k] / twin.sweepHz[k], 1.0f, 0.02f) << "block " << k;
            }
        }
    }
}

// Automation at a sample (the CLAP's, or a host's odd block sizes) starts blocks between two control
// updates. A stage count or a mode that comes there finds stages, or the B cascade, left out of the
// last update: they must hold, not ramp on toward a target long gone a few steps more each time, past
// any stable coefficient.
TEST (HostAbuse, StagesAndModesThatComeBetweenControlUpdatesStayBounded)
{
    struct Case
    {
        const char* id;
        float atUpdates, between;  // the value a control update sees, the one half a period later
    };
    for (const auto& c : { Case { "stages", 0.0f, 5.0f }, Case { "mode", 0.0f, 2.0f } })
    {
        PhaserProcessor p;
        harness::set (p, "rate", 10.0f);
        harness::set (p, "depth", 100.0f);
        harness::set (p, "mix", 100.0f);
        harness::set (p, c.id, c.between);
        p.prepareToPlay (48000.0, 512);
        juce::MidiBuffer midi;

        // A while with every stage and both cascades moving, then half periods of each value.
        for (int block = 0; block < 6000; ++block)
        {
            const bool settled = block < 200;
            harness::set (p, c.id, settled || block % 2 == 1 ? c.between : c.atUpdates);
            auto buffer = harness::noise (2, ph::kControlPeriod / 2, 0.5f, block);
            p.processBlock (buffer, midi);
            ASSERT_LT (worstSample (buffer, 2, buffer.getNumSamples()), kRunawayBound)
                << c.id << ", block " << block;
        }
    }
}

TEST (HostAbuse, ParameterValuesFromABrokenHostStayHarmless)
{
    PhaserProcessor p;
    p.prepareToPlay (48000.0, 256);
    auto head = FakePlayHead::at (0.0, true, NAN);  // no tempo, a position that is no number
    p.setPlayHead (&head);
    juce::Random rng (9);
    juce::MidiBuffer midi;
    const float nasty[] = { NAN, INFINITY, -INFINITY, -1.0f, 2.0f, 1e30f, -1e30f, 0.5f };

    for (int block = 0; block < 200; ++block)
    {
        for (auto* parameter : p.getParameters())
            if (rng.nextInt (4) == 0)
                parameter->setValue (nasty[rng.nextInt (8)]);

        auto buffer = harness::noise (2, 256, 0.7f, block);
        p.processBlock (buffer, midi);
        ASSERT_LT (worstSample (buffer, 2, 256), kRunawayBound) << "block " << block;
    }
    EXPECT_EQ (p.feed().hostBpm.load(), 120.0f) << "a tempo of 0 counts as none";
    p.setPlayHead (nullptr);
}

TEST (HostAbuse, EverythingAtOnceFromThreeThreadsWithTheEditorComingAndGoing)
{
    PhaserProcessor p;
    ASSERT_TRUE (harness::setLayout (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(),
                                     juce::AudioChannelSet::stereo()));
    p.prepareToPlay (48000.0, 256);
    const auto defaults = harness::saveState (p);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, hostRounds { 0 }, audioAllocations { 0 };
    std::atomic<bool> audioOk { true };

    // The audio thread, counting its own allocations once warmed up.
    std::thread audio ([&] {
        auto head = FakePlayHead::at (128.0, true, 0.0);
        p.setPlayHead (&head);
        juce::AudioBuffer<float> buffer (4, 256);  // the input, then the key
        juce::MidiBuffer midi;
        juce::Random rng (4);
        while (running)
        {
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, 0.5f * (2.0f * rng.nextFloat() - 1.0f));
            {
                ScopedAllocationCount allocations;
                p.processBlock (buffer, midi);
                if (blocks > 10)
                    audioAllocations += (int) allocations.count();
            }
            audioOk = audioOk && worstSample (buffer, 2, 256) < kRunawayBound;
            head.position->setPpqPosition (*head.position->getPpqPosition() + 256.0 / 48000.0 * 128.0 / 60.0);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        p.setPlayHead (nullptr);
    });

    // A host thread: automation, program changes, state saves and restores.
    std::thread host ([&] {
        juce::Random rng (8);
        auto& parameters = p.getParameters();
        while (running)
        {
            for (int k = 0; k < 20; ++k)
                parameters[rng.nextInt (parameters.size())]->setValueNotifyingHost (rng.nextFloat());
            p.setCurrentProgram (rng.nextInt (20));
            juce::MemoryBlock state;
            p.getStateInformation (state);
            p.setStateInformation (state.getData(), (int) state.getSize());
            if (rng.nextInt (10) == 0)
                p.setStateInformation (defaults.getData(), (int) defaults.getSize());
            ++hostRounds;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    // This (message) thread opens and closes the editor, letting its timers and repaints run.
    // A dozen editors at least, and as long as the other threads need for their share of rounds
    // (much longer under the sanitizers); the deadline only keeps a hang from running forever.
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    int editors = 0, panelTurns = 0;
    while ((editors < 12 || blocks.load() < 200 || panelTurns < 60) &&
           juce::Time::getMillisecondCounter() < deadline)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        auto& phaserEditor = dynamic_cast<PhaserEditor&> (*editor);
        if (std::getenv ("DISPLAY") != nullptr)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        // Each editor lives until the other two threads have had rounds of their own while it was
        // open and, on a screen, its timer has shown the playing audio on the meter. Meanwhile the
        // user works the panel: knobs, undo, redo, A/B and copy, while the host restores states.
        const int blocksBefore = blocks, roundsBefore = hostRounds;
        EXPECT_TRUE (waitUntil (
            [&]
            {
                useThePanel (phaserEditor, panelTurns++);
                return blocks >= blocksBefore + 8 && hostRounds >= roundsBefore + 2 &&
                       (! editor->isShowing() || phaserEditor.meterIn.levelDb > -60.0f);
            }))
            << "editor " << editors;
        p.editorBeingDeleted (editor.get());
        editor.reset();
        ++editors;
    }

    running = false;
    audio.join();
    host.join();

    EXPECT_GE (blocks.load(), 200);
    EXPECT_GE (editors, 12);
    EXPECT_GE (panelTurns, 60);
    EXPECT_TRUE (audioOk.load());
    if (ScopedAllocationCount::available())
    {
        EXPECT_EQ (audioAllocations.load(), 0) << "the audio thread allocated";
    }
}
