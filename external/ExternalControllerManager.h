#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/String.h"

#include <mutex>
#include <vector>

/** The one object the rest of the system tells about every change an attached
    control surface must mirror.

    No control-surface driver exists yet, so there are no controllers to pass
    the notifications on to. Until then the manager keeps the last ones it
    received, which is how tests see what the model sent. */
class ExternalControllerManager : public VOKA::DeletedAtShutdown
{
public:
    /** Made on first use. */
    static ExternalControllerManager* getInstance();
    ~ExternalControllerManager() override;

    /** Called by the start-up sequence; nothing to set up yet. */
    void initialise() {}

    void muteChanged(int trackIndex, bool mute);
    void soloChanged(int trackIndex, bool solo);
    void loopChanged(bool looping);
    void snapChanged(bool snapping);
    void clickChanged(bool clickOn);
    /** Every surface resets and shows the current state again. */
    void refreshAll();

    /** A notification as received: its operation, the track index and the value. */
    struct Notification
    {
        VOKA::String operation;
        int trackIndex = -1;
        bool value = false;
    };

    /** The notifications received, oldest first (at most the last 256). */
    std::vector<Notification> getReceivedNotifications() const;
    void clearReceivedNotifications();

    static constexpr int maxKeptNotifications = 256;

private:
    ExternalControllerManager() = default;
    void keep(const char* operation, int trackIndex, bool value);

    mutable std::mutex lock;
    std::vector<Notification> received;
};
