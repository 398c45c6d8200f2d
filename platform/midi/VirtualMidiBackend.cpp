/*
 * Plays both ends of a MIDI connection in memory, with one thread of its own for delivery. Test
 * code adds endpoints and queues packets with inject(); deliveryLoop() takes them in order, picks
 * the connected input ports and calls their read procedures, while send() records what arrives at
 * a destination. The mutex named lock guards the shared tables and the queue, and is released
 * while read procedures run so that they may call back in. deliveryLock is held during those calls
 * instead, and where both are needed it is taken first.
 */
#include "platform/midi/VirtualMidiBackend.h"

#include <algorithm>

namespace platform::midi
{

VirtualBackend::VirtualBackend() : start(std::chrono::steady_clock::now())
{
    // Started in the body, once the other members exist, because the loop uses the mutexes and the
    // queue at once.
    thread = std::thread([this] { deliveryLoop(); });
}

VirtualBackend::~VirtualBackend()
{
    {
        // Set under the lock, so that the loop cannot test shouldStop, miss the change and then
        // sleep through the notification. Lists still queued are dropped, since the loop looks at
        // shouldStop first.
        std::lock_guard<std::mutex> guard(lock);
        shouldStop = true;
    }
    wake.notify_all();
    thread.join(); // a delivery never waits on anything but the read procedures
}

double VirtualBackend::now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

EndpointRef VirtualBackend::addSource(const std::string& name) { return addEndpoint(name, true); }

EndpointRef VirtualBackend::addDestination(const std::string& name) { return addEndpoint(name, false); }

EndpointRef VirtualBackend::addEndpoint(const std::string& name, bool isSource)
{
    std::lock_guard<std::mutex> guard(lock);
    Endpoint e;
    // A reference is 0x1000 plus the index, so the third endpoint gets 0x1002 and 0 stays free to
    // mean none. endpoint() reverses this, which holds because endpoints are not removed.
    e.ref = EndpointRef(0x1000 + endpoints.size());
    e.name = name;
    e.isSource = isSource;
    endpoints.push_back(e);
    return e.ref;
}

void VirtualBackend::setFault(Call call, Status failure, EndpointRef ref)
{
    std::lock_guard<std::mutex> guard(lock);
    if (failure == status::ok)
        faults.erase({ int(call), ref });
    else
        faults[{ int(call), ref }] = failure;
}

// A failure set for this endpoint wins over one set for endpoint 0, the fallback for the whole
// call. Without either the answer is status::ok, which is zero, so callers can test the result as
// a condition.
Status VirtualBackend::fault(Call call, EndpointRef ref) const
{
    auto f = faults.find({ int(call), ref });
    if (f == faults.end())
        f = faults.find({ int(call), EndpointRef(0) });
    return f != faults.end() ? f->second : status::ok;
}

// The pointer goes into a vector that addEndpoint() can reallocate, so it must not be kept after
// the lock is released.
VirtualBackend::Endpoint* VirtualBackend::endpoint(EndpointRef ref)
{
    if (ref < 0x1000 || ref - 0x1000 >= endpoints.size())
        return nullptr;
    return &endpoints[ref - 0x1000];
}

void VirtualBackend::inject(EndpointRef source, const std::vector<std::vector<uint8_t>>& packets, double timeStamp)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back({ source, packets, timeStamp });
    }
    wake.notify_all();
}

// An empty queue is not enough, as the last list may have left it while its read procedures still
// run. Called from a read procedure this can only time out, because delivering stays true until
// that procedure returns.
bool VirtualBackend::flush(int timeOutMs)
{
    std::unique_lock<std::mutex> guard(lock);
    return drained.wait_for(guard, std::chrono::milliseconds(timeOutMs),
                            [this] { return queue.empty() && !delivering; });
}

void VirtualBackend::deliveryLoop()
{
    // Kept between deliveries, so that steady input allocates nothing here.
    std::vector<std::pair<ReadProc, void*>> targets;
    std::vector<Packet> packets;

    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        wake.wait(guard, [this] { return shouldStop || !queue.empty(); });
        if (shouldStop)
            return;

        Injection injection = std::move(queue.front());
        queue.pop_front();
        // Set before the lock is released, so that flush() cannot see an empty queue while a list
        // taken from it is still undelivered.
        delivering = true;
        guard.unlock();

        {
            // Taken before the targets are chosen: a port disposed earlier is not found below, and
            // disposePort() on another thread waits until the calls are done. It is recursive so
            // that a read procedure can dispose a port itself.
            std::lock_guard<std::recursive_mutex> delivery(deliveryLock);

            targets.clear();
            {
                std::lock_guard<std::mutex> g(lock);
                for (auto& [ref, port] : ports)
                    if (port.isInput
                        && std::find(port.sources.begin(), port.sources.end(), injection.source) != port.sources.end())
                        targets.emplace_back(port.readProc, port.refCon);
            }

            packets.clear();
            // The packets point into injection's own bytes, so a read procedure that needs them
            // after it returns must copy them.
            for (auto& bytes : injection.packets)
                packets.push_back({ injection.timeStamp, bytes.data(), int(bytes.size()) });
            const PacketList list { packets.data(), int(packets.size()) };

            for (auto& target : targets)
                target.first(list, target.second);
        }

        guard.lock();
        delivering = false;
        drained.notify_all();
    }
}

std::vector<VirtualBackend::Received> VirtualBackend::getReceived(EndpointRef destination) const
{
    std::lock_guard<std::mutex> guard(lock);
    auto* self = const_cast<VirtualBackend*>(this);
    auto* e = self->endpoint(destination);
    return e != nullptr ? e->received : std::vector<Received>();
}

int VirtualBackend::getNumCalls() const
{
    std::lock_guard<std::mutex> guard(lock);
    return calls;
}

//==============================================================================
int VirtualBackend::getNumberOfSources()
{
    std::lock_guard<std::mutex> guard(lock);
    return int(std::count_if(endpoints.begin(), endpoints.end(), [](auto& e) { return e.isSource; }));
}

EndpointRef VirtualBackend::getSource(int index)
{
    std::lock_guard<std::mutex> guard(lock);
    // The index counts sources alone: with a source, a destination and a source added in that
    // order, index 1 gives 0x1002. An index past the last source gives 0.
    for (auto& e : endpoints)
        if (e.isSource && index-- == 0)
            return e.ref;
    return 0;
}

int VirtualBackend::getNumberOfDestinations()
{
    std::lock_guard<std::mutex> guard(lock);
    return int(std::count_if(endpoints.begin(), endpoints.end(), [](auto& e) { return !e.isSource; }));
}

EndpointRef VirtualBackend::getDestination(int index)
{
    std::lock_guard<std::mutex> guard(lock);
    for (auto& e : endpoints)
        if (!e.isSource && index-- == 0)
            return e.ref;
    return 0;
}

Status VirtualBackend::getEndpointName(EndpointRef ref, std::string& name)
{
    std::lock_guard<std::mutex> guard(lock);
    ++calls;
    // The call is counted and a set fault answered before the arguments are looked at, an order
    // the calls below share.
    if (auto f = fault(Call::endpointName, ref))
        return f;
    auto* e = endpoint(ref);
    if (e == nullptr)
        return status::unknownEndpoint;
    name = e->name;
    return status::ok;
}

Status VirtualBackend::createClient(const std::string&, ClientRef& client)
{
    std::lock_guard<std::mutex> guard(lock);
    ++calls;
    if (auto f = fault(Call::createClient, 0))
        return f;
    client = nextClient++;
    return status::ok;
}

Status VirtualBackend::createInputPort(ClientRef client, const std::string&, ReadProc readProc, void* refCon,
                                       PortRef& port)
{
    std::lock_guard<std::mutex> guard(lock);
    ++calls;
    if (auto f = fault(Call::createInputPort, 0))
        return f;
    // References are handed out from 1 upwards and clients are not removed, so a valid one lies
    // between 1 and nextClient - 1.
    if (client == 0 || client >= nextClient)
        return status::invalidClient;
    port = nextPort++;
    Port p;
    p.isInput = true;
    p.readProc = readProc;
    p.refCon = refCon;
    ports[port] = p;
    return status::ok;
}

Status VirtualBackend::createOutputPort(ClientRef client, const std::string&, PortRef& port)
{
    std::lock_guard<std::mutex> guard(lock);
    ++calls;
    if (auto f = fault(Call::createOutputPort, 0))
        return f;
    if (client == 0 || client >= nextClient)
        return status::invalidClient;
    port = nextPort++;
    ports[port] = Port();
    return status::ok;
}

Status VirtualBackend::connectSource(PortRef port, EndpointRef source)
{
    std::lock_guard<std::mutex> guard(lock);
    ++calls;
    if (auto f = fault(Call::connectSource, source))
        return f;
    auto p = ports.find(port);
    auto* e = endpoint(source);
    if (p == ports.end() || !p->second.isInput)
        return status::invalidPort;
    if (e == nullptr || !e->isSource)
        return status::wrongEndpointType;
    // Connecting a source twice stores it twice. The port still gets each list once, as
    // deliveryLoop() just asks whether the source is present, but two disconnects are needed to
    // end it.
    p->second.sources.push_back(source);
    return status::ok;
}

// Does not wait for a delivery in progress, whose targets may already include this port;
// disposePort() does wait.
Status VirtualBackend::disconnectSource(PortRef port, EndpointRef source)
{
    std::lock_guard<std::mutex> guard(lock);
    ++calls;
    if (auto f = fault(Call::disconnectSource, source))
        return f;
    auto p = ports.find(port);
    if (p == ports.end())
        return status::invalidPort;
    auto& sources = p->second.sources;
    auto s = std::find(sources.begin(), sources.end(), source);
    if (s == sources.end())
        return status::noConnection;
    sources.erase(s);
    return status::ok;
}

Status VirtualBackend::disposePort(PortRef port)
{
    std::lock_guard<std::recursive_mutex> delivery(deliveryLock); // waits for a delivery in progress
    std::lock_guard<std::mutex> guard(lock);
    ++calls;
    if (auto f = fault(Call::disposePort, 0))
        return f;
    return ports.erase(port) > 0 ? status::ok : status::invalidPort;
}

Status VirtualBackend::send(PortRef port, EndpointRef destination, const PacketList& packets)
{
    std::lock_guard<std::mutex> guard(lock);
    ++calls;
    if (auto f = fault(Call::send, destination))
        return f;
    auto p = ports.find(port);
    if (p == ports.end() || p->second.isInput)
        return status::invalidPort;
    auto* e = endpoint(destination);
    if (e == nullptr || e->isSource)
        return status::wrongEndpointType;
    // Read once, so that packets of one list without a time of their own share the same arrival.
    const double arrival = now();
    for (int i = 0; i < packets.numPackets; ++i)
    {
        auto& packet = packets.packets[i];
        if (packet.length < 0 || (packet.length > 0 && packet.data == nullptr))
            return status::notPermitted;
        e->received.push_back({ packet.timeStamp != 0.0 ? packet.timeStamp : arrival,
                                std::vector<uint8_t>(packet.data, packet.data + packet.length) });
    }
    return status::ok;
}

} // namespace platform::midi
