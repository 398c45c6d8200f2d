#pragma once

#include <string>
#include <sys/types.h>

namespace testsupport
{

/** A real window manager (openbox) on a test's own X display, so that the X11
    tests also see what a desktop does to their windows: re-parenting,
    stacking, focus rules. It runs with a private configuration in a folder of
    its own and reads no file of the user's. */
class WindowManager
{
public:
    /** Starts openbox on that display (":N") and waits until it manages the
        screen (it owns the WM_S0 selection and has set
        _NET_SUPPORTING_WM_CHECK). */
    explicit WindowManager(const std::string& displayName);

    /** Stops it (SIGTERM, then waits for it). */
    ~WindowManager();

    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool isRunning() const { return pid > 0 && failure.empty(); }

    /** Stops it in its tracks (SIGSTOP) until resume(), as a manager too busy
        to answer looks: windows mapped meanwhile wait for their frames. */
    void pause();
    void resume();
    /** Why it is not running. */
    const std::string& getFailure() const { return failure; }

    // A test where it is missing skips with SKIP_UNLESS_PEER_TOOL
    // (tests/support/PeerTools.h): under CI=true that is a failure.

private:
    void start(const std::string& displayName);
    void stop();

    pid_t pid = -1;
    std::string folder;
    std::string failure;
};

} // namespace testsupport
