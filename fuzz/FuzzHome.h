#pragma once

#include "platform/posix/FileCalls.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace fuzzsupport
{
/** A folder made from a mkdtemp pattern ("...XXXXXX") that is removed when the
    run ends normally; after a crash it stays for whoever looks into the finding. */
inline std::string makeScratchFolder(const std::string& pattern)
{
    std::string folder = pattern;
    if (mkdtemp(folder.data()) == nullptr)
        std::abort();
    // Nothing written here outlives the run, so saves need not wait for the
    // disk: on a machine busy with builds each sync took tens of milliseconds.
    platform::posix::setSyncsToDisk(false);
    // never freed: the exit handler reads it after every other static has gone
    static std::vector<std::string>* folders = [] {
        auto* list = new std::vector<std::string>();
        std::atexit([] {
            for (const auto& f : *folders)
            {
                std::error_code ignored;
                std::filesystem::remove_all(f, ignored);
            }
        });
        return list;
    }();
    folders->push_back(folder);
    return folder;
}

/** Gives the run a HOME of its own under /tmp, so the settings and caches the
    code under test writes never touch the user's; made once per process. */
inline void useScratchHome(const char* name)
{
    static const bool done = [name] {
        const std::string folder = makeScratchFolder(std::string("/tmp/fuzz-") + name + "-XXXXXX");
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
