#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The audio hardware services the library's audio device stands on: the
// device list, per device its rate, buffer size, latencies and channel layout,
// property-change notifications, and one I/O procedure per device that is
// handed interleaved float buffers once per block.
// Plain C++ and POSIX only: nothing here knows the class library.
namespace platform::audio
{

using DeviceId = uint32_t; ///< 0 is never a device
using Status = int32_t;    ///< 0 is success; failures are four-character codes

constexpr uint32_t fourCC(const char (&code)[5]) noexcept
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8)
           | uint32_t(uint8_t(code[3]));
}

namespace status
{
constexpr Status ok = 0;
constexpr Status badDevice = Status(fourCC("!dev"));        ///< no such device, or it went away
constexpr Status unsupported = Status(fourCC("unop"));      ///< the device can't do what was asked
constexpr Status illegalOperation = Status(fourCC("nope")); ///< wrong state for the call
constexpr Status hardware = Status(fourCC("hard"));         ///< the driver failed
constexpr Status badData = Status(fourCC("rang"));          ///< the device answered something unusable
} // namespace status

/** Properties named in change notifications. */
namespace property
{
constexpr uint32_t nominalSampleRate = fourCC("nsrt");
constexpr uint32_t bufferFrameSize = fourCC("fsiz");
constexpr uint32_t bufferByteSize = fourCC("bsiz");
constexpr uint32_t streamFormat = fourCC("sfmt");
constexpr uint32_t deviceIsAlive = fourCC("livn");
constexpr uint32_t mute = fourCC("mute");
constexpr uint32_t deviceIsRunning = fourCC("goin");
constexpr uint32_t dataSource = fourCC("ssrc");
constexpr uint32_t devices = fourCC("dev#");
constexpr uint32_t defaultOutputDevice = fourCC("dOut");
} // namespace property

enum class Direction
{
    output = 0,
    input = 1
};

/** A closed range of values the device accepts (rates in Hz, sizes in frames). */
struct Range
{
    double minimum = 0.0;
    double maximum = 0.0;
};

/** One stream of interleaved channels: numFrames frames of numChannels floats. */
struct StreamBuffer
{
    float* data = nullptr;
    int numChannels = 0;
    int numFrames = 0;
};

struct BufferList
{
    int numBuffers = 0;
    StreamBuffer* buffers = nullptr;
};

/** Called once per block on the device's I/O thread. The input list holds the
    captured frames; the output list is to be filled completely. */
using IOProc = void (*)(DeviceId device, const BufferList& input, BufferList& output, void* clientData);

/** Called on whatever thread noticed the change; keep it short. */
using DevicePropertyListener = void (*)(DeviceId device, int channel, bool isInput, uint32_t property,
                                        void* clientData);
using HardwarePropertyListener = void (*)(uint32_t property, void* clientData);

/** Where the backends write their own diagnostics (one line each). Never
    called from an I/O thread while it is delivering blocks. */
using LogSink = void (*)(const char* line);
void setLogSink(LogSink sink) noexcept;
void log(const std::string& line);

/** Takes one (listener, clientData) pair off a backend's listener list;
    illegalOperation when it isn't there. */
template<typename Listener>
Status removeListener(std::vector<std::pair<Listener, void*>>& list, Listener listener, void* clientData)
{
    auto entry = std::find(list.begin(), list.end(), std::make_pair(listener, clientData));
    if (entry == list.end())
        return status::illegalOperation;
    list.erase(entry);
    return status::ok;
}

class Backend
{
public:
    virtual ~Backend() = default;

    virtual const char* getName() const = 0;

    // The device list, in a stable order.
    virtual Status getDeviceIds(std::vector<DeviceId>& ids) = 0;
    virtual Status getDeviceName(DeviceId device, std::string& name) = 0;
    virtual Status addHardwareListener(HardwarePropertyListener listener, void* clientData) = 0;
    virtual Status removeHardwareListener(HardwarePropertyListener listener, void* clientData) = 0;

    // Per device. The rate and size setters take effect at the next start at
    // the latest; a value the device can't run at is refused.
    virtual Status getNominalSampleRate(DeviceId device, double& rate) = 0;
    virtual Status setNominalSampleRate(DeviceId device, Direction direction, double rate) = 0;
    virtual Status getBufferFrameSize(DeviceId device, int& frames) = 0;
    virtual Status setBufferFrameSize(DeviceId device, Direction direction, int frames) = 0;
    virtual Status getBufferFrameSizeRanges(DeviceId device, std::vector<Range>& ranges) = 0;
    virtual Status getSampleRateRanges(DeviceId device, std::vector<Range>& ranges) = 0;
    virtual Status getLatency(DeviceId device, Direction direction, int& frames) = 0;
    /** The number of interleaved channels of each of the direction's streams. */
    virtual Status getStreamConfiguration(DeviceId device, Direction direction,
                                          std::vector<int>& channelsPerStream) = 0;
    virtual Status isRunning(DeviceId device, bool& running) = 0;
    virtual Status addPropertyListener(DeviceId device, DevicePropertyListener listener, void* clientData) = 0;
    virtual Status removePropertyListener(DeviceId device, DevicePropertyListener listener, void* clientData) = 0;

    // I/O: one procedure per device.
    virtual Status addIOProc(DeviceId device, IOProc proc, void* clientData) = 0;
    virtual Status removeIOProc(DeviceId device, IOProc proc, void* clientData) = 0;
    virtual Status startDevice(DeviceId device, IOProc proc, void* clientData) = 0;
    /** Returns once the block in flight (if any) has finished; no call of the
        procedure starts after it. */
    virtual Status stopDevice(DeviceId device, IOProc proc, void* clientData) = 0;
};

/** The process's backend. Made on first use: ALSA, or with
    BREVALUNE_PLATFORM=headless a headless backend holding one stereo
    device, "Headless Audio", run in real time by its paced thread. */
Backend& getBackend();

/** Installs a backend (tests; null goes back to the default one) and returns
    the one it replaces. Callers keep owning the backends they install; the
    default one is owned here. Swap only while no device is in use. */
Backend* setBackend(Backend* backend);

/** Changes at every setBackend(), so that callers can tell a new backend
    from an old one even when it sits at the old one's address. */
uint64_t getBackendGeneration() noexcept;

} // namespace platform::audio
