#pragma once

#include "library/core/Message.h"

namespace VOKA
{

/** Base of every object that receives messages on the message thread. A
    message still on its way when its listener is deleted is dropped.

    Listeners may be made and deleted on any thread, but one that may be
    receiving a message right now must be deleted on the message thread. */
class MessageListener
{
public:
    /** Registers with the message manager when there is one. */
    MessageListener();
    virtual ~MessageListener();

    MessageListener(const MessageListener&) = delete;
    MessageListener& operator=(const MessageListener&) = delete;

    /** Called on the message thread for each message posted to this listener. */
    virtual void handleMessage(const Message& message) = 0;

    /** Posts a message (made with new) to this listener from any thread; the
        message system owns it from here on. False when it was refused (and
        already deleted): after the stop, or once the manager is gone. */
    bool postMessage(Message* message) const;

    /** True while the listener exists (and a message manager does). */
    static bool isValidMessageListener(const MessageListener* listener);
};

} // namespace VOKA
