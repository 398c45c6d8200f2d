/*
 * Starts other programs with posix_spawn, either handing them off or waiting for their output.
 * openWithDefaultApplication and startProgram check their input, build an argument vector and pass
 * it to the backend in use, which spawns it or just records it. runAndCapture bypasses the
 * backend: it spawns, reads a pipe until end of file, time-out or cap, and then reaps the child
 * itself. Both spawning paths share detachChild, whose process group is what lets runAndCapture
 * kill a program together with its helpers.
 */
#include "platform/launch/Launcher.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::launch
{

namespace
{

// Null means that backend() falls back to defaultBackend(). Only the pointer is atomic; the object
// behind it belongs to whoever installed it.
std::atomic<Backend*> chosenBackend { nullptr };

// The environment is read on each call, but the two backends are made once, so starts noted by the
// recording one add up across calls.
Backend& defaultBackend()
{
    static SpawnBackend spawning;
    static RecordingBackend recording;

    const char* forced = std::getenv("BREVALUNE_PLATFORM");
    if (forced != nullptr && std::strcmp(forced, "headless") == 0)
        return recording;
    if (forced != nullptr && std::strcmp(forced, "x11") == 0)
        return spawning;

    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no desktop.
    const bool hasDesktop = (display != nullptr && *display != 0) || (wayland != nullptr && *wayland != 0);
    if (hasDesktop)
        return spawning;
    return recording;
}

} // namespace

namespace
{
/** What every child gets: none of our descriptors past stderr, default
    signal handling with nothing blocked, and a session (else a process
    group) of its own, so it can be stopped whole and never gets our signals. */
void detachChild(posix_spawn_file_actions_t& actions, posix_spawnattr_t& attributes)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // File actions run in the order they were added, so callers add theirs first: run earlier,
    // this would close the pipe end that runAndCapture still has to duplicate.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    // The mask and the default set above take effect only through these flags.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#else
    // The group attribute is left at its default of 0, which makes the child the leader of a new
    // group. Either branch thus gives a group numbered like the child, as kill(-child) needs.
    flags |= POSIX_SPAWN_SETPGROUP;
#endif
    posix_spawnattr_setflags(&attributes, flags);
}
} // namespace

bool SpawnBackend::start(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments[0].empty())
        return false;

    // The pointers lead into the caller's strings, which outlive the spawn call; the vector must
    // end with a null pointer.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (posix_spawnattr_init(&attributes) != 0)
    {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }

    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    detachChild(actions, attributes);

    pid_t child = 0;
    // The p variant searches PATH when the name has no slash, which is how a bare "xdg-open" is
    // found.
    const int failure = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0)
        return false;

    // Reap the child whenever it ends, so that no zombie stays behind.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {}
    }).detach();
    return true;
}

bool RecordingBackend::start(const std::vector<std::string>& arguments)
{
    starts.push_back(arguments);
    return result;
}

Backend& backend()
{
    if (Backend* b = chosenBackend.load())
        return *b;
    return defaultBackend();
}

void setBackend(Backend* replacement) { chosenBackend.store(replacement); }

bool openWithDefaultApplication(const std::string& target)
{
    if (target.empty() || target[0] == '-')
        return false;
    return backend().start({ "xdg-open", target });
}

// Insisting on a leading slash keeps the spawning backend from searching PATH for the name. The
// path becomes argument 0, ahead of the given ones.
bool startProgram(const std::string& programPath, const std::vector<std::string>& arguments)
{
    if (programPath.empty() || programPath[0] != '/')
        return false;
    std::vector<std::string> all;
    all.reserve(arguments.size() + 1);
    all.push_back(programPath);
    all.insert(all.end(), arguments.begin(), arguments.end());
    return backend().start(all);
}

namespace
{

void closeQuietly(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace

// Each return before the spawn succeeds leaves started false and the other fields at their
// defaults.
CapturedRun runAndCapture(const std::vector<std::string>& arguments, std::size_t maxOutputBytes, int timeoutMs)
{
    CapturedRun run;
    if (arguments.empty() || arguments[0].empty() || arguments[0][0] != '/')
        return run;

    int pipeEnds[2] = { -1, -1 };
    // Close-on-exec keeps both ends out of programs started elsewhere in the process; the
    // duplicate made on descriptor 1 does not inherit that flag.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return run;

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
    {
        closeQuietly(pipeEnds[0]);
        closeQuietly(pipeEnds[1]);
        return run;
    }
    if (posix_spawnattr_init(&attributes) != 0)
    {
        posix_spawn_file_actions_destroy(&actions);
        closeQuietly(pipeEnds[0]);
        closeQuietly(pipeEnds[1]);
        return run;
    }

    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    detachChild(actions, attributes);

    pid_t child = 0;
    const int failure = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end must go, or the read below would never see end of file.
    closeQuietly(pipeEnds[1]);
    if (failure != 0)
    {
        closeQuietly(pipeEnds[0]);
        return run;
    }
    run.started = true;

    // A steady clock keeps changes of the system time from moving the deadline. A time-out of 0 or
    // less has passed by the first check, so the program is killed at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    bool mustKill = false;
    char buffer[4096];
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            run.timedOut = mustKill = true;
            break;
        }
        pollfd p { pipeEnds[0], POLLIN, 0 };
        // Waiting at most a second at a time keeps the value within int; the loop then works out
        // the rest anew.
        const int ready = poll(&p, 1, (int) std::min<long long>(left.count(), 1000));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
        {
            mustKill = true;
            break;
        }
        if (ready == 0)
            continue;
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // every writer has closed its end
        // Output that exactly fills the cap is still accepted. With a cap of 5000 and 4000 bytes
        // held, a read of 4096 adds 1000 and stops. The output never exceeds the cap, so the
        // subtraction cannot wrap.
        if (run.output.size() + (std::size_t) got > maxOutputBytes)
        {
            run.output.append(buffer, maxOutputBytes - run.output.size());
            run.outputTooLong = mustKill = true;
            break;
        }
        run.output.append(buffer, (std::size_t) got);
    }
    // The child has not been waited for yet, so its number cannot have passed to another process.
    if (mustKill)
    {
        // the whole group: a helper the program started goes with it (and
        // before its pipe closes, so that it ends by this signal)
        ::kill(-child, SIGKILL);
        ::kill(child, SIGKILL);
    }
    closeQuietly(pipeEnds[0]);

    int status = 0;
    pid_t reaped = 0;
    for (;;)
    {
        reaped = waitpid(child, &status, 0);
        if (reaped >= 0 || errno != EINTR)
            break;
    }
    if (reaped == child)
    {
        if (WIFEXITED(status))
        {
            // A program that ends by itself just as the kill is decided keeps its exit code but
            // does not count as exited, so succeeded() stays false.
            run.exited = !mustKill;
            run.exitCode = WEXITSTATUS(status);
        }
        else if (WIFSIGNALED(status))
        {
            run.signal = WTERMSIG(status);
        }
    }
    return run;
}

} // namespace platform::launch
