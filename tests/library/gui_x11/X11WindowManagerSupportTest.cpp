// The window manager the X11 tests run under: it must really manage the
// display before a test goes on, go away completely, and say why when it
// could not start.

#include <gtest/gtest.h>

#include "tests/support/PeerTools.h"
#include "tests/support/WindowManager.h"
#include "tests/support/X11TestSupport.h"

namespace
{

::Window selectionOwner(Display* dpy) { return XGetSelectionOwner(dpy, XInternAtom(dpy, "WM_S0", False)); }

TEST(X11WindowManagerSupport, ManagesTheDisplayWhileItLivesAndLeavesItFree)
{
    const std::string why = x11test::whyX11IsUnavailable();
    SKIP_UNLESS_PEER_TOOL(why.empty(), why);
    x11test::Connection x;
    ASSERT_TRUE(x.isOpen());
    {
        testsupport::WindowManager wm(testsupport::XvfbServer::shared().getDisplayName());
        SKIP_UNLESS_PEER_TOOL(wm.isRunning(), "openbox: " + wm.getFailure());
        EXPECT_TRUE(wm.getFailure().empty());
        // Ready means ready: no wait is needed after the constructor.
        EXPECT_NE(selectionOwner(x.display()), 0u);
    }
    // The destructor waited for it to end: the selection is free again.
    EXPECT_EQ(selectionOwner(x.display()), 0u);
}

TEST(X11WindowManagerSupport, SaysWhyWhenItCannotManageTheDisplay)
{
    // A display that does not exist: openbox gives up at once, and the wait
    // ends with it rather than at the time limit.
    testsupport::WindowManager wm(":65000");
    EXPECT_FALSE(wm.isRunning());
    EXPECT_FALSE(wm.getFailure().empty());
}

} // namespace
