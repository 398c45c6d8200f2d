#include "platform/midi/MidiBackend.h"

#include "platform/midi/AlsaSequencerBackend.h"
#include "platform/midi/VirtualMidiBackend.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform::midi
{

namespace
{
std::atomic<LogSink> logSink { nullptr };

std::mutex backendLock;
std::unique_ptr<Backend> defaultBackend;
Backend* installedBackend = nullptr;
std::atomic<uint64_t> generation { 1 };
} // namespace

void setLogSink(LogSink sink) noexcept
{
    logSink.store(sink);
}

void log(const std::string& line)
{
    if (auto sink = logSink.load())
        sink(line.c_str());
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

Backend& getBackend()
{
    std::lock_guard<std::mutex> lock(backendLock);
    if (installedBackend != nullptr)
        return *installedBackend;

    if (defaultBackend == nullptr)
    {
        const char* forced = std::getenv("BREVALUNE_PLATFORM");
        if (forced != nullptr && std::strcmp(forced, "headless") == 0)
            defaultBackend = std::make_unique<VirtualBackend>();
        else
            defaultBackend = std::make_unique<AlsaSequencerBackend>();
    }
    return *defaultBackend;
}

Backend* setBackend(Backend* backend)
{
    std::lock_guard<std::mutex> lock(backendLock);
    Backend* previous = installedBackend != nullptr ? installedBackend : defaultBackend.get();
    installedBackend = backend;
    ++generation;
    return previous;
}

uint64_t getBackendGeneration() noexcept
{
    return generation.load();
}

} // namespace platform::midi
