// scripts/install-deps.sh run against stand-ins for apt-get and dpkg-query:
// another package manager holding the lock makes it wait, not fail.
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns void because ASSERT_EQ can only be used in a void function; a failed assertion leaves
// this helper, not its caller.
void writeExecutable(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of this statement, so the text is complete on disk
    // before the mode is set and the file is run.
    std::ofstream(path, std::ios::trunc) << text;
    ASSERT_EQ(chmod(path.c_str(), 0700), 0);
}

// A final line break adds no empty entry, and empty text gives no entries, so the size of the
// result is an exact count of lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        result.push_back(line);
    return result;
}

class InstallDepsScriptTest : public ::testing::Test
{
protected:
    testsupport::TempHome home;
    // Built from home, so it has to stay declared after it.
    std::string bin = home.file("bin");

    void SetUp() override
    {
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        // nothing is installed, and we are root (no sudo)
        writeExecutable(bin + "/dpkg-query", "#!/bin/sh\nexit 1\n");
        writeExecutable(bin + "/id", "#!/bin/sh\necho 0\n");
        // apt-get notes its arguments; "locked" holds how many more calls find
        // the lock taken ("always": every one), "broken" makes it fail otherwise
        writeExecutable(bin + "/apt-get",
                        "#!/bin/sh\n"
                        "echo \"$*\" >> \"$FAKE_APT/calls\"\n"
                        "if [ -e \"$FAKE_APT/broken\" ]; then echo 'E: Unable to locate package' >&2; "
                        "exit 100; fi\n"
                        "n=$(cat \"$FAKE_APT/locked\" 2>/dev/null || echo 0)\n"
                        "if [ \"$n\" != always ]; then\n"
                        "  [ \"$n\" -gt 0 ] || exit 0\n"
                        "  echo $((n - 1)) > \"$FAKE_APT/locked\"\n"
                        "fi\n"
                        "echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by "
                        "process 4242 (apt-get)' >&2\n"
                        "exit 100\n");
    }

    /** Runs the script with the stand-ins first on the path; its exit status. */
    int run(const std::string& lockTimeout)
    {
        const std::string script = std::string(BREVALUNE_SOURCE_DIR) + "/scripts/install-deps.sh";
        std::vector<std::string> env { "PATH=" + bin + ":/usr/bin:/bin", "FAKE_APT=" + home.path(),
                                       "BREVALUNE_APT_LOCK_TIMEOUT=" + lockTimeout, "BREVALUNE_APT_LOCK_RETRY_PAUSE=0",
                                       "HOME=" + home.path() };
        std::vector<char*> envp, argv;
        // envp points into the strings of env, so env must not change between here and the spawn.
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string bash = "/bin/bash";
        argv = { bash.data(), const_cast<char*>(script.c_str()), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // With an empty standard input, a command that asks a question gets end of file instead of
        // waiting at a terminal.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, home.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, home.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = 0;
        const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(failed, 0);
        int status = 0;
        while (waitpid(child, &status, 0) < 0)
        {}
        // A normal exit status lies between 0 and 255, so -1 for a child ended by a signal cannot
        // be mistaken for one.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // One entry per apt-get call, oldest first. A missing file reads as empty text, so no calls
    // give an empty list.
    std::vector<std::string> calls() { return lines(readFile(home.file("calls"))); }
    std::string errors() { return readFile(home.file("err")); }
};
} // namespace

TEST_F(InstallDepsScriptTest, ALockHeldByAnotherPackageManagerIsWaitedForAndTheInstallGoesOn)
{
    // The first update finds 2 and leaves 1, the second finds 1 and leaves 0, the third succeeds,
    // and the install succeeds after it: four calls, the first three of them updates.
    std::ofstream(home.file("locked")) << "2\n";
    EXPECT_EQ(run("900"), 0) << errors();

    const auto c = calls();
    ASSERT_EQ(c.size(), 4u) << errors();
    for (size_t i = 0; i < c.size(); ++i)
    {
        SCOPED_TRACE(c[i]);
        EXPECT_EQ(c[i].rfind("-o DPkg::Lock::Timeout=", 0), 0u) << "apt-get itself waits for the lock";
        // The prefix checked above is 23 characters long, so this reads the number right after the
        // equals sign.
        EXPECT_GT(std::atoi(c[i].c_str() + 23), 0);
        EXPECT_NE(c[i].find(i < 3 ? " update" : " install -y"), std::string::npos);
    }
}

TEST_F(InstallDepsScriptTest, ALockStillHeldAfterTheTimeOutFailsWithAClearMessageAndInstallsNothing)
{
    std::ofstream(home.file("locked")) << "always\n";
    EXPECT_EQ(run("0"), 75);
    EXPECT_NE(errors().find("another package manager has held the package lock for 0 s; nothing was installed"),
              std::string::npos)
        << errors();
    const auto c = calls();
    // A time-out of 0 allows a single attempt, and that one call is the update, so no install was
    // tried.
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NE(c[0].find(" update"), std::string::npos);
}

TEST_F(InstallDepsScriptTest, AnyOtherFailureEndsTheScriptAtOnce)
{
    std::ofstream(home.file("broken")) << "\n";
    // The status is apt-get's own 100, not the 75 of a lock that stayed taken.
    EXPECT_EQ(run("900"), 100);
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_NE(errors().find("Unable to locate package"), std::string::npos);
    EXPECT_EQ(errors().find("package lock"), std::string::npos);
}
