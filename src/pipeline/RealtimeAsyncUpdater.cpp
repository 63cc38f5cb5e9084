#include "pipeline/RealtimeAsyncUpdater.h"

#include <algorithm>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

class RealtimeAsyncUpdater::Courier
{
public:
    Courier() = default;

    ~Courier()
    {
        quitting = true;
        bell.release();
        thread.join();
    }

    // The one courier of the process, made by the first updater and gone with the last.
    static std::shared_ptr<Courier> shared()
    {
        static std::mutex creation;
        static std::weak_ptr<Courier> current;
        const std::scoped_lock sl (creation);
        auto courier = current.lock();
        if (courier == nullptr)
            current = courier = std::make_shared<Courier>();
        return courier;
    }

    void add (RealtimeAsyncUpdater& u)
    {
        const std::scoped_lock sl (lock);
        clients.push_back (&u);
    }

    // Once this returns, the courier no longer touches u.
    void remove (RealtimeAsyncUpdater& u)
    {
        const std::scoped_lock sl (lock);
        clients.erase (std::remove (clients.begin(), clients.end(), &u), clients.end());
    }

    void ring() noexcept { bell.release(); }

private:
    void run()
    {
        juce::Thread::setCurrentThreadName ("TAVRO courier");
        for (;;)
        {
            bell.acquire();
            if (quitting)
                return;

            const std::scoped_lock sl (lock);
            for (auto* client : clients)
                if (client->requested.exchange (false, std::memory_order_acq_rel))
                    client->triggerAsyncUpdate();
        }
    }

    std::mutex lock;  // the clients; never taken by an asking thread
    std::vector<RealtimeAsyncUpdater*> clients;
    std::counting_semaphore<> bell { 0 };
    std::atomic<bool> quitting { false };
    std::thread thread { [this] { run(); } };  // last: starts once everything it uses exists
};

RealtimeAsyncUpdater::RealtimeAsyncUpdater (std::function<void()> onMessageThread)
    : callback (std::move (onMessageThread))
    , courier (Courier::shared())
{
    courier->add (*this);
}

RealtimeAsyncUpdater::~RealtimeAsyncUpdater()
{
    courier->remove (*this);
    cancelPendingUpdate();
}

void RealtimeAsyncUpdater::requestUpdate() noexcept
{
    // One ring per delivery: the bell's count stays below the number of instances.
    if (! requested.exchange (true, std::memory_order_acq_rel))
        courier->ring();
}

void RealtimeAsyncUpdater::handleAsyncUpdate()
{
    callback();
}
