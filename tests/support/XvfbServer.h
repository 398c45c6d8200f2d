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

    /** A server of its own with one screen of that size ("640x480x24"). */
    explicit XvfbServer(const std::string& screen);

    bool isRunning() const { return pid > 0 && !displayName.empty(); }
    /** ":N" once running. */
    const std::string& getDisplayName() const { return displayName; }
    /** Why it is not running; after a failed start, also how the server
        ended and what it wrote to its error output. */
    const std::string& getFailure() const { return failure; }

    ~XvfbServer();

private:
    XvfbServer();
    void start(const std::string& screen);

    pid_t pid = -1;
    std::string displayName;
    std::string failure;
};

} // namespace testsupport
