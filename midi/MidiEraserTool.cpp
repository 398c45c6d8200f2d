/*
 * Deletes or cuts notes along a mouse stroke, and removes controller events under the mouse. A
 * press on notes stores its position and runs the drag code at once, so a plain click erases too.
 * Each drag samples the path from lastX, lastY to the new point, collects note ids, then erases
 * the span under the mouse from those notes. Transactions begun at press and release make the
 * stroke one undo step.
 */
#include "midi/MidiEraserTool.h"
#include "library/core/UndoManager.h"
#include "midi/MidiClip.h"
#include "midi/MidiStrip.h"
#include "midi/MidiToolIcons.h"

#include <algorithm>
#include <cmath>

using namespace VOKA;

namespace
{
MidiEraserTool* eraserToolInstance = nullptr;
}

MidiEraserTool::MidiEraserTool()
    : MidiEditorTool("eraser", "use this to delete notes$midierasertoolbutton", midiEraserToolIcon,
                     midiEraserToolIconSize)
{
    eraserCursor = makeCursor(0, 0);
}

MidiEraserTool::~MidiEraserTool() { eraserToolInstance = nullptr; }

MidiEraserTool* MidiEraserTool::getInstance()
{
    // Made on first use; the destructor clears the pointer, so it never refers to a deleted tool.
    if (eraserToolInstance == nullptr)
        eraserToolInstance = new MidiEraserTool();
    return eraserToolInstance;
}

//==============================================================================
void MidiEraserTool::mouseDownOnNotes(MidiStrip& strip, int mods, int x, int y)
{
    startUndoTransaction();
    lastX = x;
    lastY = y;
    mouseDragOnNotes(strip, mods, x, y);
}

void MidiEraserTool::mouseDragOnNotes(MidiStrip& strip, int, int x, int y)
{
    // every note the path crossed since the last event, each once
    Array<int> collected;
    const int dx = x - lastX, dy = y - lastY;
    // The extra one avoids a division by zero when the mouse has not moved and still gives one
    // probe. A move of 10 by 4 gives 11 probes at most a pixel apart, the last exactly on the new
    // point.
    const int steps = std::max(std::abs(dx), std::abs(dy)) + 1;
    Array<MidiNote*> found;
    for (int i = 1; i <= steps; ++i)
    {
        strip.findNotesInRectangle(lastX + dx * i / steps, lastY + dy * i / steps, 3, 3, found);
        for (auto* n : found)
            if (!collected.contains(n->id))
                collected.add(n->id);
    }
    lastX = x;
    lastY = y;

    double b1 = strip.xToBeat(x), b2 = strip.xToBeat(x + 3);
    if (shouldSnap(strip))
    {
        b1 = strip.snapBeatDown(b1);
        b2 = strip.snapBeatUp(b2);
        // When both edges snap to the same line the span would be empty, so the end is snapped up
        // from just past the start to reach the next line.
        if (b2 <= b1)
            b2 = strip.snapBeatUp(b1 + 0.001);
    }

    auto& list = strip.getMidiList();
    auto* um = strip.getUndoManager();
    for (int i = collected.size(); --i >= 0;)
    {
        // Ids are looked up again because the edits in this loop change the list.
        auto* n = list.getNoteWithId(collected[i]);
        if (n == nullptr)
            continue;
        const double s = n->startBeat, e = n->getEndBeat();
        // A fast stroke also collects notes at earlier points of its path
        // that lie wholly outside the span here; cutting those would move
        // their start back or their end on, lengthening them.
        if (e <= b1 || s >= b2)
            continue;
        if (s >= b1 - 0.001 && e <= b2 + 0.001)
        {
            strip.deleteNote(n, um);
            continue;
        }
        // One side of the note survives, chosen by which side of the span's middle the note's
        // middle lies. For a note from 0 to 4, a span of 1 to 2 keeps 2 to 4, and a span of 3 to
        // 3.5 keeps 0 to 3.
        double keptStart = s, keptLength = b1 - s;
        if (b1 <= s || (s + e) * 0.5 > (b1 + b2) * 0.5)
        {
            keptStart = b2;
            keptLength = e - b2;
        }
        // A remainder of a hundredth of a beat or less is deleted instead of leaving a sliver.
        if (keptLength <= 0.01)
            strip.deleteNote(n, um);
        else
            list.moveNote(n, keptStart, keptLength, um);
    }
}

void MidiEraserTool::mouseUpOnNotes(MidiStrip&, int, int, int) { startUndoTransaction(); }

//==============================================================================
void MidiEraserTool::mouseDownOnControllers(MidiStrip& strip, int mods, int x, int y)
{
    beginNewTransaction(strip);
    mouseDragOnControllers(strip, mods, x, y);
}

void MidiEraserTool::mouseDragOnControllers(MidiStrip& strip, int, int x, int)
{
    // The range is 6 pixels wide from the mouse rightwards and is not snapped.
    strip.getMidiList().removeControllerEventsInRange(strip.getEditLaneType(), strip.xToBeat(x), strip.xToBeat(x + 6),
                                                      strip.getUndoManager());
    strip.repaint();
}

void MidiEraserTool::mouseUpOnControllers(MidiStrip& strip, int, int, int) { beginNewTransaction(strip); }

MouseCursor MidiEraserTool::getMouseCursor(MidiStrip&, int, int) { return eraserCursor; }
