#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e
{

/** One run of the real brevalune executable, started as a user's desktop
    would start it: its own HOME and XDG_RUNTIME_DIR, a working folder, the
    test's X display. What it prints (sanitiser reports among it) goes to a
    file the test reads back. */
class ProgramUnderTest
{
public:
    ProgramUnderTest(const std::string& home, const std::string& workingFolder, const std::string& display);
    ~ProgramUnderTest();

    ProgramUnderTest(const ProgramUnderTest&) = delete;
    ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

    /** Empty when it started, else why not. */
    const std::string& getStartFailure() const { return startFailure; }

    bool hasEnded();
    /** The exit status once ended within the limit (a signal reads 128 + its
        number); -1 while it still runs. */
    int waitForExit(int limitMs);
    /** Waits for the program to end by itself: empty when it ended with
        that status (0 unless told) and no sanitiser report, otherwise what
        went wrong. */
    std::string waitForCleanExit(int limitMs, int expectedStatus = 0);
    /** What it wrote to stdout and stderr so far. */
    std::string getOutput() const;

    std::string getLog() const;
    /** The length of the log now: a mark to search for lines written after it. */
    size_t getLogMark() const { return getLog().size(); }
    /** The mark from before this run started: the log goes on from the last run. */
    size_t getStartMark() const { return startMark; }
    /** Waits, woken by changes of the log's folder, until the log holds the
        text after the mark; false after the limit or when the program ends. */
    bool waitForLog(const std::string& text, size_t mark, int limitMs);
    /** The last lines of the log, for a failure message. */
    std::string getLogTail(int lines = 25) const;
    /** The log's last lines and the end of what the program printed, headed
        for the end of a failure message. */
    std::string describeLastWords() const;

private:
    std::string logFolder, logPath, outputPath;
    pid_t pid = -1;
    int exitStatus = -1;
    size_t startMark = 0;
    std::string startFailure;
};

std::string readWholeFile(const std::string& path);

} // namespace e2e
