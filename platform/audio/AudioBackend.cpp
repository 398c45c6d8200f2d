#include "platform/audio/AudioBackend.h"

#include "platform/audio/AlsaAudioBackend.h"
#include "platform/audio/HeadlessAudioBackend.h"
#include "platform/posix/BackendChoice.h"

#include <atomic>
#include <cstdio>

namespace platform::audio
{

namespace
{
std::atomic<LogSink> logSink { nullptr };
posix::BackendSlot<Backend> slot;

std::unique_ptr<Backend> makeDefaultBackend()
{
    if (! posix::headlessRequested())
        return std::make_unique<AlsaBackend>();

    // A headless run still plays: one stereo device, kept in time by its own thread.
    auto headless = std::make_unique<HeadlessBackend>();
    DeviceScript script;
    script.name = "Headless Audio";
    script.inputStreams = { 2 };
    script.outputStreams = { 2 };
    headless->addDevice(script);
    headless->startPacedThread();
    return headless;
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
    return slot.get(makeDefaultBackend);
}

Backend* setBackend(Backend* backend)
{
    return slot.install(backend);
}

uint64_t getBackendGeneration() noexcept
{
    return slot.getGeneration();
}

} // namespace platform::audio
