// The one main() of every test executable.
#include "platform/events/EventQueue.h"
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
    // With no display nothing but the test can answer an alert: one it did
    // not answer fails it at once rather than hanging the run.
    if (platform::events::chooseDisplayBackend() == platform::events::DisplayBackend::headless)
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
