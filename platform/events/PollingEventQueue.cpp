#include "platform/events/LockedEventQueue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::events
{
namespace
{

class PollingEventQueue;

// The process's native source and the queues that follow it. Recursive: a
// source may be replaced from inside its own dispatch.
//
// Never destroyed: the source and the queues are often statics of other
// files, whose destructors (run by exit() in any order with ours) still
// remove themselves from here.
struct SourceRegistry
{
    std::recursive_mutex lock;
    NativeEventSource* installed = nullptr;
    std::vector<PollingEventQueue*> followers;
};

SourceRegistry& registry()
{
    static auto* const theRegistry = new SourceRegistry();
    return *theRegistry;
}

// The queues this thread is waiting on now. A native event handler may run
// a loop of its own (a modal dialogue opened by a click) that waits on the
// same queue inside the outer wait: that is still one waiter, not two.
thread_local std::vector<const PollingEventQueue*> queuesWaitedOnHere;

class PollingEventQueue final : public LockedEventQueue
{
public:
    explicit PollingEventQueue(NativeEventSource* fixed)
        : fixedSource(fixed), wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (fixedSource == nullptr)
        {
            std::lock_guard<std::recursive_mutex> hold(registry().lock);
            registry().followers.push_back(this);
        }
    }

    ~PollingEventQueue() override
    {
        if (fixedSource == nullptr)
        {
            auto& r = registry();
            std::lock_guard<std::recursive_mutex> hold(r.lock);
            r.followers.erase(std::remove(r.followers.begin(), r.followers.end(), this), r.followers.end());
        }
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    bool next(Event& event, int waitMs) override
    {
        if (!waitFor(waitMs))
            return false;
        std::lock_guard<std::mutex> hold(lock);
        if (events.empty())
            return false; // another waiter took it
        event = events.front();
        events.pop_front();
        return true;
    }

    bool waitForEvent(int waitMs) override { return waitFor(waitMs); }

    uint64_t getNumWakeUps() const override { return wakeUps.load(); }

    void signal()
    {
        const uint64_t one = 1;
        while (::write(wakeFd, &one, sizeof(one)) < 0 && errno == EINTR)
        {}
    }

private:
    void announce() override { signal(); }

    void drainSignal()
    {
        uint64_t count = 0;
        while (::read(wakeFd, &count, sizeof(count)) < 0 && errno == EINTR)
        {}
    }

    // Serves native events until a posted event is waiting (true), or the
    // time runs out, a wake() comes, the queue closes or native events were
    // handled (false).
    bool waitFor(int waitMs)
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));

        unsigned wakeSeen;
        const bool nested =
            std::find(queuesWaitedOnHere.begin(), queuesWaitedOnHere.end(), this) != queuesWaitedOnHere.end();
        {
            // Native events are served even when posted ones are waiting, so
            // that a stream of posts cannot starve the input.
            std::lock_guard<std::mutex> hold(lock);
            if (closed)
                return !events.empty();
            wakeSeen = wakeCount;
            if (!nested)
                ++waiters;
        }
        queuesWaitedOnHere.push_back(this);

        bool result = false;
        for (;;)
        {
            int nativeFd = -1;
            bool handledNative = false;
            {
                std::lock_guard<std::recursive_mutex> hold(registry().lock);
                if (auto* source = currentSource())
                {
                    handledNative = source->dispatchPending();
                    nativeFd = source->getPollDescriptor();
                }
            }

            {
                std::lock_guard<std::mutex> hold(lock);
                if (!events.empty())
                {
                    result = true;
                    break;
                }
                if (handledNative || closed || wakeCount != wakeSeen)
                    break;
            }

            int timeout = -1;
            if (waitMs >= 0)
            {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0 && waitMs > 0)
                    break;
                timeout = static_cast<int>(std::max<long long>(left, 0));
            }

            pollfd fds[2] = { { wakeFd, POLLIN, 0 }, { nativeFd, POLLIN, 0 } };
            const int ready = ::poll(fds, nativeFd >= 0 ? 2 : 1, timeout);
            wakeUps.fetch_add(1, std::memory_order_relaxed);
            if (ready < 0 && errno != EINTR)
                break;

            if (fds[0].revents != 0)
            {
                // Only the last waiter empties the eventfd, so that other
                // waiters still see it readable.
                std::lock_guard<std::mutex> hold(lock);
                if (waiters == 1)
                    drainSignal();
            }
            if (ready == 0 && waitMs == 0)
            {
                // One more round serves what the poll found, then gives up.
                std::lock_guard<std::mutex> hold(lock);
                result = !events.empty();
                break;
            }
        }

        queuesWaitedOnHere.erase(std::find(queuesWaitedOnHere.rbegin(), queuesWaitedOnHere.rend(), this).base() - 1);
        std::lock_guard<std::mutex> hold(lock);
        if (!nested)
            --waiters;
        return result || !events.empty();
    }

    // Called with the registry's lock held.
    NativeEventSource* currentSource() const { return fixedSource != nullptr ? fixedSource : registry().installed; }

    NativeEventSource* const fixedSource;
    const int wakeFd;
    int waiters = 0; // threads waiting, under the lock
    std::atomic<uint64_t> wakeUps { 0 };
};

} // namespace

std::unique_ptr<EventQueue> createPollingQueue(NativeEventSource* source)
{
    return std::make_unique<PollingEventQueue>(source);
}

void setNativeEventSource(NativeEventSource* source)
{
    auto& r = registry();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    r.installed = source;
    for (auto* queue : r.followers)
        queue->signal();
}

void clearNativeEventSource(NativeEventSource* source)
{
    auto& r = registry();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    if (r.installed == source)
        setNativeEventSource(nullptr);
}

DisplayBackend chooseDisplayBackend()
{
    static const DisplayBackend chosen = [] {
        if (const char* forced = std::getenv("BREVALUNE_PLATFORM"))
        {
            if (std::strcmp(forced, "headless") == 0)
                return DisplayBackend::headless;
            if (std::strcmp(forced, "x11") == 0)
                return DisplayBackend::x11;
        }
        const char* display = std::getenv("DISPLAY");
        return display != nullptr && display[0] != 0 ? DisplayBackend::x11 : DisplayBackend::headless;
    }();
    return chosen;
}

} // namespace platform::events
