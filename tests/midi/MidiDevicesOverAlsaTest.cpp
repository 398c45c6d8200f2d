// A note sent out of a MIDI output device comes back in through a MIDI input
// device over the ALSA sequencer: a small client of the test's own echoes
// what its port is sent to the port's subscribers. Machines without a
// sequencer (/dev/snd/seq) skip it.

#include "midi/MidiInputDevice.h"
#include "midi/MidiOutputDevice.h"
#include "platform/midi/AlsaSequencerBackend.h"
#include "tests/support/TempHome.h"
#include "tests/support/WaitLimit.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace VOKA;
namespace pm = platform::midi;

namespace
{
// Both the search for the endpoints and the two devices use this name, so it has to be the very
// name the port is created with.
const char* const loopPortName = "Brevalune test loop";

/** An ALSA client with one duplex port that sends on whatever it receives. */
class EchoClient
{
public:
    // Failure at either step leaves an object that isReady() turns down and the destructor can
    // still clean up. The thread starts last, so echo() finds the handle and the port already set.
    EchoClient()
    {
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        {
            seq = nullptr;
            return;
        }
        snd_seq_set_client_name(seq, "Brevalune test echo");
        // The read flags let others subscribe to the port as a source and the write flags let them
        // send to it, so this single port turns up in both endpoint lists.
        port = snd_seq_create_simple_port(seq, loopPortName,
                                          SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE
                                              | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0)
            return;
        thread = std::thread([this] { echo(); });
    }

    ~EchoClient()
    {
        // The order matters: the thread uses the sequencer handle until it ends, so it is told to
        // stop and joined before the handle is closed.
        stop = true;
        if (thread.joinable())
            thread.join();
        if (seq != nullptr)
            snd_seq_close(seq);
    }

    bool isReady() const { return seq != nullptr && port >= 0; }

private:
    void echo()
    {
        const int numFds = snd_seq_poll_descriptors_count(seq, POLLIN);
        std::vector<pollfd> fds((size_t) std::max(1, numFds));
        snd_seq_poll_descriptors(seq, fds.data(), (unsigned) fds.size(), POLLIN);
        while (!stop)
        {
            // The timeout of 20 ms bounds how long the destructor waits for the thread to notice
            // the stop flag.
            if (poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            snd_seq_event_t* ev = nullptr;
            // The handle was opened non-blocking, so an empty queue gives a negative result and
            // ends this loop instead of hanging it.
            while (snd_seq_event_input(seq, &ev) >= 0 && ev != nullptr)
            {
                // The event is readdressed in place: from this port, to its subscribers, and
                // delivered at once without a queue. Its note data is left alone.
                snd_seq_ev_set_source(ev, port);
                snd_seq_ev_set_subs(ev);
                snd_seq_ev_set_direct(ev);
                snd_seq_event_output_direct(seq, ev);
            }
        }
    }

    snd_seq_t* seq = nullptr;
    int port = -1;
    std::atomic<bool> stop { false };
    std::thread thread;
};

// Returns the index of the echo port among the sources or the destinations, or -1 when it is not
// listed. An endpoint whose name cannot be read is passed over.
int findEndpoint(pm::Backend& backend, bool source)
{
    const int n = source ? backend.getNumberOfSources() : backend.getNumberOfDestinations();
    for (int i = 0; i < n; ++i)
    {
        std::string name;
        const auto ref = source ? backend.getSource(i) : backend.getDestination(i);
        if (backend.getEndpointName(ref, name) == pm::status::ok && name == loopPortName)
            return i;
    }
    return -1;
}
} // namespace

TEST(MidiDevicesOverAlsa, ANoteSentOutComesBackIn)
{
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq does not open)";

    testsupport::TempHome home;
    EchoClient echo;
    if (!echo.isReady())
        GTEST_SKIP() << "the ALSA sequencer refused a client";

    pm::AlsaSequencerBackend alsa;
    ASSERT_TRUE(alsa.isAvailable());
    auto* previous = pm::setBackend(&alsa);
    {
        // The devices live in this inner block so that they are gone before the previous backend
        // is put back.
        const int sourceIndex = findEndpoint(alsa, true), destinationIndex = findEndpoint(alsa, false);
        ASSERT_GE(sourceIndex, 0);
        ASSERT_GE(destinationIndex, 0);

        MidiInputDevice in(loopPortName, sourceIndex);
        in.setEnabled(true);
        ASSERT_TRUE(in.isOpen());
        MidiOutputDevice out(loopPortName, destinationIndex);
        out.setEnabled(true);
        ASSERT_TRUE(out.isOpen());

        // Recording has to be running before the notes go out, or they could arrive before there
        // is a take to hold them.
        ASSERT_EQ(in.prepareToRecord(0.0, 44100.0, 512), String());
        ASSERT_TRUE(in.startRecording());
        out.sendMessageNow(MidiMessage::noteOn(3, 64, (uint8) 99));
        out.sendMessageNow(MidiMessage::noteOff(3, 64));

        // the sequencer delivers on its own thread
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::waitLimitMs);
        // Waits for both events or the deadline. After a timeout the count below fails the test,
        // so a lost event cannot hang it.
        while (in.getTakeCopy().getNumEvents() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        in.stopRecording();

        // A named copy, because the references to its messages below are valid only as long as it
        // lives.
        const auto take = in.getTakeCopy();
        ASSERT_EQ(take.getNumEvents(), 2);
        const auto& on = take.getEvent(0)->message;
        EXPECT_TRUE(on.isNoteOn());
        EXPECT_EQ(on.getChannel(), 3);
        EXPECT_EQ(on.getNoteNumber(), 64);
        EXPECT_EQ(on.getVelocity(), 99);
        EXPECT_TRUE(take.getEvent(1)->message.isNoteOff());

        in.setEnabled(false);
        out.setEnabled(false);
    }
    pm::setBackend(previous);
}
