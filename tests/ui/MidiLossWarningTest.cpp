// The warning that tells the user why MIDI from a device or into a track is
// not heard: its setting, its 10 s quiet time, its texts and where it points.

#include "tests/misc/AppTestFixture.h"

#include "filters/AudioFilter.h"
#include "library/core/XmlElement.h"
#include "midi/MidiInputDevice.h"
#include "misc/UserSettings.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "playback/TransportControl.h"
#include "platform/midi/VirtualMidiBackend.h"
#include "tests/support/TestProjects.h"
#include "ui/edit/InputDeviceComponent.h"
#include "ui/edit/InputsPanel.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"

#include <memory>

using namespace VOKA;
using shelltest::AppTest;

namespace
{
/** A filter that plays MIDI, as a synthesiser does. */
struct SynthFilter : public AudioFilter
{
    // The base class is built first, from the element that the static function returns, so no
    // member of this object is needed yet.
    SynthFilter() : AudioFilter(element()) {}
    // This answer is what makes canPlayMidi() true for a track once the filter is in its list.
    bool wantsMidiInput() override { return true; }

    // Each call asks for a new id, so two test filters do not share one.
    static XmlElement element()
    {
        XmlElement e("FILTER");
        e.setAttribute("type", "test synth");
        e.setAttribute("id", AudioFilter::createNewFilterId());
        return e;
    }
};

// The tail of the text when play-in-stop is off. It starts with a space because the tests put the
// subject in front, as in "Midi events in this track".
const char* const endToEndOff = " aren't being played because end-to-end playback is disabled.\n\nTo enable this, "
                                "click the 'e-to-e' button on the transport controls (bottom-right)";
// The tail used when play-in-stop is on and the track itself has nothing to play its MIDI.
const char* const noDestination = " aren't being played because the track doesn't output to a midi device or "
                                  "contain any soft-synthesisers.\n\nTo make the track output to a midi device, "
                                  "select the track and use its destination device list.";

/** The application on the edit screen of an edit with two tracks. */
class MidiLossWarningTest : public AppTest
{
protected:
    ProjectPtr project;
    MediaObjectPtr editItem;
    // Installed by address, so TearDown has to put the previous backend back before this member is
    // destroyed.
    platform::midi::VirtualBackend backend;
    platform::midi::Backend* previousBackend = nullptr;

    void SetUp() override
    {
        AppTest::SetUp();
        project = testsupport::makeTestProject(0x66, "warnings");
        ASSERT_TRUE(File(home.file("Song.bvxedit").c_str()).create());
        editItem = testsupport::addTestItem(*project, 4, "edit", "Song", String(home.file("Song.bvxedit").c_str()));
        start();
        ASSERT_NE(mainWindow, nullptr);
        // after the start, so the device manager makes no device of its own for it
        backend.addSource("Keys");
        previousBackend = platform::midi::setBackend(&backend);
        editItem->openForEditing();
        ASSERT_TRUE(mainWindow->isEditScreenShowing());
        auto* edit = mainWindow->getCurrentEdit();
        // The tests use tracks 0 and 1, and an edit may open with fewer, so tracks are appended
        // until both exist.
        while (edit->getNumTracks() < 2)
            edit->insertNewTrack(edit->getNumTracks(), nullptr);
        pump.dispatchPending();
    }

    // Takes things down in the reverse order of use: the edit closes while the application still
    // runs, the project references go after the application has stopped, and the MIDI backend is
    // changed back last.
    void TearDown() override
    {
        // The tests switch this on the shared transport, so it is turned on again here.
        TransportControl::getInstance()->setPlayInStop(true);
        // TearDown also runs when an assertion ended SetUp early, so either pointer may still be
        // null.
        if (app != nullptr && mainWindow != nullptr)
            mainWindow->closeEdit(true, false);
        AppTest::TearDown();
        editItem = nullptr;
        project = nullptr;
        platform::midi::setBackend(previousBackend);
    }

    MainWindow& window() { return *mainWindow; }
    Track& track(int i) { return *window().getCurrentEdit()->getTrack(i); }

    /** Past the quiet time of the previous warning. */
    void quiet() { pump.clock().advance(10001); }
};

// With play-in-stop off the end-to-end reason is given, even for a track that has no destination.
// With it on, the track's missing destination is the reason, and without a device or track the
// text is empty.
TEST_F(MidiLossWarningTest, TheTextSaysWhyAndWhoseEventsAreLost)
{
    MidiInputDevice keys("Keys", 0);
    // The device cases pass no track, so this target is what leads their bubble to the row of
    // track(1).
    keys.setTargetTrackPosition(window().getCurrentEdit(), 1.0);

    struct Case
    {
        const char* what;
        bool fromDevice, withTrack, playInStop;
        std::string expected;
        bool bubble; // at the track's row
    };
    const Case cases[] = {
        { "device, transport off", true, false, false, std::string("Midi events from this device") + endToEndOff,
          true },
        { "track, transport off", false, true, false, std::string("Midi events in this track") + endToEndOff, true },
        { "neither, transport off", false, false, false, std::string("Midi events") + endToEndOff, false },
        { "device feeding a track that plays nothing", true, false, true,
          std::string("Midi events from this device") + noDestination, true },
        { "track that plays nothing", false, true, true, std::string("Midi events in this track") + noDestination,
          true },
        { "neither, and no track to blame", false, false, true, "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TransportControl::getInstance()->setPlayInStop(c.playInStop);
        // Without this the call of the previous case would silence this one.
        quiet();
        // Clears the last bubble, so that a case with nothing to point at is not judged by the
        // bubble of the case before it.
        window().hideBubbleMessage();
        const int before = window().getMidiLossWarningCount();
        window().showMidiLossWarning(c.fromDevice ? &keys : nullptr, c.withTrack ? &track(1) : nullptr);
        // The count rises for the last case too, although its text is empty: it counts the calls
        // that pass the quiet time, not the texts shown.
        EXPECT_EQ(window().getMidiLossWarningCount(), before + 1);
        EXPECT_EQ(std::string(window().getLastMidiLossWarningText().toCString()), c.expected);
        if (c.bubble)
        {
            // the bubble points at the row of the track concerned
            auto* rows = window().getStripWindow()->getTrackComponentHolder();
            // A track may have no row component, and then the bubble is expected on the holder of
            // the rows.
            auto* row = static_cast<Component*>(rows->getTrackComponent(&track(1)));
            EXPECT_EQ(window().getLastBubbleComponent(), row != nullptr ? row : rows);
            EXPECT_EQ(window().getLastBubbleText(), window().getLastMidiLossWarningText());
        }
        else
        {
            EXPECT_EQ(window().getLastBubbleText(), String()); // nothing to point at
        }
    }

    // a synthesiser on the track plays its MIDI: nothing to explain
    AudioFilterPtr synth(new SynthFilter());
    // The last case left play-in-stop on, so only the track's ability to play MIDI decides the
    // result from here.
    track(1).getFilterList().insertFilter(synth.get(), -1);
    EXPECT_TRUE(track(1).canPlayMidi());
    // The last text was already empty, so a call lost in the quiet time would pass the check below
    // without proving anything.
    quiet();
    window().showMidiLossWarning(nullptr, &track(1));
    EXPECT_EQ(window().getLastMidiLossWarningText(), String());
    track(1).getFilterList().removeFilter(synth.get());
}

TEST_F(MidiLossWarningTest, QuietTenSecondsAfterEachCallUnlessAlwaysAndOffByTheSetting)
{
    const int first = window().getMidiLossWarningCount();
    // Taken as 0 ms, the calls come at 0 (shown), 6000 (silent), 12000 (silent), 12000 again with
    // the always flag (shown) and 22001 (shown). The third is silent because only 6000 ms have
    // passed since the second, though 12000 since the first.
    window().showMidiLossWarning(nullptr, &track(0));
    EXPECT_EQ(window().getMidiLossWarningCount(), first + 1);

    // every call moves the quiet time on, shown or not
    pump.clock().advance(6000);
    window().showMidiLossWarning(nullptr, &track(0));
    pump.clock().advance(6000);
    window().showMidiLossWarning(nullptr, &track(0));
    EXPECT_EQ(window().getMidiLossWarningCount(), first + 1);
    window().showMidiLossWarning(nullptr, &track(0), true);
    EXPECT_EQ(window().getMidiLossWarningCount(), first + 2);
    pump.clock().advance(10001);
    window().showMidiLossWarning(nullptr, &track(0));
    EXPECT_EQ(window().getMidiLossWarningCount(), first + 3);

    // The quiet time is over and the always flag is given below, so the setting alone can hold
    // this warning back.
    UserSettings::getInstance()->setBool("showMidiLossWarning", false);
    quiet();
    window().showMidiLossWarning(nullptr, &track(0), true);
    EXPECT_EQ(window().getMidiLossWarningCount(), first + 3);
    // The setting lives in the shared UserSettings, not in this fixture, so it is turned on again.
    UserSettings::getInstance()->setBool("showMidiLossWarning", true);
}

// Goes in through the device's own message entry instead of asking the window for a warning.
TEST_F(MidiLossWarningTest, ANoteFromAnUnheardDeviceWarnsAboutTheTrackItFeeds)
{
    TransportControl::getInstance()->setPlayInStop(true);
    MidiInputDevice keys("Keys", 0);
    keys.setEnabled(true);
    keys.setTargetTrackPosition(window().getCurrentEdit(), 1.0);
    quiet();

    // The controller goes first, while the text is still empty: it must not raise a warning, and
    // after the note that could no longer be told.
    keys.midiMessageReceived(MidiMessage::controllerEvent(1, 7, 100));
    pump.dispatchPending();
    EXPECT_EQ(window().getLastMidiLossWarningText(), String());

    keys.midiMessageReceived(MidiMessage::noteOn(1, 60, (uint8) 100));
    // The warning arrives through the message loop, so the pump runs until the text appears.
    EXPECT_TRUE(pump.runUntil([&] { return window().getLastMidiLossWarningText().isNotEmpty(); }));
    EXPECT_EQ(std::string(window().getLastMidiLossWarningText().toCString()),
              std::string("Midi events from this device") + noDestination);
    // Switched off before the local device goes out of scope.
    keys.setEnabled(false);
}

// Here the device is known to the device manager and has a box on screen, so the bubble goes to
// that box and not to the row of the track it feeds.
TEST_F(MidiLossWarningTest, ADevicesWarningPointsAtItsBoxInTheInputsPanel)
{
    TransportControl::getInstance()->setPlayInStop(false);
    auto owned = std::make_unique<MidiInputDevice>("Keys", 0);
    // The device manager takes ownership below, so a plain pointer is kept for the calls that
    // follow.
    auto* keys = owned.get();
    keys->setEnabled(true);
    keys->setTargetTrackPosition(window().getCurrentEdit(), 1.0);
    DeviceManager::getInstanceIfExists()->addInputDeviceForTesting(std::move(owned));

    auto* strips = window().getStripWindow();
    auto* panel = strips->getInputsPanel();
    ASSERT_NE(panel, nullptr);
    // The panel existed before the device was added, and rebuilding gives the device its box.
    panel->rebuild();
    auto* box = panel->findComponentFor(keys);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isShowing());

    quiet();
    window().showMidiLossWarning(keys, nullptr);
    EXPECT_EQ(window().getLastBubbleComponent(), box);
    // Only the start is compared. Both reasons share it, so this test is about where the bubble
    // points and not about why.
    EXPECT_TRUE(window().getLastBubbleText().startsWith("Midi events from this device aren't being played"));

    window().hideBubbleMessage();
}
} // namespace
