#pragma once

#include "library/core/Array.h"
#include "library/core/BitSet.h"
#include "library/core/String.h"
#include "library/core/StringArray.h"
#include "library/core/Types.h"

namespace VOKA
{

class CoreAudioInternal;

/** The real-time audio interface: one call per block, on the audio thread.

    The two channel tables are indexed by device channel number (0 to 95) and
    hold null where a channel is not enabled; the counts are the numbers of
    enabled channels; numSamples is the device's buffer size. The outputs
    must be filled completely: they start each block with what was left in
    them last time. */
class AudioIODeviceCallback
{
public:
    virtual void processAudioBlock(const float** inputChannelData, int numInputChannels, float** outputChannelData,
                                   int numOutputChannels, int numSamples) = 0;

protected:
    virtual ~AudioIODeviceCallback() = default;
};

/** One audio device, found by name: lists devices, pairs devices that one
    piece of hardware shows as two, opens with a set of channels, a rate and a
    buffer size, and runs a callback. All hardware work is done by the
    CoreAudioInternal it owns.

    Calling order: getDeviceNames(), the constructor with one of the names,
    open(), start(); stop(), then open() and start() again for new settings;
    poll isPlaying() to notice that a device change stopped it. */
class AudioIODevice
{
public:
    explicit AudioIODevice(const String& deviceName);
    virtual ~AudioIODevice();

    AudioIODevice(const AudioIODevice&) = delete;
    AudioIODevice& operator=(const AudioIODevice&) = delete;

    /** The device names to choose from, without duplicates (ignoring case). */
    static StringArray getDeviceNames();

    /** Appends every device's name and id, in the hardware's order. */
    static void getDeviceNamesAndIds(StringArray& names, Array<uint32>& ids);

    virtual StringArray getOutputChannelNames();
    virtual StringArray getInputChannelNames();
    virtual int getNumSampleRates();
    virtual double getSampleRate(int index);
    virtual int getNumBufferSizesAvailable();
    virtual int getBufferSizeSamples(int index);
    virtual int getDefaultBufferSize();

    /** Reconfigures the device and leaves it stopped until start(). Answers
        an empty string, or the reason the device could not be set up. */
    virtual String open(const BitSet& inputChannels, const BitSet& outputChannels, double sampleRate,
                        int bufferSizeSamples);
    virtual void close();
    virtual bool isOpen();
    virtual void start(AudioIODeviceCallback* callback);
    virtual void stop();
    virtual bool isPlaying();
    virtual String getLastError();
    virtual int getCurrentBufferSizeSamples();
    virtual double getCurrentSampleRate();
    virtual int getCurrentBitDepth();
    virtual int getOutputLatencyInSamples();
    virtual int getInputLatencyInSamples();

    /** The object that talks to the hardware; null when the name wasn't found. */
    CoreAudioInternal* getInternal() const noexcept { return internal; }

    static void hardwarePropertyListener(uint32 property, void* clientData);

private:
    int isOpen_ = 0;
    int isPlaying_ = 0;
    String lastError;
    CoreAudioInternal* internal = nullptr;
};

} // namespace VOKA
