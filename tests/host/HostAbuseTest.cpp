// The built VST3 and LV2 under what careless hosts do: odd sample rates, block sizes that change from
// block to block (and, for the VST3, exceed what was announced), processing before preparing,
// non-finite input from a broken upstream plug-in, and the editor opening and closing while one
// thread streams audio and another automates, changes programs and saves and restores state.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/PluginHost.h"
#include "support/MessageLoop.h"
#include "support/Runaway.h"

using host::Format;

namespace
{
class AbusedFormat : public testing::TestWithParam<Format>
{
protected:
    host::PluginHost pluginHost;
};

void fillNoise (juce::AudioBuffer<float>& b, int n, juce::Random& rng, float amplitude)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, amplitude * (2.0f * rng.nextFloat() - 1.0f));
}

// Sets a parameter by name to a normalised value, as an automation lane does.
void automate (juce::AudioPluginInstance& instance, const juce::String& name, float normalised)
{
    for (auto* p : host::ownParameters (instance))
        if (p->getName (100) == name)
            p->setValueNotifyingHost (normalised);
}

// The loudest corner: full feedback, full wet, +24 dB out.
void loudest (juce::AudioPluginInstance& instance)
{
    automate (instance, "Feedback", 1.0f);
    automate (instance, "Mix", 1.0f);
    automate (instance, "Output", 1.0f);
    automate (instance, "Rate", 1.0f);
}
} // namespace

TEST_P (AbusedFormat, OddRatesAndChangingBlockSizesStayFiniteAndBounded)
{
    auto instance = pluginHost.load (GetParam());
    loudest (*instance);
    juce::Random rng (11);
    juce::MidiBuffer midi;

    // Processing before any prepare: whatever the wrapper does, nothing breaks.
    juce::AudioBuffer<float> early (2, 256);
    fillNoise (early, 256, rng, 0.5f);
    instance->processBlock (early, midi);
    EXPECT_LT (worstSample (early, 256), kRunawayBound);

    // LV2 hosts must keep within the announced maximum; VST3 hosts are known not to.
    const bool mayExceed = GetParam() == Format::vst3;

    for (const auto& [rate, announced] : { std::pair { 8000.0, 64 }, { 22050.0, 8192 }, { 44100.0, 1 }, { 96000.0, 512 },
                                           { 192000.0, 2048 }, { 384000.0, 4096 } })
    {
        instance->prepareToPlay (rate, announced);
        loudest (*instance);
        juce::AudioBuffer<float> block (2, 8192);

        for (int i = 0; i < 30; ++i)
        {
            int n = 1 + rng.nextInt (announced);
            if (mayExceed && i % 5 == 4)
                n = std::min (8192, announced * 2 + 7);
            block.setSize (2, n, false, false, true);
            fillNoise (block, n, rng, 0.9f);
            instance->processBlock (block, midi);
            ASSERT_LT (worstSample (block, n), kRunawayBound) << rate << " Hz, announced " << announced << ", block of " << n;
        }
        instance->releaseResources();
    }
}

TEST_P (AbusedFormat, NonFiniteInputSoundsLikeSilenceAndDoesNotStick)
{
    // Two instances hear the same music; into the first's, a broken upstream plug-in drops NaN and
    // infinities where the second's has zeros. They must play exactly the same.
    auto broken = pluginHost.load (GetParam());
    auto clean = pluginHost.load (GetParam());
    for (auto* instance : { broken.get(), clean.get() })
    {
        instance->prepareToPlay (48000.0, 512);
        automate (*instance, "Feedback", 0.9f);
        automate (*instance, "Mix", 1.0f);
    }

    juce::Random rng (17);
    juce::MidiBuffer midi;
    const float poison[] = { NAN, INFINITY, -INFINITY };

    for (int blockIndex = 0; blockIndex < 60; ++blockIndex)
    {
        juce::AudioBuffer<float> a (2, 512);
        fillNoise (a, 512, rng, 0.5f);
        juce::AudioBuffer<float> b (a);
        if (blockIndex >= 10 && blockIndex < 20)  // ten poisoned blocks, then clean input again
            for (int k = 0; k < 40; ++k)
            {
                const int ch = rng.nextInt (2), i = rng.nextInt (512);
                a.setSample (ch, i, poison[k % 3]);
                b.setSample (ch, i, 0.0f);
            }

        broken->processBlock (a, midi);
        clean->processBlock (b, midi);
        ASSERT_LT (worstSample (a, 512), 100.0f) << "block " << blockIndex;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << blockIndex << ", " << ch << ":" << i;
    }
}

TEST_P (AbusedFormat, EditorComesAndGoesWhileAudioAutomationProgramsAndStatesRun)
{
    auto instance = pluginHost.load (GetParam());
    instance->prepareToPlay (48000.0, 256);
    ASSERT_TRUE (instance->hasEditor());

    juce::MemoryBlock initial;
    instance->getStateInformation (initial);

    std::atomic<bool> running { true }, automationDone { false };
    std::atomic<float> loudestOutput { 0.0f };
    std::atomic<int> blocks { 0 }, hostRounds { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random rng (4);
        while (running)
        {
            const int n = 1 + rng.nextInt (256);
            buffer.setSize (2, n, false, false, true);
            fillNoise (buffer, n, rng, 0.5f);
            instance->processBlock (buffer, midi);
            loudestOutput = std::max (loudestOutput.load(), worstSample (buffer, n));
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    std::thread automation ([&] {
        juce::Random rng (8);
        const auto parameters = host::ownParameters (*instance);
        while (running)
        {
            for (int k = 0; k < 10; ++k)
                parameters[rng.nextInt (parameters.size())]->setValueNotifyingHost (rng.nextFloat());
            {
                // Hosts change programs on their message thread; JUCE's LV2 host reads its lilv
                // world to do so, which the editor's creation reads too.
                const juce::MessageManagerLock onMessageThread;
                instance->setCurrentProgram (rng.nextInt (instance->getNumPrograms()));
            }
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            instance->setStateInformation (state.getData(), (int) state.getSize());
            if (rng.nextInt (8) == 0)
                instance->setStateInformation (initial.getData(), (int) initial.getSize());
            ++hostRounds;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        automationDone = true;
    });

    // A dozen editors at least, and as long as the other threads need for their share of rounds
    // (much longer under the sanitizers); the deadline only keeps a hang from running forever.
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    int editors = 0;
    while ((editors < 12 || blocks.load() < 200 || hostRounds.load() < 50) && juce::Time::getMillisecondCounter() < deadline)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);

        // Each editor lives until the other two threads have had rounds of their own while it was
        // open (the host thread's need this loop for the message manager lock).
        const int blocksBefore = blocks, roundsBefore = hostRounds;
        EXPECT_TRUE (waitUntil ([&] { return blocks >= blocksBefore + 8 && hostRounds >= roundsBefore + 2; }))
            << "editor " << editors;
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        ++editors;
    }

    // JUCE's hosting classes take the message manager lock for state calls from other threads, as a
    // host's do: the message loop keeps turning until the automation thread is done.
    running = false;
    audio.join();
    EXPECT_TRUE (waitUntil ([&] { return automationDone.load(); }));
    automation.join();
    dispatchPendingMessages();

    EXPECT_GE (blocks.load(), 200);
    EXPECT_GE (hostRounds.load(), 50);
    EXPECT_GE (editors, 12);
    EXPECT_LT (loudestOutput.load(), kRunawayBound) << "infinity stands for a sample that is not finite";

    // And it is still the plug-in it was: a known state restores and plays.
    instance->setStateInformation (initial.getData(), (int) initial.getSize());
    juce::AudioBuffer<float> after (2, 256);
    juce::Random rng (2);
    fillNoise (after, 256, rng, 0.5f);
    juce::MidiBuffer midi;
    instance->processBlock (after, midi);
    EXPECT_LT (worstSample (after, 256), 10.0f);
}

INSTANTIATE_TEST_SUITE_P (Built, AbusedFormat, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (host::name (info.param)); });
