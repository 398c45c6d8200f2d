#include "wave/WaveInputDevice.h"

#include "library/audio/CoreAudioInternal.h"
#include "misc/Utilities.h"
#include "playback/DeviceManager.h"
#include "ui/PropertySet.h"

#include <algorithm>
#include <cstring>

using namespace VOKA;

WaveInputDevice::WaveInputDevice(const String& deviceName, int left, int right)
    : InputDevice("Wave Audio Input", deviceName), leftChannel(left), rightChannel(right)
{}

WaveInputDevice::~WaveInputDevice() = default;

PropertySet WaveInputDevice::getPropertyList(const Array<Selectable*>& items)
{
    return PropertySet(getSelectableDescription(), items);
}

void WaveInputDevice::setEnabled(bool shouldBeEnabled)
{
    if (isEnabled() == shouldBeEnabled)
        return;

    enabled = shouldBeEnabled ? 1 : 0;
    changed();

    if (auto* dm = DeviceManager::getInstanceIfExists())
        (void) dm->setWaveInputChannelsEnabled(leftChannel, rightChannel, shouldBeEnabled);
}

void WaveInputDevice::prepareBuffer(int blockSize) { inputBuffer.setSize(2, std::max(1, blockSize)); }

void WaveInputDevice::processInputBlock(const float** inputChannelData, int numSamples)
{
    if (!isEnabled())
        return;

    auto source = [inputChannelData](int channel) -> const float* {
        if (channel < 0 || channel >= CoreAudioInternal::maxChannels)
            return nullptr;
        return inputChannelData[channel];
    };

    const float* first;
    const float* second = nullptr;
    bool hasSecond = false;

    if (leftChannel < 0)
        first = source(rightChannel);
    else
    {
        first = source(leftChannel);
        hasSecond = rightChannel >= 0;
        second = source(rightChannel);
    }

    inputBuffer.setSize((hasSecond && second != nullptr) ? 2 : 1, numSamples);

    // An absent source gives silence, never what the buffer held before.
    const size_t bytes = sizeof(float) * (size_t) numSamples;
    if (first != nullptr)
        std::memcpy(inputBuffer.getWritePointer(0), first, bytes);
    else
        std::memset(inputBuffer.getWritePointer(0), 0, bytes);

    if (inputBuffer.getNumChannels() > 1)
        std::memcpy(inputBuffer.getWritePointer(1), second, bytes);

    const float db = gainDb.load(std::memory_order_relaxed);
    if (db > 0.01f || db < -0.01f)
        inputBuffer.applyGain(dbToGain(db), 0, numSamples);

    levelMeasurer.processBuffer(inputBuffer, 0, numSamples);
}
