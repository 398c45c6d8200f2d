#pragma once

#include "library/core/AsyncUpdater.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/Mutex.h"
#include "model/LiveObjectTable.h"
#include "model/Selectable.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

/** The one registry of live selectables and the delivery of their deferred
    change notifications on the message thread.

    Created once at start-up before any selectable exists, deleted at shut-down.
    Each live object is listed with its serial number in a table whose
    look-ups take no lock, so that liveness tests stay cheap with many
    thousands of clips and on any thread; the objects whose change is pending
    are kept apart, so that a delivery visits only them.
*/
class SelectableUpdateTimer : public VOKA::AsyncUpdater, public VOKA::DeletedAtShutdown
{
public:
    SelectableUpdateTimer();
    ~SelectableUpdateTimer() override;

    /** The process-wide instance, or null before it is made or after it is gone. */
    static SelectableUpdateTimer* getInstance() noexcept { return instance.load(std::memory_order_acquire); }

    /** Delivers every pending change, newest object first. */
    void asyncUpdateCallback() override;

    /** Guards the listener list of every selectable. */
    const VOKA::Mutex& getListenerLock() const noexcept { return listenerLock; }

    int getNumLiveSelectables() const;

private:
    friend class Selectable;
    friend class SelectableHandle;

    // Pointer -> serial number. Its write lock also guards pendingChanges; it
    // is held only around table operations, never across a call out.
    LiveObjectTable liveSelectables;
    std::vector<SelectableHandle> pendingChanges;
    VOKA::Mutex listenerLock;

    VOKA::uint64 registerSelectable(const Selectable* s);
    void unregisterSelectable(const Selectable* s);
    static std::atomic<SelectableUpdateTimer*> instance;

    static VOKA::uint64 keyOf(const Selectable* s) noexcept { return (VOKA::uint64) reinterpret_cast<uintptr_t>(s); }
    bool isLive(const Selectable* s) const noexcept { return liveSelectables.find(keyOf(s)) != 0; }
    VOKA::uint64 getLiveSerial(const Selectable* s) const noexcept { return liveSelectables.find(keyOf(s)); }
    void addPendingChange(const SelectableHandle& handle);
};
