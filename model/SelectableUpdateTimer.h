#pragma once

#include "library/core/AsyncUpdater.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/Mutex.h"
#include "model/Selectable.h"

#include <mutex>
#include <unordered_map>
#include <vector>

/** The one registry of live selectables and the delivery of their deferred
    change notifications on the message thread.

    Created once at start-up before any selectable exists, deleted at shut-down.
    Each live object is listed with its serial number in a hash table, so that
    liveness tests stay cheap with many thousands of clips; the objects whose
    change is pending are kept apart, so that a delivery visits only them.
*/
class SelectableUpdateTimer : public VOKA::AsyncUpdater, public VOKA::DeletedAtShutdown
{
public:
    SelectableUpdateTimer();
    ~SelectableUpdateTimer() override;

    /** The process-wide instance, or null before it is made or after it is gone. */
    static SelectableUpdateTimer* getInstance() noexcept;

    /** Delivers every pending change, newest object first. */
    void asyncUpdateCallback() override;

    /** Guards the listener list of every selectable. */
    const VOKA::Mutex& getListenerLock() const noexcept { return listenerLock; }

    int getNumLiveSelectables() const;

private:
    friend class Selectable;
    friend class SelectableHandle;

    std::unordered_map<const Selectable*, VOKA::uint64> liveSelectables;
    std::vector<SelectableHandle> pendingChanges;
    // Held only around table operations, never across a call out, so it need
    // not be re-entrant; a plain mutex costs half as much per liveness test.
    mutable std::mutex listLock;
    VOKA::Mutex listenerLock;

    VOKA::uint64 registerSelectable(const Selectable* s);
    void unregisterSelectable(const Selectable* s);
    bool isLive(const Selectable* s) const;
    VOKA::uint64 getLiveSerial(const Selectable* s) const;
    void addPendingChange(const SelectableHandle& handle);
};
