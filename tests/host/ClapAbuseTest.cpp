// The CLAP under what a strict but careless host does: seeded random parameter events (any value,
// NaN and values beyond the range included) from the audio thread in blocks of 0 to 8192 frames,
// while the main thread saves and restores state and opens and closes the editor; activation at other
// rates; processing before activation. Run under ThreadSanitizer by scripts/tsan.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/ClapPlugin.h"
#include "support/Runaway.h"

namespace clapabuse
{
// A random event list for a block: any parameter, any value a host might send, at sorted times.
std::vector<claphost::ParameterChange> randomChanges (std::mt19937& rng,
                                                      const std::vector<clap_param_info_t>& parameters,
                                                      uint32_t frames, int count)
{
    std::vector<claphost::ParameterChange> changes;
    std::uniform_int_distribution<size_t> anyParameter (0, parameters.size() - 1);
    std::uniform_real_distribution<double> anywhere (0.0, 1.0);
    for (int k = 0; k < count; ++k)
    {
        const auto& p = parameters[anyParameter (rng)];
        double value = p.min_value + anywhere (rng) * (p.max_value - p.min_value);
        switch (rng() % 8)
        {
        case 0:
            value = p.min_value;
            break;
        case 1:
            value = p.max_value;
            break;
        case 2:
            value = p.max_value + 1000.0;
            break;
        case 3:
            value = NAN;
            break;
        default:
            break;
        }
        changes.push_back ({ frames > 0 ? (uint32_t) (rng() % frames) : 0u, p.id, value });
    }
    std::sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.time < b.time; });
    return changes;
}
}  // namespace clapabuse

using namespace clapabuse;

TEST (ClapAbusedFormat, EventsStatesAndEditorsAllAtOnce)
{
    auto clap = clapplugin::make();
    const auto parameters = clap->parameters();
    const auto initial = clap->saveState();
    ASSERT_TRUE (clap->activate (48000.0, 1, 8192));

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<float> loudest { 0.0f };

    std::thread audio (
        [&]
        {
            clapplugin::Buffers buffers (8192);
            clapplugin::Noise noise (4);
            std::mt19937 rng (11);
            while (running)
            {
                const uint32_t frames = rng() % 6 == 0 ? 0 : 1 + rng() % (rng() % 4 == 0 ? 8192 : 256);
                for (auto* set : { &buffers.in, &buffers.key })
                    for (auto& ch : *set)
                        noise.fill (ch, frames, 0.5f);
                auto block = buffers.block (frames);
                block.changes = randomChanges (rng, parameters, frames, (int) (rng() % 12));
                if (clap->process (block) == CLAP_PROCESS_ERROR)
                    loudest = INFINITY;
                loudest = std::max (loudest.load(), buffers.worstOutput (frames));
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    // A dozen editors at least, each while blocks play and the state is saved and restored.
    std::mt19937 rng (8);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    int editors = 0, rounds = 0;
    while ((editors < 12 || blocks < 300) && std::chrono::steady_clock::now() < deadline)
    {
        if (! clap->openEditor (rng() % 2 == 0 ? 0.0 : 1.5))
        {
            ADD_FAILURE() << "editor " << editors << " did not open";
            break;
        }
        const int before = blocks;
        while (blocks < before + 10 && std::chrono::steady_clock::now() < deadline)
        {
            const auto state = clap->saveState();
            EXPECT_FALSE (state.empty());
            EXPECT_TRUE (clap->loadState (rng() % 4 == 0 ? initial : state, 1 + rng() % 5000));
            ++rounds;
            clap->pump (2);
        }
        clap->closeEditor();
        clap->pump (0);
        ++editors;
    }

    running = false;
    audio.join();
    EXPECT_GE (editors, 12);
    EXPECT_GE (blocks.load(), 300);
    EXPECT_GE (rounds, 12);
    EXPECT_LT (loudest.load(), kRunawayBound)
        << "infinity stands for a sample that is not finite, or a failed block";

    // And it is still the plug-in it was: a known state restores exactly.
    ASSERT_TRUE (clap->loadState (initial));
    EXPECT_EQ (clap->saveState(), initial);
    clap->deactivate();
    EXPECT_EQ (clap->threadViolations.load(), 0) << clap->lastViolation();
}

TEST (ClapAbusedFormat, OtherRatesAnyBlockSizeAndProcessingBeforeActivation)
{
    auto clap = clapplugin::make();
    const auto parameters = clap->parameters();
    clapplugin::Buffers buffers (8192);
    clapplugin::Noise noise (17);
    std::mt19937 rng (23);

    // Before any activation a host's call is refused, not obeyed.
    EXPECT_EQ (clap->process (buffers.block (256)), CLAP_PROCESS_ERROR);

    // The loudest corner, then rates from 8 kHz to 384 kHz with blocks of 0 to 8192 frames.
    clap->setBeforeActivation ({ { clap->findParameter ("Feedback")->id, 95.0 },
                                 { clap->findParameter ("Mix")->id, 100.0 },
                                 { clap->findParameter ("Output")->id, 24.0 } });
    for (const double rate : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        ASSERT_TRUE (clap->activate (rate, 1, 8192));
        for (int i = 0; i < 24; ++i)
        {
            const uint32_t frames = i % 8 == 0 ? 0 : i % 8 == 1 ? 8192 : 1 + rng() % 2048;
            for (auto& ch : buffers.in)
                noise.fill (ch, frames, 0.9f);
            auto block = buffers.block (frames);
            block.changes = randomChanges (rng, parameters, frames, i % 3 == 0 ? 6 : 0);
            ASSERT_NE (clap->process (block), CLAP_PROCESS_ERROR) << rate << " Hz, " << frames << " frames";
            ASSERT_LT (buffers.worstOutput (frames), kRunawayBound) << rate << " Hz, " << frames << " frames";
        }
        clap->deactivate();
    }
    EXPECT_EQ (clap->threadViolations.load(), 0) << clap->lastViolation();
}
