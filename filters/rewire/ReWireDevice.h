#pragma once

#include "library/core/Mutex.h"
#include "library/core/StringArray.h"
#include "library/core/Timer.h"
#include "playback/SampleBuffer.h"
#include "platform/rewire/ReWireInterface.h"

#include <atomic>
#include <memory>
#include <vector>

struct ReWireLibrary;
class Edit;
class MidiMessageArray;
class TempoSequencePosition;
namespace VOKA
{
class MidiMessage;
}

/** One open ReWire device, shared by all ReWire filters that use it. The
    first filter rendering in a block drives it for all of them; the others
    copy their channels from the same drive.

    Everything the library hands back (names, counts, channel bits, events)
    is checked before use: only device channels 0..255 are ever mapped, at
    most the output buffer's capacity of events is read, and transport
    requests out of range are dropped. */
class ReWireDevice : public VOKA::Timer
{
public:
    ReWireDevice(const ReWireLibrary& library, VOKA::int32 handle, int deviceIndex);
    ~ReWireDevice() override;

    /** The most events read back from one drive, whatever the device asks for. */
    static constexpr int maxOutputEventCapacity = 4096;
    /** MIDI waiting for the next drive (from filters that did not drive it). */
    static constexpr int pendingEventCapacity = 1024;
    /** Messages looked at per filter and block. */
    static constexpr int maxMidiPerBlock = 4096;

    void prepareToPlay(double sampleRate, int blockSize, int leftChannel, int rightChannel, Edit* edit);
    /** Audio thread: drives the device when no filter did in this block, then
        copies the two channels into dest from startSample. */
    void renderBlock(double editTime, SampleBuffer* dest, int startSample, int numSamples, int leftChannel,
                     int rightChannel, MidiMessageArray* midi, int bus, int channel);

    /** A filter let go of its channels: clears the requested channels and the pending MIDI. */
    void releaseChannels();

    void setTempo(const TempoSequencePosition& position) noexcept;

    const VOKA::StringArray& getChannelNames() const noexcept { return channelNames; }
    VOKA::int32 getHandle() const noexcept { return handle; }
    void clearHandle() noexcept { handle = 0; }
    int getDeviceIndex() const noexcept { return deviceIndex; }

    std::atomic<int> useCount { 0 };

    /** MIDI events dropped because the pending store was full (for the log). */
    int getNumDroppedEvents() const noexcept { return droppedEvents.load(); }
    int getOutputEventCapacity() const noexcept { return outputEventCapacity; }
    Edit* getEdit() const noexcept { return edit; }

    void timerTick() override;

    /** The message-thread side of the device's requests; the timer's body. */
    void applyRequests();
    /** The idle drive when no audio block drove the device for 400 ms. */
    void idleDriveIfNeeded();

private:
    struct Pending
    {
        BrwEvent event;
        int order;
    };

    void readDeviceInfo();
    void prepareParams();
    void drive();
    void readOutputEvents(MidiMessageArray* midi) noexcept;
    int makeEvent(const VOKA::MidiMessage& m, double sampleRate, int numSamples, int bus, int channel,
                  BrwEvent& out) const noexcept;
    void updateLoopFromEdit();

    const ReWireLibrary& library;
    VOKA::int32 handle = 0;
    int deviceIndex = 0;

    BrwDriveInput inputParams {};
    BrwDriveOutput outputParams {};
    BrwEvent inputEvents[brwInputEventCapacity] {};
    std::vector<BrwEvent> outputEvents;
    int outputEventCapacity = brwMinOutputEventCapacity;
    int deviceMaxOutputEvents = 0;

    VOKA::uint32 lastDriveTime = 0;
    SampleBuffer buffer { 2, 128 };
    VOKA::int16 channelMap[brwMaxChannels] {};
    VOKA::uint32 requestedChannels[brwChannelWords] {};

    std::vector<Pending> pendingEvents;
    int numPending = 0, pendingOrder = 0;
    std::atomic<int> droppedEvents { 0 };

    struct MidiCandidate
    {
        double time;
        int index;
    };
    std::vector<MidiCandidate> candidates;

    std::atomic<int> drivesThisBlock { 0 };
    double sampleRate = 44100.0, lastEditTime = 0.0, jumpWindow = 0.06;
    int wasPlaying = 0;
    Edit* edit = nullptr;

    // Requests from the device: the audio thread stores the values and then
    // raises the flag; the timer takes the flag down before reading. The
    // sequence count lets the timer see a request being rewritten meanwhile.
    std::atomic<VOKA::uint32> requestSequence { 0 };
    std::atomic<int> requestedTempo { 0 }, requestedNumerator { 0 }, requestedDenominator { 0 };
    std::atomic<VOKA::int64> loopStart { 0 }, loopEnd { 0 };
    std::atomic<int> loopOn { 0 };
    std::atomic<double> repositionBeats { 0.0 };
    std::atomic<bool> tempoPending { false }, signaturePending { false }, loopPending { false },
        repositionPending { false }, playPending { false }, stopPending { false };

    VOKA::StringArray channelNames;
    VOKA::Mutex lock;

    friend class ReWireSystem;
};
