// The private X server the X11 tests run on: when it cannot start, the
// failure says what the server wrote and how it ended, so that a run on
// another machine can be understood from its report alone.

#include <gtest/gtest.h>

#include "tests/support/PeerTools.h"
#include "tests/support/X11TestSupport.h"
#include "tests/support/XvfbServer.h"

namespace
{

TEST(XvfbServerSupport, AServerThatCannotStartReportsWhatItWroteAndHowItEnded)
{
    const std::string why = x11test::whyX11IsUnavailable();
    SKIP_UNLESS_PEER_TOOL(why.empty(), why);

    // A screen it cannot make: it writes why and exits at once, so the wait
    // ends with it rather than at the time limit.
    testsupport::XvfbServer server("not-a-screen");
    EXPECT_FALSE(server.isRunning());
    const std::string& failure = server.getFailure();
    EXPECT_NE(failure.find("Xvfb did not report a display"), std::string::npos) << failure;
    EXPECT_NE(failure.find("exited with status"), std::string::npos) << failure;
    EXPECT_NE(failure.find("not-a-screen"), std::string::npos) << failure;
    EXPECT_EQ(failure.find("within"), std::string::npos) << failure;
}

} // namespace
