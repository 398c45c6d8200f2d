#pragma once

#include "library/core/MessageListener.h"
#include "library/core/Mutex.h"

#include <vector>

namespace VOKA
{

/** Told on the message thread that a broadcaster has changed. */
class ChangeListener
{
public:
    virtual void changeCallback(void* objectThatHasChanged) = 0;

protected:
    virtual ~ChangeListener() = default;
};

/** A list of change listeners; announcements made before delivery merge into
    one callback per listener. */
class ChangeListenerList : public MessageListener
{
public:
    ChangeListenerList() = default;
    ~ChangeListenerList() override = default;

    void addListener(ChangeListener* listener);
    void removeListener(ChangeListener* listener);
    void removeAllListeners();

    /** Posts one change message unless one is pending or nobody listens. */
    void broadcastChange(void* objectThatHasChanged);

    /** Calls every listener now, the last registered first. */
    void broadcastChangeNow(void* objectThatHasChanged);

    void handleMessage(const Message& message) override;

    bool isPending() const;
    int getNumListeners() const;

private:
    bool isListening(ChangeListener* listener) const;

    std::vector<ChangeListener*> listeners;
    Mutex lock;
    bool messagePending = false;
};

/** Announces changes to its listeners asynchronously, on the message thread. */
class ChangeBroadcaster
{
public:
    ChangeBroadcaster() = default;
    virtual ~ChangeBroadcaster() = default;

    void addListener(ChangeListener* listener) { changeListeners.addListener(listener); }
    void removeListener(ChangeListener* listener);
    void removeAllListeners() { changeListeners.removeAllListeners(); }
    void broadcastChange(void* objectThatHasChanged) { changeListeners.broadcastChange(objectThatHasChanged); }
    void broadcastChangeNow(void* objectThatHasChanged) { changeListeners.broadcastChangeNow(objectThatHasChanged); }

private:
    ChangeListenerList changeListeners;
};

} // namespace VOKA
