// The on-screen keyboard plays into its MIDI input as the port would.

#include "midi/MidiInputAudioNode.h"
#include "midi/MidiInputDevice.h"
#include "midi/MidiSoftKeyboardComp.h"
#include "misc/AppSettings.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/support/TempHome.h"

#include <memory>

using namespace VOKA;
namespace pm = platform::midi;

namespace
{
// Fixture for notes that come from the on-screen or computer keyboard instead of a port. SetUp
// installs a virtual backend with one source, "Keys", the name every device here is built with.
// Each test first stores settings, then constructs the device, feeds it simulated mouse or key
// input, and checks what reaches the take, the live node or an external controller.
class SoftKeyboardTest : public guitest::GuiTest
{
protected:
    testsupport::TempHome home;
    pm::VirtualBackend backend;
    // Backend that was current before SetUp; TearDown puts it back while the backend member still
    // exists, so the global pointer never outlives its target.
    pm::Backend* previous = nullptr;

    void SetUp() override
    {
        backend.addSource("Keys");
        previous = pm::setBackend(&backend);
    }
    void TearDown() override { pm::setBackend(previous); }
};

TEST_F(SoftKeyboardTest, AClickIsRecordedAndMonitoredLikeAPortNote)
{
    // Pass 0 uses default settings; pass 1 disallows the keyboard's channel, so the same click
    // must leave no trace.
    for (int refused : { 0, 1 })
    {
        SCOPED_TRACE(refused);
        setAppSetting("midiin_Keys", refused ? "<SETTINGS disallowedChannels=\"1\"/>" : "<SETTINGS/>");
        MidiInputDevice device("Keys", 0);
        device.setEnabled(true);
        // The factory's result is downcast without a check, and the test owns the node from here
        // on.
        std::unique_ptr<MidiInputAudioNode> node(static_cast<MidiInputAudioNode*>(device.createLiveInputNode()));
        node->prepareToPlay(0.0, 44100.0, 512);
        // An empty string means success; any other text would be the error and ends the test.
        ASSERT_EQ(device.prepareToRecord(0.0, 44100.0, 512), String());
        ASSERT_TRUE(device.startRecording());

        MidiSoftKeyboardComp keyboard(device);
        putOnDesktop(keyboard, 50, 50, 1280, 60);
        // A click is press plus release, hence the two events expected in both the take and the
        // block.
        input.click(keyboard, 605, 50); // the white key of note 60

        const auto take = device.getTakeCopy();
        MidiMessageArray out;
        // Rendered after the click, so the block of about 11.6 ms picks up the waiting live
        // messages.
        node->renderBlock(0.0, 512 / 44100.0, nullptr, 0, 512, &out, 0.0, false);
        if (refused)
        {
            EXPECT_EQ(take.getNumEvents(), 0);
            EXPECT_EQ(out.size(), 0);
            continue;
        }
        ASSERT_EQ(take.getNumEvents(), 2);
        EXPECT_TRUE(take.getEvent(0)->message.isNoteOn());
        EXPECT_EQ(take.getEvent(0)->message.getNoteNumber(), 60);
        EXPECT_EQ(take.getEvent(0)->message.getVelocity(), 127);
        EXPECT_TRUE(take.getEvent(1)->message.isNoteOff());
        ASSERT_EQ(out.size(), 2);
        EXPECT_TRUE(out[0]->isNoteOn());
        EXPECT_EQ(keyboard.getTipText(), "click the keys to emulate midi coming into this input");
    }
}
} // namespace

#include "external/ExternalController.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "misc/UserSettings.h"

namespace
{
TEST_F(SoftKeyboardTest, ComputerKeysPlayNotesWithTheirModifiers)
{
    setAppSetting("midiin_Keys", "<SETTINGS usePCKeyboard=\"1\"/>");
    MidiInputDevice device("Keys", 0);
    ExternalController seen; // collects what the keys send
    device.setExternalController(&seen);
    // Key index 0 sounds as note 48, as the assertions below show.
    device.setKeyNote(0, 'Z', ModifierKeys::shiftModifier);
    // keys reach the program through a focused window
    Component box("box");
    box.setAcceptsKeyboardFocus(true);
    putOnDesktop(box, 50, 50, 200, 100);
    box.takeKeyboardFocus();
    // Focus and key events are queued, so they must be dispatched before the device is polled.
    pump.dispatchPending();

    input.setModifiers(ModifierKeys::shiftModifier);
    input.keyDown('Z');
    pump.dispatchPending();
    EXPECT_TRUE(device.pollKeyboardInput());
    input.keyUp('Z');
    pump.dispatchPending();
    // A poll reports true when it finds a change, so the release needs its own poll to send the
    // note-off.
    EXPECT_TRUE(device.pollKeyboardInput());
    auto got = seen.getQueuedMessages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].isNoteOn());
    EXPECT_EQ(got[0].getNoteNumber(), 48);
    EXPECT_EQ(got[0].getVelocity(), 127);
    EXPECT_TRUE(got[1].isNoteOff());

    // other modifiers play nothing
    input.setModifiers(ModifierKeys::ctrlModifier);
    input.keyDown('Z');
    pump.dispatchPending();
    EXPECT_FALSE(device.pollKeyboardInput());
    input.keyUp('Z');
    pump.dispatchPending();

    // a held key is ended on release of the computer keys
    input.setModifiers(ModifierKeys::shiftModifier);
    input.keyDown('Z');
    pump.dispatchPending();
    EXPECT_TRUE(device.pollKeyboardInput());
    // Z is still down here, so the note-off must come from this call.
    device.releaseComputerKeys();
    got = seen.getQueuedMessages();
    // Reading the queue doesn't empty it: two earlier messages plus this on and off make four,
    // which also proves Ctrl+Z added none.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(got[3].isNoteOff());
    input.keyUp('Z');
    pump.dispatchPending();

    device.setUsePCKeyboard(false);
    EXPECT_FALSE(device.pollKeyboardInput());
}

TEST_F(SoftKeyboardTest, AStoredKeyMappingIsReadWhenTheDeviceIsMade)
{
    // Must be stored before the device is constructed, since no setKeyNote call follows.
    UserSettings::getInstance()->setValue(
        "keyNote0", KeyPress('Z', ModifierKeys(ModifierKeys::shiftModifier)).getTextDescription());
    setAppSetting("midiin_Keys", "<SETTINGS usePCKeyboard=\"1\"/>");
    MidiInputDevice device("Keys", 0);
    ExternalController seen;
    device.setExternalController(&seen);
    Component box("box");
    box.setAcceptsKeyboardFocus(true);
    putOnDesktop(box, 50, 50, 200, 100);
    box.takeKeyboardFocus();
    pump.dispatchPending();

    // without its modifier the key is not that note
    input.keyDown('Z');
    pump.dispatchPending();
    EXPECT_FALSE(device.pollKeyboardInput());
    input.keyUp('Z');
    pump.dispatchPending();

    input.setModifiers(ModifierKeys::shiftModifier);
    input.keyDown('Z');
    pump.dispatchPending();
    EXPECT_TRUE(device.pollKeyboardInput());
    const auto got = seen.getQueuedMessages();
    // Just one message: the unmodified press queued nothing.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].isNoteOn());
    EXPECT_EQ(got[0].getNoteNumber(), 48);
    input.keyUp('Z');
    pump.dispatchPending();
    // The key-up was not polled, so this ends the sounding note.
    device.releaseComputerKeys();
    // seen is declared after device and destroyed before it, so it is detached first.
    device.removeExternalController(&seen);
}
} // namespace
