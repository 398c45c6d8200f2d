#pragma once

#include "library/core/Message.h"
#include "library/core/MessageListener.h"
#include "library/core/Mutex.h"
#include "library/core/String.h"

#include <vector>

namespace VOKA
{

/** Receives the texts sent by an ActionBroadcaster, on the message thread. */
class ActionListener
{
public:
    virtual void actionCallback(const String& message) = 0;

protected:
    virtual ~ActionListener() = default;
};

/** One sent text on its way to one listener. */
class ActionMessage : public Message
{
public:
    ActionMessage(const String& text, ActionListener* listener) : text(text), listener(listener) {}

    String text;
    ActionListener* listener;
};

/** A list of action listeners; each broadcast posts one message per listener
    and nothing is merged. */
class ActionListenerList : public MessageListener
{
public:
    ActionListenerList() = default;
    ~ActionListenerList() override = default;

    void addActionListener(ActionListener* listener);
    void removeActionListener(ActionListener* listener);
    void removeAllActionListeners();

    /** Posts the text to each listener, the last registered first. */
    void broadcastAction(const String& message);

    void handleMessage(const Message& message) override;

    bool containsActionListener(ActionListener* listener) const;
    int getNumActionListeners() const;

private:
    std::vector<ActionListener*> listeners;
    Mutex lock;
};

/** Sends texts to its listeners asynchronously, on the message thread. */
class ActionBroadcaster
{
public:
    ActionBroadcaster() = default;
    virtual ~ActionBroadcaster() = default;

    void addActionListener(ActionListener* listener) { actionListeners.addActionListener(listener); }
    void removeActionListener(ActionListener* listener);
    void removeAllActionListeners() { actionListeners.removeAllActionListeners(); }
    void broadcastAction(const String& message) { actionListeners.broadcastAction(message); }

private:
    ActionListenerList actionListeners;
};

} // namespace VOKA
