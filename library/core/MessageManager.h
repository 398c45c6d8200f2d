#pragma once

#include "library/core/DeletedAtShutdown.h"
#include "library/core/Message.h"
#include "library/core/MessageListener.h"
#include "library/core/Mutex.h"
#include "library/core/String.h"
#include "library/core/Types.h"

#include <pthread.h>

#include <atomic>
#include <unordered_map>
#include <vector>

namespace VOKA
{

class ActionListener;
class ActionListenerList;

using MessageCallbackFunction = void*(void* parameter);

/** The message loop and the one road from any thread onto the message thread.
    A process-wide singleton, made on first use by the thread that becomes the
    message thread, and deleted at shut-down. */
class MessageManager : public DeletedAtShutdown
{
public:
    /** Makes the manager on the first call; null after it was deleted. */
    static MessageManager* getInstance();

    /** The manager when it exists now; never makes one. */
    static MessageManager* getInstanceIfExists() noexcept;

    ~MessageManager() override;

    /** Hands a message to the native queue; after the stop has been posted,
        or when the queue refuses it, the message is deleted at once and the
        result is false. */
    bool postMessageToQueue(Message* message);

    /** Delivers one message on the message thread (then deletes it). */
    void deliverMessage(Message* message);

    /** One dispatch that waits for an event; false once the loop has stopped. */
    bool dispatchNextMessage();

    /** Dispatches events already waiting, at most that many, without waiting. */
    void dispatchPendingMessages(int maxNumberOfMessagesToDispatch = 1000);

    /** Dispatches until the stop message arrives. */
    void runDispatchLoop();

    /** Posts the stop message; false when it was posted before or could not be posted. */
    bool stopDispatchLoop(bool terminateProcessAfterwards);

    bool isQuitPosted() const noexcept { return quitMessagePosted.load(); }
    bool hasStopMessageBeenReceived() const noexcept { return quitMessageReceived.load(); }
    bool shouldTerminateAfterLoop() const noexcept { return terminateAfterLoop.load(); }

    bool onMessageThread() const noexcept;

    /** Runs function(parameter) on the message thread and returns its result.
        On the message thread it is called directly; from another thread the
        caller waits until the message thread has run it. Null without running
        it when the stop has been posted or the loop stops first. Never call
        it while holding a lock the message thread may need. */
    void* runOnMessageThread(MessageCallbackFunction* function, void* parameter);

    void registerBroadcastListener(ActionListener* listener);
    void deregisterBroadcastListener(ActionListener* listener);
    /** Sends the text to every registered broadcast listener, asynchronously. */
    void deliverBroadcastMessage(const String& message);

    void setWaitCursorDelay(int milliseconds) noexcept { timeBeforeWaitCursorMs.store(milliseconds); }
    int getWaitCursorDelay() const noexcept { return timeBeforeWaitCursorMs.load(); }

    /** The busy detector, run from the timer thread about every 410 ms. */
    void checkBusyCursor();

    /** What the busy detector shows and asks; installed by the window layer.
        Without it no wait cursor is shown. */
    struct BusyCursorHooks
    {
        void (*showWaitCursor)() = nullptr;
        void (*hideWaitCursor)() = nullptr;
        bool (*isMouseButtonDown)() = nullptr;
    };
    static BusyCursorHooks getBusyCursorHooks() noexcept;
    static void setBusyCursorHooks(const BusyCursorHooks& hooks) noexcept;

    int getMessageCounter() const noexcept { return messageCounter.load(); }
    int getDispatchDepth() const noexcept { return dispatchDepth.load(); }
    bool isWaitCursorShown() const noexcept { return waitCursorShown.load(); }

    /** Marks the stop as received and fails whatever is still queued:
        messages are deleted, waiting synchronous calls return null. */
    void stopReceived(bool terminateProcess);

    // Listener registry, used by MessageListener.
    void registerListener(const MessageListener* listener);
    void deregisterListener(const MessageListener* listener);
    bool isRegistered(const MessageListener* listener) const;
    /** True while that very listener (by its serial) is registered. */
    bool isRegistered(const MessageListener* listener, uint64 serial) const;

    /** The marker of the stop message in intParameter1. */
    static constexpr int stopMessageMarker = -3295;

private:
    MessageManager();
    void dispatchOne(bool returnIfNoneWaiting, bool& gotOne);

    mutable Mutex listenerLock;
    // Hashed: tens of thousands of listeners (one per MIDI clip) come and go
    // as an edit is read and closed, and a sorted list moved its whole tail
    // for each of them.
    std::unordered_map<const MessageListener*, uint64> liveListeners; // to its serial

    Mutex broadcastLock;
    ActionListenerList* broadcastListeners = nullptr;

    std::atomic<bool> quitMessagePosted { false };
    std::atomic<bool> quitMessageReceived { false };
    std::atomic<bool> terminateAfterLoop { true };
    pthread_t messageThreadId;

    std::atomic<int> messageCounter { 0 };
    std::atomic<int> lastCounterSeen { -1 };
    std::atomic<int> dispatchDepth { 0 };
    std::atomic<bool> waitCursorShown { false };
    std::atomic<int> timeBeforeWaitCursorMs { 500 };
    std::atomic<uint32> lastCounterChangeTime { 0 };
};

} // namespace VOKA
