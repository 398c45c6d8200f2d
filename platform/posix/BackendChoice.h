#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <cstdio>
#include <mutex>
#include <string>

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
template<typename Backend>
class BackendSlot
{
public:
    /** The installed backend, else the default one, made by makeDefault()
        (answering a std::unique_ptr<Backend>) the first time it is needed. */
    template<typename MakeDefault>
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

/** Where a service's log lines go: the sink the application installed, else
    standard error. Constant-initialised like BackendSlot. */
class LogSinkSlot
{
public:
    using Sink = void (*)(const char* line);

    void set(Sink newSink) noexcept { sink.store(newSink); }

    void write(const std::string& line) const
    {
        if (auto current = sink.load())
            current(line.c_str());
        else
            std::fprintf(stderr, "%s\n", line.c_str());
    }

private:
    std::atomic<Sink> sink { nullptr };
};

} // namespace platform::posix

/** Defines, inside a service's namespace, the functions its header declares
    for choosing the backend and logging: getBackend(), setBackend(),
    getBackendGeneration(), setLogSink() and log(), over one BackendSlot and
    one LogSinkSlot. makeDefault names a function answering a
    std::unique_ptr<Backend>. */
#define BREVALUNE_BACKEND_CHOICE_AND_LOG(makeDefault)                                                                  \
    namespace                                                                                                          \
    {                                                                                                                  \
    ::platform::posix::BackendSlot<Backend> backendSlot;                                                               \
    ::platform::posix::LogSinkSlot logSinkSlot;                                                                        \
    }                                                                                                                  \
    Backend& getBackend() { return backendSlot.get(makeDefault); }                                                     \
    Backend* setBackend(Backend* backend) { return backendSlot.install(backend); }                                     \
    uint64_t getBackendGeneration() noexcept { return backendSlot.getGeneration(); }                                   \
    void setLogSink(LogSink sink) noexcept { logSinkSlot.set(sink); }                                                  \
    void log(const std::string& line) { logSinkSlot.write(line); }
