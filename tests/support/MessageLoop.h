#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
// JUCE's own step of the Linux message loop (what runDispatchLoopUntil uses where modal loops are
// built in; the plug-in does not build them).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

// Lets the message thread handle what is pending (async updates, timers) for a while.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
