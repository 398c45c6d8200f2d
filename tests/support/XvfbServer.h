#pragma once

#include <string>
#include <sys/types.h>

namespace testsupport
{

/** A private Xvfb for the X11 tests of one process: started on first use on
    a display number it picks itself (-displayfd), stopped at exit. */
class XvfbServer
{
public:
    static XvfbServer& shared();

    bool isRunning() const { return pid > 0 && !displayName.empty(); }
    /** ":N" once running. */
    const std::string& getDisplayName() const { return displayName; }
    /** Why it is not running. */
    const std::string& getFailure() const { return failure; }

    ~XvfbServer();

private:
    XvfbServer();
    void start();

    pid_t pid = -1;
    std::string displayName;
    std::string failure;
};

} // namespace testsupport
