#pragma once

#include "library/audio/MidiMessage.h"

#include <mutex>
#include <vector>

/** A control surface that can claim a MIDI input. This is its least form: it
    keeps what the claimed input hands it, so that what reaches it can be
    seen; the control surfaces complete it. */
class ExternalController
{
public:
    ExternalController() = default;
    virtual ~ExternalController() = default;

    /** MIDI input thread. */
    virtual void queueIncomingMidi(const VOKA::MidiMessage& message);

    std::vector<VOKA::MidiMessage> getQueuedMessages() const;

private:
    mutable std::mutex lock;
    std::vector<VOKA::MidiMessage> queued;
};
