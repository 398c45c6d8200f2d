/*
 * Holds what wave and MIDI outputs share: their naming, their routing id and the handover of
 * playback graphs.
 */
#include "playback/OutputDevice.h"

#include "playback/DeviceManager.h"
#include "playback/audionodes/AudioNode.h"

using namespace VOKA;

OutputDevice::OutputDevice(const char* type, const String& deviceName)
    : SelectableClass(type), typeName(type), name(deviceName)
{}

// Takes no lock, so rendering of this device must have ended before it is destroyed.
OutputDevice::~OutputDevice() { delete playbackGraph; }

String OutputDevice::getSelectableDescription() { return name + " (" + typeName + ")"; }

String OutputDevice::getDeviceId() const
{
    String key(name);
    if (isMidi())
        key += "midi";
    else if (auto* dm = DeviceManager::getInstanceIfExists())
        key += dm->getWaveDeviceName();
    return String::toHex(key.hashCode());
}

void OutputDevice::setPlaybackGraph(AudioNode* graph)
{
    AudioNode* old;
    {
        // Covers the swap alone; once it is left, the renderer can no longer reach old.
        const ScopedLock sl(graphLock);
        old = playbackGraph;
        playbackGraph = graph;
    }

    if (old != nullptr)
    {
        old->releaseResources();
        delete old;
    }
}
