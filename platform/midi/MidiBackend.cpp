/*
 * Chooses the default MIDI backend: the virtual one when a headless run is requested, else the
 * ALSA sequencer, which is not opened until first needed.
 */
#include "platform/midi/MidiBackend.h"

#include "platform/midi/AlsaSequencerBackend.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "platform/posix/BackendChoice.h"

namespace platform::midi
{

namespace
{
std::unique_ptr<Backend> makeDefaultBackend()
{
    if (posix::headlessRequested())
        return std::make_unique<VirtualBackend>();
    return std::make_unique<AlsaSequencerBackend>();
}
} // namespace

BREVALUNE_BACKEND_CHOICE_AND_LOG(makeDefaultBackend)

} // namespace platform::midi
