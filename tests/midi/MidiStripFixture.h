#pragma once

#include "tests/support/TestSelectables.h"
#include "tests/ui/edit/TimeLineFixture.h"

#include "library/core/UndoManager.h"
#include "midi/MidiClip.h"
#include "midi/MidiEditorTool.h"
#include "midi/MidiEventSelectableObject.h"
#include "midi/MidiStrip.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace midistriptest
{
inline const bool headlessChosen = [] { return ::setenv("BREVALUNE_PLATFORM", "headless", 1) == 0; }();
inline auto* const stripEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::SelectableEnvironment());

constexpr int shift = VOKA::ModifierKeys::shiftModifier;
constexpr int ctrl = VOKA::ModifierKeys::ctrlModifier;
constexpr int leftButton = VOKA::ModifierKeys::leftButtonModifier;

/** A 400-pixel MIDI strip of an 8-second clip on the first of two tracks,
    with the selection tool current and no undo history. */
class MidiStripFixture : public timeline::TimeLineTest
{
protected:
    MidiClip* clip = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(headlessChosen);
        // 8 seconds across the view: at 120 bpm a beat is some 70 pixels wide
        makeTimeLine("<EDIT><TRACK/><TRACK/></EDIT>", 1280, 800, 8.0);
        clip = dynamic_cast<MidiClip*>(edittest::addClip(track(0), 0.0, 8.0, "midi"));
        ASSERT_NE(clip, nullptr);
        edit->setTrackHeight(0, 400);
        settle();
        MidiStrip::setCurrentTool(MidiSelectionTool::getInstance());
        edit->getUndoManager().clearUndoHistory();
        // snapping reads the keys held now; an earlier test may have left some down
        input.setModifiers(0);
        VOKA::ModifierKeys::setCurrentModifiers(0);
    }

    void TearDown() override
    {
        MidiStrip::setCurrentTool(nullptr);
        timeline::TimeLineTest::TearDown();
    }

    MidiStrip& strip()
    {
        auto* s = dynamic_cast<MidiStrip*>(StripManager::getInstance()->getStripFor(clip));
        EXPECT_NE(s, nullptr);
        return *s;
    }

    MidiList& list() { return clip->getMidiList(); }

    int addNote(int number, double start, double length, int velocity = 100)
    {
        const MidiNote n(number, start, length, velocity);
        list().addNote(n, nullptr);
        settle();
        return n.id;
    }

    // the middle of a note's row at a beat
    int xAt(double beat) { return strip().beatToX(beat); }
    int yOf(int note) { return strip().noteNumberToY(note) - std::max(1, strip().getNoteHeight()) / 2; }

    VOKA::MouseEvent ev(int x, int y, int mods) { return VOKA::MouseEvent(x, y, VOKA::ModifierKeys(mods), &strip()); }

    void click(int x, int y, int mods = 0) { drag(x, y, x, y, mods); }

    void drag(int x1, int y1, int x2, int y2, int mods = 0)
    {
        auto& s = strip();
        s.mouseDown(ev(x1, y1, mods | leftButton));
        if (x1 != x2 || y1 != y2)
        {
            s.mouseDrag(ev((x1 + x2) / 2, (y1 + y2) / 2, mods | leftButton));
            s.mouseDrag(ev(x2, y2, mods | leftButton));
        }
        s.mouseUp(ev(x2, y2, mods));
        settle();
    }

    std::vector<int> selectedNumbers()
    {
        VOKA::Array<MidiNote*> notes;
        strip().getSelectedNotes(notes);
        std::vector<int> r;
        for (auto* n : notes)
            if (strip().areSelectedEventsSelected())
                r.push_back(n->noteNumber);
        return r;
    }

    // a gesture leaves at most one step to undo, and undoing it brings back the list as it was
    int transactions() { return edit->getUndoManager().getNumTransactions(); }
};
} // namespace midistriptest
