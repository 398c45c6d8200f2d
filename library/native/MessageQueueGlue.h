#pragma once

#include "library/core/MessageManager.h"
#include "platform/events/EventQueue.h"

#include <string>
#include <vector>

// The message manager's native side: its events travel through the
// platform's event queue.
namespace VOKA::native
{

enum MessageEventKind : uint32_t
{
    deliverMessageKind = 1, ///< payload: a VOKA::Message*, owned by the queue until delivered
    callFunctionKind = 2,   ///< payload: a call record, see callOnMessageThread()
    openDocumentsKind = 3,  ///< payload: a std::vector<std::string>* of paths, freed on delivery
};

/** The process's event queue, made on first use. */
platform::events::EventQueue& messageQueue();

/** Sets up the queue (called when the message manager is made). */
void installEventHandlers();

/** Wraps a message in an event; false when the queue refuses it (the caller
    still owns the message). */
bool postMessageToSystemQueue(Message* message);

/** Takes one event and handles it: messages go to the manager, calls run,
    quit requests and opened documents go to the running application. False
    when no event came. */
bool dispatchNextSystemEvent(bool returnIfNoneWaiting);

/** Waits up to waitMs (negative: for ever) until an event is queued, leaving
    it there. */
bool waitForSystemEvent(int waitMs);

/** Posts a call and waits until the message thread has run it. ran is false
    (and the result null) when it could not be posted or the loop stopped
    before reaching it. */
void* callOnMessageThread(MessageCallbackFunction* function, void* parameter, bool& ran);

/** Closes the queue and disposes of what is left in it: messages are
    deleted, waiting calls are failed. */
void failQueuedEvents();

/** Posts an open-documents request as a desktop would. */
bool postOpenDocuments(const std::vector<std::string>& paths);

} // namespace VOKA::native
