#pragma once

#include "platform/audio/AudioBackend.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace platform::audio
{

/** What a scripted device is and offers. */
struct DeviceScript
{
    std::string name;
    std::vector<int> inputStreams;  ///< interleaved channels per input stream
    std::vector<int> outputStreams; ///< interleaved channels per output stream
    std::vector<Range> sampleRateRanges { { 44100.0, 48000.0 } };
    std::vector<Range> bufferSizeRanges { { 64.0, 4096.0 } };
    double sampleRate = 44100.0;
    int bufferSize = 512;
    int inputLatency = 0;
    int outputLatency = 0;
};

/** Scripted devices for tests and headless runs.

    Blocks are run either by pump() on the caller's thread (tests) or by a
    paced thread that keeps each device's own rate (headless runs). Outputs
    can be captured to memory; inputs come from silence, a generator, a buffer
    or a loopback of an output channel with a set delay. Every call can be
    made to fail with a chosen status.

    Rates and sizes are accepted when they lie inside one of the device's
    ranges; listeners are called on the thread of the call that caused the
    change. */
class HeadlessBackend : public Backend
{
public:
    /** The calls that setFault() can make fail. */
    enum class Call
    {
        deviceIds,
        deviceName,
        sampleRate,
        setSampleRate,
        bufferSize,
        setBufferSize,
        bufferSizeRanges,
        sampleRateRanges,
        latency,
        streamConfiguration,
        isRunning,
        addIOProc,
        removeIOProc,
        start,
        stop
    };

    HeadlessBackend();
    ~HeadlessBackend() override;

    // Scripting
    DeviceId addDevice(const DeviceScript& script);
    /** Takes the device away (as unplugging does): it stops, its calls fail
        with status::badDevice, and "livn" and "dev#" are announced. */
    void removeDevice(DeviceId device);
    /** Changes the rate from outside (as another program would) and announces "nsrt". */
    void changeSampleRateExternally(DeviceId device, double rate);
    /** Announces a property change without changing anything. */
    void announce(DeviceId device, uint32_t property);
    /** A persistent failure of a call, for one device or (0) for all; status 0 clears it. */
    void setFault(Call call, Status failure, DeviceId device = 0);
    void clearFaults();
    /** Hands the I/O procedure buffers of this many frames instead of the
        buffer size (0 goes back to the buffer size): a driver that disagrees. */
    void setHandedFrames(DeviceId device, int frames);

    // Inputs, per device channel across the input streams
    void setInputSilent(DeviceId device, int channel);
    void setInputGenerator(DeviceId device, int channel, std::function<float(int64_t frame)> generator);
    /** Plays the samples once, then silence. */
    void setInputBuffer(DeviceId device, int channel, std::vector<float> samples);
    /** The input channel receives what the procedure wrote to the output
        channel delayFrames frames earlier (silence before that). Frames not
        yet produced when a block is captured read as silence, so a delay
        shorter than a block is not met. */
    void setLoopback(DeviceId device, int inputChannel, int outputChannel, int delayFrames);

    // Outputs
    /** Starts keeping up to maxFrames frames of every output channel from
        now on (the memory is reserved here, not while blocks run). */
    void captureOutput(DeviceId device, int maxFrames);
    std::vector<float> getCapturedOutput(DeviceId device, int channel) const;

    // Running blocks
    /** Runs numBlocks blocks of every started device on the calling thread;
        returns the number of procedure calls made. */
    int pump(int numBlocks);
    /** Runs blocks in real time on a thread of its own until stopPacedThread(). */
    void startPacedThread();
    void stopPacedThread();

    /** Number of blocks the device has run since it was added. */
    int64_t getBlocksRun(DeviceId device) const;

    // Backend
    const char* getName() const override { return "headless"; }
    Status getDeviceIds(std::vector<DeviceId>& ids) override;
    Status getDeviceName(DeviceId device, std::string& name) override;
    Status addHardwareListener(HardwarePropertyListener listener, void* clientData) override;
    Status removeHardwareListener(HardwarePropertyListener listener, void* clientData) override;
    Status getNominalSampleRate(DeviceId device, double& rate) override;
    Status setNominalSampleRate(DeviceId device, Direction direction, double rate) override;
    Status getBufferFrameSize(DeviceId device, int& frames) override;
    Status setBufferFrameSize(DeviceId device, Direction direction, int frames) override;
    Status getBufferFrameSizeRanges(DeviceId device, std::vector<Range>& ranges) override;
    Status getSampleRateRanges(DeviceId device, std::vector<Range>& ranges) override;
    Status getLatency(DeviceId device, Direction direction, int& frames) override;
    Status getStreamConfiguration(DeviceId device, Direction direction, std::vector<int>& channelsPerStream) override;
    Status isRunning(DeviceId device, bool& running) override;
    Status addPropertyListener(DeviceId device, DevicePropertyListener listener, void* clientData) override;
    Status removePropertyListener(DeviceId device, DevicePropertyListener listener, void* clientData) override;
    Status addIOProc(DeviceId device, IOProc proc, void* clientData) override;
    Status removeIOProc(DeviceId device, IOProc proc, void* clientData) override;
    Status startDevice(DeviceId device, IOProc proc, void* clientData) override;
    Status stopDevice(DeviceId device, IOProc proc, void* clientData) override;

private:
    struct Device;

    Device* find(DeviceId device) const;            // under lock
    Status check(Call call, DeviceId device) const; // under lock: fault or missing device

    // Runs use(Device&) under the lock on the device; the first form answers
    // the call's scripted fault first, both answer badDevice for no device.
    template<typename Use>
    Status withDevice(Call call, DeviceId id, Use&& use)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (auto failure = check(call, id))
            return failure;
        return use(*find(id));
    }
    template<typename Use>
    Status withDevice(DeviceId id, Use&& use)
    {
        std::lock_guard<std::mutex> guard(lock);
        auto* device = find(id);
        return device == nullptr ? status::badDevice : use(*device);
    }
    void runBlock(Device& device);       // under lock
    void prepareBuffers(Device& device); // under lock
    void notifyDevice(DeviceId device, uint32_t property);
    void notifyHardware(uint32_t property);
    void pacedLoop();

    mutable std::mutex lock; // guards everything below; held while blocks run
    std::vector<std::unique_ptr<Device>> devices;
    std::map<std::pair<int, DeviceId>, Status> faults;
    std::vector<std::pair<HardwarePropertyListener, void*>> hardwareListeners;
    DeviceId nextId = 1;

    std::thread pacedThread;
    std::condition_variable pacedWake;
    bool pacedShouldStop = false;
};

} // namespace platform::audio
