// A host's program change from its audio thread, through JUCE's VST3 host: nothing on the audio
// thread allocates (the host's parameter queue, the wrapper's process(), the plug-in), and the
// program arrives whole. (JUCE's VST3 wrapper of this version applies the program in its edit
// controller, on the message thread; the bank's own load allocates nothing on any thread, which
// tests/presets/BankTest.cpp checks directly.)

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/PluginHost.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"

TEST (Vst3, AProgramChangeFromTheAudioThreadAllocatesNothingThere)
{
    host::PluginHost pluginHost;
    auto instance = pluginHost.load (host::Format::vst3, 48000.0, 256);
    instance->prepareToPlay (48000.0, 256);
    const auto parameters = host::ownParameters (*instance);

    std::atomic<bool> done { false };
    std::atomic<size_t> allocations { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;

            // The first value a host sends from a new thread makes glibc allocate the thread's copy of
            // the wrapper's thread-local storage, once: automation does that before anything is counted.
            parameters[0]->setValueNotifyingHost (0.5f);
            for (int warmUp = 0; warmUp < 2; ++warmUp)
                instance->processBlock (buffer, midi);

            for (int round = 0; round < 40; ++round)
            {
                buffer.clear();
                ScopedAllocationCount counter;
                if (round % 10 == 5)
                    instance->setCurrentProgram (round == 25 ? 18 : 13);  // Endless Rise last
                instance->processBlock (buffer, midi);
                allocations += counter.count();
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            done = true;
        });

    EXPECT_TRUE (waitUntil ([&] { return done.load(); }));
    audio.join();
    waitUntil ([&] { return instance->getCurrentProgram() == 13 && parameters[0]->getValue() > 0.999f; });

    EXPECT_EQ (instance->getCurrentProgram(), 13);
    EXPECT_NEAR (parameters[0]->getValue(), 1.0f, 1e-6f) << "Mode: Barber, as Endless Rise sets it";
    if (ScopedAllocationCount::available())
    {
        EXPECT_EQ (allocations.load(), 0u);
    }
}
