#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The process's queue of native events: what the message loop waits on.
// Plain C++ and POSIX only: nothing here knows the class library.
namespace platform::events
{

/** One queued event: a kind chosen by the poster and a pointer-sized payload
    that the receiver interprets (and, where the kind says so, frees). */
struct Event
{
    uint32_t kind = 0;
    void* payload = nullptr;
};

/** Kinds the queue itself produces; posters use their own kinds from 1 up to
    firstReservedKind - 1. */
enum ReservedKind : uint32_t
{
    firstReservedKind = 0xfff00000u,
    quitRequestKind = firstReservedKind, ///< SIGINT/SIGTERM or the desktop asked the application to quit
};

class EventQueue
{
public:
    virtual ~EventQueue() = default;

    /** Appends an event; callable from any thread. False when the queue has
        been closed: the caller still owns whatever the payload points to. */
    virtual bool post(uint32_t kind, void* payload) = 0;

    /** Takes the oldest event. With waitMs < 0 waits until one comes, with 0
        only looks, otherwise waits at most that many milliseconds. False when
        none came (time-out, a wake() or a closed queue). */
    virtual bool next(Event& event, int waitMs) = 0;

    /** Waits like next() for an event but leaves it queued; true when one is waiting. */
    virtual bool waitForEvent(int waitMs) = 0;

    /** Makes a waiting next() or waitForEvent() return at once. */
    virtual void wake() = 0;

    /** Refuses every later post and hands back what was still queued, oldest
        first, so the caller can free the payloads. */
    virtual std::vector<Event> closeAndDrain() = 0;

    /** True after closeAndDrain(). */
    virtual bool isClosed() const = 0;

    /** Number of events waiting now. */
    virtual size_t size() const = 0;

    /** How many times a wait has woken up so far (0 where the backend does
        not count): an idle wait must block, not turn. */
    virtual uint64_t getNumWakeUps() const { return 0; }
};

/** A queue kept in memory under a mutex and a condition variable: used by the
    tests and whenever there is no display to talk to. */
std::unique_ptr<EventQueue> createHeadlessQueue();

/** The backend picked for this process: BREVALUNE_PLATFORM=headless|x11
    forces one; otherwise the display backend when DISPLAY is set and
    available, else the headless queue. */
std::unique_ptr<EventQueue> createDefaultQueue();

/** Routes SIGINT and SIGTERM into the queue as quitRequestKind events. The
    handler only writes to a pipe; a watcher thread reads it and posts, so no
    lock is ever taken inside a signal handler. Returns false when the pipe
    or the watcher could not be made. Only one queue can be routed at a time;
    a new call replaces the previous route. */
bool routeQuitSignals(EventQueue& queue);

/** Restores the previous signal handlers and ends the watcher. */
void stopRoutingQuitSignals();

/** Something besides the posters that a polling queue serves on its waiting
    thread, such as a display connection. */
class NativeEventSource
{
public:
    virtual ~NativeEventSource() = default;

    /** The descriptor that becomes readable when native events arrive. */
    virtual int getPollDescriptor() = 0;

    /** Handles every native event already received or readable now, without
        blocking; true when at least one was handled. */
    virtual bool dispatchPending() = 0;
};

/** A queue whose waits poll an eventfd that posters write together with the
    native source's descriptor, so posted events and native events are served
    by the one thread that waits. Native events are handled inside next() and
    waitForEvent(), which then return (false when no posted event is waiting)
    so that the caller can look at its state again.

    With a source given, the queue serves that one (which must outlive it);
    with nullptr it serves whichever source setNativeEventSource() installed,
    if any. */
std::unique_ptr<EventQueue> createPollingQueue(NativeEventSource* source = nullptr);

/** Installs the process's native source (nullptr removes it) and wakes every
    polling queue so that it starts polling the new one. */
void setNativeEventSource(NativeEventSource* source);

/** Removes the process's native source if it is this one. */
void clearNativeEventSource(NativeEventSource* source);

/** The display backend this process uses, decided once from the environment:
    BREVALUNE_PLATFORM=headless|x11 forces one; otherwise X11 when DISPLAY is
    set and not empty. */
enum class DisplayBackend
{
    headless,
    x11
};
DisplayBackend chooseDisplayBackend();

} // namespace platform::events
