/*
 * Checks how programs are started and how their output is captured. The first three tests install
 * a RecordingBackend, so the argument list can be compared without running anything, while
 * SpawnBackend and runAndCapture start real programs. The backend is shared by the process. With
 * null set, backend() picks one from the environment variable at the time of the call.
 */
#include "platform/launch/Launcher.h"
#include "tests/support/WaitLimit.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace platform::launch;

namespace
{

/** Puts a recording backend in place for one test. */
struct Recording
{
    // The recorder is a member, so the destructor has to take it out of use before it is
    // destroyed.
    Recording() { setBackend(&recorder); }
    ~Recording() { setBackend(nullptr); }
    RecordingBackend recorder;
};

} // namespace

TEST(Launcher, OpensThroughXdgOpenWithOneArgument)
{
    Recording r;
    // The spaces, the semicolon and $(reboot) must all arrive unchanged inside one argument.
    const std::string tricky = "/home/u/my song; rm -rf ~ $(reboot).wav";
    EXPECT_TRUE(openWithDefaultApplication(tricky));
    ASSERT_EQ(r.recorder.starts.size(), 1u);
    EXPECT_EQ(r.recorder.starts[0], (std::vector<std::string> { "xdg-open", tricky }));

    // A start that reports failure is still recorded, so the count rises to 2 while the call gives
    // false.
    r.recorder.result = false;
    EXPECT_FALSE(openWithDefaultApplication("https://example.org/"));
    EXPECT_EQ(r.recorder.starts.size(), 2u);
}

TEST(Launcher, RefusesTargetsTheOpenerWouldReadAsOptions)
{
    Recording r;
    // An empty target or one with a leading dash is refused before the backend is reached.
    EXPECT_FALSE(openWithDefaultApplication(""));
    EXPECT_FALSE(openWithDefaultApplication("--manual"));
    EXPECT_TRUE(r.recorder.starts.empty());
}

TEST(Launcher, StartsOnlyProgramsGivenByAbsolutePath)
{
    Recording r;
    // The bare name is refused and not recorded, so the single start below is the one with the
    // absolute path.
    EXPECT_FALSE(startProgram("editor", { "/a.wav" }));
    EXPECT_TRUE(startProgram("/opt/editor/bin/editor", { "/a b.wav" }));
    ASSERT_EQ(r.recorder.starts.size(), 1u);
    EXPECT_EQ(r.recorder.starts[0], (std::vector<std::string> { "/opt/editor/bin/editor", "/a b.wav" }));
}

TEST(Launcher, SpawnBackendStartsRealProgramsAndReportsMissingOnes)
{
    SpawnBackend spawner;
    // The backend itself accepts a bare name; the rule about absolute paths belongs to
    // startProgram.
    EXPECT_TRUE(spawner.start({ "true" }));
    EXPECT_FALSE(spawner.start({ "/nonexistent/program-xq" }));
    EXPECT_FALSE(spawner.start({}));
}

TEST(Launcher, HeadlessRunsRecordInsteadOfStarting)
{
    const char* old = std::getenv("BREVALUNE_PLATFORM");
    // setenv may invalidate the pointer from getenv, so the value is copied first. Afterwards old
    // just tells whether the variable was set.
    const std::string saved = old != nullptr ? old : "";
    setenv("BREVALUNE_PLATFORM", "headless", 1);
    setBackend(nullptr);
    EXPECT_NE(dynamic_cast<RecordingBackend*>(&backend()), nullptr);
    setenv("BREVALUNE_PLATFORM", "x11", 1);
    EXPECT_NE(dynamic_cast<SpawnBackend*>(&backend()), nullptr);
    if (old != nullptr)
        setenv("BREVALUNE_PLATFORM", saved.c_str(), 1);
    else
        unsetenv("BREVALUNE_PLATFORM");
}

//==============================================================================
// Running a helper program and reading its answer

TEST(LauncherCapture, ReadsTheOutputOfAProgramThatEndsCleanly)
{
    const CapturedRun run = runAndCapture({ "/bin/echo", "one; $(two)" }, 1000, testsupport::waitLimitMs);
    EXPECT_TRUE(run.succeeded());
    EXPECT_EQ(run.output, "one; $(two)\n") << "arguments reach the program as they are, through no shell";
    EXPECT_EQ(run.signal, 0);
}

TEST(LauncherCapture, TellsHowAProgramEnded)
{
    struct Case
    {
        std::vector<std::string> arguments;
        // Upper limit for the output kept, in bytes. The yes row runs past its 5000 and is killed
        // with tooLong set.
        std::size_t cap;
        int timeoutMs;
        bool started, exited;
        int exitCode, signal;
        bool timedOut, tooLong;
    };
    // The sleep row allows 200 ms for 30 seconds of sleep, so it ends by SIGKILL with timedOut
    // set. The shell row dies by its own SIGSEGV with neither flag.
    const Case cases[] = {
        { { "/bin/false" }, 100, testsupport::waitLimitMs, true, true, 1, 0, false, false },
        { { "/bin/sh", "-c", "kill -SEGV $$" }, 100, testsupport::waitLimitMs, true, false, -1, SIGSEGV, false, false },
        { { "/bin/sleep", "30" }, 100, 200, true, false, -1, SIGKILL, true, false },
        { { "/usr/bin/yes" }, 5000, testsupport::waitLimitMs, true, false, -1, SIGKILL, false, true },
        { { "bin/echo", "relative" }, 100, testsupport::waitLimitMs, false, false, -1, 0, false, false },
        { { "/no/such/program" }, 100, testsupport::waitLimitMs, false, false, -1, 0, false, false },
    };
    for (const auto& c : cases)
    {
        const CapturedRun run = runAndCapture(c.arguments, c.cap, c.timeoutMs);
        SCOPED_TRACE(c.arguments[0]);
        EXPECT_EQ(run.started, c.started);
        EXPECT_EQ(run.exited, c.exited);
        // An exit code has a meaning only after a normal exit, so the -1 in the other rows is not
        // compared.
        if (c.exited)
        {
            EXPECT_EQ(run.exitCode, c.exitCode);
        }
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(run.timedOut, c.timedOut);
        EXPECT_EQ(run.outputTooLong, c.tooLong);
        EXPECT_LE(run.output.size(), c.cap);
        EXPECT_FALSE(run.succeeded());
    }
}

TEST(LauncherCapture, TheChildSeesNoOpenDescriptorOfOurs)
{
    // /proc/self is the process that reads it, here ls, so a descriptor inherited from the test
    // run would add a line.
    const CapturedRun run = runAndCapture({ "/bin/ls", "/proc/self/fd" }, 1000, testsupport::waitLimitMs);
    ASSERT_TRUE(run.succeeded());
    // 0, 1, 2 and the one ls opens to read the folder
    EXPECT_EQ(run.output, "0\n1\n2\n3\n");
}
