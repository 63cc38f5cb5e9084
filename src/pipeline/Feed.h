#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "pipeline/RealtimeAsyncUpdater.h"

// What the road publishes for the panel, and the panel's wake: written by the audio thread, read by
// the message thread, lock-free both ways.
class Feed
{
public:
    // Where the sweep is (the left side: the notch frequencies of the A and B cascades, and the
    // barber-pole weights), updated every control period.
    std::atomic<float> sweepHzA { 500.0f };
    std::atomic<float> sweepHzB { 500.0f };
    std::atomic<float> sweepWeightA { 1.0f };
    std::atomic<float> sweepWeightB { 0.0f };

    // Per block: how far the ducking pulls the wet signal back, the peaks in and out and what gain
    // matching adds, in dB; the host's tempo; and how many blocks have played.
    std::atomic<float> duckDb { 0.0f };
    std::atomic<float> inputDb { -100.0f };
    std::atomic<float> outputDb { -100.0f };
    std::atomic<float> gainMatchDb { 0.0f };
    std::atomic<float> hostBpm { 120.0f };
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<std::uint32_t> blocksDone { 0 };

    // The panel's tick rests while nothing on it moves (resting); a block, a change of a parameter or
    // the panel itself wakes it: onWake runs on the message thread. wake() is lock- and
    // allocation-free from any thread.
    std::atomic<bool> resting { false };
    std::function<void()> onWake;  // set and called on the message thread

    void wake() noexcept
    {
        if (resting.load (std::memory_order_relaxed) && resting.exchange (false))
            waking.requestUpdate();
    }

private:
    RealtimeAsyncUpdater waking { [this] {
        if (onWake)
            onWake();
    } };
};
