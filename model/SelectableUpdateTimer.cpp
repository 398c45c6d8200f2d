#include "model/SelectableUpdateTimer.h"

#include <algorithm>
#include <atomic>

using namespace VOKA;

namespace
{
std::atomic<SelectableUpdateTimer*> instance { nullptr };

// Serial numbers start at 1, so a handle's serial of 0 means "never live".
std::atomic<uint64> nextSerial { 1 };
} // namespace

SelectableUpdateTimer::SelectableUpdateTimer() { instance.store(this, std::memory_order_release); }

SelectableUpdateTimer::~SelectableUpdateTimer()
{
    SelectableUpdateTimer* self = this;
    instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

SelectableUpdateTimer* SelectableUpdateTimer::getInstance() noexcept
{
    return instance.load(std::memory_order_acquire);
}

int SelectableUpdateTimer::getNumLiveSelectables() const
{
    const std::lock_guard<std::mutex> sl(listLock);
    return (int) liveSelectables.size();
}

uint64 SelectableUpdateTimer::registerSelectable(const Selectable* s)
{
    const uint64 serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
    const std::lock_guard<std::mutex> sl(listLock);
    liveSelectables[s] = serial;
    return serial;
}

void SelectableUpdateTimer::unregisterSelectable(const Selectable* s)
{
    const std::lock_guard<std::mutex> sl(listLock);
    liveSelectables.erase(s);
}

bool SelectableUpdateTimer::isLive(const Selectable* s) const
{
    const std::lock_guard<std::mutex> sl(listLock);
    return liveSelectables.find(s) != liveSelectables.end();
}

uint64 SelectableUpdateTimer::getLiveSerial(const Selectable* s) const
{
    const std::lock_guard<std::mutex> sl(listLock);
    auto found = liveSelectables.find(s);
    return found != liveSelectables.end() ? found->second : 0;
}

void SelectableUpdateTimer::addPendingChange(const SelectableHandle& handle)
{
    {
        const std::lock_guard<std::mutex> sl(listLock);
        pendingChanges.push_back(handle);
    }

    postUpdate();
}

void SelectableUpdateTimer::asyncUpdateCallback()
{
    std::vector<SelectableHandle> toDeliver;

    {
        const std::lock_guard<std::mutex> sl(listLock);
        toDeliver.swap(pendingChanges);
    }

    // Newest object first, as a walk of the live list from its end would go.
    std::sort(toDeliver.begin(), toDeliver.end(),
              [](const SelectableHandle& a, const SelectableHandle& b) { return a.getSerial() > b.getSerial(); });

    for (auto& handle : toDeliver)
    {
        // Objects that died meanwhile, or whose change was cancelled or has
        // already gone out through an earlier entry, are passed over.
        Selectable* s = nullptr;
        {
            const std::lock_guard<std::mutex> sl(listLock);
            auto found = liveSelectables.find(handle.getPointer());
            if (found != liveSelectables.end() && found->second == handle.getSerial()
                && handle.getPointer()->isChangePending())
                s = handle.getPointer();
        }

        if (s != nullptr)
            s->deliverPendingChange();
    }
}
