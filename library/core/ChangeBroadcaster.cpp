/*
 * Keeps a set of listeners and tells them of a change, either at once or through a posted message.
 * broadcastChange() posts one message and sets messagePending; handleMessage() then hands its
 * pointer to broadcastChangeNow(), which clears the flag and calls the listeners. The lock guards
 * the list and the flag, and it is released before each callback, so a callback may add or remove
 * listeners.
 */
#include "library/core/ChangeBroadcaster.h"

#include "library/core/GuardedCall.h"

#include <algorithm>

namespace VOKA
{

void ChangeListenerList::addListener(ChangeListener* listener)
{
    if (listener == nullptr)
        return;
    ScopedLock hold(lock);
    // A listener registered twice is kept once, so one removal is enough.
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void ChangeListenerList::removeListener(ChangeListener* listener)
{
    ScopedLock hold(lock);
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end())
        listeners.erase(found);
}

void ChangeListenerList::removeAllListeners()
{
    ScopedLock hold(lock);
    listeners.clear();
    listeners.shrink_to_fit();
}

bool ChangeListenerList::isListening(ChangeListener* listener) const
{
    ScopedLock hold(lock);
    return std::find(listeners.begin(), listeners.end(), listener) != listeners.end();
}

bool ChangeListenerList::isPending() const
{
    ScopedLock hold(lock);
    return messagePending;
}

int ChangeListenerList::getNumListeners() const
{
    ScopedLock hold(lock);
    return static_cast<int>(listeners.size());
}

void ChangeListenerList::broadcastChange(void* objectThatHasChanged)
{
    ScopedLock hold(lock);
    // While a message is pending, later calls add nothing, and the listeners receive the pointer
    // of the first call.
    if (messagePending || listeners.empty())
        return;

    messagePending = true;
    // A refused post would otherwise leave the list pending for good.
    if (!postMessage(new Message(0, 0, 0, objectThatHasChanged)))
        messagePending = false;
}

void ChangeListenerList::broadcastChangeNow(void* objectThatHasChanged)
{
    std::vector<ChangeListener*> snapshot;
    {
        ScopedLock hold(lock);
        messagePending = false; // a change announced from a callback posts anew
        snapshot = listeners;
    }

    // Walk a copy, last registered first, and skip anyone removed meanwhile:
    // removing a listener from a callback neither skips nor repeats another.
    for (auto i = snapshot.rbegin(); i != snapshot.rend(); ++i)
    {
        // With A, B and C registered, C is called first; if it removes A, only B follows.
        if (!isListening(*i))
            continue;

        callGuarded([&] { (*i)->changeCallback(objectThatHasChanged); });
    }
}

void ChangeListenerList::handleMessage(const Message& message) { broadcastChangeNow(message.pointerParameter); }

void ChangeBroadcaster::removeListener(ChangeListener* listener)
{
    // Leaves the list alone once MessageListener no longer counts it as valid.
    if (MessageListener::isValidMessageListener(&changeListeners))
        changeListeners.removeListener(listener);
}

} // namespace VOKA
