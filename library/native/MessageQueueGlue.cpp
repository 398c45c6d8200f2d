/*
 * Carries messages, cross-thread calls and document requests through the platform's event queue as
 * kinds with raw payload pointers. A successful post hands the payload to the queue; a refused one
 * leaves it with the poster. Whoever takes the event out then frees the payload or passes it on:
 * dispatchNextSystemEvent() during normal running, dispose() once failQueuedEvents() has closed
 * the queue. A new kind that owns memory therefore needs a case in both switches.
 */
#include "library/native/MessageQueueGlue.h"

#include "library/core/Application.h"
#include "library/core/GuardedCall.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace VOKA::native
{
namespace
{

// Shared by the waiting caller and the queued event, so it lives until both have let go of it. The
// function and parameter are set before posting; the outcome is written by finish() under the
// lock.
struct CallRecord
{
    MessageCallbackFunction* function = nullptr;
    void* parameter = nullptr;
    void* result = nullptr;
    bool done = false;
    bool ran = false;

    std::mutex lock;
    std::condition_variable finished;

    void finish(void* value, bool hasRun)
    {
        std::lock_guard<std::mutex> hold(lock);
        result = value;
        ran = hasRun;
        done = true;
        finished.notify_all();
    }
};

using CallHandle = std::shared_ptr<CallRecord>;

void runCall(CallHandle* handle)
{
    // Taking the record out and freeing the handle first means that no way out of the call can
    // leak the handle.
    CallHandle record(std::move(*handle));
    delete handle;

    // A call that threw, or a thread cancellation unwinding through it,
    // still releases its caller, with a null result.
    struct Release
    {
        CallRecord& call;
        void* result = nullptr;
        bool ran = false;
        ~Release() { call.finish(result, ran); }
    } release { *record };

    callGuarded([&] {
        // ran is set only after the function has returned, so a throw leaves it false and the
        // result null.
        release.result = record->function(record->parameter);
        release.ran = true;
    });
}

void openDocuments(std::vector<std::string>* paths)
{
    std::unique_ptr<std::vector<std::string>> owned(paths);
    // Each path quoted with its own quotes escaped, so that no file name can
    // add or split arguments.
    String joined;
    for (const auto& path : *owned)
    {
        if (path.empty())
            continue;
        if (joined.isNotEmpty())
            joined += " ";
        joined += VOKAApplication::quoteArgument(String(path.c_str()));
    }

    if (joined.isNotEmpty())
        if (auto* app = VOKAApplication::getInstance())
            app->secondInstanceStarted(joined);
}

void dispose(const platform::events::Event& event)
{
    switch (event.kind)
    {
        case deliverMessageKind: delete static_cast<Message*>(event.payload); break;
        case callFunctionKind:
        {
            // Without finish() the caller would stay blocked in callOnMessageThread(), which waits
            // without a time limit.
            std::unique_ptr<CallHandle> handle(static_cast<CallHandle*>(event.payload));
            (*handle)->finish(nullptr, false);
            break;
        }
        case openDocumentsKind: delete static_cast<std::vector<std::string>*>(event.payload); break;
        default: break;
    }
}

} // namespace

platform::events::EventQueue& messageQueue()
{
    // Never destroyed: posts may come from threads still running at exit.
    static platform::events::EventQueue* const queue = platform::events::createDefaultQueue().release();
    return *queue;
}

void installEventHandlers() { messageQueue(); }

bool postMessageToSystemQueue(Message* message) { return messageQueue().post(deliverMessageKind, message); }

bool waitForSystemEvent(int waitMs) { return messageQueue().waitForEvent(waitMs); }

bool dispatchNextSystemEvent(bool returnIfNoneWaiting)
{
    platform::events::Event event;
    if (!messageQueue().next(event, returnIfNoneWaiting ? 0 : -1))
        return false;

    switch (event.kind)
    {
        case deliverMessageKind:
            if (auto* manager = MessageManager::getInstance())
                manager->deliverMessage(static_cast<Message*>(event.payload));
            else
                delete static_cast<Message*>(event.payload);
            break;

        case callFunctionKind: runCall(static_cast<CallHandle*>(event.payload)); break;

        case openDocumentsKind: openDocuments(static_cast<std::vector<std::string>*>(event.payload)); break;

        case platform::events::quitRequestKind:
            if (auto* app = VOKAApplication::getInstance())
                app->quitRequested();
            break;

        default: break;
    }
    // True even for an unknown kind or a quit request with no application, since an event was
    // taken from the queue.
    return true;
}

// Must not be called from the thread that dispatches the events: it would block waiting for
// itself.
void* callOnMessageThread(MessageCallbackFunction* function, void* parameter, bool& ran)
{
    auto record = std::make_shared<CallRecord>();
    record->function = function;
    record->parameter = parameter;

    auto* handle = new CallHandle(record);
    if (!messageQueue().post(callFunctionKind, handle))
    {
        delete handle;
        ran = false;
        return nullptr;
    }

    std::unique_lock<std::mutex> hold(record->lock);
    // The done flag covers a call that finished before the wait began, as well as spurious
    // wake-ups.
    record->finished.wait(hold, [&] { return record->done; });
    ran = record->ran;
    return record->result;
}

void failQueuedEvents()
{
    for (const auto& event : messageQueue().closeAndDrain())
        dispose(event);
}

bool postOpenDocuments(const std::vector<std::string>& paths)
{
    auto* payload = new std::vector<std::string>(paths);
    if (messageQueue().post(openDocumentsKind, payload))
        return true;
    delete payload;
    return false;
}

} // namespace VOKA::native
