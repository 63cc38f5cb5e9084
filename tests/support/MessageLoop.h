#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
// JUCE's own step of the Linux message loop (what runDispatchLoopUntil uses where modal loops are
// built in; the plug-in does not build them).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

// Tests wait for what they need to see, never for a fixed time: a loaded machine only makes them
// slower, never wrong. The timeout is there for a hang, so it is generous.
constexpr int kMessageLoopTimeoutMs = 20000;

// Lets the message thread handle what is pending (async updates, timers, window events) until
// `done` holds; false if it still does not after the timeout.
template <typename Condition> bool waitUntil (Condition&& done, int timeoutMs = kMessageLoopTimeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return done();
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

// Handles every message already waiting (what a closed window or a dismissed menu left behind),
// without waiting for new ones.
inline void dispatchPendingMessages()
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + kMessageLoopTimeoutMs;
    while (juce::detail::dispatchNextMessageOnSystemQueue (true) &&
           juce::Time::getMillisecondCounterHiRes() < deadline)
    {
    }
}
