#include "external/ExternalController.h"

using namespace VOKA;

void ExternalController::queueIncomingMidi(const MidiMessage& message)
{
    const std::lock_guard<std::mutex> sl(lock);
    queued.push_back(message);
}

std::vector<MidiMessage> ExternalController::getQueuedMessages() const
{
    const std::lock_guard<std::mutex> sl(lock);
    return queued;
}
