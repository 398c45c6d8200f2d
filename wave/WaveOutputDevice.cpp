/*
 * Turns one hardware output's playback graph into samples in the audio callback's channel buffers.
 * Settings are read on construction and written back on each change and on destruction. The dither
 * and reverse flags are atomic, so the audio thread reads them without a lock while the property
 * methods change them. prepareToPlay must run before rendering so that the work buffer and dither
 * depth fit the device. Each block then goes from graph to work buffer, to the output channels, to
 * the level measurer and last through the dither.
 */
#include "wave/WaveOutputDevice.h"

#include "library/audio/CoreAudioInternal.h"
#include "library/core/XmlParser.h"
#include "misc/AppSettings.h"
#include "playback/BrevaluneAudioDevice.h"
#include "playback/DeviceManager.h"
#include "playback/audionodes/AudioNode.h"
#include "ui/MainWindow.h"
#include "ui/PropertySet.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace VOKA;

// A negative channel number means "no channel": a device with either one negative is treated as
// mono. The base class is given the name first, because loadSettings builds its key from it.
WaveOutputDevice::WaveOutputDevice(const String& deviceName, int left, int right)
    : OutputDevice("Wave Audio Output", deviceName), leftChannel(left), rightChannel(right)
{
    loadSettings();
}

WaveOutputDevice::~WaveOutputDevice()
{
    // The window may hold this device as its selection, so it lets go of the pointer while the
    // object is still whole.
    if (mainWindow != nullptr)
    {
        mainWindow->deselect(this);
        mainWindow->refreshPropertiesIfShowing(this);
    }

    saveSettings();
}

void WaveOutputDevice::loadSettings()
{
    // The defaults are set first, so a missing or unreadable setting leaves both flags off, and a
    // missing attribute keeps its default.
    ditheringEnabled = 0;
    leftRightReversed = 0;

    XmlParser parser(getAppSetting("waveout_" + name));
    std::unique_ptr<XmlElement> e(parser.getDocumentElement());

    if (e != nullptr)
    {
        ditheringEnabled = e->getAttributeBool("dithering", ditheringEnabled != 0) ? 1 : 0;
        leftRightReversed = e->getAttributeBool("reversed", leftRightReversed != 0) ? 1 : 0;
    }
}

void WaveOutputDevice::saveSettings()
{
    XmlElement e("SETTINGS");
    e.setAttribute("dithering", ditheringEnabled.load());
    e.setAttribute("reversed", leftRightReversed.load());
    setAppSetting("waveout_" + name, e.toDocumentText(String(), false, true, "UTF-8"));
}

void WaveOutputDevice::setEnabled(bool shouldBeEnabled)
{
    if (isEnabled() == shouldBeEnabled)
        return;

    // The flag changes before the device manager is told, so renderBlock obeys it from its next
    // block on. Asking for the present state returns above without touching the hardware.
    enabled = shouldBeEnabled ? 1 : 0;
    changed();

    if (auto* dm = DeviceManager::getInstanceIfExists())
        (void) dm->setWaveOutputChannelsEnabled(leftChannel, rightChannel, shouldBeEnabled);
}

void WaveOutputDevice::setDitherSeeds(uint64 seed) noexcept
{
    // The seeds differ by one so that the two channels do not run through the same noise sequence.
    dithers[0].setSeed(seed);
    dithers[1].setSeed(seed + 1);
}

void WaveOutputDevice::prepareToPlay(double, int blockSize)
{
    renderBuffer.setSize(2, std::max(1, blockSize));

    // Without hardware the depth stays at 16. A reported depth is held to 16..32: 8 becomes 16, 24
    // stays 24.
    int bits = 16;
    if (auto* dm = DeviceManager::getInstanceIfExists())
        if (auto* device = dm->getAudioDevice())
            if (device->hasHardware())
                bits = std::clamp(device->getBitDepth(), 16, 32);

    dithers[0].setBitDepth(bits);
    dithers[1].setBitDepth(bits);
}

//==============================================================================
float* WaveOutputDevice::channelPointer(float** table, int channel) const noexcept
{
    // Callers pass a negative channel for "none", so it must be caught before it indexes the
    // table. A null result means there is nothing to write to.
    if (channel < 0 || channel >= CoreAudioInternal::maxChannels)
        return nullptr;
    return table[channel];
}

void WaveOutputDevice::renderBlock(float** outputChannelData, double editStartTime, double editEndTime, int numSamples)
{
    // A disabled device returns without writing, so its channels keep what the caller put there.
    if (!isEnabled())
        return;

    // Held for the whole block, so a thread that takes the same lock to change the graph waits
    // until rendering is over.
    const ScopedLock sl(graphLock);

    float* first;
    float* second = nullptr;

    // A mono output may sit in either slot. With left -1 and right 3, channel 3 becomes first and
    // second stays null.
    if (leftChannel < 0)
        first = channelPointer(outputChannelData, rightChannel);
    else
    {
        first = channelPointer(outputChannelData, leftChannel);
        second = channelPointer(outputChannelData, rightChannel);
    }

    const size_t bytes = sizeof(float) * (size_t) numSamples;

    // With no graph the channels still have to be filled, or the hardware would play whatever the
    // buffers held.
    if (playbackGraph == nullptr)
    {
        if (first != nullptr)
            std::memset(first, 0, bytes);
        if (second != nullptr)
            std::memset(second, 0, bytes);
        return;
    }

    renderMidi.clear(true);
    renderBuffer.setSize(2, numSamples);

    // An exception must not escape into the audio callback, so it ends here and costs one block of
    // sound.
    try
    {
        playbackGraph->renderBlock(editStartTime, editEndTime, &renderBuffer, 0, numSamples, &renderMidi, 0.0, false);
    }
    catch (...)
    {
        // What the graph left in the buffer may never have been written: play
        // silence for this block rather than whatever memory holds.
        if (first != nullptr)
            std::memset(first, 0, bytes);
        if (second != nullptr)
            std::memset(second, 0, bytes);
        renderMidi.clear(true);
        return;
    }

    // Asked for after rendering, because the graph is handed the buffer itself and the copying
    // below depends on the channels it holds now.
    const int numChannels = renderBuffer.getNumChannels();
    const bool stereo = !(leftChannel < 0 || rightChannel < 0);

    if (!stereo)
    {
        if (first != nullptr)
        {
            const float* l = renderBuffer.getReadPointer(0);
            if (numChannels > 1)
            {
                const float* r = renderBuffer.getReadPointer(1);
                // The average, not the sum, so the mix is never louder than the louder side: 0.8
                // and 0.4 give 0.6.
                for (int i = 0; i < numSamples; ++i)
                    first[i] = (l[i] + r[i]) * 0.5f;
            }
            else
                std::memcpy(first, l, bytes);
        }
    }
    else
    {
        // Swapping the two pointers before the copy reverses the sides without moving any samples.
        // Mono output ignores the flag.
        if (leftRightReversed.load(std::memory_order_relaxed) != 0)
            std::swap(first, second);

        if (first != nullptr)
            std::memcpy(first, renderBuffer.getReadPointer(0), bytes);
        // A one-channel buffer gives index 0, so both sides play the same signal; two or more
        // channels give index 1.
        if (second != nullptr)
            std::memcpy(second, renderBuffer.getReadPointer(std::min(numChannels - 1, 1)), bytes);
    }

    // Measures the work buffer, so the meter sees the level before the mono mix, the reversal and
    // the dither.
    if (auto* dm = DeviceManager::getInstanceIfExists())
        dm->getMasterLevelMeasurer().processBuffer(renderBuffer, 0, numSamples);

    // Dither comes last because it has to act on the final output samples. For a mono output
    // second is null here.
    if (ditheringEnabled.load(std::memory_order_relaxed) != 0)
    {
        Dither::processPair(dithers[0], first, dithers[1], second, numSamples);
    }
}

//==============================================================================
PropertySet WaveOutputDevice::getPropertyList(const Array<Selectable*>& items)
{
    // These names are also the keys that getPropertyValue and setPropertyValue compare against, so
    // a changed name has to change in all three.
    PropertySet set(getSelectableDescription(), items);
    const Colour colour(0xff8899aa);
    addToggleButtonProperty(set, "treat as stereo channel pair",
                            "whether this output uses two channels as stereo, or just one mono channel", colour, 0, 0,
                            10, 1, 0, nullptr, Colour(0xff000000), 0.4);
    addToggleButtonProperty(set, "dithering enabled",
                            "whether the output from this device should be dithered$waveoutdither", colour, 0, 1, 10, 1,
                            0, nullptr, Colour(0xff000000), 0.4);
    addToggleButtonProperty(set, "left/right reversed", "flips the output to the left/right channels", colour, 0, 2, 10,
                            1, 0, nullptr, Colour(0xff000000), 0.4);
    return set;
}

String WaveOutputDevice::getPropertyValue(const String& propertyName)
{
    // Toggles answer "1" or "0"; an unknown name is handed back as its own value.
    if (propertyName == "dithering enabled")
        return isDitheringEnabled() ? "1" : "0";
    if (propertyName == "left/right reversed")
        return isLeftRightReversed() ? "1" : "0";
    if (propertyName == "treat as stereo channel pair")
        return (leftChannel >= 0 && rightChannel >= 0) ? "1" : "0";
    return propertyName;
}

// The stereo toggle is passed on with the higher channel number, which works for both layouts: the
// pair 2 and 3 gives 3, and so does mono with -1 and 3. Nothing may touch this object after that
// call.
void WaveOutputDevice::setPropertyValue(const String& propertyName, const String& value)
{
    const bool on = value.toInt() != 0;

    if (propertyName == "dithering enabled" || propertyName == "left/right reversed")
    {
        auto& flag = propertyName == "dithering enabled" ? ditheringEnabled : leftRightReversed;
        // Only a real change is announced and saved, so setting the same value again writes
        // nothing.
        if ((flag.load() != 0) != on)
        {
            flag = on ? 1 : 0;
            changed();
            saveSettings();
        }
    }
    else if (propertyName == "treat as stereo channel pair")
    {
        // The rebuild deletes this device.
        if (auto* dm = DeviceManager::getInstanceIfExists())
            dm->setWaveOutputStereoPair(std::max(leftChannel, rightChannel), on);
    }
}
