#include "platform/midi/MidiBackend.h"

#include "platform/midi/AlsaSequencerBackend.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "platform/posix/BackendChoice.h"

#include <atomic>
#include <cstdio>

namespace platform::midi
{

namespace
{
std::atomic<LogSink> logSink { nullptr };
posix::BackendSlot<Backend> slot;

std::unique_ptr<Backend> makeDefaultBackend()
{
    if (posix::headlessRequested())
        return std::make_unique<VirtualBackend>();
    return std::make_unique<AlsaSequencerBackend>();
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

} // namespace platform::midi
