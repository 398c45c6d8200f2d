// A peer tool that the install script provides is skipped for outside CI and
// required under CI=true.
#include "tests/library/core/PeerProcess.h"
#include "tests/support/PeerTools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{

TEST(PeerTools, OnlyCiTrueRequiresThem)
{
    const struct
    {
        const char* value;
        bool required;
    } cases[] = { { nullptr, false }, { "", false },    { "false", false }, { "0", false },
                  { "true", true },   { "TRUE", true }, { "1", true },      { "yes please", false } };
    for (const auto& c : cases)
        EXPECT_EQ(testsupport::peerToolsRequiredFor(c.value), c.required) << (c.value ? c.value : "(unset)");
}

/** Sets (or unsets, for null) an environment variable while it lives. */
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : variableName(name)
    {
        if (const char* old = std::getenv(name))
            previous = std::string(old);
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (previous)
            setenv(variableName, previous->c_str(), 1);
        else
            unsetenv(variableName);
    }

private:
    const char* variableName;
    std::optional<std::string> previous;
};

// The xmllint check of this executable, run with no tool on the PATH: a
// visible skip (success) outside CI, a failure under CI=true.
TEST(PeerTools, AMissingToolFailsUnderCiAndIsSkippedOutside)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const std::vector<std::string> run = { self, "--gtest_filter=XmlRoundTrip.XmllintAcceptsOurFiles" };

    ScopedVariable noTools("PATH", "/nonexistent");
    {
        ScopedVariable ci("CI", nullptr);
        EXPECT_EQ(streamtests::runProgram(run), 0);
    }
    {
        ScopedVariable ci("CI", "true");
        EXPECT_EQ(streamtests::runProgram(run), 1);
    }
}

} // namespace
