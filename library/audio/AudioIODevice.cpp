/*
 * Lists the audio devices and drives one of them, chosen by name, through a CoreAudioInternal that
 * does the hardware work. The constructor looks the name up in the list that getDeviceNames() is
 * built from, joins a second device of the same name to the first, and registers for hardware
 * changes. After that the methods forward to the object held in internal, or answer an empty or
 * default value when it is null. The playing flag is kept here, apart from the callback below, so
 * isPlaying() compares the two before it answers.
 */
#include "library/audio/AudioIODevice.h"

#include "library/audio/CoreAudioInternal.h"
#include "library/core/Logger.h"

#include <string>
#include <vector>

namespace VOKA
{

namespace pa = platform::audio;

namespace
{
// The backend generation whose devices have been listed once: the
// "CoreAudio device: " lines are written for the first listing only (again
// after a backend swap). Written on the message thread only.
uint64_t listedGeneration = 0;
} // namespace

void AudioIODevice::getDeviceNamesAndIds(StringArray& names, Array<uint32>& ids)
{
    // Routed before the first backend call here, so that whatever the backend reports during the
    // listing reaches the Logger.
    CoreAudioInternal::routeBackendLog();
    auto& backend = pa::getBackend();
    const uint64_t generation = pa::getBackendGeneration();
    const bool firstListing = listedGeneration != generation;
    listedGeneration = generation;

    std::vector<pa::DeviceId> deviceIds;
    if (CoreAudioInternal::checkStatus(backend.getDeviceIds(deviceIds), 61))
        return;

    // A device whose name can't be read is left out of both arrays. Name and id must be added
    // together: the constructor uses a name's index to pick the id.
    for (auto id : deviceIds)
    {
        std::string name;
        if (CoreAudioInternal::checkStatus(backend.getDeviceName(id, name), 73))
            continue;
        if (name.size() > 1023)
            name.resize(1023); // names come through a fixed 1024-byte buffer

        const String text(name.c_str());
        if (firstListing)
            Logger::writeToLog("CoreAudio device: " + text);
        names.add(text);
        ids.add(id);
    }
}

StringArray AudioIODevice::getDeviceNames()
{
    StringArray names;
    Array<uint32> ids;
    getDeviceNamesAndIds(names, ids);
    // Two halves of one device share a name and show up once here; the constructor finds both
    // again in the full list.
    names.removeDuplicates(true);
    return names;
}

AudioIODevice::AudioIODevice(const String& deviceName)
{
    StringArray names;
    Array<uint32> ids;
    getDeviceNamesAndIds(names, ids);

    const int index = names.indexOf(deviceName, false);
    if (index < 0)
        return;

    auto* first = new CoreAudioInternal(ids[index]);
    lastError = first->errorText;
    if (lastError.isNotEmpty())
    {
        delete first;
        return;
    }

    // The search resumes after the first match: with the names A, B, A and deviceName A, index is
    // 0 and second is 2. A third device of that name would be ignored.
    const int second = names.indexOf(deviceName, false, index + 1);
    if (second > 0)
    {
        auto* other = new CoreAudioInternal(ids[second]);
        lastError = other->errorText;
        if (lastError.isNotEmpty())
        {
            delete other;
        }
        else
        {
            // The half without inputs runs the callback; the other feeds it.
            auto* main = other->inputChannelNames.isEmpty() ? other : first;
            auto* inputHalf = main == other ? first : other;
            // From here main owns the input half and deletes it in its destructor, so this object
            // has one pointer to delete.
            main->inputDevice = inputHalf;
            inputHalf->isSlaveDevice = 1;
            first = main;
        }
    }

    internal = first;
    // The client pointer is internal, not this object; the destructor must pass the same pair to
    // take the listener off.
    pa::getBackend().addHardwareListener(&AudioIODevice::hardwarePropertyListener, internal);
}

AudioIODevice::~AudioIODevice()
{
    if (internal != nullptr)
    {
        // Taken off before the delete, because the listener dereferences the pointer it is given.
        pa::getBackend().removeHardwareListener(&AudioIODevice::hardwarePropertyListener, internal);
        delete internal;
    }
}

void AudioIODevice::hardwarePropertyListener(uint32 prop, void* clientData)
{
    auto* device = static_cast<CoreAudioInternal*>(clientData);
    if (prop == pa::property::devices && device != nullptr && device->reactToPropertyChanges)
        device->startTimer(100);
}

//==============================================================================
StringArray AudioIODevice::getOutputChannelNames()
{
    return internal != nullptr ? internal->outputChannelNames : StringArray();
}

StringArray AudioIODevice::getInputChannelNames()
{
    if (internal == nullptr)
        return {};
    return internal->inputDevice != nullptr ? internal->inputDevice->inputChannelNames : internal->inputChannelNames;
}

int AudioIODevice::getNumSampleRates() { return internal != nullptr ? internal->sampleRates.size() : 0; }

double AudioIODevice::getSampleRate(int index)
{
    return internal != nullptr && index >= 0 && index < internal->sampleRates.size() ? internal->sampleRates[index]
                                                                                     : 0.0;
}

int AudioIODevice::getNumBufferSizesAvailable() { return internal != nullptr ? internal->bufferSizes.size() : 0; }

int AudioIODevice::getBufferSizeSamples(int index)
{
    return internal != nullptr && index >= 0 && index < internal->bufferSizes.size() ? internal->bufferSizes[index] : 0;
}

int AudioIODevice::getDefaultBufferSize()
{
    // Takes the first listed size of at least 1024. A list of 14, 32, 64 and on in steps of 32
    // passes over 992 and gives 1024.
    for (int i = 0; i < getNumBufferSizesAvailable(); ++i)
        if (getBufferSizeSamples(i) > 1023)
            return getBufferSizeSamples(i);
    return 1024;
}

String AudioIODevice::open(const BitSet& inputChannels, const BitSet& outputChannels, double sampleRate,
                           int bufferSizeSamples)
{
    isOpen_ = 1;
    if (internal == nullptr)
    {
        lastError = "can't open device";
        return lastError;
    }

    lastError = internal->reopen(inputChannels, outputChannels, sampleRate, bufferSizeSamples);
    if (lastError.isEmpty())
        lastError = internal->errorText;
    return lastError;
}

void AudioIODevice::close() { isOpen_ = 0; }

bool AudioIODevice::isOpen() { return isOpen_ != 0; }

void AudioIODevice::start(AudioIODeviceCallback* callback)
{
    // A second start() while isPlaying_ is set does nothing, so a new callback needs stop() first.
    if (internal != nullptr && !isPlaying_)
    {
        isPlaying_ = 1;
        internal->start(callback);
    }
}

void AudioIODevice::stop()
{
    if (isPlaying_)
    {
        isPlaying_ = 0;
        // Passing true leaves the hardware running with no callback, which gives silence; the next
        // start() then only has to put a callback in.
        if (internal != nullptr)
            internal->stop(true);
    }
}

// A device change clears the callback below without touching isPlaying_. This call brings the flag
// back in line, and until it or stop() has done so, start() is ignored.
bool AudioIODevice::isPlaying()
{
    if (internal == nullptr || internal->callback == nullptr)
        isPlaying_ = 0;
    return isPlaying_ != 0;
}

String AudioIODevice::getLastError() { return lastError; }

int AudioIODevice::getCurrentBufferSizeSamples() { return internal != nullptr ? internal->bufferSize : 512; }

double AudioIODevice::getCurrentSampleRate() { return internal != nullptr ? internal->sampleRate : 44100.0; }

int AudioIODevice::getCurrentBitDepth() { return 16; }

int AudioIODevice::getOutputLatencyInSamples() { return internal != nullptr ? internal->outputLatency : 0; }

int AudioIODevice::getInputLatencyInSamples() { return internal != nullptr ? internal->inputLatency : 0; }

} // namespace VOKA
