// Drags whose component is deleted or rebuilt while the button is held: the
// rack editor's half-drawn wire after an undo (run as a control surface runs
// it: keys wait out a drag), the clip bar's rows, the time bars and the
// transport bar after a screen key leaves the edit screen. The drag ends there: later moves, the
// drag repeater and the release change nothing, the clip is back where the
// press found it, and a cursor drag leaves neither a hidden pointer nor a
// play head that goes on repeating its short section.

#include "tests/misc/AppTestFixture.h"

#include "filters/FilterManager.h"
#include "filters/RackFilterConnectionNodule.h"
#include "filters/RackFilterEditor.h"
#include "filters/RackFilterEditorArea.h"
#include "filters/RackFilterType.h"
#include "filters/RackFilterWrapper.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "model/Clip.h"
#include "model/Edit.h"
#include "model/Track.h"
#include "platform/audio/HeadlessAudioBackend.h"
#include "playback/TransportControl.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/StripComponentButtons.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TimeBar.h"
#include "ui/edit/TrackClipHolder.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"
#include "ui/edit/TransportComponent.h"

#include <string>

using namespace VOKA;

namespace
{
enum class Gesture
{
    wireFromAPin,    // out of the Chorus's first audio output, towards the rack's first output
    clipBar,         // the bar of a MIDI clip, to the right
    clipEndHandle,   // the clip's last handle, to the right
    cursorInLane,    // the edit cursor, from an empty stretch of a track's lane, to the right
    cursorInTimeBar, // the edit cursor, from next to it on the time bar, to the right
    timeDisplay,     // the first part of the transport bar's time, to the right
    backButton       // the transport bar's "back" button, held where it was pressed
};

struct Row
{
    const char* name;
    Gesture gesture;
    int key, modifiers;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

RackFilterEditor* findEditorOf(Component& c, const RackFilterType* rack)
{
    if (auto* e = dynamic_cast<RackFilterEditor*>(&c))
        if (e->getRack().get() == rack)
            return e;
    for (int i = 0; i < c.getNumChildComponents(); ++i)
        if (auto* e = findEditorOf(*c.getChildComponent(i), rack))
            return e;
    return nullptr;
}

class DragCutByRebuild : public shelltest::AppWithAnEditTest, public ::testing::WithParamInterface<Row>
{
protected:
    RackFilterTypePtr rack;
    AudioFilterPtr chorus;
    ClipPtr clip;
    // a device this test pumps, for playback after the drag
    platform::audio::HeadlessBackend audio;
    platform::audio::Backend* previous = nullptr;

    void SetUp() override
    {
        platform::audio::DeviceScript script;
        script.name = "Headless Audio";
        script.outputStreams = { 2 };
        script.inputStreams = { 2 };
        script.bufferSize = 512;
        audio.addDevice(script);
        previous = platform::audio::setBackend(&audio);
        AppWithAnEditTest::SetUp();
    }

    void TearDown() override
    {
        input.setModifiers(0);
        chorus = nullptr;
        clip = nullptr;
        rack = nullptr;
        AppWithAnEditTest::TearDown();
        platform::audio::setBackend(previous);
    }

    static bool isCursorDrag(Gesture g)
    {
        return g == Gesture::cursorInLane || g == Gesture::cursorInTimeBar || g == Gesture::timeDisplay
               || g == Gesture::backButton;
    }

    /** Home, then play for over two seconds of pumped blocks: where the
        cursor got to. */
    double playFromTheStart()
    {
        auto* transport = TransportControl::getInstance();
        transport->setCursorPosition(0.0, false, false);
        transport->play();
        EXPECT_TRUE(transport->isPlaying());
        input.wait(300); // the transport's ticks build the graph and start the device
        for (int i = 0; i < 200; ++i)
        {
            audio.pump(1);
            input.wait(10);
        }
        const double reached = edit->getCursorPosition();
        transport->stop(false, true);
        settle();
        return reached;
    }

    void settle()
    {
        pump.dispatchPending();
        input.wait(100);
    }

    /** What the drag could change, as text. */
    std::string state() const
    {
        std::string s;
        if (rack != nullptr)
        {
            s += "filters " + std::to_string(rack->getNumFilters()) + " wires "
                 + std::to_string(rack->getNumConnections());
            for (int i = 0; i < rack->getNumConnections(); ++i)
            {
                const auto c = rack->getConnection(i);
                s += " " + std::to_string(c.sourcePin) + ">" + std::to_string(c.destPin);
            }
        }
        if (clip != nullptr)
            s += "clip " + std::to_string(clip->getStart()) + ".." + std::to_string(clip->getEnd()) + " on "
                 + std::to_string(clip->getTrackIndex());
        return s;
    }

    /** A rack holding a Chorus, the rack's second input wired to the
        Chorus's first, as one undo step; its editor on the edit screen. */
    RackFilterEditor* showRackWithAWire()
    {
        rack = new RackFilterType(nullptr, edit);
        edit->addRackType(rack);
        chorus = FilterManager::createNewFilter("chorus");
        rack->addFilter(chorus, 0.5f, 0.5f, false);
        mainWindow->startUndoTransaction();
        rack->addConnection(AudioFilterPtr(), 2, chorus, 1, true);
        mainWindow->startUndoTransaction();
        auto* strip = mainWindow->getStripWindow();
        if (strip == nullptr)
            return nullptr;
        strip->showRacks(true);
        strip->getRackArea()->showRack(rack);
        settle();
        return findEditorOf(*strip, rack.get());
    }

    /** A selected MIDI clip on the second track, with its bar. */
    StripComponentButtons* showSelectedClip()
    {
        edit->ensureNumberOfTracks(2, false);
        clip = edit->getTrack(1)->insertNewClip("c", "midi", 2.0, 30.0, 0.0, MediaId(), false, false, nullptr);
        if (clip == nullptr)
            return nullptr;
        mainWindow->deselectAll();
        mainWindow->select(clip.get(), false);
        settle();
        auto* strip = StripManager::getInstance()->getStripFor(clip.get());
        return strip != nullptr ? strip->getButtons() : nullptr;
    }
};
} // namespace

TEST_P(DragCutByRebuild, NothingComesOfTheDragOnceItsComponentIsGone)
{
    const Row& row = GetParam();
    Component* pressed = nullptr;
    int px = 0, py = 0;
    ComponentHandle<RackFilterEditor> editor; // Escape deletes it

    if (row.gesture == Gesture::wireFromAPin)
    {
        editor = showRackWithAWire();
        ASSERT_TRUE(editor.isAlive());
        ASSERT_NE(editor->findWrapper(chorus.get()), nullptr);
        auto* out = editor->findWrapper(chorus.get())->findPin(false, 1);
        ASSERT_NE(out, nullptr);
        pressed = out;
        px = out->getCentreX() - out->getX();
        py = out->getCentreY() - out->getY();
    }
    else if (row.gesture == Gesture::cursorInLane)
    {
        edit->ensureNumberOfTracks(2, false);
        edit->setViewRange(0.0, 20.0, false);
        settle();
        auto* strip = mainWindow->getStripWindow();
        ASSERT_NE(strip, nullptr);
        auto* lane = strip->getTrackComponentHolder()->getTrackComponent(1)->getClipHolder();
        ASSERT_TRUE(lane != nullptr && lane->isShowing());
        pressed = lane;
        px = lane->timeToX(3.0);
        py = lane->getHeight() / 2;
    }
    else if (row.gesture == Gesture::cursorInTimeBar)
    {
        edit->setViewRange(0.0, 20.0, false);
        edit->setCursorPosition(3.0, false);
        settle();
        auto* strip = mainWindow->getStripWindow();
        ASSERT_NE(strip, nullptr);
        auto* bar = strip->getTimeBar();
        ASSERT_TRUE(bar != nullptr && bar->isShowing());
        pressed = bar;
        px = bar->timeToX(3.0) + 5; // near enough to take the cursor
        py = bar->getHeight() * 2 / 3;
    }
    else if (row.gesture == Gesture::timeDisplay || row.gesture == Gesture::backButton)
    {
        edit->setCursorPosition(3.0, false);
        settle();
        auto* transport = mainWindow->getTransportComponent();
        ASSERT_NE(transport, nullptr);
        pressed = row.gesture == Gesture::backButton ? (Component*) transport->getButton("back")
                                                     : (Component*) transport->getCursorDisplay().getSubPart(0);
        ASSERT_TRUE(pressed != nullptr && pressed->isShowing());
        px = pressed->getWidth() / 2;
        py = pressed->getHeight() / 2;
    }
    else
    {
        auto* bar = showSelectedClip();
        ASSERT_NE(bar, nullptr);
        pressed = bar;
        px = bar->getWidth() / 4;
        py = bar->getHeight() / 2;
        if (row.gesture == Gesture::clipEndHandle)
        {
            pressed = bar->getHandle(5);
            ASSERT_TRUE(pressed->isShowing());
            px = pressed->getWidth() / 2;
            py = pressed->getHeight() - 1;
        }
    }

    const int sx = input.screenX(*pressed, px), sy = input.screenY(*pressed, py);
    const std::string atPress = state();
    // a held button stays down only while the mouse stays on it
    const int reach = row.gesture == Gesture::backButton ? 0 : 1;
    mainWindow->takeKeyboardFocus();
    input.pressAtScreen(sx, sy);
    for (int step = 1; step <= 3; ++step)
        input.moveToScreen(sx + 12 * step * reach, sy + 4 * step * reach);
    if (row.gesture == Gesture::wireFromAPin)
    {
        ASSERT_NE(static_cast<RackFilterConnectionNodule*>(pressed)->getDraggedArrow(), nullptr);
    }
    else if (isCursorDrag(row.gesture))
    {
        input.wait(100); // the wind button's repeater
        ASSERT_NE(edit->getCursorPosition(), 3.0) << "the cursor follows the drag until the cut";
    }
    else
    {
        ASSERT_NE(state(), atPress) << "the clip follows the drag until the cut";
    }

    // the key, and a move queued behind it before anything the key posted is
    // delivered, as when the hand goes on moving
    if (row.key == 'z')
    {
        AcceleratorTable::getInstance()->invokeCommand("undo");
        input.windows().injectMouseMove(sx + 40, sy + 12);
    }
    else
    {
        input.setModifiers(row.modifiers);
        input.windows().injectKeyDown(row.key);
        input.windows().injectMouseMove(sx + 40 * reach, sy + 12 * reach);
        input.keyUp(row.key);
        input.setModifiers(0);
    }
    settle();
    // the undo takes the first wire away by itself, and a stopped clip drag
    // leaves the clip as at the press
    const std::string whenCut = row.key == 'z' ? std::string("filters 1 wires 0") : atPress;
    EXPECT_EQ(state(), whenCut) << "at the cut";
    if (row.gesture != Gesture::wireFromAPin)
    {
        EXPECT_FALSE(mainWindow->isEditScreenShowing());
    }

    // on to a pin that would take the wire, or on along the time line
    int tx = sx + 120, ty = sy;
    if (editor.isAlive())
        if (auto* target = editor->findRackPin(true, 1))
        {
            tx = input.screenX(*editor, target->getCentreXInEditor());
            ty = input.screenY(*editor, target->getCentreYInEditor());
        }
    for (int step = 1; step <= 4; ++step)
        input.moveToScreen(sx + 36 + (tx - sx - 36) * step / 4, sy + 12 + (ty - sy - 12) * step / 4);
    input.wait(400); // the clip bar's drag repeater
    input.releaseAtScreen(tx, ty);
    settle();

    EXPECT_EQ(state(), whenCut) << "after the cut";

    if (isCursorDrag(row.gesture))
    {
        EXPECT_FALSE(input.windows().isCursorHidden()) << "the pointer shows again";
        // where the key left the transport with the edit, and back on the edit screen
        if (TransportControl::getInstance()->getEdit() == edit)
        {
            EXPECT_GT(playFromTheStart(), 1.0) << "playback moves the cursor on the screen the key showed";
        }
        mainWindow->showEditScreen();
        settle();
        ASSERT_TRUE(mainWindow->isEditScreenShowing());
        EXPECT_GT(playFromTheStart(), 1.0) << "playback moves the cursor back on the edit screen";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DragCutByRebuild,
    ::testing::Values(Row { "WireUndo", Gesture::wireFromAPin, 'z', ModifierKeys::commandModifier },
                      Row { "ClipBarEscape", Gesture::clipBar, KeyPress::escapeKey, 0 },
                      Row { "ClipBarF2", Gesture::clipBar, KeyPress::F1Key + 1, 0 },
                      Row { "ClipEndHandleF1", Gesture::clipEndHandle, KeyPress::F1Key, 0 },
                      Row { "CursorInLaneF1", Gesture::cursorInLane, KeyPress::F1Key, 0 },
                      Row { "CursorInLaneF2", Gesture::cursorInLane, KeyPress::F1Key + 1, 0 },
                      Row { "CursorInLaneEscape", Gesture::cursorInLane, KeyPress::escapeKey, 0 },
                      Row { "CursorInTimeBarF2", Gesture::cursorInTimeBar, KeyPress::F1Key + 1, 0 },
                      Row { "CursorInTimeBarEscape", Gesture::cursorInTimeBar, KeyPress::escapeKey, 0 },
                      Row { "TimeDisplayF2", Gesture::timeDisplay, KeyPress::F1Key + 1, 0 },
                      Row { "BackButtonF2", Gesture::backButton, KeyPress::F1Key + 1, 0 }),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
