#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

// A call on the message thread that any thread may ask for, the audio thread included. A
// juce::AsyncUpdater posts a message, which locks the message queue; here the asking thread only
// raises a flag and releases a semaphore (an atomic add, and a futex wake when the courier sleeps).
// The courier, one thread shared by every instance in the process, posts the message for it. Nothing
// runs while nothing is asked: no timer, no polling.
class RealtimeAsyncUpdater : private juce::AsyncUpdater
{
public:
    explicit RealtimeAsyncUpdater (std::function<void()> onMessageThread);
    ~RealtimeAsyncUpdater() override;

    // Lock-free and allocation-free. Asks made before the call has run are answered by one call.
    void requestUpdate() noexcept;

private:
    class Courier;

    void handleAsyncUpdate() override;

    std::function<void()> callback;
    std::atomic<bool> requested { false };
    std::shared_ptr<Courier> courier;

    JUCE_DECLARE_NON_COPYABLE (RealtimeAsyncUpdater)
};
