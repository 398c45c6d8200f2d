/*
 * Carries messages from the threads that post them to the one thread that handles them.
 * postMessageToQueue hands a message to the native queue, the dispatch methods pull events from
 * it, and deliverMessage passes a message to its recipient if that listener is still registered
 * under the same serial. Stopping has two stages: quitMessagePosted refuses new work, then
 * quitMessageReceived, set when the stop message arrives, ends the loops. The message counter and
 * the dispatch depth let checkBusyCursor tell when a dispatch has been running too long.
 */
#include "library/core/MessageManager.h"

#include "library/core/ActionBroadcaster.h"
#include "library/core/GuardedCall.h"
#include "library/core/Time.h"
#include "library/core/Timer.h"
#include "library/native/MessageQueueGlue.h"

#include <algorithm>
#include <mutex>

namespace VOKA
{
namespace
{

std::atomic<MessageManager*> instance { nullptr };
// Stays true after the manager is deleted, so getInstance cannot make a second one.
std::atomic<bool> instanceMadeOnce { false };
std::mutex creationLock;

std::atomic<void (*)()> showWaitCursorHook { nullptr };
std::atomic<void (*)()> hideWaitCursorHook { nullptr };
std::atomic<bool (*)()> mouseButtonDownHook { nullptr };

// Counts dispatches in progress, nested ones included; the destructor lowers the count however the
// scope is left.
struct DepthGuard
{
    explicit DepthGuard(std::atomic<int>& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    std::atomic<int>& depth;
};

} // namespace

MessageManager* MessageManager::getInstance()
{
    if (auto* existing = instance.load())
        return existing;

    std::lock_guard<std::mutex> hold(creationLock);
    if (instanceMadeOnce.load())
        return instance.load(); // null once deleted at shut-down

    auto* made = new MessageManager();
    instance.store(made);
    instanceMadeOnce.store(true);
    // The pointer is already stored, so a getInstance call made from in here returns at the first
    // check and does not wait on creationLock.
    native::installEventHandlers();
    return made;
}

MessageManager* MessageManager::getInstanceIfExists() noexcept { return instance.load(); }

// The thread whose getInstance call makes the manager becomes the message thread.
MessageManager::MessageManager() : messageThreadId(pthread_self()) {}

MessageManager::~MessageManager()
{
    // The timer thread posts to this manager; one started during the
    // shut-down itself is not on the list being deleted, so it would run on.
    InternalTimerThread::stopForShutDown();

    {
        std::lock_guard<std::mutex> hold(creationLock);
        instance.store(nullptr);
    }

    ActionListenerList* broadcast = nullptr;
    {
        ScopedLock hold(broadcastLock);
        std::swap(broadcast, broadcastListeners);
    }
    delete broadcast;

    // Whatever is still queued is never delivered now: free it, and let any
    // thread waiting on a synchronous call go.
    native::failQueuedEvents();

    ScopedLock hold(listenerLock);
    std::unordered_map<const MessageListener*, uint64>().swap(liveListeners);
}

void MessageManager::registerListener(const MessageListener* listener)
{
    ScopedLock hold(listenerLock);
    // The serial is kept beside the address so that a message meant for an earlier listener at the
    // same address fails the check in isRegistered.
    liveListeners[listener] = listener->getListenerSerial();
}

void MessageManager::deregisterListener(const MessageListener* listener)
{
    ScopedLock hold(listenerLock);
    liveListeners.erase(listener);
}

bool MessageManager::isRegistered(const MessageListener* listener) const
{
    ScopedLock hold(listenerLock);
    return liveListeners.count(listener) != 0;
}

bool MessageManager::isRegistered(const MessageListener* listener, uint64 serial) const
{
    ScopedLock hold(listenerLock);
    auto found = liveListeners.find(listener);
    return found != liveListeners.end() && found->second == serial;
}

bool MessageManager::postMessageToQueue(Message* message)
{
    if (message == nullptr)
        return false;
    if (!quitMessagePosted.load() && native::postMessageToSystemQueue(message))
        return true;
    delete message;
    return false;
}

void MessageManager::deliverMessage(Message* message)
{
    if (message == nullptr)
        return;

    // isRegistered gives up listenerLock before the handler runs, so the lock is free while the
    // handler creates or deletes listeners.
    if (message->recipient != nullptr && isRegistered(message->recipient, message->recipientSerial))
    {
        callGuarded([&] { message->recipient->handleMessage(*message); });

        // The exchange clears the flag as it tests it, so the hide hook runs once for each time
        // the cursor was shown.
        if (waitCursorShown.exchange(false))
            if (auto hide = hideWaitCursorHook.load())
                hide();

        ++messageCounter;
        delete message;
    }
    else if (message->recipient == nullptr && message->intParameter1 == stopMessageMarker)
    {
        const bool terminate = message->intParameter2 > 0;
        delete message;
        stopReceived(terminate);
    }
    else
    {
        delete message; // its listener has gone
    }
}

void MessageManager::stopReceived(bool terminateProcess)
{
    // Stored first, so a thread that sees quitMessageReceived set also sees this value.
    terminateAfterLoop.store(terminateProcess);
    quitMessageReceived.store(true);
    // Events behind the stop message are never dispatched: free them now and
    // fail the calls that wait on them, rather than leaving callers stuck.
    native::failQueuedEvents();
}

void MessageManager::dispatchOne(bool returnIfNoneWaiting, bool& gotOne)
{
    DepthGuard depth(dispatchDepth);
    gotOne = false;
    callGuarded([&] { gotOne = native::dispatchNextSystemEvent(returnIfNoneWaiting); });
}

bool MessageManager::dispatchNextMessage()
{
    if (quitMessageReceived.load())
        return false;

    bool gotOne = false;
    dispatchOne(false, gotOne);
    // Also counts rounds in which nothing was delivered, and counts a delivered message a second
    // time; checkBusyCursor only looks for a change.
    ++messageCounter;
    return true;
}

void MessageManager::dispatchPendingMessages(int maxNumberOfMessagesToDispatch)
{
    // The flag is tested again each round because a dispatched event can be the stop message.
    for (int i = 0; i < maxNumberOfMessagesToDispatch && !quitMessageReceived.load(); ++i)
    {
        bool gotOne = false;
        dispatchOne(true, gotOne);
        if (!gotOne)
            break;
        ++messageCounter;
    }
}

void MessageManager::runDispatchLoop()
{
    while (!quitMessageReceived.load())
        dispatchNextMessage();
}

bool MessageManager::stopDispatchLoop(bool terminateProcessAfterwards)
{
    // Set before posting: postMessageToQueue refuses from here on, so the stop goes straight to
    // the native queue, and only the first caller sends one.
    if (quitMessagePosted.exchange(true))
        return false;

    auto* stop = new Message(stopMessageMarker, terminateProcessAfterwards ? 1 : 0, 0, nullptr);
    if (native::postMessageToSystemQueue(stop))
        return true;

    delete stop;
    return false;
}

bool MessageManager::onMessageThread() const noexcept { return pthread_equal(pthread_self(), messageThreadId) != 0; }

void* MessageManager::runOnMessageThread(MessageCallbackFunction* function, void* parameter)
{
    if (function == nullptr)
        return nullptr;
    // Waiting for this same thread to run the function would never end, so it is called directly.
    if (onMessageThread())
        return function(parameter);
    if (quitMessagePosted.load())
        return nullptr; // nobody would ever run it

    bool ran = false;
    return native::callOnMessageThread(function, parameter, ran);
}

void MessageManager::registerBroadcastListener(ActionListener* listener)
{
    ScopedLock hold(broadcastLock);
    if (broadcastListeners == nullptr)
        broadcastListeners = new ActionListenerList();
    broadcastListeners->addActionListener(listener);
}

void MessageManager::deregisterBroadcastListener(ActionListener* listener)
{
    ScopedLock hold(broadcastLock);
    if (broadcastListeners != nullptr)
        broadcastListeners->removeActionListener(listener);
}

void MessageManager::deliverBroadcastMessage(const String& message)
{
    // Held through the whole broadcast, so the destructor cannot take and delete the list
    // meanwhile.
    ScopedLock hold(broadcastLock);
    if (broadcastListeners != nullptr)
        broadcastListeners->broadcastAction(message);
}

void MessageManager::setBusyCursorHooks(const BusyCursorHooks& hooks) noexcept
{
    showWaitCursorHook.store(hooks.showWaitCursor);
    hideWaitCursorHook.store(hooks.hideWaitCursor);
    mouseButtonDownHook.store(hooks.isMouseButtonDown);
}

MessageManager::BusyCursorHooks MessageManager::getBusyCursorHooks() noexcept
{
    BusyCursorHooks hooks;
    hooks.showWaitCursor = showWaitCursorHook.load();
    hooks.hideWaitCursor = hideWaitCursorHook.load();
    hooks.isMouseButtonDown = mouseButtonDownHook.load();
    return hooks;
}

void MessageManager::checkBusyCursor()
{
    const uint32 now = Time::getCachedMillisecondCounter();
    auto buttonDownQuery = mouseButtonDownHook.load();
    const bool buttonDown = buttonDownQuery != nullptr && buttonDownQuery();
    const int counter = messageCounter.load();
    const int delay = timeBeforeWaitCursorMs.load();

    // Any failed condition restarts the timing in the else branch: a counter that moved, no
    // dispatch under way, a delay of 0 or less, a change time of 0, or a held mouse button.
    if (lastCounterSeen.load() == counter && dispatchDepth.load() > 0 && delay > 0 && lastCounterChangeTime.load() != 0
        && !buttonDown)
    {
        // Unsigned subtraction survives the clock wrapping: a change at 4294967000 and a now of
        // 204 give 500 ms, just enough for a delay of 500.
        if (static_cast<int64>(static_cast<uint32>(now - lastCounterChangeTime.load())) >= delay
            && !waitCursorShown.load())
        {
            // Stays set until deliverMessage clears it, so show is not called again during the
            // same wait.
            waitCursorShown.store(true);
            if (auto show = showWaitCursorHook.load())
                show();
        }
    }
    else
    {
        lastCounterChangeTime.store(now);
        lastCounterSeen.store(counter);
    }
}

} // namespace VOKA
