/*
 * Checks the virtual MIDI backend in both directions. Packets injected into a source reach the
 * read callback of a connected port on the backend's own thread, and packets sent to a destination
 * are kept for getReceived. Injected packets arrive asynchronously, so flush has to come before a
 * look at what was heard. Failures come back as status codes, which setFault can also force.
 */
#include "platform/midi/VirtualMidiBackend.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace platform::midi;

namespace
{
// Collects what a read callback receives. The backend thread writes here while the test reads, so
// both sides take m first.
struct Heard
{
    std::mutex m;
    std::vector<std::vector<uint8_t>> packets;
    // The packet count of each list, which shows whether packets came together or one by one.
    std::vector<int> listSizes;
    std::thread::id thread;

    // refCon is the Heard pointer given to createInputPort, so that object must live as long as
    // the port can deliver.
    static void read(const PacketList& list, void* refCon)
    {
        auto& self = *static_cast<Heard*>(refCon);
        std::lock_guard<std::mutex> g(self.m);
        self.thread = std::this_thread::get_id();
        self.listSizes.push_back(list.numPackets);
        // Copies the bytes out, because a packet holds just a pointer and a length.
        for (int i = 0; i < list.numPackets; ++i)
            self.packets.emplace_back(list.packets[i].data, list.packets[i].data + list.packets[i].length);
    }
};
} // namespace

TEST(VirtualMidiBackend, EndpointsAreListedByKindWithNames)
{
    VirtualBackend backend;
    auto in = backend.addSource("Keys");
    auto out = backend.addDestination("Synth");
    backend.addSource("Pads");

    EXPECT_EQ(backend.getNumberOfSources(), 2);
    EXPECT_EQ(backend.getNumberOfDestinations(), 1);
    EXPECT_EQ(backend.getSource(0), in);
    EXPECT_EQ(backend.getDestination(0), out);
    // An index past the end or below zero gives the reference 0.
    EXPECT_EQ(backend.getSource(2), 0u);
    EXPECT_EQ(backend.getDestination(-1), 0u);

    std::string name;
    EXPECT_EQ(backend.getEndpointName(out, name), status::ok);
    EXPECT_EQ(name, "Synth");
    // The fault is tied to the endpoint in, so the other source still answers ok below.
    backend.setFault(VirtualBackend::Call::endpointName, status::unknownProperty, in);
    EXPECT_EQ(backend.getEndpointName(in, name), status::unknownProperty);
    EXPECT_EQ(backend.getEndpointName(backend.getSource(1), name), status::ok);
}

TEST(VirtualMidiBackend, InjectedPacketsReachConnectedPortsOnTheBackendThread)
{
    VirtualBackend backend;
    auto keys = backend.addSource("Keys");
    auto pads = backend.addSource("Pads");
    ClientRef client = 0;
    ASSERT_EQ(backend.createClient("test", client), status::ok);

    Heard heard;
    PortRef port = 0;
    ASSERT_EQ(backend.createInputPort(client, "in", &Heard::read, &heard, port), status::ok);
    ASSERT_EQ(backend.connectSource(port, keys), status::ok);

    // Two packets in one call arrive as one list: listSizes is { 2 } while packets holds two
    // entries.
    backend.inject(keys, { { 0x90, 60, 100 }, { 0x80, 60, 0 } });
    backend.inject(pads, { { 0x90, 61, 100 } }); // not connected
    ASSERT_TRUE(backend.flush());
    {
        // The lock ends with this block. The callback takes the same mutex, so holding it through
        // the next flush would block delivery.
        std::lock_guard<std::mutex> g(heard.m);
        EXPECT_EQ(heard.listSizes, std::vector<int> { 2 });
        ASSERT_EQ(heard.packets.size(), 2u);
        EXPECT_EQ(heard.packets[1], (std::vector<uint8_t> { 0x80, 60, 0 }));
        EXPECT_NE(heard.thread, std::this_thread::get_id());
    }

    ASSERT_EQ(backend.disconnectSource(port, keys), status::ok);
    EXPECT_EQ(backend.disconnectSource(port, keys), status::noConnection);
    backend.inject(keys, { { 0x90, 62, 100 } });
    ASSERT_TRUE(backend.flush());
    // heard is destroyed before backend, as it was declared later, so the port that points to it
    // is disposed of first.
    ASSERT_EQ(backend.disposePort(port), status::ok);
    EXPECT_EQ(backend.disposePort(port), status::invalidPort);
    std::lock_guard<std::mutex> g(heard.m);
    // Still two, because the note injected after the disconnect was not delivered.
    EXPECT_EQ(heard.packets.size(), 2u);
}

TEST(VirtualMidiBackend, DestinationsRecordWhatIsSentWithTimes)
{
    VirtualBackend backend;
    auto synth = backend.addDestination("Synth");
    ClientRef client = 0;
    backend.createClient("test", client);
    PortRef port = 0;
    ASSERT_EQ(backend.createOutputPort(client, "out", port), status::ok);

    const uint8_t note[] = { 0x90, 64, 1 };
    // The second packet has length 2 over the same three bytes, so just 0x90 and 64 are recorded
    // for it.
    Packet packets[] = { { 0.0, note, 3 }, { 12.5, note, 2 } };
    ASSERT_EQ(backend.send(port, synth, { packets, 2 }), status::ok);
    auto received = backend.getReceived(synth);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].bytes, (std::vector<uint8_t> { 0x90, 64, 1 }));
    EXPECT_GE(received[0].time, 0.0);
    EXPECT_EQ(received[1].time, 12.5);
    EXPECT_EQ(received[1].bytes.size(), 2u);

    EXPECT_EQ(backend.send(port, backend.addSource("Keys"), { packets, 1 }), status::wrongEndpointType);
    // No endpoint is named here, and the fault hits the send below although synth is a proper
    // destination.
    backend.setFault(VirtualBackend::Call::send, status::notPermitted);
    EXPECT_EQ(backend.send(port, synth, { packets, 1 }), status::notPermitted);
}
