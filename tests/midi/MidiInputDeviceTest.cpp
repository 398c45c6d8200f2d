// The MIDI input device: enabling with its crash guard, its settings element,
// what it does with each incoming message, the take and the MIDI-loss warning.

#include "external/ExternalController.h"
#include "midi/MidiInputDevice.h"
#include "misc/AppSettings.h"
#include "misc/UserSettings.h"
#include "playback/DeviceManager.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace VOKA;
namespace pm = platform::midi;

namespace
{
/** Looks at the stored settings while the port is being opened. */
struct WatchingBackend : public pm::VirtualBackend
{
    // What was stored when a port was last opened. Both stay empty until then, and a later opening
    // overwrites them.
    String seenSetting, seenPedal;
    // Name of the setting to look up; it has to be set before a device opens its port.
    String key;

    pm::Status createInputPort(pm::ClientRef client, const std::string& n, pm::ReadProc proc, void* refCon,
                               pm::PortRef& port) override
    {
        // Both settings are read before the call is passed on, so they show what would be left in
        // storage if opening the port never returned.
        seenSetting = getAppSetting(key);
        seenPedal = getAppSetting("deadMansPedal");
        return VirtualBackend::createInputPort(client, n, proc, refCon, port);
    }
};

// Tests create their devices as locals, which are gone before TearDown puts the previous backend
// back.
struct MidiInputDeviceTest : public ::testing::Test
{
    testsupport::TempHome home;
    testsupport::MessagePump pump;
    WatchingBackend backend;
    pm::Backend* previous = nullptr;
    pm::EndpointRef source = 0;

    void SetUp() override
    {
        source = backend.addSource("Keys");
        // The setting's name is "midiin_" followed by the device's name, so this must match the
        // source added above.
        backend.key = "midiin_Keys";
        previous = pm::setBackend(&backend);
    }
    void TearDown() override { pm::setBackend(previous); }

    // Counts note-ons alone, so note-offs and controllers in a take do not change the result.
    static int countNotes(const MidiMessageSequence& s)
    {
        int n = 0;
        for (int i = 0; i < s.getNumEvents(); ++i)
            n += s.getEvent(i)->message.isNoteOn() ? 1 : 0;
        return n;
    }
};

TEST_F(MidiInputDeviceTest, EnablingHoldsTheDeviceDisabledWhileThePortOpens)
{
    MidiInputDevice d("Keys", 0);
    d.setEnabled(true);
    ASSERT_TRUE(d.isEnabled());
    EXPECT_TRUE(d.isOpen());
    // Although enabling was asked for, the stored flag is 0 and the warning text is in place while
    // the port opens. Only after success does the flag become 1 and the text go away, so a crash
    // in between leaves the device disabled for the next start.
    EXPECT_TRUE(backend.seenSetting.contains("enabled=\"0\"")) << backend.seenSetting;
    EXPECT_TRUE(backend.seenPedal.contains("the midi input device \"Keys\" failed to start properly"));
    EXPECT_TRUE(getAppSetting("midiin_Keys").contains("enabled=\"1\""));
    EXPECT_EQ(getAppSetting("deadMansPedal"), String());

    // after the first call the same value does nothing: the port is not reopened
    const int calls = backend.getNumCalls();
    d.setEnabled(true);
    EXPECT_EQ(backend.getNumCalls(), calls);

    d.setEnabled(false);
    EXPECT_FALSE(d.isOpen());
    EXPECT_TRUE(getAppSetting("midiin_Keys").contains("enabled=\"0\""));
}

TEST_F(MidiInputDeviceTest, ARefusedPortLeavesTheDeviceDisabledWithABubble)
{
    // The port is opened inside setEnabled, so the fault has to be in place before that call.
    backend.setFault(pm::VirtualBackend::Call::createInputPort, -50);
    MidiInputDevice d("Keys", 0);
    d.setEnabled(true);
    EXPECT_FALSE(d.isEnabled());
    EXPECT_FALSE(d.isOpen());
    EXPECT_TRUE(DeviceManager::getShownErrors().contains("Couldn't open the midi port"));
    // A refusal is a failure that returned normally, so the crash warning is cleared here just as
    // after a success.
    EXPECT_EQ(getAppSetting("deadMansPedal"), String());
    EXPECT_TRUE(getAppSetting("midiin_Keys").contains("enabled=\"0\""));
}

TEST_F(MidiInputDeviceTest, AStoredBareFlagReadsAsTheEnabledFlagAlone)
{
    // A plain "1" instead of an element enables the device and leaves the rest at the defaults.
    setAppSetting("midiin_Keys", "1");
    MidiInputDevice d("Keys", 0);
    EXPECT_TRUE(d.isEnabled());
    EXPECT_EQ(d.getChannel(), 0);
    EXPECT_TRUE(d.isEndToEnd());

    // Text that cannot be parsed gives a disabled device, while recording keeps its default of
    // allowed.
    setAppSetting("midiin_Other", "<SETTINGS broken");
    MidiInputDevice other("Other", 0);
    EXPECT_FALSE(other.isEnabled());
    EXPECT_TRUE(other.canRecord());
}

TEST_F(MidiInputDeviceTest, SettingsRoundTripInTheirOrder)
{
    {
        // The inner scope ends this device before the next is made, so the values checked below
        // can only have come from storage.
        MidiInputDevice d("Keys", 0);
        d.setChannel(5);
        d.setProgram(12);
        d.setUseFullVelocity(true);
        d.setManualAdjustMs(-20.5);
        d.setChannelAllowed(4, false);
        d.setUsePCKeyboard(true);
    }
    const String stored(getAppSetting("midiin_Keys"));
    EXPECT_TRUE(stored.startsWith("<?xml")) << stored;
    EXPECT_FALSE(stored.containsChar('\n'));
    const char* order[] = {
        "enabled", "endToEnd", "recEnabled",      "mergeRecordings", "replaceExisting",    "quantisation",
        "channel", "program",  "useFullVelocity", "manualAdjustMs",  "disallowedChannels", "usePCKeyboard"
    };
    // A missing attribute is found at -1, which is not greater than the starting value, so absence
    // fails as well as wrong order. The space and the equals sign around the name keep "enabled"
    // from matching inside a longer name.
    int last = -1;
    for (auto* a : order)
    {
        const int at = stored.indexOf(String(" ") + a + "=");
        EXPECT_GT(at, last) << a << " in " << stored;
        last = at;
    }
    // Refused channels are written as binary digits with channel 1 on the right, so channel 4
    // alone gives 1000.
    EXPECT_TRUE(stored.contains("disallowedChannels=\"1000\""));

    MidiInputDevice d("Keys", 0);
    EXPECT_EQ(d.getChannel(), 5);
    EXPECT_EQ(d.getProgram(), 12);
    EXPECT_TRUE(d.isUsingFullVelocity());
    EXPECT_DOUBLE_EQ(d.getManualAdjustMs(), -20.5);
    EXPECT_TRUE(d.isUsingPCKeyboard());
    for (int c = 1; c <= 16; ++c)
        EXPECT_EQ(d.isChannelAllowed(c), c != 4) << c;
}

TEST_F(MidiInputDeviceTest, AbsentAttributesTakeTheDefaults)
{
    // A channel of 99 is out of range and is brought down to 16. Attributes that are not there
    // must not disturb the one that is.
    setAppSetting("midiin_Keys", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SETTINGS channel=\"99\"/>");
    MidiInputDevice d("Keys", 0);
    EXPECT_EQ(d.getChannel(), 16);
    EXPECT_EQ(d.getProgram(), 0);
    EXPECT_TRUE(d.isEndToEnd());
    EXPECT_TRUE(d.canRecord());
    EXPECT_TRUE(d.isMergingRecordings());
    EXPECT_FALSE(d.isReplacingExisting());
    EXPECT_FALSE(d.isUsingFullVelocity());
    EXPECT_FALSE(d.isUsingPCKeyboard());
    EXPECT_EQ(d.getQuantisation().getTypeIndex(), 0);
}

TEST_F(MidiInputDeviceTest, IncomingMessagesAreFilteredAsTheSettingsSay)
{
    // One row for each kind of message. velocityInTake is compared only for note-ons that reach
    // the take, so the other rows leave it at 0.
    struct Case
    {
        const char* what;
        MidiMessage message;
        bool fullVelocity;
        bool reachesTake;
        int velocityInTake;
    };
    const uint8 sysex[] = { 0xF0, 0x7E, 0x01, 0xF7 };
    // Channel 4 is refused in each round. The system exclusive message carries no channel, so that
    // refusal does not touch it, while 0xFE and 0xFD are dropped whatever the channels. With full
    // velocity on, 10 is recorded as 127.
    const Case cases[] = {
        { "note on an allowed channel", MidiMessage::noteOn(1, 60, (uint8) 40), false, true, 40 },
        { "note on a refused channel", MidiMessage::noteOn(4, 60, (uint8) 40), false, false, 0 },
        { "controller on a refused channel", MidiMessage::controllerEvent(4, 7, 100), false, false, 0 },
        { "system exclusive", MidiMessage(sysex, (int) sizeof(sysex)), false, true, 0 },
        { "active sense", MidiMessage(0xFE), false, false, 0 },
        { "undefined 0xFD from a device", MidiMessage(0xFD), false, false, 0 },
        { "full velocity", MidiMessage::noteOn(2, 61, (uint8) 10), true, true, 127 },
    };
    for (auto& c : cases)
    {
        // A new device for each row starts with an empty take. Settings outlive a device in
        // storage, so the refused channel and the velocity flag are set explicitly every time.
        MidiInputDevice d("Keys", 0);
        d.setEnabled(true);
        d.setChannelAllowed(4, false);
        d.setUseFullVelocity(c.fullVelocity);
        // An empty string means there was no error. Preparing comes before starting.
        ASSERT_EQ(d.prepareToRecord(0.0, 44100.0, 512), String());
        ASSERT_TRUE(d.startRecording());
        d.midiMessageReceived(c.message);
        const auto take = d.getTakeCopy();
        ASSERT_EQ(take.getNumEvents(), c.reachesTake ? 1 : 0) << c.what;
        if (c.reachesTake && c.message.isNoteOn())
        {
            EXPECT_EQ(take.getEvent(0)->message.getVelocity(), c.velocityInTake) << c.what;
        }
        d.stopRecording();
    }
}

TEST_F(MidiInputDeviceTest, MessagesFromThePortAreStampedInStreamTime)
{
    MidiInputDevice d("Keys", 0);
    d.setEnabled(true);
    ASSERT_EQ(d.prepareToRecord(10.0, 44100.0, 512), String());
    ASSERT_TRUE(d.startRecording());
    pump.clock().advance(250);
    backend.inject(source, { { 0x90, 60, 100 } });
    // Flushing before the clock moves on makes sure the note-on is handled at 250 ms. Otherwise it
    // could be handled after the second advance and be stamped too late.
    ASSERT_TRUE(backend.flush());
    pump.clock().advance(250);
    backend.inject(source, { { 0x80, 60, 0 } });
    ASSERT_TRUE(backend.flush());

    const auto take = d.getTakeCopy();
    ASSERT_EQ(take.getNumEvents(), 2);
    // Recording was prepared at stream time 10.0, so 250 ms later gives 10.25 and 500 ms gives
    // 10.5. The tolerance is a little over one tick of a millisecond counter.
    EXPECT_NEAR(take.getEventTime(0), 10.25, 0.0015);
    EXPECT_NEAR(take.getEventTime(1), 10.5, 0.0015);
}

TEST_F(MidiInputDeviceTest, AClaimedDeviceHandsEverythingToTheController)
{
    // Declared before the device, so that it outlives the device that points to it.
    ExternalController controller;
    MidiInputDevice d("Keys", 0);
    d.setEnabled(true);
    d.setExternalController(&controller);
    ASSERT_EQ(d.prepareToRecord(0.0, 44100.0, 512), String());
    ASSERT_TRUE(d.startRecording());
    d.midiMessageReceived(MidiMessage::noteOn(1, 60, (uint8) 100));
    // Active sense is normally dropped, but a claimed device passes it on too: the claim is looked
    // at before the filters.
    d.midiMessageReceived(MidiMessage(0xFE));
    EXPECT_EQ(controller.getQueuedMessages().size(), 2u);
    // Recording is running, yet the take stays empty because the controller took both messages.
    EXPECT_EQ(d.getTakeCopy().getNumEvents(), 0);

    ExternalController other;
    d.removeExternalController(&other); // not the claimant: nothing changes
    d.midiMessageReceived(MidiMessage::noteOn(1, 61, (uint8) 100));
    EXPECT_EQ(controller.getQueuedMessages().size(), 3u);

    // Once the real claimant lets go, the next note takes the ordinary path: the queue stays at
    // three and the take gets its first event.
    d.removeExternalController(&controller);
    d.midiMessageReceived(MidiMessage::noteOn(1, 62, (uint8) 100));
    EXPECT_EQ(controller.getQueuedMessages().size(), 3u);
    EXPECT_EQ(d.getTakeCopy().getNumEvents(), 1);
}

TEST_F(MidiInputDeviceTest, ANoteHeardNowhereWarnsOnTheMessageThread)
{
    MainWindow window;
    MidiInputDevice d("Keys", 0);
    d.setEnabled(true);
    const int before = window.getMidiLossWarningCount();

    // A controller message that nobody hears is no cause for a warning; only the note sent next
    // is.
    backend.inject(source, { { 0xB0, 7, 100 } });
    ASSERT_TRUE(backend.flush());
    pump.dispatchPending();
    EXPECT_EQ(window.getMidiLossWarningCount(), before);

    backend.inject(source, { { 0x90, 60, 100 } });
    ASSERT_TRUE(backend.flush());
    // posted, not shown on the MIDI input thread
    EXPECT_EQ(window.getMidiLossWarningCount(), before);
    // The warning waits in the message queue, so messages must be dispatched before the count goes
    // up.
    EXPECT_TRUE(pump.runUntil([&] { return window.getMidiLossWarningCount() == before + 1; }));

    // while recording the note is kept, so nothing is lost
    ASSERT_EQ(d.prepareToRecord(0.0, 44100.0, 512), String());
    ASSERT_TRUE(d.startRecording());
    // Eleven seconds keep this note well clear of the first warning, so that the recording is what
    // explains the silence.
    pump.advance(11000);
    d.midiMessageReceived(MidiMessage::noteOn(1, 61, (uint8) 100));
    pump.dispatchPending();
    EXPECT_EQ(window.getMidiLossWarningCount(), before + 1);
}

TEST_F(MidiInputDeviceTest, TheTakeStaysWholeWithAppendsFromTwoThreads)
{
    MidiInputDevice d("Keys", 0);
    d.setEnabled(true);
    ASSERT_EQ(d.prepareToRecord(0.0, 44100.0, 512), String());
    ASSERT_TRUE(d.startRecording());

    constexpr int perThread = 2000;
    // This thread goes through the backend while the test's thread calls the device directly, so
    // both paths append to the same take at once.
    std::thread portSide([&] {
        for (int i = 0; i < perThread; ++i)
            backend.inject(source, { { 0x90, (uint8_t) (i % 128), 100 } });
        backend.flush();
    });
    for (int i = 0; i < perThread; ++i)
        d.midiMessageReceived(MidiMessage::noteOn(2, i % 128, 1.0f)); // computer keys
    portSide.join();
    // All injected messages must have been delivered before recording stops. One still on its way
    // would be turned away and the count would fall short of 4000.
    ASSERT_TRUE(backend.flush());
    d.stopRecording();

    EXPECT_EQ(countNotes(d.getTakeCopy()), 2 * perThread);
    // what arrives after the stop is not added
    d.midiMessageReceived(MidiMessage::noteOn(1, 1, 1.0f));
    EXPECT_EQ(countNotes(d.getTakeCopy()), 2 * perThread);
}

TEST_F(MidiInputDeviceTest, AProgramIsSentAfterLoadingWhenAChannelIsSet)
{
    ExternalController controller;
    setAppSetting("midiin_Keys", "<SETTINGS channel=\"3\" program=\"5\"/>");
    MidiInputDevice d("Keys", 0);
    // The claim makes the controller's queue a place to see what the device sends. The port is
    // never opened here, so sending the program does not depend on it.
    d.setExternalController(&controller);
    d.sendProgramChange();
    const auto got = controller.getQueuedMessages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].isProgramChange());
    EXPECT_EQ(got[0].getProgramChangeNumber(), 4);
    EXPECT_EQ(got[0].getChannel(), 3);
}

TEST_F(MidiInputDeviceTest, ComputerKeysAreOffWhileTheFlagIsClear)
{
    MidiInputDevice d("Keys", 0);
    // Assigning a key does not switch the computer keyboard on: polling still returns false. The
    // assignment is kept in the user settings under "keyNote" and the index, as the key's text
    // description.
    d.setKeyNote(0, 'Z', ModifierKeys::shiftModifier);
    EXPECT_FALSE(d.pollKeyboardInput());
    EXPECT_EQ(UserSettings::getInstance()->getValue("keyNote0"),
              KeyPress('Z', ModifierKeys(ModifierKeys::shiftModifier)).getTextDescription());
}

} // namespace
