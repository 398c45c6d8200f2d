/*
 * Checks the log file by running the real logging calls in a temporary home and reading back the
 * bytes on disk. Tests either start without a log or plant one first, call startLogging, write
 * through Logger or logException, and compare the file with text built by the fixture's helpers.
 * Logging is global state, so the fixture stops it after each test, before the base class drops
 * the settings. The cases cover the banner, trimming of an old log, a read error, concurrent
 * writers and a path that cannot be opened.
 */
#include "misc/Log.h"
#include "tests/misc/ShellTestFixture.h"

#include "library/core/File.h"
#include "library/core/Logger.h"
#include "tests/support/FailingReads.h"

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

using namespace VOKA;

namespace
{
class LogTest : public shelltest::ShellTest
{
protected:
    void TearDown() override
    {
        // Some tests have already stopped logging by now, so a second stop has to be harmless.
        stopLogging();
        ShellTest::TearDown();
    }

    std::string logPath() const { return home.file("Library/Logs/BrevaluneLog.txt"); }

    /** numLines lines of roughly equal length, each ending in lineBreak, the
        whole exactly totalBytes long; line i starts with "L<i>:". */
    static std::vector<std::string> makeLines(int numLines, size_t totalBytes, const std::string& lineBreak)
    {
        std::vector<std::string> lines;
        size_t used = 0;
        for (int i = 0; i < numLines; ++i)
        {
            const size_t remaining = totalBytes - used;
            // Shares the bytes still left among the lines still to come: for 131072 bytes in 1000
            // lines ending in one character, the first line gets 131 - 1 = 130 characters.
            // Rounding is carried forward, so the last line brings the total to the exact byte
            // count.
            size_t length = remaining / (size_t) (numLines - i) - lineBreak.size();
            if (i == numLines - 1)
                length = remaining - lineBreak.size();
            std::string line = "L" + std::to_string(i) + ":";
            line.resize(length, '.');
            used += line.size() + lineBreak.size();
            lines.push_back(line);
        }
        return lines;
    }

    // Joins the lines from index from onwards; finalBreak decides whether the last one also gets a
    // separator.
    static std::string joinLines(const std::vector<std::string>& lines, size_t from, const std::string& sep,
                                 bool finalBreak)
    {
        std::string s;
        for (size_t i = from; i < lines.size(); ++i)
            s += lines[i] + (i + 1 < lines.size() || finalBreak ? sep : "");
        return s;
    }

    static const std::string& stars()
    {
        static const std::string s(58, '*');
        return s;
    }
};
} // namespace

TEST_F(LogTest, StartWritesTheBannerWithCrLfLinesAndCreatesTheMissingFolder)
{
    // Shows that the folder found later was made by startLogging and not by the fixture.
    ASSERT_FALSE(File(home.file("Library/Logs").c_str()).exists());

    startLogging();
    const std::string log = readFile(logPath());

    const std::regex banner("\r\n\\*{58}\r\nBrevalune log started: \\d{1,2} [A-Z][a-z]{2} \\d{4} "
                            "\\d{1,2}:\\d{2}:\\d{2} (am|pm)\r\n\r\n");
    // regex_match has to cover the whole file, so stray text before or after the banner fails too.
    EXPECT_TRUE(std::regex_match(log, banner)) << log;
}

TEST_F(LogTest, LinesAndExceptionReportsAreOnDiskWhenWriteToLogReturns)
{
    startLogging();
    // The size so far is where the new text starts, which keeps the banner out of the comparison.
    const size_t before = readFile(logPath()).size();

    Logger::writeToLog("step 1..");
    logException("x", 42);

    // Read while logging is still running, so text held back in a buffer until the stop would be
    // missing here.
    EXPECT_EQ(readFile(logPath()).substr(before), "step 1..\r\n! exception: x, 42\r\n");

    stopLogging();
    Logger::writeToLog("after the end");
    EXPECT_EQ(readFile(logPath()).find("after the end"), std::string::npos);
}

TEST_F(LogTest, TrimsOnlyPastTheLimitToTheLast800LinesWithCrLfBreaks)
{
    struct Case
    {
        const char* what;
        int lines;
        size_t bytes;
        const char* lineBreak;
        // Index of the first line that survives: 1000 - 800 = 200, or 0 when there are fewer than
        // 800 lines.
        size_t firstKept;
        bool rewritten;
    };
    const Case cases[] = {
        { "at the limit stays whole", 1000, 131072, "\n", 0, false },
        { "one byte over keeps the last 800", 1000, 131073, "\n", 200, true },
        { "500 lines keep their content", 500, 131073, "\n", 0, true },
        { "CR and CR LF breaks count too", 1000, 131073, "\r", 200, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto lines = makeLines(c.lines, c.bytes, c.lineBreak);
        const std::string original = joinLines(lines, 0, c.lineBreak, true);
        // The cases differ by a single byte around the limit, so the generated text must have
        // exactly the intended size.
        ASSERT_EQ(original.size(), c.bytes);

        EXPECT_TRUE(File(home.file("Library/Logs").c_str()).createDirectory());
        writeFile(logPath(), original);

        startLogging();
        stopLogging();

        const std::string log = readFile(logPath());
        // The generated lines hold no asterisks, so the first run of them belongs to the new
        // banner.
        const size_t banner = log.find(stars());
        ASSERT_NE(banner, std::string::npos);
        const std::string kept = log.substr(0, banner);

        if (c.rewritten)
            // The banner's empty line ends the last kept line: no blank line
            // stands before the asterisks.
            EXPECT_EQ(kept, joinLines(lines, c.firstKept, "\r\n", false) + "\r\n");
        else
            EXPECT_EQ(kept, original + "\r\n");
    }
}

TEST_F(LogTest, ALogThatFailsToReadPartWayIsNotCutToWhatWasRead)
{
    const auto lines = makeLines(1000, 131073, "\n");
    const std::string original = joinLines(lines, 0, "\n", true);
    EXPECT_TRUE(File(home.file("Library/Logs").c_str()).createDirectory());
    writeFile(logPath(), original);

    {
        testsupport::FailingReads diskError(logPath(), (std::int64_t) original.size() / 2);
        startLogging();
        // Without this check the test would also pass if the fault had never struck. The block
        // ends the fault before the log is read back below.
        EXPECT_GT(diskError.faultsMade(), 0);
    }
    stopLogging();

    const std::string log = readFile(logPath());
    ASSERT_GE(log.size(), original.size());
    EXPECT_EQ(log.substr(0, original.size()), original) << "the log was trimmed from half of it";
}

TEST_F(LogTest, LinesFromFourThreadsAtOnceNeverInterleave)
{
    startLogging();
    const size_t before = readFile(logPath()).size();

    const int perThread = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                Logger::writeToLog(String::format("thread %d line %d ", t, i) + String::repeat("abcdefgh", 40));
        });
    for (auto& th : threads)
        th.join();

    std::istringstream in(readFile(logPath()).substr(before));
    // getline removes the line feed but leaves the carriage return, so the pattern has to end with
    // it.
    const std::regex line("thread \\d line \\d+ (abcdefgh){40}\r");
    std::string text;
    int count = 0;
    while (std::getline(in, text))
    {
        EXPECT_TRUE(std::regex_match(text, line)) << text;
        ++count;
    }
    // The pattern finds mixed lines; the count finds lost ones.
    EXPECT_EQ(count, 4 * perThread);
}

TEST_F(LogTest, ALogThatCannotBeOpenedLeavesTheLoggerSilent)
{
    EXPECT_TRUE(File(logPath().c_str()).createDirectory()); // a folder where the file should be

    startLogging();
    Logger::writeToLog("nowhere");
    logException("y", 1);

    EXPECT_TRUE(File(logPath().c_str()).isDirectory());
}
