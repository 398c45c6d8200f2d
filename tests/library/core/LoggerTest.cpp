/*
 * Checks that log lines reach the one logger currently installed and are dropped when there is
 * none. RecordingLogger stores what it receives, and the fixture clears the shared global pointer
 * afterwards.
 */
#include "library/core/Logger.h"

#include <gtest/gtest.h>

#include <vector>

using VOKA::Logger;
using VOKA::String;

namespace
{

class RecordingLogger : public Logger
{
public:
    void logMessage(const String& message) override { lines.push_back(message); }

    std::vector<String> lines;
};

// Leaves no logger installed for the tests that follow.
struct LoggerTest : public ::testing::Test
{
    // The loggers are locals of the test bodies and already gone here, so the pointer must not
    // stay installed.
    ~LoggerTest() override { Logger::setCurrentLogger(nullptr); }
};

} // namespace

TEST_F(LoggerTest, WritingWithoutALoggerDoesNothing)
{
    Logger::setCurrentLogger(nullptr);
    Logger::writeToLog("nobody listens");

    RecordingLogger logger;
    Logger::setCurrentLogger(&logger);
    Logger::setCurrentLogger(nullptr);
    Logger::writeToLog("still nobody");
    EXPECT_TRUE(logger.lines.empty());
}

TEST_F(LoggerTest, LinesGoOnlyToTheNewestLogger)
{
    RecordingLogger first;
    RecordingLogger second;

    Logger::setCurrentLogger(&first);
    Logger::writeToLog("one");
    Logger::setCurrentLogger(&second);
    Logger::writeToLog("two");
    // An empty message still counts as a line.
    Logger::writeToLog(String());

    ASSERT_EQ(first.lines.size(), 1u);
    EXPECT_STREQ(first.lines[0], "one");
    ASSERT_EQ(second.lines.size(), 2u);
    EXPECT_STREQ(second.lines[0], "two");
    EXPECT_STREQ(second.lines[1], "");
}
