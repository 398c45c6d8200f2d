#pragma once

#include <sys/resource.h>

#include <csignal>

namespace testsupport
{

/** While it lives, no file of this process may grow past the given size:
    writes beyond it fail (EFBIG) as they would on a full disk. */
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

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isActive() const { return active; }

private:
    struct rlimit old
    {};
    void (*oldHandler)(int) = nullptr;
    bool active = false;
};

} // namespace testsupport
