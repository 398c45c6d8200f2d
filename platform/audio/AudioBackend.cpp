#include "platform/audio/AudioBackend.h"

#include "platform/audio/AlsaAudioBackend.h"
#include "platform/audio/HeadlessAudioBackend.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::audio
{

namespace
{
std::atomic<LogSink> logSink { nullptr };

std::mutex backendLock;
std::unique_ptr<Backend> defaultBackend;
Backend* installedBackend = nullptr;
std::atomic<uint64_t> generation { 1 };

bool headlessRequested()
{
    const char* forced = std::getenv("BREVALUNE_PLATFORM");
    return forced != nullptr && std::strcmp(forced, "headless") == 0;
}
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
        if (headlessRequested())
        {
            // A headless run still plays: one stereo device, kept in time by its own thread.
            auto headless = std::make_unique<HeadlessBackend>();
            DeviceScript script;
            script.name = "Headless Audio";
            script.inputStreams = { 2 };
            script.outputStreams = { 2 };
            headless->addDevice(script);
            headless->startPacedThread();
            defaultBackend = std::move(headless);
        }
        else
            defaultBackend = std::make_unique<AlsaBackend>();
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

} // namespace platform::audio
