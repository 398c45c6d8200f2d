/*
 * Holds what the MIDI strip's editing tools share: cursor making, the snapping test, undo
 * transactions, velocity bar hit-testing and the controller value bubble. The static dispatch
 * functions take a mouse event with the lane's number, reduce that number to one of four groups
 * and call the tool's virtual handler for the group. A tool overrides just the handlers it needs,
 * since the others do nothing by default. For undo, a drag calls restate and then performs its
 * edit again, which relies on a new transaction having begun at the press.
 */
#include "midi/MidiEditorTool.h"
#include "library/core/UndoManager.h"
#include "library/graphics/Image.h"
#include "library/graphics/ImageFileFormat.h"
#include "library/gui/ModifierKeys.h"
#include "midi/MidiClip.h"
#include "midi/MidiStrip.h"
#include "model/Edit.h"
#include "ui/MainWindow.h"

#include <algorithm>

using namespace VOKA;

MidiEditorTool::MidiEditorTool(const String& n, const String& tip, const void* data, int dataSize)
    : name(n), tipText(tip), iconData(data), iconDataSize(dataSize)
{}

MidiEditorTool::~MidiEditorTool()
{
    // The strips' current tool is a plain pointer, so it has to be reset before this object goes.
    if (MidiStrip::getCurrentTool() == this)
        MidiStrip::setCurrentTool(nullptr);
}

Image* MidiEditorTool::createIconImage() const { return ImageFileFormat::loadFrom(iconData, iconDataSize).release(); }

MouseCursor MidiEditorTool::makeCursor(int hotSpotX, int hotSpotY) const
{
    // The image belongs to the caller, so it is held here just long enough to make the cursor.
    // Icon data that yields no image falls back to a cross.
    const std::unique_ptr<Image> icon(createIconImage());
    if (icon == nullptr)
        return MouseCursor(MouseCursor::crossCursor);
    return MouseCursor(*icon, hotSpotX, hotSpotY);
}

bool MidiEditorTool::shouldSnap(MidiStrip& strip)
{
    constexpr int unsnapKeys = ModifierKeys::shiftModifier | ModifierKeys::ctrlModifier | ModifierKeys::commandModifier;
    auto* edit = strip.getMidiClip().getEdit();
    // The keys are read at the moment of the call and not from the event's mods, so pressing or
    // releasing one in mid-drag takes effect at the next drag event.
    return edit != nullptr && edit->isSnapToTimecode()
           && (ModifierKeys::getCurrentModifiers().getRawFlags() & unsnapKeys) == 0;
}

void MidiEditorTool::restate(MidiStrip& strip)
{
    // Takes back the latest transaction and no more. If none had been begun at the press, this
    // would also undo the edit made before the gesture.
    if (auto* um = strip.getUndoManager())
        um->undoLastTransactionOnly();
}

void MidiEditorTool::beginNewTransaction(MidiStrip& strip)
{
    if (auto* um = strip.getUndoManager())
        um->beginNewTransaction({});
}

void MidiEditorTool::startUndoTransaction()
{
    if (mainWindow != nullptr)
        mainWindow->startUndoTransaction();
}

MidiNote* MidiEditorTool::findVelocityBarAt(MidiStrip& strip, int x, int y, int halfWidth)
{
    auto& list = strip.getMidiList();
    const double b1 = strip.xToBeat(x - halfWidth), b2 = strip.xToBeat(x + halfWidth);
    // The lower pixel, y + 2, gives the smaller value. Dividing by 128 brings a controller value
    // down to the velocity scale: 12900 / 128 is 100.
    const int lowest = strip.yToControllerValue(y + 2) / 128, highest = strip.yToControllerValue(y - 2) / 128;
    // Going backwards makes the later note in the list win where several bars overlap.
    for (int i = list.getNumNotes(); --i >= 0;)
    {
        auto* n = list.getNote(i);
        if (strip.isNoteSelectedOrNothingSelected(n) && n->startBeat >= b1 && n->startBeat <= b2
            && n->velocity >= lowest && n->velocity <= highest)
            return n;
    }
    return nullptr;
}

//==============================================================================
namespace
{
enum class LaneGroup
{
    notes,
    velocities,
    controllers,
    sysex
};

LaneGroup groupOf(int laneType)
{
    // The three named lanes have fixed numbers and the rest are controller types: -1 gives notes,
    // while 7 falls through to controllers.
    switch (laneType)
    {
        case MidiEditorTool::notesLane: return LaneGroup::notes;
        case MidiEditorTool::velocitiesLane: return LaneGroup::velocities;
        case MidiEditorTool::sysexLane: return LaneGroup::sysex;
        default: return LaneGroup::controllers;
    }
}
} // namespace

void MidiEditorTool::dispatchMouseDown(MidiEditorTool& t, MidiStrip& s, int lane, int mods, int x, int y)
{
    // The switch has no default because groupOf always returns one of the four groups; a new group
    // needs a case in each dispatch function.
    switch (groupOf(lane))
    {
        case LaneGroup::notes: t.mouseDownOnNotes(s, mods, x, y); break;
        case LaneGroup::velocities: t.mouseDownOnVelocities(s, mods, x, y); break;
        case LaneGroup::controllers: t.mouseDownOnControllers(s, mods, x, y); break;
        case LaneGroup::sysex: t.mouseDownOnSysex(s, mods, x, y); break;
    }
}

void MidiEditorTool::dispatchMouseUp(MidiEditorTool& t, MidiStrip& s, int lane, int mods, int x, int y)
{
    switch (groupOf(lane))
    {
        case LaneGroup::notes: t.mouseUpOnNotes(s, mods, x, y); break;
        case LaneGroup::velocities: t.mouseUpOnVelocities(s, mods, x, y); break;
        case LaneGroup::controllers: t.mouseUpOnControllers(s, mods, x, y); break;
        case LaneGroup::sysex: t.mouseUpOnSysex(s, mods, x, y); break;
    }
}

void MidiEditorTool::dispatchMouseDrag(MidiEditorTool& t, MidiStrip& s, int lane, int mods, int x, int y)
{
    switch (groupOf(lane))
    {
        case LaneGroup::notes: t.mouseDragOnNotes(s, mods, x, y); break;
        case LaneGroup::velocities: t.mouseDragOnVelocities(s, mods, x, y); break;
        case LaneGroup::controllers: t.mouseDragOnControllers(s, mods, x, y); break;
        case LaneGroup::sysex: t.mouseDragOnSysex(s, mods, x, y); break;
    }
}

void MidiEditorTool::dispatchMouseMove(MidiEditorTool& t, MidiStrip& s, int lane, int mods, int x, int y)
{
    switch (groupOf(lane))
    {
        case LaneGroup::notes: t.mouseMoveOnNotes(s, mods, x, y); break;
        case LaneGroup::velocities: t.mouseMoveOnVelocities(s, mods, x, y); break;
        case LaneGroup::controllers: t.mouseMoveOnControllers(s, mods, x, y); break;
        case LaneGroup::sysex: t.mouseMoveOnSysex(s, mods, x, y); break;
    }
}

void MidiEditorTool::dispatchMouseExit(MidiEditorTool& t, MidiStrip& s, int lane, int mods, int x, int y)
{
    switch (groupOf(lane))
    {
        case LaneGroup::notes: t.mouseExitOnNotes(s, mods, x, y); break;
        case LaneGroup::velocities: t.mouseExitOnVelocities(s, mods, x, y); break;
        case LaneGroup::controllers: t.mouseExitOnControllers(s, mods, x, y); break;
        case LaneGroup::sysex: t.mouseExitOnSysex(s, mods, x, y); break;
    }
}

void MidiEditorTool::dispatchMouseDoubleClick(MidiEditorTool& t, MidiStrip& s, int lane, int mods, int x, int y)
{
    if (groupOf(lane) == LaneGroup::notes)
        t.mouseDoubleClickOnNotes(s, mods, x, y);
}

//==============================================================================
void MidiEditorTool::showControllerValueBubble(MidiStrip& strip, int x, bool centreOnEvent)
{
    if (mainWindow == nullptr)
        return;
    const int lane = strip.getEditLaneType();
    auto& list = strip.getMidiList();
    auto* event = list.getControllerEventAt(strip.xToBeat(x), lane);
    if (event == nullptr)
    {
        // Without this, the bubble of the last event would stay up when the mouse moves to before
        // the first one.
        mainWindow->hideBubbleMessage();
        return;
    }

    // An event holds until the next one of its lane, or the strip's right edge if there is none.
    // The step is cut to the visible strip before halving: an event at pixel -30 followed by one
    // at 100 spans 0 to 100, so the bubble sits at 50.
    if (centreOnEvent)
    {
        const int left = std::max(0, strip.beatToX(event->beat));
        int right = strip.getWidth();
        if (auto* next = list.getNextControllerEvent(event->beat, lane))
            right = std::min(right, strip.beatToX(next->beat));
        x = (left + right) / 2;
    }
    mainWindow->showBubbleMessage(&strip, x, strip.getHeight() / 2,
                                  MidiList::getControllerEventDescription(*event, &strip.getMidiClip()), false, true);
}

void MidiEditorTool::hideControllerValueBubble()
{
    if (mainWindow != nullptr)
        mainWindow->hideBubbleMessage();
}
