// The one main() of every test executable.
#include "tests/support/TempHome.h"
#include "tests/support/UnansweredAlerts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>

int main(int argc, char** argv)
{
    // A closed pipe in a test must fail the write, not kill the run.
    std::signal(SIGPIPE, SIG_IGN);
    std::setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    // Nobody but the test answers an alert, on a private X server as much as
    // with no display: one it did not answer fails it at once, with its text,
    // rather than hanging the run until the time-out.
    testsupport::failUnansweredAlerts();
    int result = 0;
    {
        // The whole run under a scratch HOME of its own: what a singleton
        // saves between two tests' homes, or at shutdown, goes there and is
        // removed with it, never into the user's own settings.
        testsupport::TempHome runHome;
        result = RUN_ALL_TESTS();
    }
    return result;
}
