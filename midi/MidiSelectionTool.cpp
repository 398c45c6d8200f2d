/*
 * Turns mouse gestures in the lanes of the MIDI editor into selection changes and undoable edits.
 * A press records where it began and what it hit, the drag calls work from that record, and the
 * release closes the undo step. Note drags are computed from the positions held at the press, not
 * from the previous drag call, so rounding and snapping do not add up. Edits can reorder the list,
 * so notes and events are remembered by id and looked up again before they are changed.
 */
#include "midi/MidiSelectionTool.h"
#include "library/core/UndoManager.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/ModifierKeys.h"
#include "midi/MidiClip.h"
#include "midi/MidiStrip.h"
#include "midi/MidiToolIcons.h"
#include "misc/ColourScheme.h"
#include "model/Edit.h"
#include "model/TempoSequence.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
bool anyOf(int mods, int flags) { return (mods & flags) != 0; }
constexpr int toggleKeys = ModifierKeys::ctrlModifier | ModifierKeys::commandModifier;
constexpr int addKeys = ModifierKeys::shiftModifier | toggleKeys;

// Set on first use and reset by the destructor, so a later getInstance() makes a new tool.
MidiSelectionTool* selectionToolInstance = nullptr;
} // namespace

MidiSelectionTool::MidiSelectionTool()
    : MidiEditorTool("select", "use this to select and move midi notes$midiselecttoolbutton", midiSelectToolIcon,
                     midiSelectToolIconSize)
{}

MidiSelectionTool::~MidiSelectionTool() { selectionToolInstance = nullptr; }

MidiSelectionTool* MidiSelectionTool::getInstance()
{
    if (selectionToolInstance == nullptr)
        selectionToolInstance = new MidiSelectionTool();
    return selectionToolInstance;
}

// The answer sticks: once the mouse has been 4 pixels away, the gesture stays a drag even if it
// returns to the press point. An offset of (3, 2) is about 3.6 and still a click, (4, 0) is a
// drag. A press handler has to reset dragged and store pressX and pressY first.
bool MidiSelectionTool::passedThreshold(int x, int y)
{
    if (!dragged && std::hypot((double) (x - pressX), (double) (y - pressY)) >= 4.0)
        dragged = true;
    return dragged;
}

// Chooses the gesture for the calls that follow: a press on empty space starts a lasso, a press on
// a note prepares a move of the selected notes.
void MidiSelectionTool::mouseDownOnNotes(MidiStrip& strip, int mods, int x, int y)
{
    pressX = x;
    pressY = y;
    dragged = noteWasSelected = toggleModifier = false;
    const int index = strip.findNoteAt(x, y);
    pressedOnNote = index >= 0;

    if (!pressedOnNote)
    {
        lassoActive = true;
        // Ids are kept instead of pointers, so a note that has gone by the time of a later drag
        // call is simply skipped.
        selectionBeforeLasso.clear();
        Array<MidiNote*> before;
        strip.getSelectedNotes(before);
        for (auto* n : before)
            selectionBeforeLasso.add(n->id);
        // The anchor is stored as beat and note number, the moving corner in pixels. The anchor
        // therefore stays on the same music if the view scrolls during the drag.
        lassoStartBeat = strip.xToBeat(x);
        lassoStartNoteNumber = strip.yToNoteNumber(y);
        lassoEndX = x;
        lassoEndY = y;
        strip.repaint();
        return;
    }

    lassoActive = false;
    // Has to be read before the note is selected below, because mouseUpOnNotes needs to know the
    // state from before the press.
    noteWasSelected = strip.isNoteSelected(index);
    if (!noteWasSelected)
        strip.selectNote(index, anyOf(mods, addKeys));
    if (auto* pressed = strip.getNote(index))
        strip.playGuideNote(pressed->noteNumber, pressed->velocity);
    downNoteNumber = strip.yToNoteNumber(y);
    downBeat = strip.xToBeat(x);
    // mouseUpOnNotes calls this again, so the edits of the drag lie between the two calls and are
    // kept apart from earlier ones.
    startUndoTransaction();
    dragOrigins.clear();
    Array<MidiNote*> selected;
    strip.getSelectedNotes(selected);
    // The order is that of getSelectedNotes; mouseDragOnNotes pairs origins and selected notes by
    // index.
    for (auto* n : selected)
        dragOrigins.add({ n->startBeat, n->lengthInBeats, (int) n->noteNumber });
    // Fixed at the press: releasing ctrl during the drag does not stop the copying. Shift, in
    // contrast, is read afresh on each drag call.
    toggleModifier = anyOf(mods, toggleKeys);
}

// Puts the corners in order, so a lasso drawn up or to the left still has a positive size. With
// the anchor at x 100 and the mouse at 40, x is 40 and w is 60.
void MidiSelectionTool::getLassoRectangle(MidiStrip& strip, int& x, int& y, int& w, int& h) const
{
    const int x1 = strip.beatToX(lassoStartBeat), y1 = strip.noteNumberToY(lassoStartNoteNumber);
    x = std::min(x1, lassoEndX);
    y = std::min(y1, lassoEndY);
    w = std::abs(lassoEndX - x1);
    h = std::abs(lassoEndY - y1);
}

void MidiSelectionTool::mouseDragOnNotes(MidiStrip& strip, int mods, int x, int y)
{
    if (!passedThreshold(x, y))
        return;

    auto& list = strip.getMidiList();
    if (lassoActive)
    {
        lassoEndX = x;
        lassoEndY = y;
        int rx, ry, rw, rh;
        getLassoRectangle(strip, rx, ry, rw, rh);
        Array<MidiNote*> inside, result;
        strip.findNotesInRectangle(rx, ry, rw, rh, inside);
        // The result is always built from the selection before the lasso, so shrinking the
        // rectangle gives notes back. With notes 1 and 2 selected before and 2 and 3 inside, a
        // toggle key leaves 1, shift gives 1, 2 and 3, and no key gives 2 and 3. The toggle keys
        // take away only and win over shift.
        if (anyOf(mods, toggleKeys))
        {
            for (int id : selectionBeforeLasso)
                if (auto* n = list.getNoteWithId(id); n != nullptr && !inside.contains(n))
                    result.add(n);
        }
        else
        {
            result = inside;
            if (anyOf(mods, ModifierKeys::shiftModifier))
                for (int id : selectionBeforeLasso)
                    if (auto* n = list.getNoteWithId(id); n != nullptr && !result.contains(n))
                        result.add(n);
        }
        strip.setSelectedNotes(result, false);
        strip.repaint();
        return;
    }

    if (!pressedOnNote)
        return;

    // Comes before the selection is fetched and before any edit, since each drag call applies the
    // whole move, copies included, anew.
    restate(strip);
    auto* um = strip.getUndoManager();
    Array<MidiNote*> selected;
    strip.getSelectedNotes(selected);
    // The smaller size keeps the index valid in both arrays should the selection have changed
    // since the press.
    const int count = std::min(selected.size(), dragOrigins.size());
    if (count == 0)
        return;

    // The copies are placed at the origins and the selected notes themselves move on. Velocity
    // comes from the live note because the origins do not hold it.
    if (toggleModifier)
        for (int i = 0; i < count; ++i)
        {
            const auto& o = dragOrigins[i];
            list.addNote(MidiNote(o.noteNumber, o.startBeat, o.lengthInBeats, selected[i]->velocity), um);
        }
    // adding copies may have moved the notes in the list: find them again
    strip.getSelectedNotes(selected);

    double deltaBeats = strip.xToBeat(x) - downBeat;
    int deltaNotes = strip.yToNoteNumber(y) - downNoteNumber;
    // The shift is limited for the group as a whole, so a chord keeps its intervals at the edge of
    // the range. With notes from 60 to 120, a drag up by 10 is clamped to 127 - 120 = 7 for all of
    // them.
    if (deltaNotes != 0)
    {
        int lowest = 127, highest = 0;
        for (int i = 0; i < count; ++i)
        {
            lowest = std::min(lowest, dragOrigins[i].noteNumber);
            highest = std::max(highest, dragOrigins[i].noteNumber);
        }
        deltaNotes = std::clamp(deltaNotes, -lowest, 127 - highest);
    }

    // A single note snaps its resulting start: from 0.3, dragged by 0.9, it reaches 1.2 and lands
    // on 1.0 with a grid of one beat. Several notes snap the distance instead, which keeps their
    // spacing.
    if (count == 1)
    {
        double start = dragOrigins[0].startBeat + deltaBeats;
        if (shouldSnap(strip))
            start = strip.snapBeatToNearest(start);
        // Taken before the move, because the pointer may no longer be valid afterwards and the
        // pitch is still to be set.
        const int id = selected[0]->id;
        list.moveNote(selected[0], start, dragOrigins[0].lengthInBeats, um);
        if (auto* n = list.getNoteWithId(id))
            list.setNoteNumber(n, dragOrigins[0].noteNumber + deltaNotes, um);
    }
    else
    {
        auto* edit = strip.getMidiClip().getEdit();
        if (shouldSnap(strip) && edit != nullptr)
        {
            // whole grid steps counted from time 0, keeping the drag's direction
            auto& tempo = edit->getTempoSequence();
            const double span = tempo.timeToBeats(edit->snapTime(tempo.beatsToTime(std::abs(deltaBeats))));
            deltaBeats = deltaBeats < 0 ? -span : span;
        }
        // Shift holds a group in time so that only the pitch changes. It comes after the snapping
        // in order to override it.
        if (anyOf(mods, ModifierKeys::shiftModifier))
            deltaBeats = 0.0;
        // All ids are collected before the first move; ids[i] still belongs to dragOrigins[i]
        // however the list is reordered in between.
        Array<int> ids;
        for (int i = 0; i < count; ++i)
            ids.add(selected[i]->id);
        for (int i = 0; i < count; ++i)
        {
            const auto& o = dragOrigins[i];
            if (auto* n = list.getNoteWithId(ids[i]))
                list.moveNote(n, o.startBeat + deltaBeats, o.lengthInBeats, um);
            if (auto* n = list.getNoteWithId(ids[i]))
                list.setNoteNumber(n, o.noteNumber + deltaNotes, um);
        }
    }
    strip.selectedEventsChanged();
}

void MidiSelectionTool::mouseUpOnNotes(MidiStrip& strip, int mods, int x, int y)
{
    // A click on a note that was already selected is settled only now. Reducing the selection at
    // the press would make it impossible to drag a group by one of its notes.
    if (pressedOnNote && noteWasSelected && !dragged)
    {
        const int index = strip.findNoteAt(x, y);
        if (toggleModifier)
            strip.deselectNote(index);
        else
            strip.selectNote(index, false);
    }
    else if (!pressedOnNote && !dragged && mainWindow != nullptr)
    {
        // A click on empty space selects the clip itself.
        mainWindow->selectWithModifiers(&strip.getClip(), mods);
    }
    strip.stopGuideNotes();
    lassoActive = false;
    dragOrigins.clear();
    startUndoTransaction();
    strip.repaint();
}

void MidiSelectionTool::mouseDoubleClickOnNotes(MidiStrip& strip, int, int x, int y)
{
    if (auto* note = strip.getNote(strip.findNoteAt(x, y)))
    {
        auto* um = strip.getUndoManager();
        // A transaction is begun on both sides of the deletion, so undo brings back this note
        // without touching neighbouring edits.
        if (um != nullptr)
            um->beginNewTransaction({});
        strip.deleteNote(note, um);
        if (um != nullptr)
            um->beginNewTransaction({});
    }
}

void MidiSelectionTool::paintOverEvents(MidiStrip& strip, GraphicsContext& g)
{
    if (!lassoActive)
        return;
    int x, y, w, h;
    // The same rectangle is used for finding notes in the drag, so what is painted is what
    // selects.
    getLassoRectangle(strip, x, y, w, h);
    g.setColour(SchemeColours::marquisSelection);
    g.fillRect(x, y, w, h);
}

MouseCursor MidiSelectionTool::getMouseCursor(MidiStrip&, int, int) { return MouseCursor(MouseCursor::normalCursor); }

//==============================================================================
// Velocities: a press on a bar's top sets that note; elsewhere the drag sets
// every note it passes over (among the selected, or all when none is).
void MidiSelectionTool::mouseDownOnVelocities(MidiStrip& strip, int, int x, int y)
{
    // Fixes the mode for the whole drag: an id ties it to that one note, -1 makes it sweep over
    // the bars.
    auto* n = findVelocityBarAt(strip, x, y, 3);
    velocityNoteId = n != nullptr ? n->id : -1;
}

void MidiSelectionTool::mouseDragOnVelocities(MidiStrip& strip, int, int x, int y)
{
    auto& list = strip.getMidiList();
    auto* um = strip.getUndoManager();
    // Brings the controller scale down to that of velocities: 8192 becomes 64 and 16383 becomes
    // 127.
    const int v = strip.yToControllerValue(y) / 128;
    if (velocityNoteId >= 0)
    {
        // If the note has gone meanwhile nothing is changed; the drag does not turn into a sweep.
        if (auto* n = list.getNoteWithId(velocityNoteId))
            list.setNoteVelocity(n, v, um);
        return;
    }

    // The sweep reaches 4 pixels to either side of the mouse, and a note counts by its start
    // alone.
    const double b1 = strip.xToBeat(x - 4), b2 = strip.xToBeat(x + 4);
    Array<int> ids;
    for (int i = list.getNumNotes(); --i >= 0;)
    {
        auto* n = list.getNote(i);
        if (strip.isNoteSelectedOrNothingSelected(n) && n->startBeat >= b1 && n->startBeat <= b2)
            ids.add(n->id);
    }
    // Notes that already have the value are left out, so small mouse movements do not pile up undo
    // steps that change nothing.
    for (int id : ids)
        if (auto* n = list.getNoteWithId(id); n != nullptr && n->velocity != v)
            list.setNoteVelocity(n, v, um);
}

//==============================================================================
void MidiSelectionTool::mouseDownOnControllers(MidiStrip& strip, int, int x, int y)
{
    // The threshold state is shared with the other lanes, so a leftover dragged flag would make
    // this press count as a drag at once.
    dragged = false;
    pressX = x;
    pressY = y;
    beginNewTransaction(strip);
}

void MidiSelectionTool::mouseDragOnControllers(MidiStrip& strip, int mods, int x, int y)
{
    if (!passedThreshold(x, y))
        return;
    // with a modifier only the latest value stands; without, the stroke leaves its trail
    if (anyOf(mods, addKeys))
        restate(strip);
    strip.getMidiList().setControllerValueAt(strip.getEditLaneType(), strip.xToBeat(x), strip.yToControllerValue(y),
                                             strip.getUndoManager());
    strip.repaint();
    showControllerValueBubble(strip, x, false);
}

void MidiSelectionTool::mouseUpOnControllers(MidiStrip& strip, int mods, int, int)
{
    // Closes the stroke before a plain click goes on to select the clip.
    beginNewTransaction(strip);
    if (!dragged && mainWindow != nullptr)
        mainWindow->selectWithModifiers(&strip.getClip(), mods);
    hideControllerValueBubble();
}

void MidiSelectionTool::mouseMoveOnControllers(MidiStrip& strip, int, int x, int)
{
    showControllerValueBubble(strip, x, true);
}

void MidiSelectionTool::mouseExitOnControllers(MidiStrip&, int, int, int) { hideControllerValueBubble(); }

//==============================================================================
void MidiSelectionTool::mouseDownOnSysex(MidiStrip& strip, int, int x, int y)
{
    dragged = false;
    pressX = x;
    pressY = y;
    const int index = strip.findSysexEventAt(x, y);
    // The flag is shared with the note lane; here it means that a sysex event was hit.
    pressedOnNote = index >= 0;
    downBeat = strip.xToBeat(x);
    strip.selectSysexEvent(index, false);
    startUndoTransaction();
}

void MidiSelectionTool::mouseDragOnSysex(MidiStrip& strip, int, int x, int y)
{
    if (!pressedOnNote || !passedThreshold(x, y))
        return;
    restate(strip);
    auto& list = strip.getMidiList();
    auto* um = strip.getUndoManager();
    // Measured from the press but added to the current beat of each event. The sum is right only
    // while the events stand where they stood at the press, so restate has to come first.
    const double delta = strip.xToBeat(x) - downBeat;
    const bool snap = shouldSnap(strip);

    Array<MidiSysexEvent*> selected;
    strip.getSelectedSysexEvents(selected);
    Array<int> ids;
    for (auto* e : selected)
        ids.add(e->id);
    for (int i = ids.size(); --i >= 0;)
        if (auto* e = list.getSysexEventWithId(ids[i]))
        {
            // Unlike a group of notes, each event snaps for itself, so spacing can change: on a
            // grid of one beat, events at 0.2 and 0.9 moved by 0.5 both land on 1.0.
            double beat = e->getBeat() + delta;
            if (snap)
                beat = strip.snapBeatToNearest(beat);
            list.moveSysexEvent(e, beat, um);
        }
    strip.selectedEventsChanged();
}

void MidiSelectionTool::mouseUpOnSysex(MidiStrip&, int, int, int) { startUndoTransaction(); }
