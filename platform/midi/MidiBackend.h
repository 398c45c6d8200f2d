#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The MIDI services the library's MIDI input and output stand on: sources and
// destinations with names, input ports whose read procedure runs on the
// backend's own thread, output ports that send packets, and status codes.
// Plain C++ and POSIX only: nothing here knows the class library.
namespace platform::midi
{

using EndpointRef = uint32_t; ///< 0 is never an endpoint
using PortRef = uint32_t;     ///< 0 is never a port
using ClientRef = uint32_t;   ///< 0 is never a client
using Status = int32_t;       ///< 0 is success

namespace status
{
constexpr Status ok = 0;
constexpr Status invalidClient = -10830;
constexpr Status invalidPort = -10831;
constexpr Status wrongEndpointType = -10832;
constexpr Status noConnection = -10833;
constexpr Status unknownEndpoint = -10834;
constexpr Status unknownProperty = -10835;
constexpr Status notPermitted = -10844;
constexpr Status serverStartFailed = -10845; ///< the MIDI service isn't there
} // namespace status

/** Bytes that arrived (or go out) together; the bytes may hold several MIDI
    messages, or part of a long system-exclusive one. */
struct Packet
{
    double timeStamp = 0.0; ///< seconds on the backend's clock; 0 = now
    const uint8_t* data = nullptr;
    int length = 0;
};

struct PacketList
{
    const Packet* packets = nullptr;
    int numPackets = 0;
};

/** Called on the backend's input thread with what one source sent. */
using ReadProc = void (*)(const PacketList& packets, void* portRefCon);

/** Where the backends write their own diagnostics (one line each). */
using LogSink = void (*)(const char* line);
void setLogSink(LogSink sink) noexcept;
void log(const std::string& line);

class Backend
{
public:
    virtual ~Backend() = default;

    virtual const char* getName() const = 0;

    virtual int getNumberOfSources() = 0;
    virtual EndpointRef getSource(int index) = 0; ///< 0 when out of range
    virtual int getNumberOfDestinations() = 0;
    virtual EndpointRef getDestination(int index) = 0;
    virtual Status getEndpointName(EndpointRef endpoint, std::string& name) = 0;

    virtual Status createClient(const std::string& name, ClientRef& client) = 0;

    virtual Status createInputPort(ClientRef client, const std::string& name, ReadProc readProc, void* refCon,
                                   PortRef& port) = 0;
    virtual Status createOutputPort(ClientRef client, const std::string& name, PortRef& port) = 0;
    virtual Status connectSource(PortRef port, EndpointRef source) = 0;
    virtual Status disconnectSource(PortRef port, EndpointRef source) = 0;
    /** After this returns the port's read procedure is not running and is
        never called again. */
    virtual Status disposePort(PortRef port) = 0;

    /** Each packet holds whole messages, except that a system-exclusive
        message may be split over several packets. */
    virtual Status send(PortRef port, EndpointRef destination, const PacketList& packets) = 0;
};

/** The process's backend, made on first use: the virtual backend when
    BREVALUNE_PLATFORM=headless, else the ALSA sequencer. */
Backend& getBackend();

/** Installs a backend (tests; null goes back to the default one) and returns
    the previous one. Callers keep owning the backends they install. Swap
    only while no port is open. */
Backend* setBackend(Backend* backend);

/** Changes at every setBackend(), so that callers can tell a new backend
    from an old one even when it sits at the old one's address. */
uint64_t getBackendGeneration() noexcept;

} // namespace platform::midi
