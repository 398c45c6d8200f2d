#include "model/SelectableUpdateTimer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

using namespace VOKA;

namespace
{
// Serial numbers start at 1, so a handle's serial of 0 means "never live".
std::atomic<uint64> nextSerial { 1 };
} // namespace

std::atomic<SelectableUpdateTimer*> SelectableUpdateTimer::instance { nullptr };

SelectableUpdateTimer::SelectableUpdateTimer() { instance.store(this, std::memory_order_release); }

SelectableUpdateTimer::~SelectableUpdateTimer()
{
    SelectableUpdateTimer* self = this;
    instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

int SelectableUpdateTimer::getNumLiveSelectables() const { return liveSelectables.size(); }

uint64 SelectableUpdateTimer::registerSelectable(const Selectable* s)
{
    const uint64 serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
    const std::lock_guard<std::mutex> sl(liveSelectables.writeLock());
    liveSelectables.set(keyOf(s), serial);
    return serial;
}

void SelectableUpdateTimer::unregisterSelectable(const Selectable* s)
{
    const std::lock_guard<std::mutex> sl(liveSelectables.writeLock());
    liveSelectables.remove(keyOf(s));
}

void SelectableUpdateTimer::addPendingChange(const SelectableHandle& handle)
{
    {
        const std::lock_guard<std::mutex> sl(liveSelectables.writeLock());
        pendingChanges.push_back(handle);
    }

    postUpdate();
}

void SelectableUpdateTimer::asyncUpdateCallback()
{
    std::vector<SelectableHandle> toDeliver;

    {
        const std::lock_guard<std::mutex> sl(liveSelectables.writeLock());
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
            const std::lock_guard<std::mutex> sl(liveSelectables.writeLock());
            if (liveSelectables.findLocked(keyOf(handle.getPointer())) == handle.getSerial()
                && handle.getPointer()->isChangePending())
                s = handle.getPointer();
        }

        if (s != nullptr)
            s->deliverPendingChange();
    }
}
