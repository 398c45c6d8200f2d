/*
 * Keeps a list of listener pointers without duplicates and delivers texts to them through posted
 * messages. A broadcast queues one message per listener, and handleMessage later looks the target
 * up again before calling it. One lock guards the list in every method that touches it.
 */
#include "library/core/ActionBroadcaster.h"

#include "library/core/GuardedCall.h"

#include <algorithm>

namespace VOKA
{

void ActionListenerList::addActionListener(ActionListener* listener)
{
    if (listener == nullptr)
        return;
    ScopedLock hold(lock);
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void ActionListenerList::removeActionListener(ActionListener* listener)
{
    ScopedLock hold(lock);
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end())
        listeners.erase(found);
}

void ActionListenerList::removeAllActionListeners()
{
    ScopedLock hold(lock);
    listeners.clear();
    listeners.shrink_to_fit();
}

bool ActionListenerList::containsActionListener(ActionListener* listener) const
{
    ScopedLock hold(lock);
    return std::find(listeners.begin(), listeners.end(), listener) != listeners.end();
}

int ActionListenerList::getNumActionListeners() const
{
    ScopedLock hold(lock);
    return static_cast<int>(listeners.size());
}

void ActionListenerList::broadcastAction(const String& message)
{
    // Held for the whole loop, so the list cannot change while it is being walked.
    ScopedLock hold(lock);
    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        postMessage(new ActionMessage(message, *i));
}

void ActionListenerList::handleMessage(const Message& message)
{
    const auto* action = dynamic_cast<const ActionMessage*>(&message);
    // The lookup compares addresses only, so a listener removed and added again still gets its
    // pending texts. Its lock is released before the callback runs.
    if (action == nullptr || !containsActionListener(action->listener))
        return; // removed after the send

    callGuarded([action] { action->listener->actionCallback(action->text); });
}

void ActionBroadcaster::removeActionListener(ActionListener* listener)
{
    if (MessageListener::isValidMessageListener(&actionListeners))
        actionListeners.removeActionListener(listener);
}

} // namespace VOKA
