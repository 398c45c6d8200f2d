/*
 * Turns mouse gestures in a MIDI strip into edits of its notes, velocities, controller events and
 * sysex events. A press on the notes fixes an anchor beat, and the drag handler, which the press
 * also calls, rebuilds one note between that anchor and the pointer. Velocity and controller
 * presses hand over to their drag handlers in the same way, so a click without movement already
 * edits. Note and velocity drags rely on the ids and anchor left by the press before them.
 */
#include "midi/MidiPencilTool.h"
#include "library/core/UndoManager.h"
#include "midi/MidiClip.h"
#include "midi/MidiStrip.h"
#include "midi/MidiToolIcons.h"
#include "ui/MainWindow.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
MidiPencilTool* pencilToolInstance = nullptr;
}

MidiPencilTool::MidiPencilTool()
    : MidiEditorTool("pencil", "use this to draw single new midi notes$midipencilbutton", midiPencilToolIcon,
                     midiPencilToolIconSize)
{
    // the pencil's point is the icon's bottom-left pixel
    pencilCursor = makeCursor(0, 14);
}

MidiPencilTool::~MidiPencilTool() { pencilToolInstance = nullptr; }

MidiPencilTool* MidiPencilTool::getInstance()
{
    if (pencilToolInstance == nullptr)
        pencilToolInstance = new MidiPencilTool();
    return pencilToolInstance;
}

//==============================================================================
void MidiPencilTool::mouseDownOnNotes(MidiStrip& strip, int mods, int x, int y)
{
    startUndoTransaction();
    velocity = 127;
    editedNoteId = -1;
    anchorBeat = strip.xToBeat(x);

    if (auto* note = strip.getNote(strip.findNoteAt(x, y)))
    {
        editedNoteId = note->id;
        velocity = note->velocity;
        // the end farther from the press stays put; a tie reshapes the start
        const double b = anchorBeat;
        // For a note from beat 2 to 4, a press at 2.5 is nearer the start, so the anchor becomes 4
        // and the start follows the mouse; a press at 3.5 anchors at 2.
        anchorBeat =
            std::abs(b - note->startBeat) <= std::abs(b - note->getEndBeat()) ? note->getEndBeat() : note->startBeat;
    }
    mouseDragOnNotes(strip, mods, x, y);
    // Comes after the drag call, which stops guide notes while the note is still too short, as on
    // an unsnapped press in empty space; sounded earlier, this one would be cut off.
    strip.playGuideNote(strip.yToNoteNumber(y), velocity);
}

void MidiPencilTool::mouseDragOnNotes(MidiStrip& strip, int, int x, int y)
{
    restate(strip);
    auto& list = strip.getMidiList();
    auto* um = strip.getUndoManager();
    // The note is rebuilt whole, so the old one goes first. editedNoteId keeps naming the pressed
    // note, not the replacement added below.
    if (editedNoteId >= 0)
        if (auto* old = list.getNoteWithId(editedNoteId))
            strip.deleteNote(old, um);

    const int noteNumber = std::clamp(strip.yToNoteNumber(y), 0, 127);
    double a = anchorBeat, c = strip.xToBeat(x);
    if (shouldSnap(strip))
    {
        // Only a new note's anchor is snapped; the fixed end of an existing note stays where it
        // was, even off the grid.
        if (editedNoteId < 0)
            a = strip.snapBeatDown(a);
        c = strip.snapBeatToNearest(c);
        // On a one-beat grid, a click at 2.3 gives a = 2 and c = 2, so c moves up to 3 and the
        // click draws a full grid step.
        if (std::abs(c - a) < minimumNoteLength)
            c = strip.snapBeatUp(std::max(a, c) + minimumNoteLength);
    }

    // A span that is too short or starts before beat 0 adds nothing, which leaves an edited note
    // deleted.
    if (std::abs(a - c) >= minimumNoteLength && std::min(a, c) >= 0.0)
    {
        const MidiNote note(noteNumber, std::min(a, c), std::abs(a - c), velocity);
        list.addNote(note, um);
        strip.selectNote(list.indexOfNoteWithId(note.id), false);
    }
    else
    {
        if (mainWindow != nullptr)
            mainWindow->deselectAll();
        strip.stopGuideNotes();
    }
}

void MidiPencilTool::mouseUpOnNotes(MidiStrip& strip, int, int, int)
{
    startUndoTransaction();
    strip.stopGuideNotes();
}

//==============================================================================
void MidiPencilTool::mouseDownOnVelocities(MidiStrip& strip, int mods, int x, int y)
{
    auto* n = findVelocityBarAt(strip, x, y, 3);
    // A bar hit here holds the whole gesture on its note, however far the mouse moves sideways;
    // with -1 the drag picks up notes as it passes them.
    velocityNoteId = n != nullptr ? n->id : -1;
    mouseDragOnVelocities(strip, mods, x, y);
}

void MidiPencilTool::mouseDragOnVelocities(MidiStrip& strip, int, int x, int y)
{
    auto& list = strip.getMidiList();
    const int v = std::clamp(strip.yToControllerValue(y) / 128, 0, 127);
    MidiNote* target = velocityNoteId >= 0 ? list.getNoteWithId(velocityNoteId) : nullptr;
    if (velocityNoteId < 0)
    {
        // only the one note nearest the end of the list under the pencil
        const double b1 = strip.xToBeat(x - 4), b2 = strip.xToBeat(x + 4);
        for (int i = list.getNumNotes(); --i >= 0 && target == nullptr;)
        {
            auto* n = list.getNote(i);
            if (strip.isNoteSelectedOrNothingSelected(n) && n->startBeat >= b1 && n->startBeat <= b2)
                target = n;
        }
    }
    if (target != nullptr && target->velocity != v)
        list.setNoteVelocity(target, v, strip.getUndoManager());
}

//==============================================================================
void MidiPencilTool::mouseDownOnControllers(MidiStrip& strip, int mods, int x, int y)
{
    beginNewTransaction(strip);
    mouseDragOnControllers(strip, mods, x, y);
}

void MidiPencilTool::mouseDragOnControllers(MidiStrip& strip, int, int x, int y)
{
    double b1 = strip.xToBeat(x), b2 = strip.xToBeat(x + 2);
    if (shouldSnap(strip))
    {
        // Widens the two pixels to the grid: with one-beat steps, 2.6 and 2.7 become 2 and 3. At
        // 2.3 and 2.4 both become 2, and the minimum length keeps the range from being empty.
        b1 = strip.snapBeatDown(b1);
        b2 = strip.snapBeatToNearest(b2);
        if (std::abs(b2 - b1) < minimumNoteLength)
            b2 = b1 + minimumNoteLength;
    }
    auto& list = strip.getMidiList();
    auto* um = strip.getUndoManager();
    const int lane = strip.getEditLaneType();
    // Clearing comes first because the new event sits at b1, the start of the cleared range.
    // Earlier steps of the drag are kept, so they add up to a drawn curve.
    list.removeControllerEventsInRange(lane, b1, b2, um);
    list.insertControllerEvent(lane, b1, strip.yToControllerValue(y), um);
    strip.repaint();
    showControllerValueBubble(strip, x, false);
}

void MidiPencilTool::mouseUpOnControllers(MidiStrip& strip, int, int, int)
{
    beginNewTransaction(strip);
    hideControllerValueBubble();
}

void MidiPencilTool::mouseMoveOnControllers(MidiStrip& strip, int, int x, int)
{
    showControllerValueBubble(strip, x, true);
}

// as the selection tool does, so no bubble is left over a lane the mouse has left
void MidiPencilTool::mouseExitOnControllers(MidiStrip&, int, int, int) { hideControllerValueBubble(); }

//==============================================================================
void MidiPencilTool::mouseDownOnSysex(MidiStrip& strip, int, int x, int)
{
    startUndoTransaction();
    const uint8 data[] = { 0x00, 0x00, 0x00, 0x00 };
    auto message = MidiMessage::sysExMessage(data, (int) sizeof(data));
    // The time stamp is in beats here, and is not snapped.
    message.setTimeStamp(strip.xToBeat(x));
    if (auto* added = strip.getMidiList().addSysexEvent(message, strip.getUndoManager()))
        strip.selectSysexEvent(strip.indexOfSysexEvent(added), false);
}

void MidiPencilTool::mouseUpOnSysex(MidiStrip&, int, int, int) { startUndoTransaction(); }

//==============================================================================
MouseCursor MidiPencilTool::getMouseCursor(MidiStrip& strip, int x, int y)
{
    if (strip.getEditLaneType() == notesLane && strip.findNoteAt(x, y) >= 0)
        return MouseCursor(MouseCursor::horizontalResizeCursor);
    return pencilCursor;
}
