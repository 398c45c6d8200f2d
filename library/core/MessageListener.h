#pragma once

#include "library/core/Message.h"
#include "library/core/Types.h"

#include <atomic>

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

    /** True while the listener exists (and a message manager does). This
        asks by address only: a new listener at a deleted one's address passes.
        Whatever holds a listener across a call that can delete it holds a
        ListenerHandle instead. */
    static bool isValidMessageListener(const MessageListener* listener);

    /** Unique to this listener for the life of the process, never reused: a
        posted message carries it, so that it reaches only this listener and
        never a newer one at the same address. */
    uint64 getListenerSerial() const noexcept { return listenerSerial; }

    /** What a ListenerHandle holds: shared by the handles of one listener,
        made when the first handle is, and marked dead by the listener's
        destructor. */
    struct LifeFlag
    {
        std::atomic<int> references { 1 };
        std::atomic<bool> alive { true };

        static LifeFlag* of(const MessageListener* listener);
        static void retain(LifeFlag* flag) noexcept;
        static void release(LifeFlag* flag) noexcept;
        static bool isAlive(const LifeFlag* flag) noexcept { return flag != nullptr && flag->alive.load(); }
    };

private:
    void markListenerGone() noexcept;

    const uint64 listenerSerial;
    mutable std::atomic<LifeFlag*> lifeFlag { nullptr };
};

} // namespace VOKA
