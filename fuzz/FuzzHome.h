#pragma once

#include <cstdlib>
#include <string>

#include <stdlib.h>

namespace fuzzsupport
{
/** Gives the run a HOME of its own under /tmp, so the settings and caches the
    code under test writes never touch the user's; made once per process. */
inline void useScratchHome(const char* name)
{
    static const bool done = [name] {
        std::string folder = std::string("/tmp/fuzz-") + name + "-XXXXXX";
        if (mkdtemp(folder.data()) == nullptr)
            std::abort();
        setenv("HOME", folder.c_str(), 1);
        return true;
    }();
    (void) done;
}

/** A broken rule is a finding: libFuzzer keeps the input that caused it. */
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace fuzzsupport
