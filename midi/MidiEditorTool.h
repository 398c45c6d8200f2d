#pragma once

#include "library/core/Array.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/String.h"
#include "library/gui/MouseCursor.h"

namespace VOKA
{
class GraphicsContext;
class Image;
} // namespace VOKA

class MidiStrip;
class MidiNote;

/** A tool that edits the events of a MIDI strip in editing mode. The strip
    begins an undo transaction at every press and hands the gesture to the
    tool's handlers for the lane shown; drags that restate undo what the
    gesture did so far and perform it afresh, so a whole gesture stays one
    undo step holding its final state. One object of each tool exists,
    deleted at shut-down. */
class MidiEditorTool : public VOKA::DeletedAtShutdown
{
public:
    /** The lanes a strip can show in front; any other value is a controller type. */
    enum
    {
        notesLane = -1,
        velocitiesLane = 4099,
        sysexLane = 4102
    };

    static constexpr double minimumNoteLength = 1.0 / 960.0;

    MidiEditorTool(const VOKA::String& name, const VOKA::String& tipText, const void* iconData, int iconDataSize);
    ~MidiEditorTool() override;

    const VOKA::String& getName() const noexcept { return name; }
    const VOKA::String& getTipText() const noexcept { return tipText; }
    /** A new image of the tool's icon; the caller owns it. */
    VOKA::Image* createIconImage() const;

    void setCurrentStrip(MidiStrip* strip) noexcept { currentStrip = strip; }
    MidiStrip* getCurrentStrip() const noexcept { return currentStrip; }

    virtual void mouseDownOnNotes(MidiStrip&, int, int, int) {}
    virtual void mouseUpOnNotes(MidiStrip&, int, int, int) {}
    virtual void mouseDragOnNotes(MidiStrip&, int, int, int) {}
    virtual void mouseMoveOnNotes(MidiStrip&, int, int, int) {}
    virtual void mouseExitOnNotes(MidiStrip&, int, int, int) {}
    virtual void mouseDoubleClickOnNotes(MidiStrip&, int, int, int) {}

    virtual void mouseDownOnVelocities(MidiStrip&, int, int, int) {}
    virtual void mouseUpOnVelocities(MidiStrip&, int, int, int) {}
    virtual void mouseDragOnVelocities(MidiStrip&, int, int, int) {}
    virtual void mouseMoveOnVelocities(MidiStrip&, int, int, int) {}
    virtual void mouseExitOnVelocities(MidiStrip&, int, int, int) {}

    virtual void mouseDownOnControllers(MidiStrip&, int, int, int) {}
    virtual void mouseUpOnControllers(MidiStrip&, int, int, int) {}
    virtual void mouseDragOnControllers(MidiStrip&, int, int, int) {}
    virtual void mouseMoveOnControllers(MidiStrip&, int, int, int) {}
    virtual void mouseExitOnControllers(MidiStrip&, int, int, int) {}

    virtual void mouseDownOnSysex(MidiStrip&, int, int, int) {}
    virtual void mouseUpOnSysex(MidiStrip&, int, int, int) {}
    virtual void mouseDragOnSysex(MidiStrip&, int, int, int) {}
    virtual void mouseMoveOnSysex(MidiStrip&, int, int, int) {}
    virtual void mouseExitOnSysex(MidiStrip&, int, int, int) {}

    virtual void paintUnderEvents(MidiStrip&, VOKA::GraphicsContext&) {}
    virtual void paintOverEvents(MidiStrip&, VOKA::GraphicsContext&) {}
    virtual VOKA::MouseCursor getMouseCursor(MidiStrip& strip, int x, int y) = 0;

    // Calls the handler of the lane's group (notes, velocities, sysex, or else controllers).
    static void dispatchMouseDown(MidiEditorTool&, MidiStrip&, int laneType, int mods, int x, int y);
    static void dispatchMouseUp(MidiEditorTool&, MidiStrip&, int laneType, int mods, int x, int y);
    static void dispatchMouseDrag(MidiEditorTool&, MidiStrip&, int laneType, int mods, int x, int y);
    static void dispatchMouseMove(MidiEditorTool&, MidiStrip&, int laneType, int mods, int x, int y);
    static void dispatchMouseExit(MidiEditorTool&, MidiStrip&, int laneType, int mods, int x, int y);
    /** Only the notes lane answers a double-click. */
    static void dispatchMouseDoubleClick(MidiEditorTool&, MidiStrip&, int laneType, int mods, int x, int y);

    /** Shows the description of the controller event in force at x in a
        bubble over the strip, centred over the event's step when asked;
        hides the bubble where no event is in force. */
    static void showControllerValueBubble(MidiStrip& strip, int x, bool centreOnEvent);
    static void hideControllerValueBubble();

    /** The strip the tool was last entered or pressed on; it alone paints the tool's overlay. */
    MidiStrip* currentStrip = nullptr;

protected:
    /** Snapping is on in the edit and none of shift, ctrl and command is held now. */
    static bool shouldSnap(MidiStrip& strip);
    /** Undoes what the press's transaction holds so far, to perform the drag afresh. */
    static void restate(MidiStrip& strip);
    /** Begins a new transaction on the clip's edit. */
    static void beginNewTransaction(MidiStrip& strip);
    /** Ends the gesture's transaction through the main window. */
    static void startUndoTransaction();
    /** Makes a cursor of the icon with the given hot spot. */
    VOKA::MouseCursor makeCursor(int hotSpotX, int hotSpotY) const;

    /** The last note in list order, among the selected ones or every note
        when none is selected, whose start lies within halfWidth pixels of x
        and whose velocity bar's top lies within 2 pixels of y; null when none. */
    static MidiNote* findVelocityBarAt(MidiStrip& strip, int x, int y, int halfWidth);

private:
    VOKA::String name, tipText;
    const void* iconData;
    int iconDataSize;
};

// The three tools, for whoever makes or picks them through this header.
#include "midi/MidiEraserTool.h"
#include "midi/MidiPencilTool.h"
#include "midi/MidiSelectionTool.h"
