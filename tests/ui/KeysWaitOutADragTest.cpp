// Keys pressed while a mouse button drags something: none of them changes
// the edit, its history or the clipboard, nor picks up another MIDI tool, so
// the drag ends as it would have without the key, in at most one undo step.
// A drag stopped before its release (its clip left the selection, or a screen
// key took its row away) leaves the edit and its history as at the press: a
// copy drag's copies too.

#include "tests/misc/AppTestFixture.h"
#include "tests/support/WaveEditFixtures.h"

#include "filters/AudioFilter.h"
#include "filters/FilterManager.h"
#include "filters/SamplerComponent.h"
#include "filters/SamplerFilter.h"
#include "library/core/UndoManager.h"
#include "library/gui/KeyPress.h"
#include "library/gui/ModifierKeys.h"
#include "midi/MidiClip.h"
#include "midi/MidiEditorTool.h"
#include "midi/MidiList.h"
#include "midi/MidiPencilTool.h"
#include "midi/MidiPopoutToolbar.h"
#include "midi/MidiSelectionTool.h"
#include "midi/MidiStrip.h"
#include "model/AutomatableParameter.h"
#include "model/Clip.h"
#include "model/Clipboard.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"
#include "model/Track.h"
#include "ui/AcceleratorTable.h"
#include "ui/DetailComponentHolder.h"
#include "ui/MainWindow.h"
#include "ui/edit/AutomationCurveEditor.h"
#include "ui/edit/StripComponent.h"
#include "ui/edit/StripComponentButtons.h"
#include "ui/edit/StripManager.h"
#include "ui/edit/StripWindow.h"
#include "ui/edit/TempoBar.h"
#include "ui/edit/TimeBar.h"
#include "ui/edit/TrackClipHolder.h"
#include "ui/edit/TrackComponent.h"
#include "ui/edit/TrackComponentHolder.h"
#include "wave/WaveAudioClip.h"
#include "wave/WaveAudioStrip.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace VOKA;

namespace
{
enum class Gesture
{
    clipBar,       // the bar of the first of two selected clips on two tracks, down and right
    clipBarCopy,   // the same with ctrl held: a copy drag
    waveBarCopy,   // a copy drag of two selected wave clips
    clipEndHandle, // a selected clip's last handle, to the right
    selectionTool, // the selection tool on the second of two selected notes, to the right
    pencilEnd,     // the pencil on a note's right end, to the left
    lasso,         // alt and shift pressed in an empty lane, across a clip of another track
    fadeHandle,    // a selected wave clip's fade-in handle, to the right
    tempoChange,   // the mark of the tempo change at bar 2, to the right
    curvePoint,    // the point at bar 7 of a Delay's feedback curve, down
    trackHeight,   // the resizer under the first track, down
    samplerSection // the end of a sampler's sound, on its waveform in the properties area, to the left
};

constexpr int ctrl = ModifierKeys::commandModifier;
// Delete, to the sampler's sound list holding the focus (a press on the edit
// screen's tracks gives the focus to the inputs panel)
constexpr int samplerDelete = -2;

struct Row
{
    const char* name;
    Gesture gesture;
    int key, modifiers;
    bool stopsTheDrag;       // the key takes the dragged clip out of the selection
    bool keyAtPress = false; // the key before the first move, not half way
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

std::string num(double v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.4f", v);
    return text;
}

class KeysWaitOutADrag : public shelltest::AppWithAnEditTest, public ::testing::WithParamInterface<Row>
{
protected:
    ClipPtr first, second;
    AudioFilterPtr delay, sampler;
    AutomatableParameter* feedback = nullptr;
    Array<Selectable*> selectionAtPress;
    double heightAtPress = 0.0, lengthAtPress = 0.0;

    void SetUp() override
    {
        AppWithAnEditTest::SetUp();
        delete Clipboard::getInstance();
        edit->ensureNumberOfTracks(4, false);
        for (int i = 0; i < edit->getNumTracks(); ++i)
            edit->setTrackHeight(i, 50.0);
        edit->setViewRange(0.0, 20.0, false);
        edit->setSnapToTimecode(false);
        settle();
    }

    void TearDown() override
    {
        input.setModifiers(0);
        MidiPopoutToolbar::setCurrentTool(MidiSelectionTool::getInstance());
        selectionAtPress.clear();
        first = nullptr;
        second = nullptr;
        feedback = nullptr;
        delay = nullptr;
        sampler = nullptr;
        AppWithAnEditTest::TearDown();
        delete Clipboard::getInstance();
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

    UndoManager& um() { return edit->getUndoManager(); }

    /** Runs the body as one undo step of its own. */
    template<typename Body>
    void asOneStep(Body body)
    {
        um().beginNewTransaction({});
        body();
        um().beginNewTransaction({});
        settle();
    }

    StripWindow& strip() { return *mainWindow->getStripWindow(); }
    TrackComponent* rowOf(Track* t) { return strip().getTrackComponentHolder()->getTrackComponent(t); }

    Clip* newClip(int track, const char* type, double start, double length, const MediaId& source = MediaId())
    {
        return edit->getTrack(track)->insertNewClip(type, type, start, length, 0.0, source, false, false, nullptr);
    }

    /** A second of quiet stereo sound, as an item of the edit's project. */
    MediaId waveSource()
    {
        const std::string path = home.file("quiet.wav");
        const int frames = 44100;
        std::vector<std::int16_t> samples((size_t) frames * 2, 0);
        for (int i = 0; i < frames * 2; ++i)
            samples[(size_t) i] = (std::int16_t)((i % 200) - 100);
        EXPECT_TRUE(testsupport::writeWav16(path, samples, 44100.0));
        return testsupport::addTestItem(*project, 5, "wave", "quiet", String(path.c_str()))->getMediaId();
    }

    void selectOnly(std::initializer_list<Selectable*> items)
    {
        mainWindow->deselectAll();
        for (auto* s : items)
            mainWindow->select(s, true);
        settle();
    }

    MidiClip* midiClip() const { return dynamic_cast<MidiClip*>(first.get()); }

    MidiStrip* midiStrip() { return dynamic_cast<MidiStrip*>(StripManager::getInstance()->getStripFor(first.get())); }

    int indexOfNote(int number)
    {
        auto& list = midiClip()->getMidiList();
        for (int i = 0; i < list.getNumNotes(); ++i)
            if (list.getNote(i)->noteNumber == number)
                return i;
        return -1;
    }

    SamplerComponent* findSamplerEditor(Component& c)
    {
        if (auto* s = dynamic_cast<SamplerComponent*>(&c))
            return s;
        for (int i = 0; i < c.getNumChildComponents(); ++i)
            if (auto* s = findSamplerEditor(*c.getChildComponent(i)))
                return s;
        return nullptr;
    }

    /** What a drag or a key could change, as text: every track's clips with
        their notes and fades, the tempo changes, the curve's points, the
        clipboard and the sampler's sounds; the heights and the selected
        clips for the drags that change those alone. */
    std::string state()
    {
        const Gesture g = GetParam().gesture;
        std::string s;
        for (int i = 0; i < edit->getNumTracks(); ++i)
        {
            auto* t = edit->getTrack(i);
            s += "| track " + std::to_string(i);
            if (g == Gesture::trackHeight)
                s += " height " + num(edit->getTrackHeight(i));
            for (int c = 0; c < t->getNumClips(); ++c)
            {
                auto* clip = t->getClip(c);
                s += " [" + std::string(clip->getName().toCString()) + " " + num(clip->getStart()) + ".."
                     + num(clip->getEnd());
                if (auto* w = dynamic_cast<WaveAudioClip*>(clip))
                    s += " fades " + num(w->getFadeIn()) + "/" + num(w->getFadeOut());
                if (auto* m = dynamic_cast<MidiClip*>(clip))
                {
                    auto& list = m->getMidiList();
                    for (int n = 0; n < list.getNumNotes(); ++n)
                        s += " " + std::to_string(list.getNote(n)->noteNumber) + "@" + num(list.getNote(n)->startBeat)
                             + "+" + num(list.getNote(n)->lengthInBeats);
                }
                if (g == Gesture::lasso && mainWindow->isSelected(clip))
                    s += " selected";
                s += "]";
            }
            s += " ";
        }
        const auto& seq = edit->getTempoSequence();
        s += "| tempos";
        for (int i = 0; i < seq.getNumTempos(); ++i)
            s += " " + num(seq.getTempo(i)->startBeat);
        if (feedback != nullptr)
        {
            const auto& curve = feedback->getCurve();
            s += " | points";
            for (int i = 0; i < curve.getNumPoints(); ++i)
                s += " " + num(curve.getPointTime(i)) + ":" + num(curve.getPointValue(i));
        }
        s += " | clipboard " + std::to_string(Clipboard::getInstance()->getNumItems());
        if (auto* sf = dynamic_cast<SamplerFilter*>(sampler.get()))
        {
            s += " | sounds";
            for (int i = 0; i < sf->getNumSounds(); ++i)
                s += " " + num(sf->getSoundStartTime(i)) + "+" + num(sf->getSoundLength(i));
        }
        return s;
    }

    /** Where to press, in screen co-ordinates, and the whole way the drag goes. */
    struct Press
    {
        int x = 0, y = 0;
        int dx = 0, dy = 80;
        bool ok = false;
    };

    Press at(Component& c, int x, int y, int dx, int dy)
    {
        Press p;
        p.x = input.screenX(c, x);
        p.y = input.screenY(c, y);
        p.dx = dx;
        p.dy = dy;
        p.ok = c.isShowing();
        return p;
    }

    Press setUpRow(const Row& row)
    {
        switch (row.gesture)
        {
            case Gesture::clipBar:
            case Gesture::clipBarCopy:
            case Gesture::waveBarCopy:
            {
                // clips on the first and third tracks, then a track inserted
                // between them as the last undo step
                const bool wave = row.gesture == Gesture::waveBarCopy;
                const MediaId source = wave ? waveSource() : MediaId();
                const char* type = wave ? "wave" : "midi";
                const double length = wave ? 1.0 : 4.0;
                asOneStep([&] {
                    first = newClip(0, type, 2.0, length, source);
                    second = newClip(2, type, 3.0, length, source);
                });
                mainWindow->select(edit->getTrack(0), false);
                invoke("insert a new track into the edit");
                for (int i = 0; i < edit->getNumTracks(); ++i)
                    edit->setTrackHeight(i, 50.0);
                selectOnly({ first.get(), second.get() });
                auto* bar = StripManager::getInstance()->getStripFor(first.get())->getButtons();
                if (bar == nullptr)
                    return {};
                return at(*bar, bar->getWidth() / 4, bar->getHeight() / 2, 80, 80);
            }

            case Gesture::clipEndHandle:
            {
                asOneStep([&] { first = newClip(0, "midi", 2.0, 4.0); });
                edit->setCursorPosition(4.0, false); // where a split goes
                selectOnly({ first.get() });
                auto* bar = StripManager::getInstance()->getStripFor(first.get())->getButtons();
                if (bar == nullptr)
                    return {};
                auto* handle = bar->getHandle(5);
                return at(*handle, handle->getWidth() / 2, handle->getHeight() - 1, 80, 0);
            }

            case Gesture::selectionTool:
            case Gesture::pencilEnd:
            {
                // a tall first track shows the clip's notes
                asOneStep([&] { first = newClip(0, "midi", 0.0, 8.0); });
                edit->setTrackHeight(0, 400.0);
                edit->setViewRange(0.0, 10.0, false);
                settle();
                auto* s = midiStrip();
                if (s == nullptr || !s->isEditingMode())
                    return {};
                auto& list = midiClip()->getMidiList();
                for (const auto& [number, beat] : { std::pair { 60, 2.0 }, { 64, 4.0 }, { 62, 6.0 }, { 72, 8.0 } })
                    list.addNote(MidiNote(number, beat, 1.0, 100), nullptr);
                // the 67 drawn last, as an undo step of its own
                asOneStep([&] { list.addNote(MidiNote(67, 10.0, 1.0, 100), &um()); });
                for (int i = 0; i < 20 && (s->noteNumberToY(72) < s->getNoteAreaTop() + 10); ++i)
                    s->setVerticalScrollPixels(s->getVerticalScrollPixels() - 20);
                for (int i = 0; i < 20 && (s->noteNumberToY(60) > s->getHeight() - 10); ++i)
                    s->setVerticalScrollPixels(s->getVerticalScrollPixels() + 20);
                settle();
                const int y64 = s->noteNumberToY(64) - std::max(1, s->getNoteHeight()) / 2;
                if (row.gesture == Gesture::pencilEnd)
                {
                    MidiPopoutToolbar::setCurrentTool(MidiPencilTool::getInstance());
                    return at(*s, s->beatToX(5.0) - 2, y64, -40, 0);
                }
                MidiPopoutToolbar::setCurrentTool(MidiSelectionTool::getInstance());
                // the 72 and the 62 on the clipboard; the 64 and the 67 selected
                s->selectNote(indexOfNote(72), false);
                s->selectNote(indexOfNote(62), true);
                settle();
                invoke("copy");
                s->selectNote(indexOfNote(64), false);
                s->selectNote(indexOfNote(67), true);
                settle();
                return at(*s, s->beatToX(4.5), y64, 80, 0);
            }

            case Gesture::lasso:
            {
                asOneStep([&] {
                    first = newClip(0, "midi", 2.0, 2.0);
                    second = newClip(2, "midi", 6.0, 2.0);
                });
                selectOnly({ first.get() });
                selectionAtPress = mainWindow->getSelectedItems();
                auto* holder = rowOf(edit->getTrack(1))->getClipHolder();
                input.setModifiers(ModifierKeys::altModifier | ModifierKeys::shiftModifier);
                return at(*holder, holder->timeToX(5.0), holder->getHeight() / 2, 240, 80);
            }

            case Gesture::fadeHandle:
            {
                const MediaId source = waveSource();
                asOneStep([&] { first = newClip(1, "wave", 2.0, 1.0, source); });
                edit->setViewRange(0.0, 4.0, false);
                edit->setCursorPosition(2.5, false);
                selectOnly({ first.get() });
                auto* s = dynamic_cast<WaveAudioStrip*>(StripManager::getInstance()->getStripFor(first.get()));
                if (s == nullptr || s->getFadeInDragger() == nullptr)
                    return {};
                return at(*s->getFadeInDragger(), 4, 4, 80, 0);
            }

            case Gesture::tempoChange:
            {
                // bars 2 and 3 at 120 bpm in 4/4
                edit->setViewRange(0.0, 8.0, false);
                for (double t : { 4.0, 2.0 })
                {
                    edit->setCursorPosition(t, false);
                    invoke("insert a tempo change at the current cursor position");
                }
                edit->setCursorPosition(1.0, false); // where an insertion goes mid-drag
                auto* bar = strip().getTimeBar()->getTempoBar();
                return at(*bar, strip().getTimeBar()->timeToX(2.0), bar->getHeight() / 2, 80, 0);
            }

            case Gesture::curvePoint:
            {
                // a Delay's feedback curve on a tall first track, points at
                // bars 7, 9 and 3, each an undo step
                edit->setSnapToTimecode(true);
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
                for (const auto& point : { std::pair { 12.0, 0.6f }, { 16.0, 0.4f }, { 4.0, 0.7f } })
                    asOneStep([&] { feedback->getCurve().addPoint(point.first, low + point.second * range, &um()); });
                auto* trackRow = rowOf(track);
                if (trackRow == nullptr)
                    return {};
                trackRow->updateAutomationEditor();
                settle();
                auto* editor = trackRow->getClipHolder()->getAutomationEditor();
                if (editor == nullptr || editor->getParameter() != feedback)
                    return {};
                return at(*editor, editor->timeToX(12.0), (int) std::lround(editor->valueToY(low + 0.6f * range)), 0,
                          60);
            }

            case Gesture::trackHeight:
            {
                // the first track selected, for a clip inserted into it
                mainWindow->select(edit->getTrack(0), false);
                settle();
                heightAtPress = edit->getTrackHeight(0);
                auto* resizer = rowOf(edit->getTrack(0))->getResizer();
                return at(*resizer, resizer->getWidth() / 2, resizer->getHeight() / 2, 0, 80);
            }

            case Gesture::samplerSection:
            {
                addSampler();
                auto* editor = findSamplerEditor(*mainWindow);
                auto* sf = dynamic_cast<SamplerFilter*>(sampler.get());
                if (editor == nullptr || sf == nullptr)
                    return {};
                editor->selectSound(0);
                settle();
                lengthAtPress = sf->getSoundLength(0);
                auto& wave = editor->getWaveform();
                return at(wave, wave.getWidth() * 9 / 10, wave.getHeight() / 2, -(wave.getWidth() / 2), 0);
            }
        }
        return {};
    }

    /** A sampler with one sound on the last track, its editor in the
        properties area. */
    void addSampler()
    {
        const MediaId source = waveSource();
        sampler = FilterManager::createNewFilter("sampler");
        auto* sf = dynamic_cast<SamplerFilter*>(sampler.get());
        if (sf == nullptr)
            return;
        edit->getTrack(edit->getNumTracks() - 1)->getFilterList().insertFilter(sampler.get(), 0);
        EXPECT_EQ(sf->addSound(source, "one", 0.0, 0.0, 0.0), String());
        um().beginNewTransaction({});
        selectOnly({ sampler.get() });
    }

    /** The sampler's list, given the focus with its sound selected. */
    bool focusSamplerList()
    {
        auto* editor = findSamplerEditor(*mainWindow);
        if (editor == nullptr)
            return false;
        editor->selectSound(0);
        editor->getList().takeKeyboardFocus();
        settle();
        return editor->getList().hasKeyboardFocus();
    }

    bool samplerListHasFocus()
    {
        auto* editor = findSamplerEditor(*mainWindow);
        auto* focused = Component::getFocusedComponent();
        return editor != nullptr && focused != nullptr
               && (focused == &editor->getList() || editor->getList().isParentOf(focused));
    }

    /** The drags that leave no undo step: they change only the view or the selection. */
    bool recordsAStep() const
    {
        const Gesture g = GetParam().gesture;
        return g != Gesture::trackHeight && g != Gesture::lasso && g != Gesture::samplerSection;
    }

    /** The state of the press again, after a drag that left no step. */
    void putBackByHand()
    {
        if (GetParam().gesture == Gesture::trackHeight)
            edit->setTrackHeight(0, heightAtPress);
        if (auto* sf = dynamic_cast<SamplerFilter*>(sampler.get()); sf != nullptr && sf->getNumSounds() > 0)
            sf->setSoundSection(0, 0.0, lengthAtPress);
        if (GetParam().gesture == Gesture::lasso)
        {
            mainWindow->deselectAll();
            for (auto* s : selectionAtPress)
                mainWindow->select(s, true);
        }
        settle();
    }

    /** Press, move half way (or not at all), the key (or only its
        modifiers) with a move queued right behind it, move on and release. */
    void drag(const Press& p, bool withKey)
    {
        const Row& row = GetParam();
        const bool copying = row.gesture == Gesture::clipBarCopy || row.gesture == Gesture::waveBarCopy;
        const int held = row.gesture == Gesture::lasso ? ModifierKeys::altModifier | ModifierKeys::shiftModifier
                         : copying                     ? ctrl
                                                       : 0;
        if (row.key == samplerDelete)
        {
            ASSERT_TRUE(focusSamplerList());
        }
        else
        {
            mainWindow->takeKeyboardFocus();
        }
        input.setModifiers(held);
        input.moveToScreen(p.x, p.y);
        input.pressAtScreen(p.x, p.y);
        const int stepsBeforeKey = row.keyAtPress ? 0 : 4;
        for (int step = 1; step <= stepsBeforeKey; ++step)
            input.moveToScreen(p.x + p.dx * step / 8, p.y + p.dy * step / 8);
        if (row.key == samplerDelete)
        {
            EXPECT_TRUE(samplerListHasFocus()) << "the list keeps the focus through the press";
        }

        // queued together: no drag step comes between the modifiers and the key
        const int key = row.key == samplerDelete ? KeyPress::deleteKey : row.key;
        input.windows().injectKeyModifiers(row.modifiers);
        if (withKey)
        {
            input.windows().injectKeyDown(key);
            input.windows().injectKeyUp(key);
        }
        input.windows().injectKeyModifiers(held);
        // at the press the move stays on the press point: the drag has not
        // started when what the key posted arrives
        const int behind = row.keyAtPress ? 0 : stepsBeforeKey + 1;
        input.windows().injectMouseMove(p.x + p.dx * behind / 8, p.y + p.dy * behind / 8);
        input.setModifiers(held);
        settle();

        for (int step = behind + 1; step <= 8; ++step)
            input.moveToScreen(p.x + p.dx * step / 8, p.y + p.dy * step / 8);
        input.releaseAtScreen(p.x + p.dx, p.y + p.dy);
        input.setModifiers(0);
        settle();
    }
};
} // namespace

TEST_P(KeysWaitOutADrag, TheDragEndsAsWithoutTheKeyInOneStep)
{
    const Row& row = GetParam();
    const Press press = setUpRow(row);
    ASSERT_TRUE(press.ok) << "nothing to press";
    const std::string atPress = state();

    // the same drag without the key
    drag(press, false);
    const std::string withoutKey = state();
    ASSERT_NE(withoutKey, atPress) << "the drag changes something";
    if (recordsAStep())
        invoke("undo");
    else
        putBackByHand();
    ASSERT_EQ(state(), atPress) << "the drag's own undo";
    if (row.gesture == Gesture::clipBarCopy || row.gesture == Gesture::waveBarCopy)
        selectOnly({ first.get(), second.get() }); // the copies' undo took the selection away
    if (row.key == 'y' || row.stopsTheDrag)
    {
        // a clip inserted on the last track and undone, for the redo to bring
        // back or a stopped drag to keep; the undo's own selection change is
        // taken back
        const Array<Selectable*> selected = mainWindow->getSelectedItems();
        asOneStep([&] { newClip(edit->getNumTracks() - 1, "midi", 2.0, 2.0); });
        invoke("undo");
        mainWindow->deselectAll();
        for (auto* s : selected)
            mainWindow->select(s, true);
        settle();
        ASSERT_TRUE(um().canRedo());
    }

    const int transactions = um().getNumTransactions();
    const bool canRedo = um().canRedo();
    drag(press, true);

    if (row.stopsTheDrag)
    {
        EXPECT_EQ(state(), atPress) << "a drag stopped before its release leaves the edit as at the press";
    }
    else
    {
        EXPECT_EQ(state(), withoutKey) << "at the press: " << atPress;
    }
    if (recordsAStep() && !row.stopsTheDrag)
    {
        invoke("undo");
        EXPECT_EQ(state(), atPress) << "one undo gives back the edit of the press";
    }
    else
    {
        EXPECT_EQ(um().getNumTransactions(), transactions) << "no step";
        EXPECT_EQ(um().canRedo(), canRedo) << "no step";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeysWaitOutADrag,
    ::testing::Values(Row { "ClipBarUndo", Gesture::clipBar, 'z', ctrl, false },
                      Row { "ClipBarDeselectAllStopsIt", Gesture::clipBar, 'd', ctrl, true },
                      Row { "ClipBarCopyEscapeStopsIt", Gesture::clipBarCopy, KeyPress::escapeKey, 0, true },
                      Row { "WaveBarCopyEscapeStopsIt", Gesture::waveBarCopy, KeyPress::escapeKey, 0, true },
                      Row { "ClipEndHandleSplit", Gesture::clipEndHandle, '/', 0, false },
                      Row { "SelectionToolPaste", Gesture::selectionTool, 'v', ctrl, false },
                      Row { "SelectionToolUndoAtThePress", Gesture::selectionTool, 'z', ctrl, false, true },
                      Row { "PencilEndInsertTrack", Gesture::pencilEnd, 't', ctrl, false },
                      Row { "PencilEndPickUpSelectionTool", Gesture::pencilEnd, 's', 0, false },
                      Row { "LassoCut", Gesture::lasso, 'x', ctrl, false },
                      Row { "FadeHandleSplit", Gesture::fadeHandle, '/', 0, false },
                      Row { "TempoChangeInsertTempo", Gesture::tempoChange, 'e', ctrl, false },
                      Row { "SamplerSectionDeleteInItsList", Gesture::samplerSection, samplerDelete, 0, false },
                      Row { "CurvePointRedoAtThePress", Gesture::curvePoint, 'y', ctrl, false, true },
                      Row { "CurvePointInsertTrack", Gesture::curvePoint, 't', ctrl, false },
                      Row { "FadeHandleRedoAtThePress", Gesture::fadeHandle, 'y', ctrl, false, true },
                      Row { "TrackHeightInsertMidiClip", Gesture::trackHeight, 'g', 0, false }),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
