/*
 * Carries a quit signal in stages: onQuitSignal writes the signal number as one byte, watchSignals
 * blocks on the read end and posts an event for it, and stopLocked ends that thread with a zero
 * byte. The static route holds the pipe, the thread and the saved handlers, and routeLock
 * serialises starting and stopping. The queue is kept as a plain pointer, so routing must be
 * stopped before the queue is destroyed.
 */
#include "platform/events/EventQueue.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace platform::events
{
namespace
{

// The write end is read inside the signal handler, hence a plain int.
volatile sig_atomic_t signalPipeWrite = -1;

struct Route
{
    int pipeRead = -1;
    int pipeWrite = -1;
    EventQueue* queue = nullptr;
    pthread_t watcher {};
    bool watching = false;
    struct sigaction oldInt
    {};
    struct sigaction oldTerm
    {};
};

std::mutex routeLock;
Route route;

constexpr char stopByte = 0;

extern "C" void onQuitSignal(int signalNumber)
{
    // write() may change errno while the interrupted code is about to read it.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    if (signalPipeWrite >= 0)
    {
        [[maybe_unused]] const ssize_t written = ::write(signalPipeWrite, &byte, 1);
    }
    errno = savedErrno;
}

void* watchSignals(void* argument)
{
    auto* r = static_cast<Route*>(argument);
    for (;;)
    {
        char byte = 0;
        const ssize_t got = ::read(r->pipeRead, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // Signal numbers are nonzero (SIGINT arrives as 2), which leaves zero free to mean stop.
        if (got <= 0 || byte == stopByte)
            break;
        r->queue->post(quitRequestKind, nullptr);
    }
    return nullptr;
}

void stopLocked()
{
    if (!route.watching)
        return;

    sigaction(SIGINT, &route.oldInt, nullptr);
    sigaction(SIGTERM, &route.oldTerm, nullptr);
    signalPipeWrite = -1;

    const char byte = stopByte;
    while (::write(route.pipeWrite, &byte, 1) < 0 && errno == EINTR)
    {}
    // Joining comes before the closes and the reset because the watcher still uses pipeRead and
    // queue through its pointer to route.
    pthread_join(route.watcher, nullptr);

    ::close(route.pipeRead);
    ::close(route.pipeWrite);
    route = Route {};
}

} // namespace

bool routeQuitSignals(EventQueue& queue)
{
    std::lock_guard<std::mutex> hold(routeLock);
    stopLocked();

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;

    // Filled in before the thread starts: watchSignals reads these fields without taking
    // routeLock.
    route.pipeRead = fds[0];
    route.pipeWrite = fds[1];
    route.queue = &queue;

    // The watcher must not take the signals itself: block them while it is
    // created so that it inherits a mask without them.
    sigset_t quitSignals, previousMask;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quitSignals, &previousMask);
    const bool started = pthread_create(&route.watcher, nullptr, watchSignals, &route) == 0;
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);

    if (!started)
    {
        ::close(fds[0]);
        ::close(fds[1]);
        route = Route {};
        return false;
    }

    route.watching = true;
    // Set before the handlers are installed, so that the first signal already finds the pipe.
    signalPipeWrite = route.pipeWrite;

    struct sigaction action
    {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &route.oldInt);
    sigaction(SIGTERM, &action, &route.oldTerm);
    return true;
}

void stopRoutingQuitSignals()
{
    std::lock_guard<std::mutex> hold(routeLock);
    stopLocked();
}

} // namespace platform::events
