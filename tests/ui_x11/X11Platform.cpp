// These tests drive the X11 window system on a private Xvfb, never on the
// display of whoever runs them: both are chosen before anything asks which
// backend to use. Without Xvfb the headless backend is chosen and every test
// skips (see tests/support/X11TestSupport.h).
#include "platform/window/HeadlessWindowSystem.h"
#include "platform/window/WindowSystem.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{

const bool x11Chosen = [] {
    auto& server = testsupport::XvfbServer::shared();
    if (server.isRunning())
    {
        ::setenv("DISPLAY", server.getDisplayName().c_str(), 1);
        ::setenv("BREVALUNE_PLATFORM", "x11", 1);
        return true;
    }
    ::unsetenv("DISPLAY");
    ::setenv("BREVALUNE_PLATFORM", "headless", 1);
    return false;
}();

// The X11 window system must close its connection while the server still
// runs: at exit the server may be stopped first, and a lost connection ends
// the process from inside Xlib.
class CloseDisplayAtEnd : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (x11Chosen)
            platform::window::setWindowSystem(std::make_unique<platform::window::HeadlessWindowSystem>());
    }
};

[[maybe_unused]] ::testing::Environment* const closer = ::testing::AddGlobalTestEnvironment(new CloseDisplayAtEnd);

} // namespace
