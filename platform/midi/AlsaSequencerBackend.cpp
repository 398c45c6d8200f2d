/*
 * Acts as one ALSA sequencer client, opened on first need, and carries MIDI bytes both ways. Going
 * out, send turns bytes into events and writes them directly; coming in, pollLoop gathers the
 * waiting events under lock, decodes them into one byte buffer and calls the read procedures with
 * lock released. Where two mutexes are held together, sendLock or deliveryLock is taken before
 * lock, and keeping that order avoids deadlock. Client, port and endpoint refs are built from
 * sequencer numbers plus one, which keeps 0 free to mean none.
 */
#include "platform/midi/AlsaSequencerBackend.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform::midi
{

namespace
{
// Size in bytes of the encoder's buffer, and of the pieces into which send cuts system-exclusive
// data.
constexpr int sysExChunk = 256;
constexpr size_t keptCapacity = 1 << 16; // larger buffers come from a rare long dump: given back after it

// Packs the client into the high 16 bits and the port into the low 16, then adds one. Client 20,
// port 0 gives 20 * 65536 + 1 = 1310721, and client 0, port 0 gives 1 rather than the reserved 0.
EndpointRef makeRef(int client, int port)
{
    return (EndpointRef(client & 0xffff) << 16 | EndpointRef(port & 0xffff)) + 1;
}

// Undoes makeRef: 1310721 becomes 1310720, which splits into client 20 and port 0. A ref of 0
// wraps round to 65535 for both numbers, so getEndpointName tests for 0 itself.
void splitRef(EndpointRef ref, int& client, int& port)
{
    const EndpointRef v = ref - 1;
    client = int(v >> 16);
    port = int(v & 0xffff);
}
} // namespace

AlsaSequencerBackend::AlsaSequencerBackend() = default;

// The flag is set before the byte is written, so that the woken thread sees it. The join comes
// before lock is taken, because pollLoop needs that mutex to finish its round. Only then can the
// decoders, the encoder, the sequencer handle and the pipe go, as the thread uses them no longer.
AlsaSequencerBackend::~AlsaSequencerBackend()
{
    shouldStop.store(true);
    if (wakePipe[1] >= 0)
    {
        const char c = 0;
        (void) ::write(wakePipe[1], &c, 1);
    }
    if (thread.joinable())
        thread.join(); // poll is woken by the pipe; delivery never waits on us

    std::lock_guard<std::mutex> guard(lock);
    inputPorts.clear(); // their decoders
    if (encoder != nullptr)
        snd_midi_event_free(encoder);
    if (seq != nullptr)
        snd_seq_close(seq);
    for (int fd : wakePipe)
        if (fd >= 0)
            ::close(fd);
}

bool AlsaSequencerBackend::isAvailable()
{
    std::lock_guard<std::mutex> guard(lock);
    return open();
}

// Tries once; later calls repeat the first answer, so a sequencer that appears afterwards is not
// picked up by this object.
bool AlsaSequencerBackend::open()
{
    if (triedToOpen)
        return seq != nullptr;
    triedToOpen = true;

    const int err = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (err < 0)
    {
        seq = nullptr;
        log(std::string("ALSA sequencer unavailable (") + snd_strerror(err) + "): no MIDI ports");
        return false;
    }

    ownClient = snd_seq_client_id(seq);
    // Without an encoder the ports can still be listed and read, but send answers invalidPort.
    if (snd_midi_event_new(sysExChunk, &encoder) < 0)
        encoder = nullptr;

    // Non-blocking, so that pollLoop can drain the pipe until nothing is left. On failure the
    // result is still true, since listing and sending need no thread.
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        log("ALSA sequencer: can't make the wake-up pipe; MIDI input disabled");
        wakePipe[0] = wakePipe[1] = -1;
        return true;
    }
    // The new thread first takes lock, which our caller holds, so it waits until the call that
    // opened the sequencer is done.
    thread = std::thread([this] { pollLoop(); });
    return true;
}

// Asks the sequencer afresh on each call, so the result follows clients that come and go.
std::vector<AlsaSequencerBackend::Endpoint> AlsaSequencerBackend::list(bool sources)
{
    std::vector<Endpoint> result;
    if (!open())
        return result;

    const unsigned wanted = sources ? (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)
                                    : (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);

    // Starting at -1 makes the query begin with the first client; the port query below works the
    // same way.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0)
    {
        const int id = snd_seq_client_info_get_client(client);
        if (id == ownClient || id == SND_SEQ_CLIENT_SYSTEM)
            continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0)
        {
            const unsigned caps = snd_seq_port_info_get_capability(port);
            // Both bits are required: a port that may be read or written but not subscribed to is
            // left out, as is one marked as not for export.
            if ((caps & wanted) != wanted || (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0)
                continue;
            result.push_back({ makeRef(id, snd_seq_port_info_get_port(port)), snd_seq_port_info_get_name(port) });
        }
    }
    return result;
}

int AlsaSequencerBackend::getNumberOfSources()
{
    std::lock_guard<std::mutex> guard(lock);
    return int(list(true).size());
}

// An index holds only for the list read in this call, and a port that appears or vanishes may
// shift it. The ref keeps naming the same client and port numbers.
EndpointRef AlsaSequencerBackend::getSource(int index)
{
    std::lock_guard<std::mutex> guard(lock);
    auto all = list(true);
    return index >= 0 && index < int(all.size()) ? all[size_t(index)].ref : 0;
}

int AlsaSequencerBackend::getNumberOfDestinations()
{
    std::lock_guard<std::mutex> guard(lock);
    return int(list(false).size());
}

EndpointRef AlsaSequencerBackend::getDestination(int index)
{
    std::lock_guard<std::mutex> guard(lock);
    auto all = list(false);
    return index >= 0 && index < int(all.size()) ? all[size_t(index)].ref : 0;
}

Status AlsaSequencerBackend::getEndpointName(EndpointRef endpoint, std::string& name)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!open())
        return status::serverStartFailed;
    int client = 0, port = 0;
    splitRef(endpoint, client, port);
    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca(&info);
    if (endpoint == 0 || snd_seq_get_any_port_info(seq, client, port, info) < 0)
        return status::unknownEndpoint;
    name = snd_seq_port_info_get_name(info);
    return status::ok;
}

// There is one sequencer client per backend, so a second call renames it and returns the same ref.
Status AlsaSequencerBackend::createClient(const std::string& name, ClientRef& client)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!open())
        return status::serverStartFailed;
    snd_seq_set_client_name(seq, name.c_str());
    client = ClientRef(ownClient + 1);
    return status::ok;
}

Status AlsaSequencerBackend::createInputPort(ClientRef client, const std::string& name, ReadProc readProc, void* refCon,
                                             PortRef& port)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!open())
        return status::serverStartFailed;
    if (client != ClientRef(ownClient + 1))
        return status::invalidClient;

    // The capabilities are seen from the other side: other clients write to our input port. They
    // are the reverse for an output port.
    const int id = snd_seq_create_simple_port(seq, name.c_str(), SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                              SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (id < 0)
        return status::notPermitted;

    InputPort input;
    input.readProc = readProc;
    input.refCon = refCon;
    // Without a decoder the port could deliver nothing, so it is removed from the sequencer again.
    if (!input.decoder.open())
    {
        snd_seq_delete_simple_port(seq, id);
        return status::notPermitted;
    }
    port = PortRef(id + 1);
    inputPorts[port] = std::move(input);
    return status::ok;
}

Status AlsaSequencerBackend::createOutputPort(ClientRef client, const std::string& name, PortRef& port)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!open())
        return status::serverStartFailed;
    if (client != ClientRef(ownClient + 1))
        return status::invalidClient;
    const int id = snd_seq_create_simple_port(seq, name.c_str(), SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                              SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (id < 0)
        return status::notPermitted;
    port = PortRef(id + 1);
    outputPorts[port] = true;
    return status::ok;
}

Status AlsaSequencerBackend::connectSource(PortRef port, EndpointRef source)
{
    std::lock_guard<std::mutex> guard(lock);
    if (seq == nullptr || inputPorts.count(port) == 0)
        return status::invalidPort;
    int client = 0, sourcePort = 0;
    splitRef(source, client, sourcePort);
    return snd_seq_connect_from(seq, int(port) - 1, client, sourcePort) < 0 ? status::noConnection : status::ok;
}

Status AlsaSequencerBackend::disconnectSource(PortRef port, EndpointRef source)
{
    std::lock_guard<std::mutex> guard(lock);
    if (seq == nullptr || inputPorts.count(port) == 0)
        return status::invalidPort;
    int client = 0, sourcePort = 0;
    splitRef(source, client, sourcePort);
    return snd_seq_disconnect_from(seq, int(port) - 1, client, sourcePort) < 0 ? status::noConnection : status::ok;
}

// Taking deliveryLock first makes this wait until the running read procedures have returned. That
// mutex is recursive, so a read procedure can dispose of a port from within its own call. Once the
// entry is gone, pollLoop finds no procedure to call for it.
Status AlsaSequencerBackend::disposePort(PortRef port)
{
    std::lock_guard<std::recursive_mutex> delivery(deliveryLock); // waits for a delivery in progress
    std::lock_guard<std::mutex> guard(lock);
    if (seq == nullptr)
        return status::invalidPort;
    if (auto input = inputPorts.find(port); input != inputPorts.end())
        inputPorts.erase(input);
    else if (outputPorts.erase(port) == 0)
        return status::invalidPort;
    snd_seq_delete_simple_port(seq, int(port) - 1);
    return status::ok;
}

// Carries on after a failed event and returns the last failure, so an error does not mean that
// nothing was sent. sendLock is held throughout, even while output lets go of lock, so another
// sender cannot disturb the encoder halfway through a message.
Status AlsaSequencerBackend::send(PortRef port, EndpointRef destination, const PacketList& packets)
{
    std::lock_guard<std::mutex> sending(sendLock);
    std::unique_lock<std::mutex> guard(lock);
    if (seq == nullptr || outputPorts.count(port) == 0 || encoder == nullptr)
        return status::invalidPort;
    int client = 0, destPort = 0;
    splitRef(destination, client, destPort);

    // Sends one event past the queues straight to the destination. A full buffer gives -EAGAIN,
    // and the event is then retried up to 50 times with waits of at most 10 ms, about half a
    // second, before it counts as noConnection.
    auto output = [&](snd_seq_event_t& ev) {
        snd_seq_ev_set_source(&ev, int(port) - 1);
        snd_seq_ev_set_dest(&ev, client, destPort);
        snd_seq_ev_set_direct(&ev);
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            const int err = snd_seq_event_output_direct(seq, &ev);
            if (err != -EAGAIN)
                return err < 0 ? status::noConnection : status::ok;

            // Wait for room without the lock, so that the input thread
            // keeps delivering while a slow destination drains.
            pollfd fd {};
            const bool canWait = snd_seq_poll_descriptors(seq, &fd, 1, POLLOUT) == 1;
            guard.unlock();
            if (canWait)
                ::poll(&fd, 1, 10);
            guard.lock();
            // disposePort may have run while lock was free, so the port has to be looked up again
            // before the next attempt.
            if (outputPorts.count(port) == 0)
                return status::invalidPort; // disposed meanwhile
        }
        return status::noConnection;
    };

    Status result = status::ok;
    for (int i = 0; i < packets.numPackets; ++i)
    {
        const auto& packet = packets.packets[i];
        if (packet.length <= 0 || packet.data == nullptr)
            continue;

        // A first byte below 0x80 is data without a status, so it continues a message begun in an
        // earlier packet. A packet of 600 bytes goes out as pieces of 256, 256 and 88.
        if (packet.data[0] == 0xF0 || packet.data[0] < 0x80)
        {
            // System exclusive (or the rest of one): pieces the sequencer passes through.
            for (int at = 0; at < packet.length; at += sysExChunk)
            {
                snd_seq_event_t ev;
                snd_seq_ev_clear(&ev);
                snd_seq_ev_set_sysex(&ev, unsigned(std::min(sysExChunk, packet.length - at)),
                                     const_cast<uint8_t*>(packet.data + at));
                if (auto s = output(ev))
                    result = s;
            }
            continue;
        }

        // Starts each packet with a clean encoder, so that an incomplete message in the last one
        // cannot leak into this one. The encoder reports 1 when a byte completes a message: for 90
        // 3C 64 the first two bytes yield nothing and the third sends the note.
        snd_midi_event_reset_encode(encoder);
        for (int b = 0; b < packet.length; ++b)
        {
            snd_seq_event_t ev;
            snd_seq_ev_clear(&ev);
            if (snd_midi_event_encode_byte(encoder, packet.data[b], &ev) == 1)
                if (auto s = output(ev))
                    result = s;
        }
    }
    return result;
}

// Each round waits for input, collects what has arrived under lock, and then delivers it without
// lock, so that read procedures can call back into the backend.
void AlsaSequencerBackend::pollLoop()
{
    std::vector<pollfd> fds;
    {
        std::lock_guard<std::mutex> guard(lock);
        const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
        fds.resize(size_t(count) + 1);
        snd_seq_poll_descriptors(seq, fds.data(), unsigned(count), POLLIN);
        // The last slot belongs to the wake-up pipe, which the loop relies on when it looks at
        // fds.back().
        fds[size_t(count)] = { wakePipe[0], POLLIN, 0 };
    }

    // What one wake-up collected: the messages' bytes back to back. They are
    // kept between wake-ups so that steady input allocates nothing here.
    struct Arrived
    {
        PortRef port;
        // An offset and not a pointer, because bytes may move in memory as later events are added.
        size_t offset;
        size_t length;
    };
    std::vector<Arrived> arrived;
    std::vector<uint8_t> bytes;
    std::vector<Packet> packets;
    arrived.reserve(256);
    bytes.reserve(4096);
    packets.reserve(256);

    while (!shouldStop.load())
    {
        for (auto& fd : fds)
            fd.revents = 0;
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            break;
        if (shouldStop.load())
            break;
        if (fds.back().revents != 0)
        {
            char drain[16];
            while (::read(wakePipe[0], drain, sizeof drain) > 0)
            {}
        }

        // Held from collecting to the last call, so that disposePort cannot return between the two
        // while a delivery is still to come.
        std::lock_guard<std::recursive_mutex> delivery(deliveryLock);
        arrived.clear();
        bytes.clear();
        {
            std::lock_guard<std::mutex> guard(lock);
            snd_seq_event_t* ev = nullptr;
            for (;;)
            {
                // The handle is non-blocking, so an error here also means that no more events are
                // waiting, which ends the collecting.
                const int err = snd_seq_event_input(seq, &ev);
                if (err == -ENOSPC)
                    continue; // the kernel dropped events; take what follows
                if (err < 0 || ev == nullptr)
                    break;

                auto port = inputPorts.find(PortRef(ev->dest.port + 1));
                if (port == inputPorts.end())
                    continue;
                const size_t offset = bytes.size();
                if (const size_t n = port->second.decoder.decode(*ev, bytes); n > 0)
                    arrived.push_back({ port->first, offset, n });
            }
        }

        // One packet list per port, in arrival order.
        for (size_t i = 0; i < arrived.size();)
        {
            // Only neighbours are joined: arrivals for ports 1, 1, 2, 1 make three calls, with
            // two, one and one packets. The pointers are taken now that bytes has stopped growing,
            // and they hold only during the call.
            const PortRef port = arrived[i].port;
            packets.clear();
            size_t j = i;
            for (; j < arrived.size() && arrived[j].port == port; ++j)
                packets.push_back({ 0.0, bytes.data() + arrived[j].offset, int(arrived[j].length) });

            ReadProc proc = nullptr;
            void* refCon = nullptr;
            {
                // Looked up anew for each list, since an earlier read procedure in this round may
                // have disposed of the port.
                std::lock_guard<std::mutex> guard(lock);
                if (auto input = inputPorts.find(port); input != inputPorts.end())
                {
                    proc = input->second.readProc;
                    refCon = input->second.refCon;
                }
            }
            if (proc != nullptr)
                proc(PacketList { packets.data(), int(packets.size()) }, refCon);
            i = j;
        }

        // Clearing a vector keeps its memory, so it is swapped with an empty one to give the
        // memory back.
        if (bytes.capacity() > keptCapacity)
        {
            std::vector<uint8_t>().swap(bytes);
            bytes.reserve(4096);
        }
    }
}

} // namespace platform::midi
