// Drags that a command reaches while the button is held: keys wait out a
// drag, but a control surface still runs commands by their description. An
// undo, a paste or an insertion adds or removes objects in front of the
// grabbed one. The drag goes on with what it grabbed, or stops when the
// command took that away; it never moves a neighbour that took its place.

#include "tests/misc/AppTestFixture.h"

#include "filters/AudioFilter.h"
#include "filters/FilterManager.h"
#include "library/gui/ModifierKeys.h"
#include "model/AutomatableParameter.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"
#include "model/Track.h"
#include "ui/AcceleratorTable.h"
#include "ui/MainWindow.h"
#include "ui/edit/AutomationCurveEditor.h"
#include "ui/edit/InputsPanel.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TempoBar.h"
#include "ui/edit/TimeBar.h"
#include "ui/edit/TrackClipHolder.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"

#include <cmath>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
enum class Gesture
{
    tempoChange, // the mark of the change at bar 2, to the right
    trackHeight, // the resizer under a track's row, down
    inputsPanel, // the inputs panel beside a track, down with the right button
    curvePoint   // the point at bar 7 of a Delay's feedback curve, down
};

struct Row
{
    const char* name;
    Gesture gesture;
    int key;     // the command's default key: 'z' undo, 'v' paste, 'e' a tempo change
    int presses; // runs of the command, before the move queued behind it
};

const char* commandOf(int key)
{
    return key == 'z' ? "undo" : key == 'v' ? "paste" : "insert a tempo change at the current cursor position";
}

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class DragKeepsWhatItGrabbed : public shelltest::AppWithAnEditTest, public ::testing::WithParamInterface<Row>
{
protected:
    TempoSettingPtr grabbedTempo;
    TrackPtr grabbedTrack;
    AudioFilterPtr delay;
    AutomatableParameter* feedback = nullptr;
    std::vector<std::pair<TrackPtr, std::string>> trackNames;

    void TearDown() override
    {
        input.setModifiers(0);
        grabbedTempo = nullptr;
        grabbedTrack = nullptr;
        trackNames.clear();
        feedback = nullptr;
        delay = nullptr;
        AppWithAnEditTest::TearDown();
    }

    void settle()
    {
        pump.dispatchPending();
        input.wait(100);
    }

    void invoke(const char* command)
    {
        mainWindow->takeKeyboardFocus();
        AcceleratorTable::getInstance()->invokeCommand(command);
        settle();
    }

    StripWindow& strip() { return *mainWindow->getStripWindow(); }

    TrackComponent* rowOf(Track* t) { return strip().getTrackComponentHolder()->getTrackComponent(t); }

    /** What the drag could change, as text: the tempo changes' start beats,
        the tracks' heights by name, or the curve's points; the grabbed one
        marked with a star. */
    std::string state()
    {
        std::string s;
        if (GetParam().gesture == Gesture::tempoChange)
        {
            const auto& seq = edit->getTempoSequence();
            for (int i = 0; i < seq.getNumTempos(); ++i)
                s += "beat " + std::to_string(seq.getTempo(i)->startBeat)
                     + (seq.getTempo(i) == grabbedTempo.get() ? "* " : " ");
        }
        else if (GetParam().gesture != Gesture::curvePoint)
        {
            for (int i = 0; i < edit->getNumTracks(); ++i)
            {
                auto* t = edit->getTrack(i);
                std::string name = "new";
                for (const auto& [track, n] : trackNames)
                    if (track.get() == t)
                        name = n;
                s += "| " + name + (t == grabbedTrack.get() ? "* " : " ")
                     + std::to_string((int) edit->getTrackHeight(i)) + " ";
            }
        }
        else if (feedback != nullptr)
        {
            const auto& curve = feedback->getCurve();
            for (int i = 0; i < curve.getNumPoints(); ++i)
                s +=
                    "| " + std::to_string(curve.getPointTime(i)) + " s " + std::to_string(curve.getPointValue(i)) + " ";
        }
        return s;
    }

    /** At least six tracks, of heights 40, 46, 52.., named by their place. */
    void makeTracks()
    {
        edit->ensureNumberOfTracks(6, false);
        for (int i = 0; i < edit->getNumTracks(); ++i)
        {
            edit->setTrackHeight(i, 40 + 6 * i);
            trackNames.emplace_back(edit->getTrack(i), "T" + std::to_string(i + 1));
        }
        settle();
    }

    /** Where to press, in the component pressed. */
    struct Press
    {
        Component* component = nullptr;
        int x = 0, y = 0;
    };

    Press setUpRow(const Row& row)
    {
        auto& um = edit->getUndoManager();
        if (row.gesture == Gesture::tempoChange)
        {
            // bars 2 and 3 at 120 bpm in 4/4, the bar-2 change inserted last
            edit->setViewRange(0.0, 8.0, false);
            for (double t : { 4.0, 2.0 })
            {
                edit->setCursorPosition(t, false);
                invoke("insert a tempo change at the current cursor position");
            }
            edit->setCursorPosition(1.0, false); // where an insertion goes mid-drag
            auto& seq = edit->getTempoSequence();
            if (seq.getNumTempos() != 3)
                return {};
            grabbedTempo = seq.getTempo(1);
            auto* bar = strip().getTimeBar()->getTempoBar();
            // the bar takes the time bar's x
            return { bar, strip().getTimeBar()->timeToX(2.0), bar->getHeight() / 2 };
        }

        if (row.gesture != Gesture::curvePoint)
        {
            makeTracks();
            if (row.key == 'z')
            {
                // a new track before track 2, as one undo step
                mainWindow->select(edit->getTrack(1), false);
                invoke("insert a new track into the edit");
                if (edit->getNumTracks() != (int) trackNames.size() + 1)
                    return {};
                grabbedTrack = edit->getTrack(3);
            }
            else
            {
                // track 1 on the clipboard, and selected: the paste goes before it
                mainWindow->select(edit->getTrack(0), false);
                invoke("copy");
                grabbedTrack = edit->getTrack(2);
            }
            if (row.gesture == Gesture::inputsPanel)
            {
                // in the panel's own column beside the track, clear of the device boxes
                auto* panel = strip().getInputsPanel();
                const int index = edit->indexOfTrack(grabbedTrack.get());
                const int y = (int) (edit->trackPositionToY(index) + edit->getTrackHeight(index) / 2) + 2;
                int x = 1;
                while (x < panel->getWidth() && panel->getComponentAt(x, y) != panel)
                    ++x;
                if (x >= panel->getWidth())
                    return {};
                return { panel, x, y };
            }
            auto* grabbedRow = rowOf(grabbedTrack.get());
            if (grabbedRow == nullptr)
                return {};
            auto* resizer = grabbedRow->getResizer();
            return { resizer, resizer->getWidth() / 2, resizer->getHeight() / 2 };
        }

        // a Delay's feedback curve on a tall first track, with points at bars
        // 7, 9 and 3 drawn in that order, each its own undo step
        edit->setSnapToTimecode(true);
        edit->setViewRange(0.0, 20.0, false);
        delay = FilterManager::createNewFilter("delay");
        if (delay == nullptr)
            return {};
        auto* track = edit->getTrack(0);
        track->getFilterList().insertFilter(delay.get(), 0);
        feedback = delay->getParameterByName("feedback");
        if (feedback == nullptr)
            return {};
        track->setShownAutomationParameter(feedback);
        edit->setTrackHeight(0, 150);
        settle();
        const float low = feedback->getMinimum(), range = feedback->getMaximum() - low;
        for (const auto& [t, v] : { std::pair { 12.0, 0.6f }, { 16.0, 0.4f }, { 4.0, 0.7f } })
        {
            um.beginNewTransaction({});
            feedback->getCurve().addPoint(t, low + v * range, &um);
        }
        um.beginNewTransaction({});
        auto* trackRow = rowOf(track);
        if (trackRow == nullptr)
            return {};
        trackRow->updateAutomationEditor();
        settle();
        auto* editor = trackRow->getClipHolder()->getAutomationEditor();
        if (editor == nullptr || editor->getParameter() != feedback)
            return {};
        return { editor, editor->timeToX(12.0), (int) std::lround(editor->valueToY(low + 0.6f * range)) };
    }

    /** The state the drag should leave: the one before it, with the key's
        own change and the grabbed object's end. */
    std::string expectedEnd(const Row& row)
    {
        if (row.gesture == Gesture::tempoChange)
            // the undo takes the grabbed change away: the drag stops; an
            // insertion before it leaves it to the drag, which ends at bar 2 beat 3
            return row.key == 'z' ? "beat 0 beat 8 " : "beat 0 beat 2 beat 6* beat 8 ";

        if (row.gesture != Gesture::curvePoint)
        {
            // the grabbed track, 40 + 6 * index high, grows by the whole drag
            std::string s;
            const int grabbedIndex = 2; // among the named tracks
            if (row.key == 'v')
                s += "| new 40 ";
            for (int i = 0; i < (int) trackNames.size(); ++i)
                s += "| T" + std::to_string(i + 1) + (i == grabbedIndex ? "* " : " ")
                     + std::to_string(40 + 6 * i + (i == grabbedIndex ? 80 : 0)) + " ";
            return s;
        }

        // the first undo takes back the drag's own step: the point is back
        // where it was and the drag stops; the second removes bar 3's point
        const float low = feedback->getMinimum(), range = feedback->getMaximum() - low;
        return "| " + std::to_string(12.0) + " s " + std::to_string(low + 0.6f * range) + " | " + std::to_string(16.0)
               + " s " + std::to_string(low + 0.4f * range) + " ";
    }
};
} // namespace

TEST_P(DragKeepsWhatItGrabbed, TheDragGoesOnWithWhatItGrabbedOrStops)
{
    const Row& row = GetParam();
    const Press press = setUpRow(row);
    ASSERT_NE(press.component, nullptr);
    ASSERT_TRUE(press.component->isShowing());

    // along the time line, or down for a height or a value
    const bool across = row.gesture == Gesture::tempoChange;
    const int dx = across ? 1 : 0, dy = across ? 0 : 1;
    const int sx = input.screenX(*press.component, press.x), sy = input.screenY(*press.component, press.y);
    const std::string atPress = state();

    const int button = row.gesture == Gesture::inputsPanel ? testsupport::EventSynthesiser::right
                                                           : testsupport::EventSynthesiser::left;
    mainWindow->takeKeyboardFocus();
    input.moveToScreen(sx, sy);
    input.pressAtScreen(sx, sy, button);
    for (int step = 1; step <= 4; ++step)
        input.moveToScreen(sx + 10 * step * dx, sy + 10 * step * dy);
    if (row.gesture == Gesture::tempoChange)
    {
        ASSERT_GT(strip().getTimeBar()->getTempoBar()->getDragTime(), 2.0) << "the mark follows the drag";
    }
    else
    {
        ASSERT_NE(state(), atPress) << "the object follows the drag before the key";
    }

    // the command, as a control surface runs it, and a move queued behind it
    // before anything the command posted is delivered
    for (int i = 0; i < row.presses; ++i)
        AcceleratorTable::getInstance()->invokeCommand(commandOf(row.key));
    input.windows().injectMouseMove(sx + 50 * dx, sy + 50 * dy);
    settle();

    // on to bar 2 beat 3, or 80 pixels from the press
    int tx = sx + 80 * dx, ty = sy + 80 * dy;
    if (row.gesture == Gesture::tempoChange)
        tx = input.screenX(*press.component, strip().getTimeBar()->timeToX(3.0));
    for (int step = 1; step <= 4; ++step)
        input.moveToScreen(sx + 50 * dx + (tx - sx - 50 * dx) * step / 4,
                           sy + 50 * dy + (ty - sy - 50 * dy) * step / 4);
    input.releaseAtScreen(tx, ty, button);
    settle();

    EXPECT_EQ(state(), expectedEnd(row)) << "at the press: " << atPress;
}

INSTANTIATE_TEST_SUITE_P(Rows, DragKeepsWhatItGrabbed,
                         ::testing::Values(Row { "TempoChangeUndoneUnderTheDrag", Gesture::tempoChange, 'z', 1 },
                                           Row { "TempoChangeInsertedBeforeTheDragged", Gesture::tempoChange, 'e', 1 },
                                           Row { "TrackAboveUndoneUnderTheHeightDrag", Gesture::trackHeight, 'z', 1 },
                                           Row { "TrackPastedAboveTheHeightDrag", Gesture::trackHeight, 'v', 1 },
                                           Row { "TrackAboveUndoneUnderTheInputsPanelDrag", Gesture::inputsPanel, 'z',
                                                 1 },
                                           Row { "CurvePointAboveUndoneTwice", Gesture::curvePoint, 'z', 2 }),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
