/*
 * Runs the program as a child process with its own home, display and output file, and lets a test
 * wait for its log lines and its end. The constructor spawns it; afterwards pid is positive
 * exactly while the child has not been reaped. hasEnded reaps without blocking and stores the exit
 * status, which waitForExit and waitForLog rely on to notice an end. The log and the output are
 * read afresh from disk at each request, and marks are byte offsets into the log that separate new
 * text from old.
 */
#include "tests/app_e2e/ProgramUnderTest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace e2e
{

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ProgramUnderTest::ProgramUnderTest(const std::string& home, const std::string& workingFolder,
                                   const std::string& display)
    : logFolder(home + "/Library/Logs"), logPath(home + "/Library/Logs/BrevaluneLog.txt"),
      outputPath(home + "/program-output.txt")
{
    // Taken before the spawn, so that a wait from this mark ignores what earlier starts in the
    // same home logged but misses nothing of this one.
    startMark = getLogMark();
    const std::string runtime = home + "/run";
    (void) mkdir(runtime.c_str(), 0700);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry(*e);
        // rfind with position 0 matches only at the start of the entry. The inherited values are
        // dropped rather than followed by a second one, as a lookup may return the first of two
        // entries.
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0
            || entry.rfind("BREVALUNE_PLATFORM=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    env.push_back("DISPLAY=" + display);
    // The pointers refer into the strings of env, so env must be complete before they are taken: a
    // later push_back could move the strings. The null pointer ends the list for posix_spawn.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string program = BREVALUNE_EXECUTABLE;
    char* argv[] = { program.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The actions run in the child in the order added, so the output file is opened before the
    // change of folder. Appending keeps the output of earlier starts in the same home, and
    // descriptor 2 then shares this open file, which keeps both streams in the order written.
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The file choosers start in the working folder, as when started from a terminal.
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself instead of setting errno. On failure pid has no
    // defined value, so it is set to -1 to keep the destructor from signalling a foreign process.
    if (spawned != 0)
    {
        pid = -1;
        startFailure = program + " could not be started: " + std::strerror(spawned);
    }
}

ProgramUnderTest::~ProgramUnderTest()
{
    if (pid > 0)
    {
        // SIGKILL cannot be ignored, so the wait that follows ends, and it reaps the child so that
        // no zombie is left. A signal may interrupt the wait, hence the loop.
        kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {}
    }
}

bool ProgramUnderTest::hasEnded()
{
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
    {
        pid = -1;
        // A death by signal becomes 128 plus its number, as in a shell: SIGSEGV, 11, gives 139.
        // Neither form can be -1, which waitForExit uses for "not ended".
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return pid <= 0;
}

int ProgramUnderTest::waitForExit(int limitMs)
{
    if (pid <= 0)
        return exitStatus;
    // The process's own descriptor becomes readable when it ends.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return hasEnded() ? exitStatus : -1;
    pollfd p { fd, POLLIN, 0 };
    const int ready = poll(&p, 1, limitMs);
    close(fd);
    if (ready <= 0)
        return -1;
    // The descriptor only tells that the child ended; reaping it here fetches the status.
    hasEnded();
    return pid <= 0 ? exitStatus : -1;
}

std::string ProgramUnderTest::waitForCleanExit(int limitMs, int expectedStatus)
{
    const int status = waitForExit(limitMs);
    if (status == -1)
        return "the program did not end within " + std::to_string(limitMs / 1000) + " s";
    const std::string output = getOutput();
    // The output counts as well as the status, because the undefined-behaviour sanitizer by
    // default prints "runtime error" and lets the program go on, possibly to status 0.
    const bool reported =
        output.find("Sanitizer") != std::string::npos || output.find("runtime error") != std::string::npos;
    if (status != expectedStatus || reported)
        return "the program ended with status " + std::to_string(status) + (reported ? " and a report" : "");
    return {};
}

std::string ProgramUnderTest::getOutput() const { return readWholeFile(outputPath); }

std::string ProgramUnderTest::getLog() const { return readWholeFile(logPath); }

bool ProgramUnderTest::waitForLog(const std::string& text, size_t mark, int limitMs)
{
    auto found = [&] {
        const std::string log = getLog();
        return log.size() > mark && log.find(text, mark) != std::string::npos;
    };
    // The watch is set before the first look at the log, so a line written between the look and
    // the poll still wakes the loop. The descriptor is non-blocking so that the draining below can
    // stop when no events are left.
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const int watch =
        fd >= 0 ? inotify_add_watch(fd, logFolder.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO) : -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool ok = false;
    for (;;)
    {
        if ((ok = found()))
            break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || hasEnded())
            break;
        // A change of the log wakes us; the bound also covers a folder made after the watch.
        pollfd p { fd, POLLIN, 0 };
        // With 5000 ms left it sleeps at most 1000 ms with a watch and 50 ms without one; with 30
        // ms left, 30 ms either way. poll ignores a negative descriptor and then merely sleeps.
        if (poll(&p, 1, static_cast<int>(std::min<long long>(left, watch >= 0 ? 1000 : 50))) > 0)
        {
            // Unread events would make the next poll return at once and turn the wait into a busy
            // loop.
            char buffer[4096];
            while (read(fd, buffer, sizeof(buffer)) > 0)
            {}
        }
    }
    if (fd >= 0)
        close(fd);
    // Looks once more, as the program may have written the text just before it ended or the time
    // ran out.
    return ok || found();
}

std::string ProgramUnderTest::getLogTail(int lines) const
{
    const std::string log = getLog();
    size_t at = log.size();
    // Steps back one newline more than lines, since the first one found normally ends the last
    // line. For "a\nb\nc\n" and lines = 1 it stops at offsets 5 and then 3, giving "\nc\n". The
    // test for at > 0 keeps at - 1 from wrapping; a shorter log is returned whole.
    for (int i = 0; i <= lines && at > 0; ++i)
        at = log.rfind('\n', at - 1) == std::string::npos ? 0 : log.rfind('\n', at - 1);
    return log.substr(at);
}

std::string ProgramUnderTest::describeLastWords() const
{
    std::string text = "\n--- last lines of the program's log:\n" + getLogTail();
    const std::string output = getOutput();
    if (!output.empty())
        text += "\n--- the program's output (last 3000 bytes):\n"
                + output.substr(output.size() > 3000 ? output.size() - 3000 : 0);
    return text;
}

} // namespace e2e
