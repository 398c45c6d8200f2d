#include "midi/MidiEditorTool.h"
#include "library/core/UndoManager.h"
#include "library/graphics/GraphicsContext.h"
#include "library/gui/ModifierKeys.h"
#include "midi/MidiClip.h"
#include "midi/MidiStrip.h"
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
} // namespace

// One object of each tool, deleted at shut-down
static MidiSelectionTool* selectionToolInstance = nullptr;
static MidiPencilTool* pencilToolInstance = nullptr;

MidiEditorTool::MidiEditorTool(const String& n, const String& tip) : name(n), tipText(tip) {}
MidiEditorTool::~MidiEditorTool()
{
    if (MidiStrip::getCurrentTool() == this)
        MidiStrip::setCurrentTool(nullptr);
}

bool MidiEditorTool::shouldSnap(MidiStrip& strip)
{
    auto* edit = strip.getMidiClip().getEdit();
    return edit != nullptr && edit->isSnapToTimecode()
           && !anyOf(ModifierKeys::getCurrentModifiers().getRawFlags(), addKeys);
}

void MidiEditorTool::restate(MidiStrip& strip)
{
    if (auto* um = strip.getUndoManager())
        um->undoLastTransactionOnly();
}

// Only the notes lane has tools so far; the other lanes ignore the gesture.
void MidiEditorTool::dispatchMouseDown(MidiEditorTool& t, MidiStrip& s, int lane, int mods, int x, int y)
{
    if (lane == notesLane)
        t.mouseDownOnNotes(s, mods, x, y);
}

void MidiEditorTool::dispatchMouseUp(MidiEditorTool& t, MidiStrip& s, int lane, int mods, int x, int y)
{
    if (lane == notesLane)
        t.mouseUpOnNotes(s, mods, x, y);
}

void MidiEditorTool::dispatchMouseDrag(MidiEditorTool& t, MidiStrip& s, int lane, int mods, int x, int y)
{
    if (lane == notesLane)
        t.mouseDragOnNotes(s, mods, x, y);
}

void MidiEditorTool::dispatchMouseMove(MidiEditorTool& t, MidiStrip& s, int lane, int mods, int x, int y)
{
    if (lane == notesLane)
        t.mouseMoveOnNotes(s, mods, x, y);
}

void MidiEditorTool::dispatchMouseExit(MidiEditorTool& t, MidiStrip& s, int lane, int mods, int x, int y)
{
    if (lane == notesLane)
        t.mouseExitOnNotes(s, mods, x, y);
}

void MidiEditorTool::dispatchMouseDoubleClick(MidiEditorTool& t, MidiStrip& s, int lane, int mods, int x, int y)
{
    if (lane == notesLane)
        t.mouseDoubleClickOnNotes(s, mods, x, y);
}

//==============================================================================
MidiSelectionTool::MidiSelectionTool()
    : MidiEditorTool("select", "use this to select and move midi notes$midiselecttoolbutton")
{}

MidiSelectionTool::~MidiSelectionTool() { selectionToolInstance = nullptr; }

MidiSelectionTool* MidiSelectionTool::getInstance()
{
    if (selectionToolInstance == nullptr)
        selectionToolInstance = new MidiSelectionTool();
    return selectionToolInstance;
}

bool MidiSelectionTool::passedThreshold(int x, int y)
{
    if (!dragged && std::hypot((double) (x - pressX), (double) (y - pressY)) >= 4.0)
        dragged = true;
    return dragged;
}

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
        selectionBeforeLasso.clear();
        Array<MidiNote*> before;
        strip.getSelectedNotes(before);
        for (auto* n : before)
            selectionBeforeLasso.add(n->id);
        lassoStartBeat = strip.xToBeat(x);
        lassoStartNoteNumber = strip.yToNoteNumber(y);
        lassoEndX = x;
        lassoEndY = y;
        strip.repaint();
        return;
    }

    lassoActive = false;
    noteWasSelected = strip.isNoteSelected(index);
    if (!noteWasSelected)
        strip.selectNote(index, anyOf(mods, addKeys));
    downNoteNumber = strip.yToNoteNumber(y);
    downBeat = strip.xToBeat(x);
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
    dragOrigins.clear();
    Array<MidiNote*> selected;
    strip.getSelectedNotes(selected);
    for (auto* n : selected)
        dragOrigins.add({ n->startBeat, n->lengthInBeats, (int) n->noteNumber });
    toggleModifier = anyOf(mods, toggleKeys);
}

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

    restate(strip);
    auto* um = strip.getUndoManager();
    Array<MidiNote*> selected;
    strip.getSelectedNotes(selected);
    const int count = std::min(selected.size(), dragOrigins.size());
    if (count == 0)
        return;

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

    if (count == 1)
    {
        double start = dragOrigins[0].startBeat + deltaBeats;
        if (shouldSnap(strip))
            start = strip.snapBeatToNearest(start);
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
        if (anyOf(mods, ModifierKeys::shiftModifier))
            deltaBeats = 0.0;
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
        mainWindow->selectWithModifiers(&strip.getClip(), mods);
    }
    lassoActive = false;
    dragOrigins.clear();
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
    strip.repaint();
}

void MidiSelectionTool::mouseDoubleClickOnNotes(MidiStrip& strip, int, int x, int y)
{
    if (auto* note = strip.getNote(strip.findNoteAt(x, y)))
    {
        auto* um = strip.getUndoManager();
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
    getLassoRectangle(strip, x, y, w, h);
    g.setColour(SchemeColours::marquisSelection);
    g.fillRect(x, y, w, h);
}

MouseCursor MidiSelectionTool::getMouseCursor(MidiStrip&, int, int) { return MouseCursor(MouseCursor::normalCursor); }

//==============================================================================
MidiPencilTool::MidiPencilTool() : MidiEditorTool("pencil", "use this to draw single new midi notes$midipencilbutton")
{}
MidiPencilTool::~MidiPencilTool() { pencilToolInstance = nullptr; }

MidiPencilTool* MidiPencilTool::getInstance()
{
    if (pencilToolInstance == nullptr)
        pencilToolInstance = new MidiPencilTool();
    return pencilToolInstance;
}

void MidiPencilTool::mouseDownOnNotes(MidiStrip& strip, int mods, int x, int y)
{
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
    velocity = 127;
    editedNoteId = -1;
    anchorBeat = strip.xToBeat(x);

    if (auto* note = strip.getNote(strip.findNoteAt(x, y)))
    {
        editedNoteId = note->id;
        velocity = note->velocity;
        const double b = anchorBeat;
        anchorBeat =
            std::abs(b - note->startBeat) <= std::abs(b - note->getEndBeat()) ? note->getEndBeat() : note->startBeat;
    }
    mouseDragOnNotes(strip, mods, x, y);
}

void MidiPencilTool::mouseDragOnNotes(MidiStrip& strip, int, int x, int y)
{
    restate(strip);
    auto& list = strip.getMidiList();
    auto* um = strip.getUndoManager();
    if (editedNoteId >= 0)
        if (auto* old = list.getNoteWithId(editedNoteId))
            strip.deleteNote(old, um);

    const int noteNumber = std::clamp(strip.yToNoteNumber(y), 0, 127);
    double a = anchorBeat, c = strip.xToBeat(x);
    if (shouldSnap(strip))
    {
        if (editedNoteId < 0)
            a = strip.snapBeatDown(a);
        c = strip.snapBeatToNearest(c);
        if (std::abs(c - a) < minimumNoteLength)
            c = strip.snapBeatUp(std::max(a, c) + minimumNoteLength);
    }

    if (std::abs(a - c) >= minimumNoteLength && std::min(a, c) >= 0.0)
    {
        const MidiNote note(noteNumber, std::min(a, c), std::abs(a - c), velocity);
        list.addNote(note, um);
        strip.selectNote(list.indexOfNoteWithId(note.id), false);
    }
    else if (mainWindow != nullptr)
    {
        mainWindow->deselectAll();
    }
}

void MidiPencilTool::mouseUpOnNotes(MidiStrip&, int, int, int)
{
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

MouseCursor MidiPencilTool::getMouseCursor(MidiStrip& strip, int x, int y)
{
    if (strip.getEditLaneType() == notesLane && strip.findNoteAt(x, y) >= 0)
        return MouseCursor(MouseCursor::horizontalResizeCursor);
    return MouseCursor(MouseCursor::crossCursor);
}
