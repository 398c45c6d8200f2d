#pragma once

#include "platform/audio/AudioBackend.h"

#include <mutex>

namespace platform::audio
{

/** Audio devices through ALSA PCM.

    Every PCM the ALSA configuration names (its name hints; "null" is one of
    them on a stock configuration) is a device; one device has at most one
    playback and one capture stream of interleaved channels. Its ranges come
    from the hardware parameters. A started device runs on a thread of its
    own (real-time priority where the system allows it) that reads a period of
    capture, calls the I/O procedure with float buffers, and writes a period of
    playback, converting to the PCM's sample format where it takes no floats.
    Devices that do not block (such as "null") are paced to their rate. */
class AlsaBackend : public Backend
{
public:
    AlsaBackend();
    ~AlsaBackend() override;

    /** Adds a PCM by name when the hints don't list it ("hw:1,0", a name
        from the user's own configuration); answers its id. */
    DeviceId addDeviceName(const std::string& pcmName);

    const char* getName() const override { return "alsa"; }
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

    struct Device;
    struct Runner;

private:
    Device* find(DeviceId device);       // under lock
    Device* findProbed(DeviceId device); // under lock; probes on first use

    // Runs use(Device&) under the lock on the device (probed first, for the
    // second form); badDevice when there is no such device.
    template<typename Use>
    Status withDevice(DeviceId id, Use&& use)
    {
        std::lock_guard<std::mutex> guard(lock);
        auto* device = find(id);
        return device == nullptr ? status::badDevice : use(*device);
    }
    template<typename Use>
    Status withProbedDevice(DeviceId id, Use&& use)
    {
        std::lock_guard<std::mutex> guard(lock);
        auto* device = findProbed(id);
        return device == nullptr ? status::badDevice : use(*device);
    }
    void refreshList();                             // under lock
    Device& listDevice(const std::string& pcmName); // under lock; made and listed when new
    void notifyDevice(DeviceId device, uint32_t property);
    /** Stops the device's runner (and detaches the proc when removeProc). */
    Status stopRunner(DeviceId device, IOProc proc, void* clientData, bool removeProc);

    std::mutex lock;
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<DeviceId> listed;
    std::vector<std::pair<HardwarePropertyListener, void*>> hardwareListeners;
    DeviceId nextId = 1;
};

} // namespace platform::audio
