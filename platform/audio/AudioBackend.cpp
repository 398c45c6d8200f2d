#include "platform/audio/AudioBackend.h"

#include "platform/audio/AlsaAudioBackend.h"
#include "platform/audio/HeadlessAudioBackend.h"
#include "platform/posix/BackendChoice.h"

namespace platform::audio
{

namespace
{
std::unique_ptr<Backend> makeDefaultBackend()
{
    if (!posix::headlessRequested())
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

BREVALUNE_BACKEND_CHOICE_AND_LOG(makeDefaultBackend)

} // namespace platform::audio
