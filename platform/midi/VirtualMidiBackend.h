#pragma once

#include "platform/midi/MidiBackend.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace platform::midi
{

/** Sources and destinations that exist only in memory: for tests and
    headless runs.

    What a source sends is injected by the test and delivered on the
    backend's own thread, as one packet list, to every input port connected
    to that source. Destinations keep what is sent to them with the time it
    arrived. Any call can be made to fail with a chosen status. */
class VirtualBackend : public Backend
{
public:
    enum class Call
    {
        endpointName,
        createClient,
        createInputPort,
        createOutputPort,
        connectSource,
        disconnectSource,
        disposePort,
        send
    };

    struct Received
    {
        double time = 0.0; ///< the packet's own time, or the arrival time when it had none
        std::vector<uint8_t> bytes;
    };

    VirtualBackend();
    ~VirtualBackend() override;

    EndpointRef addSource(const std::string& name);
    EndpointRef addDestination(const std::string& name);

    /** A persistent failure of a call, for one endpoint or (0) all; status 0 clears it. */
    void setFault(Call call, Status failure, EndpointRef endpoint = 0);

    /** Queues one packet list from the source; returns at once. */
    void inject(EndpointRef source, const std::vector<std::vector<uint8_t>>& packets, double timeStamp = 0.0);

    /** Waits until everything injected so far has been delivered; false
        after the time-out. */
    bool flush(int timeOutMs = 5000);

    std::vector<Received> getReceived(EndpointRef destination) const;

    /** Number of calls made other than counting and taking endpoints by index. */
    int getNumCalls() const;

    /** Seconds on the backend's clock (since it was made). */
    double now() const;

    // Backend
    const char* getName() const override { return "virtual"; }
    int getNumberOfSources() override;
    EndpointRef getSource(int index) override;
    int getNumberOfDestinations() override;
    EndpointRef getDestination(int index) override;
    Status getEndpointName(EndpointRef endpoint, std::string& name) override;
    Status createClient(const std::string& name, ClientRef& client) override;
    Status createInputPort(ClientRef client, const std::string& name, ReadProc readProc, void* refCon,
                           PortRef& port) override;
    Status createOutputPort(ClientRef client, const std::string& name, PortRef& port) override;
    Status connectSource(PortRef port, EndpointRef source) override;
    Status disconnectSource(PortRef port, EndpointRef source) override;
    Status disposePort(PortRef port) override;
    Status send(PortRef port, EndpointRef destination, const PacketList& packets) override;

private:
    struct Endpoint
    {
        EndpointRef ref = 0;
        std::string name;
        bool isSource = false;
        std::vector<Received> received;
    };

    struct Port
    {
        bool isInput = false;
        ReadProc readProc = nullptr;
        void* refCon = nullptr;
        std::vector<EndpointRef> sources;
    };

    struct Injection
    {
        EndpointRef source = 0;
        std::vector<std::vector<uint8_t>> packets;
        double timeStamp = 0.0;
    };

    EndpointRef addEndpoint(const std::string& name, bool isSource);
    Status fault(Call call, EndpointRef endpoint) const; // under lock
    Endpoint* endpoint(EndpointRef ref);                 // under lock
    void deliveryLoop();

    mutable std::mutex lock;
    std::condition_variable wake, drained;
    std::vector<Endpoint> endpoints;
    std::map<PortRef, Port> ports;
    std::map<std::pair<int, EndpointRef>, Status> faults;
    std::deque<Injection> queue;
    bool delivering = false;
    bool shouldStop = false;
    int calls = 0;
    ClientRef nextClient = 1;
    PortRef nextPort = 1;
    std::chrono::steady_clock::time_point start;

    std::recursive_mutex deliveryLock; // held while read procedures run
    std::thread thread;
};

} // namespace platform::midi
