// The inputs column: device boxes dragged onto tracks and connected, the
// panel's own drags, and the inputs list view.

#include "library/core/PropertiesFile.h"
#include "library/core/RandomGenerator.h"
#include "library/gui/ModifierKeys.h"
#include "library/graphics/GraphicsContext.h"
#include "external/ExternalController.h"
#include "midi/MidiInputDevice.h"
#include "misc/AppSettings.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "misc/ColourScheme.h"
#include "tests/library/gui/GuiTestFixture.h"
#include "tests/playback/TransportTestSupport.h"
#include "tests/support/EventSynthesiser.h"
#include "tests/support/ImageChecks.h"
#include "tests/support/ImageWriter.h"
#include "ui/edit/InputDeviceComponent.h"
#include "ui/edit/InputsPanel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace VOKA;

namespace inputspaneltest
{
/** An input that keeps its place in the panel as a real one does (connected
    past 0.7) and logs what the panel asks of it. */
class PanelInput final : public InputDevice
{
public:
    // The log is kept by reference, so it has to outlive the input; the fixture passes its own
    // calls list.
    PanelInput(const char* deviceName, bool midi, std::vector<std::string>& callLog)
        : InputDevice(midi ? "midi" : "wave", deviceName), midiInput(midi), log(callLog)
    {
        // The panel shows enabled inputs, so the test's input switches itself on before the device
        // manager gets it.
        setEnabled(true);
    }

    using SelectableClass::getPropertyValue;
    using SelectableClass::setPropertyValue;
    void setPropertyValue(const String&, const String&) override {}
    String getPropertyValue(const String& n) override { return n; }
    PropertySet getPropertyList(const Array<Selectable*>& items) override { return PropertySet("test input", items); }

    void setEnabled(bool b) override { enabled.store(b ? 1 : 0); }
    bool isMidi() const override { return midiInput; }
    LevelMeasurer& getLevelMeasurer() override { return measurer; }
    String prepareToRecord(double, double, int) override { return {}; }
    void discardRecording() override {}
    bool startRecording() override
    {
        recordingNow = true;
        return true;
    }
    bool isRecording() override { return recordingNow; }
    void stopRecording() override
    {
        // The track is read at the moment of stopping, so a line shows whether the input had
        // already been moved. The position is cut to its whole part: 0.5 logs track 0, 2.5 would
        // log track 2. A stop without a running recording adds no line.
        if (recordingNow)
            log.push_back(std::string(getName().toCString()) + " stopped on track "
                          + std::to_string((int) targetTrackPosition));
        recordingNow = false;
    }
    void applyRecordingToEdit(Track*, double, double, bool, double, double, bool) override {}
    AudioNode* createLiveInputNode() override { return nullptr; }
    String openDevice() override { return {}; }
    void closeDevice() override {}

    bool pollKeyboardInput() override
    {
        ++keyPolls;
        return takesKeys;
    }
    void sendProgramChange() override { log.push_back(std::string(getName().toCString()) + " program change"); }

    int keyPolls = 0;
    bool takesKeys = true;
    LevelMeasurer measurer;

private:
    bool midiInput, recordingNow = false;
    std::vector<std::string>& log;
};

/** Counts the edit's change notifications. */
class EditChanges final : public EditListener
{
public:
    // The count is public so that makePanel can set it back to zero once the panel has settled.
    void editChanged() override { ++count; }
    int count = 0;
};

/** The edit window's background with the track rows drawn faintly. */
class Backdrop final : public Component
{
public:
    Edit* edit = nullptr;
    void paint(GraphicsContext& g) override
    {
        // Four tracks have five edges, hence i up to and including 4. The 5 added to the line's y
        // matches the y at which the picture tests place the panel in the backdrop, so lines and
        // boxes agree. Without an edit just the background is filled.
        g.fillAll(SchemeColours::mainBackground);
        g.setColour(Colour(0xffffffffu).withAlpha(0.15f));
        for (int i = 0; i <= 4 && edit != nullptr; ++i)
            g.drawHorizontalLine(5 + (int) edit->trackPositionToY(i), 110.0f, (float) getWidth());
    }
};

/** Four 60-pixel tracks from y 0 and the panel (200 wide, its column 120)
    on the desktop. */
class InputsPanelTest : public transporttest::TransportTest
{
protected:
    testsupport::EventSynthesiser input { pump };
    std::unique_ptr<InputsPanel> panel;
    EditChanges editChanges;

    void SetUp() override
    {
        // The base set-up comes first because the window and the device manager are used right
        // after it.
        TransportTest::SetUp();
        // The full-screen main window would take the clicks meant for the panel.
        window->removeFromDesktop();
        // Only the test's own inputs show.
        for (int i = 0; i < manager().getNumWaveInputs(); ++i)
            manager().getWaveInput(i)->setEnabled(false);
        // Tests needing another number of tracks call useTracks again, before they add inputs or
        // make a panel.
        useTracks(4);
    }

    // This also runs for tests that built their panel by hand or already removed the listener, so
    // the removal has to cope with a listener that is not registered. The panel goes before the
    // base tear-down because it was made over the edit.
    void TearDown() override
    {
        edit->removeEditListener(&editChanges);
        panel.reset();
        window->deselectAll();
        TransportTest::TearDown();
    }

    // Replaces the whole edit, so it belongs before addInput and makePanel, which both work on the
    // current edit. At 60 pixels a track, position 1.5 lies at y 90 while nothing is scrolled.
    // Eight tracks make 480 pixels, more than the 300-pixel panel, which leaves room to scroll.
    void useTracks(int n)
    {
        std::string text = "<EDIT>";
        for (int i = 0; i < n; ++i)
            text += "<TRACK/>";
        text += "</EDIT>";
        replaceEdit(edittest::makeEdit(text.c_str()));
        for (int i = 0; i < n; ++i)
            edit->setTrackHeight(i, 60.0);
        pump.advance(300);
    }

    // The device manager takes ownership and the caller gets a plain reference into it. The whole
    // part of trackPosition is the track and the fraction the place within it, so 1.5 is the
    // middle of the second track. A panelPosition above 0.7 makes the input start connected. The
    // positions belong to the current edit.
    PanelInput& addInput(const char* name, double panelPosition, double trackPosition, bool midi = false)
    {
        auto in = std::make_unique<PanelInput>(name, midi, calls);
        auto* raw = in.get();
        DeviceManager::getInstance()->addInputDeviceForTesting(std::move(in));
        raw->setTargetTrackPosition(edit.get(), trackPosition);
        raw->setPanelPosition(panelPosition);
        return *raw;
    }

    // Add the inputs first, so that the panel finds them when it is built. A test that makes
    // several panels takes the listener off between them, since it is added here again.
    void makePanel(int width = 200, int height = 300)
    {
        panel = std::make_unique<InputsPanel>(edit.get());
        panel->setColumnWidth(120);
        panel->setBounds(100, 100, width, height);
        panel->setVisible(true);
        panel->addToDesktop(0);
        pump.advance(300);
        // Listening begins after the panel has settled, so editChanges counts what the test does
        // and not what building the panel caused.
        edit->addEditListener(&editChanges, false);
        editChanges.count = 0;
    }

    // Looks the box up afresh on each call. The panel can drop and rebuild its boxes, for instance
    // on a device change, so a reference should not be kept across such a step.
    InputDeviceComponent& boxOf(InputDevice& d)
    {
        auto* c = panel->findComponentFor(&d);
        EXPECT_NE(c, nullptr);
        return *c;
    }

    /** Where the box's centre is, in the panel. */
    void boxCentre(InputDeviceComponent& box, int& x, int& y)
    {
        // The drawn box is a square whose side is the smaller of 45% of the component's width and
        // 95% of its height; at a width of 200 it is at most 90. Half the side from the box's left
        // edge gives a point that surely grabs the box, not its arm or name.
        const double s = std::min(0.45 * box.getWidth(), 0.95 * box.getHeight());
        x = box.getBoxLeft() + (int) (s / 2.0);
        y = box.getY() + box.getHeight() / 2;
    }

    // The distances are relative to the box's centre. The pump runs on after the release because
    // the panel may update its layout later than the mouse event.
    void dragBox(InputDeviceComponent& box, int dx, int dy, int steps = 4)
    {
        int x = 0, y = 0;
        boxCentre(box, x, y);
        input.drag(*panel, x, y, x + dx, y + dy, steps);
        pump.advance(300);
    }

    // Compares whole lines, so the text must match the log exactly, device name included.
    int count(const std::string& line) const { return (int) std::count(calls.begin(), calls.end(), line); }
};
} // namespace inputspaneltest

using namespace inputspaneltest;

// The full range of the panel position spans 0.2 of the box's width, here 0.2 x 200 = 40 pixels.
// The 32 pixels dragged therefore give 0.8, past the connecting line at 0.7.
TEST_F(InputsPanelTest, DraggingRightConnectsOnReleaseAndBackDisconnects)
{
    auto& mic = addInput("Mic", 0.0, 1.5);
    makePanel();
    auto& box = boxOf(mic);
    ASSERT_EQ(box.getWidth(), 200);

    // 0.2 x w x 0.8 pixels to the right
    int x = 0, y = 0;
    boxCentre(box, x, y);
    input.press(*panel, x, y);
    input.dragTo(*panel, x + 16, y);
    input.dragTo(*panel, x + 32, y);
    // During the drag just the box carries the new position; the input takes it over on release.
    EXPECT_NEAR(box.getPanelPosition(), 0.8, 1e-9);
    EXPECT_FALSE(mic.isConnectedToTrack()) << "connected only on release";
    input.release(*panel, x + 32, y);
    pump.advance(300);
    EXPECT_TRUE(mic.isConnectedToTrack());
    EXPECT_NEAR(mic.getPanelPosition(), 0.8, 1e-6);
    // The program change stands for the reassignment: one on connecting, and a second one below
    // when the input is disconnected.
    EXPECT_EQ(count("Mic program change"), 1);
    EXPECT_GE(editChanges.count, 1);

    // connected, the arm reaches into the track area and takes clicks there
    auto& connected = boxOf(mic);
    // The arm lies at the height of the track position, y 90 in the panel for 1.5, turned here
    // into the component's own coordinates. The x of 185 is well right of the 120-pixel column, so
    // a hit proves that the arm itself takes the click.
    const int armY = (int) std::lround(edit->trackPositionToY(1.5)) - connected.getY();
    EXPECT_TRUE(connected.hitTest(185, armY));

    // back below 0.7
    dragBox(connected, -8, 0);
    // Eight pixels back are 8 / 40 = 0.2, so 0.8 becomes 0.6.
    EXPECT_NEAR(boxOf(mic).getPanelPosition(), 0.6, 1e-6);
    EXPECT_FALSE(mic.isConnectedToTrack());
    EXPECT_EQ(count("Mic program change"), 2);
}

// A drag counts as a reassignment when it ends in another track or crosses the 0.7 line in either
// direction. Shifts that do neither must leave the edit unchanged and send no program change.
TEST_F(InputsPanelTest, OnlyAChangeOfTrackOrAcrossTheLineIsAReassignment)
{
    struct Case
    {
        const char* what;
        double startPanel;
        int dx, dy;
        bool reassigned;
        int trackAfter;
    };
    // With 40 pixels for the full panel range and 60 for a track, 20 to the right gives 0.5, still
    // short of 0.7, and 4 to the left of 0.9 gives 0.8, still connected. Fifteen pixels up or down
    // move a quarter of a track, from 1.5 to 1.25 or 1.75, while 60 pixels reach the neighbouring
    // track.
    const Case cases[] = {
        { "within the track", 0.0, 6, -15, false, 1 },
        { "right but short of the line", 0.0, 20, 0, false, 1 },
        { "connected, within the track", 0.9, -4, 15, false, 1 },
        { "to the next track", 0.0, 0, 60, true, 2 },
        { "to the track above", 0.9, 0, -60, true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        calls.clear();
        auto& in = addInput(c.what, c.startPanel, 1.5);
        makePanel();
        // Taken after the panel is built, so that the comparison below covers the drag alone.
        const int marks = window->getNumEditChangeMarks();
        dragBox(boxOf(in), c.dx, c.dy);
        EXPECT_EQ(count(std::string(c.what) + " program change"), c.reassigned ? 1 : 0);
        EXPECT_EQ(editChanges.count > 0, c.reassigned);
        if (!c.reassigned)
        {
            EXPECT_EQ(window->getNumEditChangeMarks(), marks);
        }
        // The cast drops the place within the track, leaving the track's index.
        EXPECT_EQ((int) in.getTargetTrackPosition(edit.get()), c.trackAfter);
        // The input stays with the device manager after its round. Switching it off keeps it out
        // of the next round's panel, and taking the listener off lets makePanel add it once more.
        edit->removeEditListener(&editChanges);
        panel.reset();
        in.setEnabled(false);
    }
}

// The transport has to stop while the input still belongs to its old track; otherwise the
// recording would be ended for the track it was just moved to.
TEST_F(InputsPanelTest, AReassignmentWhileRecordingStopsTheTransportFirst)
{
    auto& mic = addInput("Mic", 0.9, 0.5);
    makePanel();
    transport().record();
    ASSERT_TRUE(transport().isRecording());
    // Sets the input's recording flag directly, so that its stop is sure to be logged. A repeated
    // start changes nothing.
    mic.startRecording();

    // 120 pixels are two tracks, so 0.5 becomes 2.5. Had the input moved before the stop, the log
    // would name track 2 instead of track 0.
    dragBox(boxOf(mic), 0, 120);
    EXPECT_FALSE(transport().isRecording());
    // the recording ended while the input still pointed at its old track
    EXPECT_EQ(count("Mic stopped on track 0"), 1);
    EXPECT_EQ((int) mic.getTargetTrackPosition(edit.get()), 2);
}

// With a single track there is no other to move to, so the position is held between 0.5 and 0.9,
// the upper limit being 0.1 short of the track's end.
TEST_F(InputsPanelTest, WithOneTrackThePositionStaysWithinIt)
{
    useTracks(1);
    auto& mic = addInput("Mic", 0.0, 0.5);
    makePanel();
    // The input keeps its place from one drag to the next. From 0.5, 25 pixels down would give 0.5
    // + 25/60 = 0.92, and from 0.9 the same distance up would give 0.48; both lie just outside the
    // limits, so the small drags test them as well as the large ones.
    for (int dy : { -200, 200, -25, 25 })
    {
        SCOPED_TRACE(dy);
        auto& box = boxOf(mic);
        dragBox(box, 0, dy);
        EXPECT_GE(boxOf(mic).getTrackPosition(), 0.5);
        EXPECT_LE(boxOf(mic).getTrackPosition(), 0.9 + 1e-9);
    }
}

// The panel is a child of a recording component here instead of standing on the desktop, so that
// clicks it turns down can be seen arriving behind it.
TEST_F(InputsPanelTest, ClicksRightOfTheColumnReachTheTracksBehind)
{
    auto& mic = addInput("Mic", 0.0, 1.5);
    guitest::Recorder tracks("tracks");
    tracks.setBounds(0, 0, 300, 300);
    panel = std::make_unique<InputsPanel>(edit.get());
    panel->setColumnWidth(120);
    tracks.addVisibleChild(panel.get());
    panel->setBounds(0, 0, 200, 300);
    tracks.setVisible(true);
    tracks.addToDesktop(0);
    pump.advance(300);

    // The point lies inside the panel's 200-pixel width, so the click gets through just because
    // the panel refuses hits beyond its column.
    input.click(tracks, 150, 250); // right of the column, on no box
    EXPECT_NE(tracks.joined().find("down(150,250)"), std::string::npos);

    tracks.clearLog();
    // The pause keeps this click from being taken as the second half of a double-click.
    input.wait(600);
    input.click(tracks, 60, 250); // in the column: the panel's
    EXPECT_EQ(tracks.joined().find("down"), std::string::npos) << tracks.joined();

    input.wait(600);
    int x = 0, y = 0;
    boxCentre(boxOf(mic), x, y);
    // The panel sits at 0, 0 in its parent, so the box's centre in the panel can be used
    // unchanged.
    input.click(tracks, x, y); // the box
    EXPECT_EQ(tracks.joined().find("down"), std::string::npos) << tracks.joined();
    EXPECT_TRUE(window->isSelected(&mic));
    // The recorder is a local and dies before TearDown, so the panel leaves it first and is then
    // destroyed.
    tracks.removeChildComponent(panel.get());
    panel.reset();
}

// Connected boxes belong to their track and move with it. Unconnected ones keep their place on
// screen, so it is their target track position that has to change.
TEST_F(InputsPanelTest, ScrolledTracksCarryConnectedBoxesAndLeaveTheOthers)
{
    useTracks(8);
    auto& loose = addInput("Loose", 0.2, 1.5);
    auto& armed = addInput("Armed", 0.9, 2.5);
    makePanel();
    const int looseY = boxOf(loose).getY(), armedY = boxOf(armed).getY();

    edit->scrollTracksBy(-30.0, 300.0);
    pump.advance(300);
    EXPECT_EQ(boxOf(loose).getY(), looseY);
    // The armed box's track moves up by 30 pixels and the box with it, while its target stays at
    // 2.5.
    EXPECT_EQ(boxOf(armed).getY(), armedY - 30);
    // the unconnected input now points where its box is
    EXPECT_NEAR(loose.getTargetTrackPosition(edit.get()), 2.0, 0.02);
    // The loose box stays near y 90. With the tracks 30 pixels higher, that is 120 pixels into
    // them, or position 120 / 60 = 2.0; the tolerance above allows for whole-pixel box positions.
    EXPECT_NEAR(armed.getTargetTrackPosition(edit.get()), 2.5, 1e-9);
}

// Scrolling starts within 10 pixels of the panel's top or bottom. The tracks begin unscrolled, so
// they can first move up, to a negative top, and then back down.
TEST_F(InputsPanelTest, ABoxDraggedNearAnEdgeScrollsTheTracks)
{
    useTracks(8);
    auto& mic = addInput("Mic", 0.0, 2.5);
    makePanel();
    ASSERT_EQ(edit->getTrackAreaTop(), 0.0);

    int x = 0, y = 0;
    boxCentre(boxOf(mic), x, y);
    input.press(*panel, x, y);
    input.dragTo(*panel, x, 270); // the box's bottom passes 290
    EXPECT_LT(edit->getTrackAreaTop(), 0.0);
    // Remembered so that the drag to the upper edge is measured against the scrolled place and not
    // against 0.
    const double scrolled = edit->getTrackAreaTop();
    input.dragTo(*panel, x, 20); // its top above 10
    EXPECT_GT(edit->getTrackAreaTop(), scrolled);
    input.release(*panel, x, 20);
    pump.advance(300);
}

TEST_F(InputsPanelTest, BackgroundDragsScrollAndResizeTracks)
{
    useTracks(8);
    makePanel();

    // left button: the grabbed track follows the mouse
    input.drag(*panel, 30, 70, 30, 30);
    EXPECT_DOUBLE_EQ(edit->getTrackAreaTop(), -40.0);
    EXPECT_DOUBLE_EQ(edit->trackPositionToY(1), 20.0);

    input.wait(600);
    // right button on a track: that track's height
    const double top = edit->getTrackAreaTop();
    // With the top at -40, y 30 lies 70 pixels into the tracks, so this is track 1 again. Dragging
    // 25 pixels down makes it 60 + 25 = 85 high, without touching its neighbour or the scroll
    // position.
    input.drag(*panel, 30, 30, 30, 55, 4, testsupport::EventSynthesiser::right);
    EXPECT_DOUBLE_EQ(edit->getTrackHeight(1), 85.0);
    EXPECT_DOUBLE_EQ(edit->getTrackHeight(2), 60.0);
    EXPECT_DOUBLE_EQ(edit->getTrackAreaTop(), top);

    input.wait(600);
    // ctrl as the right button
    input.setModifiers(ModifierKeys::ctrlModifier);
    // Track 1 now runs from y 20 to 105, so y 30 still grabs it, and 10 pixels up take its height
    // from 85 to 75.
    input.drag(*panel, 30, 30, 30, 20);
    input.setModifiers(0);
    EXPECT_DOUBLE_EQ(edit->getTrackHeight(1), 75.0);
}

// Both inputs start at the same place, so their boxes would lie on top of one another; the device
// change has to give them different track positions.
TEST_F(InputsPanelTest, ADeviceChangeSpreadsUnconnectedInputsAndRebuilds)
{
    auto& a = addInput("A", 0.1, 1.5);
    auto& b = addInput("B", 0.1, 1.5);
    makePanel();
    ASSERT_NE(panel->findComponentFor(&a), nullptr);
    auto* dm = DeviceManager::getInstance();

    dm->callDevicesAboutToChange();
    // The boxes refer to devices that may be about to disappear, so they must be gone as soon as
    // the warning returns.
    EXPECT_EQ(panel->findComponentFor(&a), nullptr);
    EXPECT_EQ(panel->getNumDeviceComponents(), 0);

    // The new places are random. A fixed seed makes the inequality below give the same result on
    // each run.
    RandomGenerator::getSystemRandom().setSeed(7);
    dm->callDevicesChanged();
    ASSERT_NE(panel->findComponentFor(&a), nullptr);
    ASSERT_NE(panel->findComponentFor(&b), nullptr);
    EXPECT_NE(a.getTargetTrackPosition(edit.get()), b.getTargetTrackPosition(edit.get()));
    // the box shows where its input now is, kept inside the last track
    EXPECT_DOUBLE_EQ(boxOf(a).getTrackPosition(), std::min(a.getTargetTrackPosition(edit.get()), 3.9));
}

namespace inputspaneltest
{
/** A real MIDI input over the in-memory MIDI ports. */
class InputsPanelMidiTest : public InputsPanelTest
{
protected:
    // As a member it outlives TearDown, by which time the previous backend is back in place.
    platform::midi::VirtualBackend midiPorts;
    platform::midi::Backend* previousMidi = nullptr;

    void SetUp() override
    {
        InputsPanelTest::SetUp();
        midiPorts.addSource("Keys");
        // The call returns the backend it replaces, kept here so that TearDown can put it back.
        previousMidi = platform::midi::setBackend(&midiPorts);
    }
    void TearDown() override
    {
        InputsPanelTest::TearDown(); // the manager closes the input's port first
        platform::midi::setBackend(previousMidi);
    }
};
} // namespace inputspaneltest

// Follows a computer key from the focused box through the MIDI input to an external controller,
// which collects the resulting notes.
TEST_F(InputsPanelMidiTest, TheComputerKeysPlayTheFocusedMidiInput)
{
    // The name is that of the virtual source added in SetUp, so that enabling the input finds a
    // port to open.
    auto owned = std::make_unique<MidiInputDevice>("Keys", 0);
    auto& keys = *owned;
    DeviceManager::getInstance()->addInputDeviceForTesting(std::move(owned));
    keys.setEnabled(true);
    ASSERT_TRUE(keys.isEnabled());
    keys.setUsePCKeyboard(true);
    keys.setKeyNote(0, 'Z', 0);
    ExternalController heard;
    keys.setExternalController(&heard);
    keys.setTargetTrackPosition(edit.get(), 0.5);
    keys.setPanelPosition(0.9);
    makePanel();

    auto& box = boxOf(keys);
    box.takeKeyboardFocus();
    // The focus change goes through pending messages, so it has to be dispatched before it can be
    // checked.
    pump.dispatchPending();
    ASSERT_TRUE(box.hasKeyboardFocus());
    // Press and release are dispatched one at a time, so that the input can notice the key held
    // down before it is up again.
    input.keyDown('Z');
    pump.dispatchPending();
    input.keyUp('Z');
    pump.dispatchPending();
    // The controller is a local while the input lives on in the device manager, so the two are
    // parted before the test ends. The messages already queued can still be read.
    keys.setExternalController(nullptr);

    const auto got = heard.getQueuedMessages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].isNoteOn());
    EXPECT_EQ(got[0].getNoteNumber(), 48);
    EXPECT_TRUE(got[1].isNoteOff());
}

TEST_F(InputsPanelTest, ShortNamesAreCentredLongOnesStartAtTheBox)
{
    struct Case
    {
        const char* name;
        bool centred;
        int width;
    };
    // The two names sit on either side of the limit. Eight characters are centred in the box's own
    // width, 0.45 x 200 = 90; nine get 120 and start at the box's left edge.
    const Case cases[] = { { "12345678", true, 90 }, { "123456789", false, 120 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& in = addInput(c.name, 0.0, 1.5);
        makePanel();
        const auto layout = boxOf(in).getNameLayout();
        EXPECT_EQ(layout.centred, c.centred);
        EXPECT_EQ(layout.x, boxOf(in).getBoxLeft());
        EXPECT_EQ(layout.w, c.width);
        edit->removeEditListener(&editChanges);
        panel.reset();
        in.setEnabled(false);
    }
}

// Scrolling moves an unconnected input's target, which is kept in the settings. The file is to be
// written once after the movement, not at each step.
TEST_F(InputsPanelTest, AHundredScrollStepsWriteTheSettingsOnce)
{
    useTracks(8);
    auto& loose = addInput("Loose", 0.2, 3.5);
    makePanel();
    // Saving first and then deleting the file turns its existence into a signal: if it is there
    // later, a new save has taken place.
    saveAppSettings(false);
    const File settings = getAppSettingsFile().getFile();
    (void) settings.deleteFile();
    ASSERT_FALSE(settings.exists());

    const double before = loose.getTargetTrackPosition(edit.get());
    for (int i = 0; i < 100; ++i)
    {
        // The steps cancel out in pairs, beginning with -1 because the tracks start at the top.
        // After a hundred of them the scroll is back where it began, so one further step follows
        // to leave the input's position changed.
        edit->scrollTracksBy(i % 2 == 0 ? -1.0 : 1.0, 300.0);
        pump.advance(15);
    }
    edit->scrollTracksBy(-1.0, 300.0);
    pump.advance(15);
    EXPECT_NE(loose.getTargetTrackPosition(edit.get()), before) << "the input's place is written";
    // 101 steps of 15 come to 1515, during which no save may happen; the longer wait of 2100 below
    // gives the delayed save time to run.
    EXPECT_FALSE(settings.exists()) << "not once per step";
    pump.advance(2100);
    EXPECT_TRUE(settings.exists());
}

TEST_F(InputsPanelTest, PictureOfConnectedAndUnconnectedBoxes)
{
    // Four tracks of 80 pixels fill the panel's 320 exactly.
    for (int i = 0; i < 4; ++i)
        edit->setTrackHeight(i, 80.0);
    auto& mic = addInput("Mic 1+2", 0.9, 0.6);
    addInput("Keys", 0.0, 2.5, true);
    addInput("Guitar DI long name", 0.3, 1.5);
    Backdrop backdrop;
    backdrop.edit = edit.get();
    backdrop.setBounds(0, 0, 260, 330);
    panel = std::make_unique<InputsPanel>(edit.get());
    panel->setColumnWidth(110);
    backdrop.addVisibleChild(panel.get());
    panel->setBounds(0, 5, 170, 320);
    pump.advance(300);
    // Selected after the boxes exist, so the picture also shows that a box redraws on a change of
    // selection.
    window->select(&mic, false);
    pump.advance(300);
    EXPECT_FALSE(testsupport::writeComponentToPng(backdrop, "inputs-panel-boxes").empty());

    // Only the selected input's box is outlined in red; every box writes its name.
    auto image = testsupport::paintComponent(backdrop);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(panel->getNumDeviceComponents(), 3);
    for (int i = 0; i < 3; ++i)
    {
        auto* box = panel->getDeviceComponent(i);
        ASSERT_NE(box, nullptr);
        const auto r = testsupport::boundsWithin(*box, backdrop);
        const bool selected = box->getDevice() == &mic;
        // neighbouring boxes' bounds overlap at their edges: look at the middle
        const Rectangle middle { r.getX(), r.getY() + r.getHeight() / 4, r.getWidth(), r.getHeight() / 2 };
        // The selected box is searched over its full bounds and the others over the middle half of
        // their height, since a neighbour's red outline could otherwise be counted as theirs.
        EXPECT_EQ(testsupport::countPixelsNear(*image, selected ? r : middle, Colour(0xffff0000u), 60) > 40, selected)
            << i << ": " << testsupport::describeRegion(*image, r);
        EXPECT_GT(testsupport::countPixelsNear(*image, r, Colour(0xff000000u), 90), 20) << i;
    }
    // The backdrop is destroyed before TearDown runs, so it must give up the panel first.
    backdrop.removeChildComponent(panel.get());
    panel.reset();
}

//==============================================================================
#include "tests/support/ScriptedPopupMenus.h"
#include "ui/edit/HorizontalLevelMeterComp.h"
#include "ui/edit/ListViewTrackComponent.h"
#include "ui/edit/RecButton.h"

namespace inputspaneltest
{
// The same panel with its list view on, where a row stands for a track instead of a box for an
// input.
class InputsListTest : public InputsPanelTest
{
protected:
    void makeListPanel()
    {
        makePanel(240, 300);
        panel->setListView(true);
        pump.advance(300);
    }

    // Rows are numbered like the tracks. As with boxOf, fetch the row again after a step that may
    // rebuild the list.
    ListViewTrackComponent& row(int i)
    {
        auto* r = panel->getRow(i);
        EXPECT_NE(r, nullptr);
        return *r;
    }
};
} // namespace inputspaneltest

TEST_F(InputsListTest, RowsSitCentredBesideTheirTracks)
{
    struct Case
    {
        double trackHeight;
        int rowHeight;
    };
    // The expected heights follow min(track height - 4, 30): 20 gives 16, 10 gives 6, 34 just
    // reaches 30 and 100 stays at 30.
    const Case cases[] = { { 20.0, 16 }, { 100.0, 30 }, { 10.0, 6 }, { 34.0, 30 } };
    makeListPanel();
    ASSERT_EQ(panel->getNumRows(), 4);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.trackHeight);
        edit->setTrackHeight(2, c.trackHeight);
        pump.advance(300);
        const int top = (int) edit->trackPositionToY(2);
        EXPECT_EQ(row(2).getHeight(), c.rowHeight);
        // The spare height is shared equally: a 100-pixel track has its 30-pixel row 35 below its
        // top, a 20-pixel track has its 16-pixel row 2 below.
        EXPECT_EQ(row(2).getY(), top + ((int) c.trackHeight - c.rowHeight) / 2);
        EXPECT_EQ(row(2).getWidth(), 160);
    }
}

TEST_F(InputsListTest, ARowShowsTheFirstPlacedInputOfItsTrack)
{
    auto& hidden = addInput("Hidden", 0.9, 1.2);
    // Its panel position of 0.9 would otherwise connect it to track 1; being unplaced has to win
    // over that.
    hidden.setUnplaced();
    auto& mic = addInput("Mic", 0.9, 2.3);
    addInput("Second on 2", 0.0, 2.6);
    makeListPanel();

    // an unplaced input leaves a faded row without button or meter
    EXPECT_TRUE(row(1).getName().isEmpty());
    EXPECT_FALSE(row(1).getRecButton()->isVisible());
    EXPECT_EQ(row(1).getLevelMeter(), nullptr);

    EXPECT_EQ(row(2).getName(), "Mic");
    EXPECT_TRUE(row(2).getRecButton()->isVisible());
    EXPECT_TRUE(row(2).getRecButton()->isLit());
    ASSERT_NE(row(2).getLevelMeter(), nullptr);
    // Compares addresses: the meter must read this input's own measurer, not a copy or another
    // input's.
    EXPECT_EQ(&row(2).getLevelMeter()->getMeasurer(), &mic.measurer);
    EXPECT_EQ(row(2).getLevelMeter()->getY(), row(2).getHeight() - 9);
}

// Disarming moves the input to 0.0 and arming to 1.0, so the 0.9 it began with does not come back.
TEST_F(InputsListTest, TheRecordButtonArmsAndDisarms)
{
    auto& mic = addInput("Mic", 0.9, 1.5);
    makeListPanel();
    auto* button = row(1).getRecButton();

    input.click(*button, 5, 5);
    pump.advance(300);
    EXPECT_EQ(mic.getPanelPosition(), 0.0);
    EXPECT_FALSE(row(1).getRecButton()->isLit());

    input.wait(600);
    // The row is asked for its button again, as the first click may have changed the list.
    input.click(*row(1).getRecButton(), 5, 5);
    pump.advance(300);
    EXPECT_EQ(mic.getPanelPosition(), 1.0);
    EXPECT_TRUE(row(1).getRecButton()->isLit());
}

TEST_F(InputsListTest, NoInputUnplacesTheInputAndClearsASelectionHoldingIt)
{
    auto& mic = addInput("Mic", 0.9, 1.5);
    auto& other = addInput("Other", 0.0, 3.5);
    makeListPanel();
    // The selection holds Other, not the input being unplaced. It must still end up empty, while
    // Other keeps its place.
    window->select(&other, false);

    testsupport::ScriptedPopupMenus menus;
    // The choice is scripted before the click because the menu is answered while it is being
    // shown.
    menus.chooseText("<no input>");
    input.click(row(1), 80, 10);
    pump.advance(300);
    ASSERT_EQ(menus.numShown(), 1);
    EXPECT_FALSE(menus.last().findText("<no input>")->ticked);
    EXPECT_TRUE(menus.last().findText("Mic")->ticked);
    EXPECT_TRUE(mic.isUnplaced());
    EXPECT_EQ(window->getNumSelected(), 0);
    EXPECT_FALSE(other.isUnplaced());
    EXPECT_TRUE(row(1).getName().isEmpty());
}

TEST_F(InputsListTest, AChosenInputLandsWithinTheTrackAndIsSelectedAlone)
{
    auto& mic = addInput("Mic", 0.2, 3.5);
    auto& spare = addInput("Spare", 0.0, 0.5);
    spare.setUnplaced();
    makeListPanel();
    window->select(&spare, false);

    // The place within the track is random, so several seeds are tried. They alternate between
    // tracks 1, 2 and 1, which makes the input really move in each round.
    for (int seed : { 1, 2, 3 })
    {
        SCOPED_TRACE(seed);
        RandomGenerator::getSystemRandom().setSeed(seed);
        testsupport::ScriptedPopupMenus menus;
        menus.chooseText("Mic");
        input.wait(600);
        input.click(row(seed % 2 == 0 ? 2 : 1), 80, 10);
        const int track = seed % 2 == 0 ? 2 : 1;
        // Checked before the pump runs on: the choice itself places the input, from the track's
        // start up to but not including 0.95 of it.
        EXPECT_GE(mic.getTargetTrackPosition(edit.get()), track);
        EXPECT_LT(mic.getTargetTrackPosition(edit.get()), track + 0.95);
        EXPECT_EQ(window->getNumSelected(), 1);
        EXPECT_TRUE(window->isSelected(&mic));
        pump.advance(300);
        EXPECT_EQ(row(track).getName(), "Mic");
    }

    // an input taken from "<no input>" shows in its row
    testsupport::ScriptedPopupMenus menus;
    menus.chooseText("Spare");
    input.wait(600);
    input.click(row(0), 80, 10);
    pump.advance(300);
    EXPECT_FALSE(spare.isUnplaced());
    // Choosing an input places it on the track but does not arm it; Spare keeps its panel position
    // of 0.0.
    EXPECT_FALSE(spare.isConnectedToTrack());
    EXPECT_EQ(row(0).getName(), "Spare");
}

TEST_F(InputsListTest, AMeterIsMadeAgainOnlyWhenTheNameChanges)
{
    auto& mic = addInput("Mic", 0.9, 1.5);
    makeListPanel();
    auto* meter = row(1).getLevelMeter();
    ASSERT_NE(meter, nullptr);
    // The name serves as a mark on this very meter. Comparing pointers would not do, since a new
    // meter could be given the old one's address.
    meter->setName("the first meter");
    panel->refreshLayout();
    EXPECT_EQ(row(1).getLevelMeter()->getName(), "the first meter");

    mic.setAlias("Vocal");
    panel->refreshLayout();
    EXPECT_EQ(row(1).getName(), "Vocal");
    ASSERT_NE(row(1).getLevelMeter(), nullptr);
    // The mark is gone and the meter's usual name is back, so this is a newly made one.
    EXPECT_EQ(row(1).getLevelMeter()->getName(), "current input level");
}

TEST_F(InputsListTest, TheSettingSwitchesViewsAndIsKept)
{
    auto& mic = addInput("Mic", 0.9, 1.5);
    makePanel();
    EXPECT_FALSE(panel->isShowingListView());
    EXPECT_NE(panel->findComponentFor(&mic), nullptr);

    panel->setListView(true);
    EXPECT_EQ(panel->getNumDeviceComponents(), 0);
    EXPECT_EQ(panel->getNumRows(), 4);
    // The default passed is the opposite of the expected value, here and in the check after
    // switching back, so a setting that was not stored fails the test.
    EXPECT_TRUE(getAppSettingBool(InputsPanel::listViewSetting, false));

    panel.reset();
    // A new panel must open in the view the last one stored, without being told.
    makePanel();
    EXPECT_TRUE(panel->isShowingListView());
    panel->setListView(false);
    EXPECT_FALSE(getAppSettingBool(InputsPanel::listViewSetting, true));
    EXPECT_NE(panel->findComponentFor(&mic), nullptr);
}

TEST_F(InputsListTest, PictureOfTheList)
{
    auto& mic = addInput("Mic 1+2", 0.9, 0.5);
    addInput("Keys", 0.0, 1.5, true);
    addInput("A long input name that does not fit", 0.9, 3.5);
    // Gives the meter a level to draw, so that the picture shows it in use.
    mic.measurer.processMidiLevel(0.7);
    Backdrop backdrop;
    backdrop.edit = edit.get();
    backdrop.setBounds(0, 0, 260, 250);
    // A 24-pixel track gets a 20-pixel row, the short case in which the meter covers part of the
    // name.
    edit->setTrackHeight(3, 24.0);
    panel = std::make_unique<InputsPanel>(edit.get());
    panel->setColumnWidth(110);
    panel->setListView(true);
    backdrop.addVisibleChild(panel.get());
    panel->setBounds(0, 5, 165, 240);
    pump.advance(300);
    window->select(&mic, false);
    pump.advance(300);
    EXPECT_FALSE(testsupport::writeComponentToPng(backdrop, "inputs-list-view").empty());

    // Each row writes its input's name beside its record button; only the
    // selected input's row is outlined.
    auto image = testsupport::paintComponent(backdrop);
    ASSERT_NE(image, nullptr);
    int named = 0;
    for (int i = 0; i < panel->getNumRows(); ++i)
    {
        auto& r = row(i);
        const auto b = testsupport::boundsWithin(r, backdrop);
        SCOPED_TRACE(r.getName().toCString());
        const bool selected = r.getName() == "Mic 1+2";
        // at the tag's point, clear of the record button's red
        const Rectangle point { b.getX() + b.getWidth() * 17 / 20, b.getY(), b.getWidth() * 3 / 20, b.getHeight() };
        EXPECT_EQ(testsupport::countPixelsNear(*image, point, SchemeColours::selectedFilterOutline, 40) > 10, selected)
            << testsupport::describeRegion(*image, point);
        // Track 2 has no input, so its row is empty and has no name to look for; three of the four
        // rows are counted.
        if (r.getName().isEmpty())
            continue;
        ++named;
        // The text area begins 3 pixels right of the button and takes the middle 80% of the
        // height: in a 30-pixel row, 3 down and 24 high. The font is 0.7 of the height but at most
        // 11, so rows of 30 and 20 both use 11.
        const int h = r.getHeight(), recRight = r.getRecButton()->getRight();
        const Rectangle text { b.getX() + recRight + 3, b.getY() + (int) (0.1f * h), r.getWidth() - recRight - 10,
                               (int) (0.8f * h) };
        // a short row's level meter lies over the foot of the name: look above it
        const int meterTop = r.getLevelMeter() != nullptr ? b.getY() + r.getLevelMeter()->getY() : b.getBottom();
        // Draws the expected name in the same font and place and compares its ink with the
        // picture, down to the meter's top edge. In a 20-pixel row the meter starts at 20 - 9 =
        // 11, so the upper part of the letters has to be enough.
        EXPECT_GT(testsupport::inkMatch(
                      *image,
                      [&](GraphicsContext& g) {
                          g.setFont(std::min(0.7f * h, 11.0f), Font::plain);
                          g.drawText(r.getName(), text.getX(), text.getY(), text.getWidth(), text.getHeight(),
                                     Justification(Justification::centredLeft), true);
                      },
                      Colour(0xff000000u), 60, Rectangle(0, 0, image->getWidth(), meterTop)),
                  0.9);
        // The counter-check: a different name in the same place must match poorly, or the high
        // match above would prove little.
        EXPECT_LT(testsupport::textMatch(*image, "Other name", Font(std::min(0.7f * h, 11.0f), Font::plain),
                                         Colour(0xff000000u), text, Justification(Justification::centredLeft)),
                  0.6);
    }
    EXPECT_EQ(named, 3);
    backdrop.removeChildComponent(panel.get());
    panel.reset();
}
