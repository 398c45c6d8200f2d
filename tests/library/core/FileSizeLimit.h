#pragma once

#include <sys/resource.h>

#include <csignal>

namespace streamtests
{

/** While it lives, no file of this process may grow past the given size:
    writes beyond it fail as they would on a full disk. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t maxBytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = old;
        limited.rlim_cur = maxBytes;
        active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }

    bool isActive() const { return active; }

private:
    struct rlimit old;
    void (*oldHandler)(int);
    bool active = false;
};

} // namespace streamtests
