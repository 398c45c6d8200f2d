#pragma once

#include <string>
#include <sys/types.h>

namespace testsupport
{

/** A window manager (openbox) on a test's own X server, for tests that must
    hold with one running as well as without: started by the constructor,
    which returns once it manages the screen (or has failed), and stopped by
    the destructor. */
class WindowManager
{
public:
    explicit WindowManager(const std::string& displayName);
    ~WindowManager();

    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool isRunning() const { return pid > 0 && failure.empty(); }
    /** Why it is not running. */
    const std::string& getFailure() const { return failure; }

private:
    pid_t pid = -1;
    std::string failure;
};

} // namespace testsupport
