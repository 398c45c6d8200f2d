#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

// How each platform service picks its backend: the one a test installed,
// else a default made on first use, headless when asked for.
namespace platform::posix
{

/** True when BREVALUNE_PLATFORM=headless asks for the headless stand-ins. */
inline bool headlessRequested() noexcept
{
    const char* forced = std::getenv("BREVALUNE_PLATFORM");
    return forced != nullptr && std::strcmp(forced, "headless") == 0;
}

/** The process's backend of one service. Constant-initialised, so a
    namespace-scope slot is ready before any static constructor uses it. */
template <typename Backend>
class BackendSlot
{
public:
    /** The installed backend, else the default one, made by makeDefault()
        (answering a std::unique_ptr<Backend>) the first time it is needed. */
    template <typename MakeDefault>
    Backend& get(MakeDefault&& makeDefault)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (installed != nullptr)
            return *installed;
        if (fallback == nullptr)
            fallback = makeDefault();
        return *fallback;
    }

    /** Installs a backend (null goes back to the default one) and returns the
        one it replaces; the caller keeps owning what it installs. */
    Backend* install(Backend* backend)
    {
        std::lock_guard<std::mutex> guard(lock);
        Backend* previous = installed != nullptr ? installed : fallback.get();
        installed = backend;
        ++generation;
        return previous;
    }

    /** Changes at every install(), so that a new backend can be told from an
        old one even when it sits at the old one's address. */
    uint64_t getGeneration() const noexcept { return generation.load(); }

private:
    std::mutex lock;
    std::unique_ptr<Backend> fallback;
    Backend* installed = nullptr;
    std::atomic<uint64_t> generation { 1 };
};

} // namespace platform::posix
