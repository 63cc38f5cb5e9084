#include "clap/ClapMessageLoop.h"

#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <algorithm>
#include <vector>

namespace juce::detail
{
// JUCE's own step of the Linux message loop (juce_Messaging_linux.cpp): runs what one poll of its
// descriptors finds waiting; false when nothing was.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}  // namespace juce::detail

namespace clapformat
{
// JUCE's descriptors in one host's loop: a host keeps a descriptor for the instance that registered
// it, so the first instance whose host has fd support carries all of them, and the next one takes
// them over when it goes. Main thread only.
class FdRouter final : private juce::LinuxEventLoopInternal::Listener
{
public:
    FdRouter()
    {
        current = this;
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    }

    ~FdRouter() override
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        current = nullptr;
    }

    void add (const MessageLoop& loop)
    {
        loops.push_back (&loop);
        refresh();
    }

    void remove (const MessageLoop& loop)
    {
        if (carrier == &loop)
            moveTo (nullptr);
        loops.erase (std::remove (loops.begin(), loops.end(), &loop), loops.end());
        refresh();
    }

private:
    void fdCallbacksChanged() override
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            refresh();
            return;
        }

        // Registered elsewhere: the host hears of it on its main thread.
        juce::MessageManager::callAsync (
            []
            {
                if (current != nullptr)
                    current->refresh();
            });
    }

    void moveTo (const MessageLoop* loop)
    {
        if (carrier != nullptr)
            for (const int fd : registered)
                carrier->unregisterFd (fd);
        registered.clear();
        carrier = loop;
    }

    void refresh()
    {
        if (loops.empty() || carrier != loops.front())
            moveTo (loops.empty() ? nullptr : loops.front());
        if (carrier == nullptr)
            return;

        const auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
        for (const int fd : registered)
            if (std::find (wanted.begin(), wanted.end(), fd) == wanted.end())
                carrier->unregisterFd (fd);

        std::vector<int> now;
        for (const int fd : wanted)
            if (std::find (registered.begin(), registered.end(), fd) != registered.end() ||
                carrier->registerFd (fd))
                now.push_back (fd);
        registered = std::move (now);
    }

    static inline FdRouter* current = nullptr;
    std::vector<const MessageLoop*> loops;
    const MessageLoop* carrier = nullptr;
    std::vector<int> registered;
};

MessageLoop::MessageLoop (const clap_host_t& hostIn)
    : host (hostIn)
{
    adoptThisThread();

    if (host.get_extension != nullptr)
    {
        fds = static_cast<const tavro_clap_host_posix_fd_support_t*> (
            host.get_extension (&host, TAVRO_CLAP_EXT_POSIX_FD_SUPPORT));
        timers = static_cast<const clap_host_timer_support_t*> (
            host.get_extension (&host, CLAP_EXT_TIMER_SUPPORT));
    }
    if (fds != nullptr && (fds->register_fd == nullptr || fds->unregister_fd == nullptr))
        fds = nullptr;
    if (timers != nullptr && (timers->register_timer == nullptr || timers->unregister_timer == nullptr))
        timers = nullptr;

    if (fds != nullptr)
    {
        router = std::make_unique<juce::SharedResourcePointer<FdRouter>>();
        (*router)->add (*this);
    }
    else if (timers != nullptr)
    {
        // 60 times a second: what JUCE's own loop would wake for (repaints, its timers).
        if (! timers->register_timer (&host, 16, &timerId))
            timerId = CLAP_INVALID_ID;
    }
}

MessageLoop::~MessageLoop()
{
    // The last instance's handle gone, the router goes too.
    if (router != nullptr)
        (*router)->remove (*this);
    if (timerId != CLAP_INVALID_ID)
        timers->unregister_timer (&host, timerId);
}

void MessageLoop::adoptThisThread()
{
    auto* mm = juce::MessageManager::getInstance();
    if (! mm->isThisTheMessageThread())
        mm->setCurrentThreadAsMessageThread();
}

void MessageLoop::onFd (int fd)
{
    adoptThisThread();
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    drainQueued();
}

// Xlib reads the X server's events into a queue of its own whenever it waits for a reply (JUCE's
// painting does): those never make the connection readable again, and would wait in the queue until
// some later event arrives (an editor's first paint, lost until the mouse moves). Every descriptor's
// callback drains what its source has already queued; each is made to be called when nothing waits.
void MessageLoop::drainQueued()
{
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void MessageLoop::onTimer (clap_id id)
{
    if (id == timerId)
        dispatchPending();
}

void MessageLoop::dispatchPending()
{
    adoptThisThread();
    // Bounded, so that a flood of messages cannot keep the host's main thread from its own work.
    for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
    drainQueued();
}

bool MessageLoop::registerFd (int fd) const
{
    return fds->register_fd (&host, fd, TAVRO_CLAP_POSIX_FD_READ | TAVRO_CLAP_POSIX_FD_ERROR);
}

void MessageLoop::unregisterFd (int fd) const
{
    fds->unregister_fd (&host, fd);
}
}  // namespace clapformat
