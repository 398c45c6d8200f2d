/*
 * Runs MIDI input and output against a virtual backend that takes the place of the system's MIDI
 * service. The fixture installs the backend before each test and puts the earlier one back
 * afterwards. Input tests add a source, open it by index, inject packets and flush the backend
 * before they read what the collector recorded. Output tests send messages to a destination and
 * read the received packets back from the backend. Faults set on single backend calls drive the
 * failure paths, which are checked through the captured log.
 */
#include "library/audio/MidiInput.h"
#include "library/audio/MidiOutput.h"

#include "library/core/Logger.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "tests/library/audio/LogCapture.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace VOKA;
namespace pm = platform::midi;

namespace
{
using audiotests::LogCapture;

// Records a copy of each message's bytes and its time. The lock and the atomics allow delivery on
// a thread other than the one running the test.
struct Collector : public MidiInputCallback
{
    std::mutex lock;
    std::vector<std::vector<uint8>> messages;
    std::vector<double> times;
    // Set once the input has been deleted; from then on a delivery is counted as an error as well
    // as recorded.
    std::atomic<bool> forbidden { false };
    std::atomic<int> callsWhileForbidden { 0 };

    void midiMessageReceived(const MidiMessage& m) override
    {
        if (forbidden.load())
            ++callsWhileForbidden;
        std::lock_guard<std::mutex> g(lock);
        messages.emplace_back(m.getRawData(), m.getRawData() + m.getRawDataSize());
        times.push_back(m.getTimeStamp());
    }

    // Hands over the messages gathered so far and starts a new batch. The times are left alone, so
    // they keep growing across batches.
    std::vector<std::vector<uint8>> take()
    {
        std::lock_guard<std::mutex> g(lock);
        auto result = std::move(messages);
        // A moved-from vector has an unspecified content, so it is cleared explicitly before more
        // messages are added.
        messages.clear();
        return result;
    }
};

class MidiIOTest : public ::testing::Test
{
protected:
    // The earlier backend is kept for TearDown, which restores it before the backend member is
    // destroyed, so no pointer to a dead object stays installed.
    void SetUp() override { previous = pm::setBackend(&backend); }
    void TearDown() override { pm::setBackend(previous); }

    LogCapture log;
    pm::VirtualBackend backend;
    pm::Backend* previous = nullptr;
};

using Bytes = std::vector<uint8>;
} // namespace

TEST_F(MidiIOTest, UnreadableNamesAreListedAsErrorAndCannotBeOpened)
{
    backend.addSource("Keys");
    auto broken = backend.addSource("Broken");
    backend.addDestination("Synth");
    // The last argument limits the fault to one endpoint, so the name of "Keys" can still be read.
    backend.setFault(pm::VirtualBackend::Call::endpointName, pm::status::unknownProperty, broken);

    // The unreadable source keeps its place in the list, so the indices of the list still match
    // those used for opening.
    EXPECT_EQ(MidiInput::getDevices().join("|"), String("Keys|<error>"));
    // The status is logged as 32-bit hex. Listing and opening meet the same status but log
    // different numbers, 198 here and 264 below, which tells the two sites apart.
    EXPECT_TRUE(log.contains("CoreMidi error: 198 - ffffd5ad"));
    EXPECT_EQ(MidiOutput::getDevices().join("|"), String("Synth"));

    Collector c;
    // Index 1 is within the range, so this attempt gets as far as the unreadable name and fails
    // there.
    EXPECT_EQ(MidiInput::openDevice(1, &c), nullptr);
    EXPECT_TRUE(log.contains("CoreMidi error: 264 - ffffd5ad"));

    // Out-of-range indices ask the system nothing but the count.
    const int before = backend.getNumCalls();
    EXPECT_EQ(MidiInput::openDevice(-1, &c), nullptr);
    EXPECT_EQ(MidiInput::openDevice(2, &c), nullptr);
    EXPECT_EQ(MidiOutput::openDevice(-1), nullptr);
    EXPECT_EQ(MidiOutput::openDevice(1), nullptr);
    EXPECT_EQ(backend.getNumCalls(), before);
}

TEST_F(MidiIOTest, FailedOpeningsAreLoggedWithTheirSite)
{
    auto keys = backend.addSource("Keys");
    backend.addDestination("Synth");
    Collector c;

    backend.setFault(pm::VirtualBackend::Call::connectSource, pm::status::noConnection, keys);
    EXPECT_EQ(MidiInput::openDevice(0, &c), nullptr);
    // The name is logged even though connecting fails, so the log shows which device the error
    // belongs to.
    EXPECT_TRUE(log.contains("CoreMidi - opening inp: Keys"));
    EXPECT_TRUE(log.contains("CoreMidi error: 279 - ffffd5af"));

    backend.setFault(pm::VirtualBackend::Call::createOutputPort, pm::status::notPermitted);
    EXPECT_EQ(MidiOutput::openDevice(0), nullptr);
    EXPECT_TRUE(log.contains("CoreMidi - opening out: Synth"));
    EXPECT_TRUE(log.contains("CoreMidi error: 118 - ffffd5a4"));
}

TEST_F(MidiIOTest, OnlyStartedInputsDeliverAndEachMessageArrivesOnItsOwn)
{
    // The clock counts milliseconds, so 5000000 is the 5000.0 seconds expected as the message time
    // below.
    testsupport::VirtualClock clock(5000000);
    auto keys = backend.addSource("Keys");
    Collector c;
    std::unique_ptr<MidiInput> input(MidiInput::openDevice(0, &c));
    ASSERT_NE(input, nullptr);

    backend.inject(keys, { { 0x90, 60, 100 } });
    // Flushing comes before each look at the collector; without it, an empty result could just
    // mean that delivery had not happened yet.
    ASSERT_TRUE(backend.flush());
    EXPECT_TRUE(c.take().empty()); // opened, not started

    input->start();
    // One packet holding a chord, one with running status, one with a clock tick inside a note.
    backend.inject(
        keys,
        { { 0x90, 60, 100, 0x90, 64, 100, 0x90, 67, 100 }, { 0x80, 60, 0, 64, 0, 67, 0 }, { 0xB0, 7, 0xF8, 99 } });
    ASSERT_TRUE(backend.flush());
    // In the second packet 64, 0 and 67, 0 reuse the status 0x80. In the third the clock byte 0xF8
    // falls between 7 and 99, so it is delivered first and the controller message follows once
    // complete. The note sent before the start is absent, so it was not queued.
    EXPECT_EQ(c.take(), (std::vector<Bytes> { { 0x90, 60, 100 },
                                              { 0x90, 64, 100 },
                                              { 0x90, 67, 100 },
                                              { 0x80, 60, 0 },
                                              { 0x80, 64, 0 },
                                              { 0x80, 67, 0 },
                                              { 0xF8 },
                                              { 0xB0, 7, 99 } }));
    {
        // The times are read directly and not through take(), so the lock has to be held here.
        std::lock_guard<std::mutex> g(c.lock);
        ASSERT_EQ(c.times.size(), 8u);
        for (double t : c.times)
            EXPECT_EQ(t, 5000.0); // the millisecond counter, in seconds, for the whole packet list
    }

    // Program change (one data byte), a truncated note (dropped) and stray data.
    backend.inject(keys, { { 0xC3, 5, 0x42 }, { 0x90, 61 } });
    ASSERT_TRUE(backend.flush());
    // 0x42 has no status of its own and takes over 0xC3, which makes a second program change.
    EXPECT_EQ(c.take(), (std::vector<Bytes> { { 0xC3, 5 }, { 0xC3, 0x42 } }));

    input->stop();
    backend.inject(keys, { { 0x90, 60, 100 } });
    ASSERT_TRUE(backend.flush());
    EXPECT_TRUE(c.take().empty());
}

TEST_F(MidiIOTest, AQuarterFrameKeepsItsValueByte)
{
    auto keys = backend.addSource("Keys");
    Collector c;
    std::unique_ptr<MidiInput> input(MidiInput::openDevice(0, &c));
    ASSERT_NE(input, nullptr);
    input->start();

    backend.inject(keys, { { 0xF1, 0x35, 0x90, 60, 100, 0xF1, 0x41 } });
    ASSERT_TRUE(backend.flush());
    // 0xF1 carries one data byte. If it were taken for a one-byte message, 0x35 and 0x41 would be
    // lost or read as stray data.
    EXPECT_EQ(c.take(), (std::vector<Bytes> { { 0xF1, 0x35 }, { 0x90, 60, 100 }, { 0xF1, 0x41 } }));
    input->stop();
}

TEST_F(MidiIOTest, SystemExclusiveSplitOverPacketsArrivesWhole)
{
    auto keys = backend.addSource("Keys");
    Collector c;
    std::unique_ptr<MidiInput> input(MidiInput::openDevice(0, &c));
    ASSERT_NE(input, nullptr);
    input->start();

    // The packet starts with a whole note so that the long message begins in the middle of a
    // packet.
    Bytes first { 0x90, 1, 2, 0xF0 };
    for (int i = 0; i < 200; ++i)
        first.push_back(uint8(i & 0x7F));
    // Continues the data without a new 0xF0. The values stay below 0x80, since a higher one would
    // be read as a status byte.
    Bytes second;
    for (int i = 0; i < 99; ++i)
        second.push_back(uint8(i));
    second.push_back(0xF7);
    second.push_back(0xFE); // active sense after it

    backend.inject(keys, { first, second });
    ASSERT_TRUE(backend.flush());
    auto got = c.take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (Bytes { 0x90, 1, 2 }));
    ASSERT_EQ(got[1].size(), 1u + 200 + 99 + 1);
    EXPECT_EQ(got[1].front(), 0xF0);
    EXPECT_EQ(got[1].back(), 0xF7);
    // Index 0 is 0xF0 and 1 to 200 come from the first packet, so 201 is the first byte of the
    // second one. This shows that nothing is lost or repeated at the join.
    EXPECT_EQ(got[1][201], 0);
    EXPECT_EQ(got[2], (Bytes { 0xFE }));

    // A message that never ends is dropped (and said so) when the next status comes.
    backend.inject(keys, { { 0xF0, 1, 2, 3, 0x90, 1, 2 } });
    ASSERT_TRUE(backend.flush());
    // The 0x90 that ends the unfinished message also starts a note, and that note must survive.
    EXPECT_EQ(c.take(), (std::vector<Bytes> { { 0x90, 1, 2 } }));
    EXPECT_TRUE(log.contains("MIDI input: dropped a system-exclusive message that never ended"));
}

TEST_F(MidiIOTest, ADeletedInputIsNeverCalledAgain)
{
    auto keys = backend.addSource("Keys");
    Collector c;
    // A plain pointer, because the input is deleted in the middle of the test, while it is still
    // started.
    auto* input = MidiInput::openDevice(0, &c);
    ASSERT_NE(input, nullptr);
    input->start();
    for (int i = 0; i < 50; ++i)
        backend.inject(keys, { { 0x90, uint8(i), 100 } });
    delete input;
    // Set after the delete has returned: messages delivered before that are allowed, later ones
    // are not.
    c.forbidden = true;
    for (int i = 0; i < 5; ++i)
        backend.inject(keys, { { 0x90, uint8(i), 100 } });
    // Gives a late delivery the chance to happen before the count is read.
    ASSERT_TRUE(backend.flush());
    EXPECT_EQ(c.callsWhileForbidden.load(), 0);
}

TEST_F(MidiIOTest, OutputSendsWholeMessagesAndNeverMetaEvents)
{
    auto synth = backend.addDestination("Synth");
    std::unique_ptr<MidiOutput> output(MidiOutput::openDevice(0));
    ASSERT_NE(output, nullptr);
    float l = 0, r = 0;
    EXPECT_FALSE(output->getVolume(l, r));

    output->sendMessageNow(MidiMessage::noteOn(1, 60, uint8(100)));
    output->sendMessageNow(MidiMessage::programChange(2, 7));

    // With 0xF0 and 0xF7 around them, 298 data bytes make a message of 300.
    std::vector<uint8> payload(298);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8(i & 0x7F);
    const auto sysex = MidiMessage::sysExMessage(payload.data(), int(payload.size()));
    ASSERT_EQ(sysex.getRawDataSize(), 300);
    output->sendMessageNow(sysex);

    output->sendMessageNow(MidiMessage::tempoMetaEvent(500000)); // a file event: never sent
    output->sendMessageNow(MidiMessage::endOfTrack());
    // Six bytes under a note-on status are neither a whole short message nor a system-exclusive
    // one, so they are not sent.
    const uint8 tooLong[] = { 0x90, 1, 2, 3, 4, 5 };
    output->sendMessageNow(MidiMessage(tooLong, 6));

    auto received = backend.getReceived(synth);
    // Six messages were handed over; the two meta events and the overlong one are missing.
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].bytes, (Bytes { 0x90, 60, 100 }));
    EXPECT_EQ(received[1].bytes, (Bytes { 0xC1, 7 }));
    ASSERT_EQ(received[2].bytes.size(), 300u); // one packet, all of it
    EXPECT_EQ(received[2].bytes.front(), 0xF0);
    EXPECT_EQ(received[2].bytes[1 + 200], 200 & 0x7F);
    EXPECT_EQ(received[2].bytes.back(), 0xF7);
}
