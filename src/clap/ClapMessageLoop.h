#pragma once

#include <juce_events/juce_events.h>

#include <clap/ext/timer-support.h>
#include <clap/host.h>

#include "clap/ClapExtensions.h"

#include <memory>

namespace clapformat
{
class FdRouter;

// JUCE's message thread is the host's main thread, and the host's loop runs JUCE's messages: the
// descriptors of JUCE's message queue and X11 connection go into the host's poll loop (posix fd
// support), or, where a host has none, a timer of the host's asks JUCE for whatever is waiting. One
// per instance, made and gone on the main thread while JUCE is initialised.
class MessageLoop
{
public:
    explicit MessageLoop (const clap_host_t& host);
    ~MessageLoop();

    // Whether the host runs JUCE's messages (an editor needs that).
    bool isDriven() const noexcept { return fds != nullptr || timerId != CLAP_INVALID_ID; }

    void onFd (int fd);
    void onTimer (clap_id id);

    // Makes this thread JUCE's message thread (it is the host's main thread), as the host's first
    // call from it may come after the instance was made elsewhere.
    static void adoptThisThread();

    // Runs every message already waiting, without waiting for more (main thread).
    static void dispatchPending();

    // Runs what JUCE's sources hold queued although their descriptors are not readable.
    static void drainQueued();

    // For the fd router: the host's functions.
    bool registerFd (int fd) const;
    void unregisterFd (int fd) const;

private:
    const clap_host_t& host;
    const tavro_clap_host_posix_fd_support_t* fds = nullptr;
    const clap_host_timer_support_t* timers = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
    std::unique_ptr<juce::SharedResourcePointer<FdRouter>> router;  // while the host has fd support

    JUCE_DECLARE_NON_COPYABLE (MessageLoop)
};
}  // namespace clapformat
