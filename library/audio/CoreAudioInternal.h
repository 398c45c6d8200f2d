#pragma once

#include "library/core/Array.h"
#include "library/core/BitSet.h"
#include "library/core/Mutex.h"
#include "library/core/String.h"
#include "library/core/StringArray.h"
#include "library/core/Timer.h"
#include "platform/audio/AudioBackend.h"

#include <atomic>

namespace VOKA
{

class AudioIODeviceCallback;

/** Guards a device's buffers and callback between its I/O threads and the
    threads that reconfigure it. An I/O thread never waits: its block is
    refused while a reconfiguration holds the guard. Holding the guard waits
    for blocks in progress to finish; holds nest and are serialised among
    themselves by a recursive lock.

    A block marks its own entry (one per thread that may enter: the device's
    own I/O thread and, for the input half of a pair, the output half's) and
    then looks for holders; a holder announces itself and then looks for
    marked entries, so one of the two always sees the other. Where the system
    offers a process-wide barrier the holder pays for that ordering and a
    block costs plain loads and stores; otherwise a block costs one atomic
    operation. */
class CallbackGuard
{
public:
    /** Which entry a block uses: each is used by one thread at a time. */
    enum Entry
    {
        ownBlock = 0,    ///< the device's own I/O callback
        partnerBlock = 1 ///< the output half of a pair reading this input half
    };

    /** On an I/O thread: false (without waiting) while the guard is held. */
    bool tryEnterBlock(Entry entry = ownBlock) noexcept
    {
        std::atomic<int>& mark = entered[entry];
        if (holderPaysForOrdering())
        {
            mark.store(1, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
        }
        else
        {
            mark.exchange(1, std::memory_order_seq_cst);
        }

        if (holders.load(std::memory_order_acquire) == 0)
        {
            ++blocksOnThisThread;
            return true;
        }
        mark.store(0, std::memory_order_release);
        return false;
    }

    void exitBlock(Entry entry = ownBlock) noexcept
    {
        --blocksOnThisThread;
        entered[entry].store(0, std::memory_order_release);
    }

    /** Off the I/O threads: holds the guard once no block is in progress. */
    void enter() noexcept;
    void exit() noexcept;

    /** Holds the guard for its lifetime. */
    struct Hold
    {
        explicit Hold(CallbackGuard& g) noexcept : guard(g) { guard.enter(); }
        ~Hold() { guard.exit(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        CallbackGuard& guard;
    };

private:
    Mutex holdersLock;
    std::atomic<int> holders { 0 };
    // A callback that reconfigures from inside its own block must not wait for itself.
    static thread_local int blocksOnThisThread;
    std::atomic<int> entered[2] {};

    /** True once the process-wide barrier is known to work (see enter()). */
    static bool holderPaysForOrdering() noexcept;
};

/** Where one enabled channel lives in the device's interleaved streams. */
struct CoreAudioChannelInfo
{
    int sourceChannelNum;  ///< device channel number: the index into the temporary buffer tables
    int streamNum;         ///< which stream buffer holds it
    int dataOffsetSamples; ///< its position within an interleaved frame
    int dataStrideSamples; ///< the stream's number of interleaved channels
};

/** Talks to one hardware device for an AudioIODevice: reads its rate, buffer
    size, offered rates and sizes, latencies and channel layout, changes rate
    and size, and on the device's I/O thread turns its interleaved streams into
    one float buffer per enabled channel around the callback.

    Two of these can be paired when one piece of hardware shows up as two
    devices of the same name: the input half copies its inputs on its own I/O
    thread and the output half hands them to the callback.

    Failing device calls are logged as "CoreAudio error: <site> - <status in hex>". */
class CoreAudioInternal : public Timer
{
public:
    enum
    {
        maxChannels = 96
    };

    explicit CoreAudioInternal(platform::audio::DeviceId deviceID);
    ~CoreAudioInternal() override;

    /** Starts the hardware once and attaches the callback; false when the
        device could not be started. */
    bool start(AudioIODeviceCallback* callback);

    /** Detaches the callback (waiting for a block in progress); unless
        leaveInterruptRunning, also stops the hardware. */
    void stop(bool leaveInterruptRunning);

    /** Sets the enabled channels, rate and buffer size and leaves the device
        stopped. Answers an error text when the device could not be brought to
        the rate or size asked for, else an empty string. */
    String reopen(const BitSet& inputChannels, const BitSet& outputChannels, double sampleRate, int bufferSizeSamples);

    void updateDetailsFromDevice();
    void allocateTempBuffers(int numChannels, int numSamples);
    void fillInChannelInfo(bool input);

    /** One block, on the device's I/O thread. */
    void audioCallback(const platform::audio::BufferList& input, platform::audio::BufferList& output) noexcept;

    void timerTick() override;

    static void audioIOProc(platform::audio::DeviceId device, const platform::audio::BufferList& input,
                            platform::audio::BufferList& output, void* clientData);
    static void devicePropertyListener(platform::audio::DeviceId device, int channel, bool isInput, uint32_t property,
                                       void* clientData);

    /** Logs a failed device call; true when status is a failure. */
    static bool checkStatus(platform::audio::Status status, int site);

    /** Sends the backend's own diagnostics to the Logger. */
    static void routeBackendLog();

    /** Blocks answered with silence because a lock was busy (a reconfiguration
        on another thread): never in steady running. */
    int64 getNumMissedBlocks() const noexcept { return missedBlocks.load(); }

    //==============================================================================
    CallbackGuard callbackLock;
    platform::audio::DeviceId deviceID;
    int started = 0;
    double sampleRate = 44100.0;
    int bufferSize = 512;
    float* tempBufferData = nullptr;
    BitSet activeInputChannels, activeOutputChannels;
    int numInputChannels = 0, numOutputChannels = 0;
    std::atomic<int> reactToPropertyChanges { 1 };
    CoreAudioChannelInfo inputChannelInfo[maxChannels];
    CoreAudioChannelInfo outputChannelInfo[maxChannels];
    float* tempInputBuffers[maxChannels];
    float* tempOutputBuffers[maxChannels];
    String errorText;
    int inputLatency = 0, outputLatency = 0;
    StringArray inputChannelNames, outputChannelNames;
    Array<double> sampleRates;
    Array<int> bufferSizes;
    AudioIODeviceCallback* callback = nullptr;
    CoreAudioInternal* inputDevice = nullptr;
    int isSlaveDevice = 0;

private:
    void silenceOutputs(platform::audio::BufferList& output) noexcept;
    void copyInputsFromDevice(const platform::audio::BufferList& input) noexcept;
    void copyInputsFromInputHalf() noexcept;
    void copyOutputsToDevice(platform::audio::BufferList& output) noexcept;

    int numInputInfos = 0, numOutputInfos = 0; // entries filled in the info tables
    std::atomic<int64> missedBlocks { 0 };
};

} // namespace VOKA
