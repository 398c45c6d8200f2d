/*
 * Checks how AcceleratorTable finds commands by description, runs them and lists the keys bound to
 * them. The command functions append to one log, calls(), which the tests compare with what they
 * expect. SetUp empties that log but does not reset the table, which comes from getInstance(), so
 * the tests use different descriptions and the last one takes its bindings away again.
 */
#include "tests/support/TestSelectables.h"
#include "ui/AcceleratorTable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{

std::vector<std::string>& calls()
{
    static std::vector<std::string> log;
    return log;
}

void recordCommand(const String& description) { calls().emplace_back(description.toCString()); }
void otherCommand(const String&) { calls().emplace_back("other"); }
void throwingCommand(const String&) { throw std::runtime_error("command failed"); }
void keyStateCommand(const String& d, bool down, int ms)
{
    // For "scrub", true and 0 this logs "scrub down 0".
    calls().push_back(std::string(d.toCString()) + (down ? " down " : " up ") + std::to_string(ms));
}

class AcceleratorTableTest : public ::testing::Test
{
protected:
    AcceleratorTable& table = *AcceleratorTable::getInstance();
    void SetUp() override { calls().clear(); }
};

TEST_F(AcceleratorTableTest, CommandsRunByDescription)
{
    // Registered in lower case with spaces around it, yet found without them and in another case.
    // The command receives the text of the call, including the "(7)", not the registered one.
    table.addCommand("  jump to marker ", recordCommand, 0);

    EXPECT_TRUE(table.invokeCommand("Jump To Marker"));
    EXPECT_TRUE(table.invokeCommand("jump to marker (7)"));
    EXPECT_FALSE(table.invokeCommand("no such command"));
    EXPECT_FALSE(table.invokeCommand(""));
    EXPECT_EQ(calls(), (std::vector<std::string> { "Jump To Marker", "jump to marker (7)" }));

    // Registering a description again replaces the command.
    table.addCommand("JUMP TO MARKER", otherCommand, 0);
    table.invokeCommand("jump to marker");
    EXPECT_EQ(calls().back(), "other");

    // A null function leaves nothing to find under that description.
    table.addCommand("ignored", nullptr, 0);
    EXPECT_EQ(table.findCommand("ignored"), nullptr);
}

TEST_F(AcceleratorTableTest, KeyStateCommandsLookLikeAPressAndARelease)
{
    table.addKeyStateCommand("scrub", keyStateCommand, 1);
    EXPECT_TRUE(table.invokeCommand("scrub"));
    // One invocation makes two calls, down with 0 and then up with 50.
    EXPECT_EQ(calls(), (std::vector<std::string> { "scrub down 0", "scrub up 50" }));
}

TEST_F(AcceleratorTableTest, AThrowingCommandIsLoggedAndStillCountsAsRun)
{
    // Has to exist before the command runs in order to catch its log line.
    testsupport::LogRecorder log;
    table.addCommand("explode", throwingCommand, 0);
    EXPECT_TRUE(table.invokeCommand("explode"));
    EXPECT_TRUE(log.contains("! exception: ui/AcceleratorTable, 335"));
}

TEST_F(AcceleratorTableTest, KeyTextsOfACommand)
{
    table.addKeyMapping(0, 'd', "duplicate", true);
    // Compared in upper case, so the test does not depend on the case in which the key is written.
    EXPECT_EQ(table.getKeyTextsForCommand("duplicate").toUpperCase(), String("D"));

    table.addKeyMapping(1, 'k', "duplicate", false);
    // With two keys bound, the text is a list separated by commas.
    const String both(table.getKeyTextsForCommand("duplicate"));
    EXPECT_NE(both.indexOfChar(','), -1);

    EXPECT_EQ(table.getKeyTextsForCommand("Duplicate"), String()); // exact description only
    EXPECT_EQ(table.getKeyTextsForCommand("nothing bound"), String());

    // An empty description takes a binding away.
    table.addKeyMapping(1, 'k', String(), false);
    table.addKeyMapping(0, 'd', String(), false);
    EXPECT_EQ(table.getKeyTextsForCommand("duplicate"), String());
}

} // namespace
