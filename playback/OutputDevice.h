#pragma once

#include "library/core/Mutex.h"
#include "model/Selectable.h"

class AudioNode;

/** Everything the program plays into: a wave output (one hardware channel or
    stereo pair) or a MIDI output. It holds the playback graph its renderer
    runs, swapped on the message thread under graphLock while the audio (or
    MIDI sending) thread renders it under the same lock. */
class OutputDevice : public Selectable, public SelectableClass
{
public:
    OutputDevice(const char* typeName, const VOKA::String& deviceName);
    ~OutputDevice() override;

    SelectableClass* getSelectableClass() override { return this; }
    VOKA::String getSelectableDescription() override;

    virtual VOKA::String getName() const { return name; }
    VOKA::String getTypeName() const { return typeName; }
    virtual void setEnabled(bool shouldBeEnabled) = 0;
    virtual bool isMidi() const { return false; }
    virtual VOKA::String openDevice() = 0;
    virtual void closeDevice() = 0;

    bool isEnabled() const noexcept { return enabled.load(std::memory_order_relaxed) != 0; }

    /** Identifies the device in stored track routings: a MIDI output by its
        name, any other by its name and the open audio device's name. */
    VOKA::String getDeviceId() const;

    /** Takes ownership of graph (or clears with null). The old graph is
        released and deleted after the lock is left, so the renderer waits at
        most for a pointer swap. */
    void setPlaybackGraph(AudioNode* graph);
    bool hasPlaybackGraph() const noexcept { return playbackGraph != nullptr; }

protected:
    AudioNode* playbackGraph = nullptr; // read only under graphLock
    VOKA::Mutex graphLock;
    std::atomic<int> enabled { 0 };
    VOKA::String typeName, name;
};
