/*
 * Launches an Xvfb process, learns from a pipe which display it picked, and ends the process on
 * destruction. start() does all the work for both constructors and has two outcomes: displayName
 * is set while pid stays positive, or failure says why and pid is -1 after a failed spawn or wait.
 * isRunning() reads pid and displayName, and the destructor signals only a positive pid. A failed
 * start therefore has to reap its own child before it returns.
 */
#include "tests/support/XvfbServer.h"

#include "tests/support/WaitLimit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

extern char** environ;

namespace testsupport
{

XvfbServer& XvfbServer::shared()
{
    // Built on the first call and destroyed at normal process exit, which is when the destructor
    // stops the server.
    static XvfbServer server;
    return server;
}

XvfbServer::XvfbServer() { start("1280x1024x24"); }

XvfbServer::XvfbServer(const std::string& screen) { start(screen); }

XvfbServer::~XvfbServer()
{
    if (pid > 0)
    {
        kill(pid, SIGTERM);
        int status = 0;
        // A signal can interrupt the wait, so it is repeated on EINTR; otherwise the ended child
        // could be left unreaped.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {}
    }
}

namespace
{
/** What the server wrote to its error output, the last part of it. */
std::string readBack(int fd)
{
    std::string text;
    // The child wrote through a duplicate of this descriptor, which shares its file offset, so
    // reading starts only after a rewind. A descriptor of -1 gives empty text.
    if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0)
        return text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(got));
    constexpr size_t kept = 3000;
    // Keeps the end of the output: 5000 bytes become "..." followed by the last 3000.
    if (text.size() > kept)
        text = "..." + text.substr(text.size() - kept);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string describeEnd(int status)
{
    if (WIFEXITED(status))
        return "it exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("it was ended by signal ") + std::to_string(WTERMSIG(status)) + " ("
               + strsignal(WTERMSIG(status)) + ")";
    return "it ended";
}
} // namespace

void XvfbServer::start(const std::string& screen)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        failure = "no pipe";
        return;
    }
    // Its error output goes to a file that has no name, read back only when
    // it fails to start: why it failed is then in the test's report.
    const int errors = memfd_create("xvfb-errors", MFD_CLOEXEC);

    // Xvfb writes the display number it chose to descriptor 3 once it accepts clients.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends are close-on-exec, so the server inherits the write end only as descriptor 3.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errors >= 0)
        posix_spawn_file_actions_adddup2(&actions, errors, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    const char* argv[] = { "Xvfb",      "-displayfd", "3",        "-screen", "0",    screen.c_str(),
                           "-nolisten", "tcp",        "-noreset", "-ac",     nullptr };
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end: while it stayed open, the server's death would not
    // end the pipe and the loop below would run to its deadline.
    close(fds[1]);
    if (spawned != 0)
    {
        pid = -1;
        close(fds[0]);
        if (errors >= 0)
            close(errors);
        // posix_spawnp returns the error number, so the text is made from its result and not from
        // errno.
        failure = std::string("Xvfb could not be started: ") + std::strerror(spawned);
        return;
    }

    // It answers as soon as it is ready; the bound is for a loaded machine.
    // Its death closes the pipe and ends the wait at once.
    std::string number;
    bool timedOut = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitLimitMs);
    for (;;)
    {
        // Worked out afresh on each pass, so interrupted polls do not lengthen the total wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p { fds[0], POLLIN, 0 };
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[16];
        const ssize_t got = read(fds[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        timedOut = false;
        if (got <= 0)
            break;
        number.append(buffer, static_cast<size_t>(got));
        // The number may come in pieces: "1" and then "02\n" make 102, so reading goes on until
        // the newline.
        if (number.find('\n') != std::string::npos)
            break;
    }
    close(fds[0]);

    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
    {
        failure = "Xvfb did not report a display";
        if (timedOut)
            failure += " within " + std::to_string(waitLimitMs / 1000) + " s";
        if (!timedOut)
        {
            // The pipe closed as it ended: wait until it has quite gone.
            const int ending = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
            if (ending >= 0)
            {
                // A pidfd becomes readable when its process ends. Polling it bounds the wait and
                // leaves the exit status for waitpid below.
                pollfd p { ending, POLLIN, 0 };
                (void) poll(&p, 1, waitLimitMs);
                close(ending);
            }
        }
        int status = 0;
        // Returns 0 while the child still runs; it is then signalled and reaped in the other
        // branch.
        pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            failure += "; " + describeEnd(status);
        else
        {
            kill(pid, SIGTERM);
            while ((ended = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
            {}
            failure += "; it was still running (stopped now)";
        }
        // The child is reaped and its number may be reused, so the destructor must not signal it.
        pid = -1;
        const std::string written = readBack(errors);
        failure += written.empty() ? "; it wrote nothing" : "; it wrote:\n" + written;
        if (errors >= 0)
            close(errors);
        return;
    }
    if (errors >= 0)
        close(errors);
    // Set last, as this is what turns isRunning() true: "99\n" from the pipe ends up as ":99".
    displayName = ":" + number;
}

} // namespace testsupport
