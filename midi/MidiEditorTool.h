#pragma once

#include "library/core/Array.h"
#include "library/core/DeletedAtShutdown.h"
#include "library/core/String.h"
#include "library/gui/MouseCursor.h"

namespace VOKA
{
class GraphicsContext;
}

class MidiStrip;
class MidiNote;

/** A tool that edits the events of a MIDI strip in editing mode. The strip
    begins an undo transaction at every press and hands the gesture to the
    tool of the lane shown; drags restate their change from the state at the
    press, so a whole gesture stays one undo step holding its final state. */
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

    MidiEditorTool(const VOKA::String& name, const VOKA::String& tipText);
    ~MidiEditorTool() override;

    const VOKA::String& getName() const noexcept { return name; }
    const VOKA::String& getTipText() const noexcept { return tipText; }

    virtual void mouseDownOnNotes(MidiStrip&, int, int, int) {}
    virtual void mouseUpOnNotes(MidiStrip&, int, int, int) {}
    virtual void mouseDragOnNotes(MidiStrip&, int, int, int) {}
    virtual void mouseMoveOnNotes(MidiStrip&, int, int, int) {}
    virtual void mouseExitOnNotes(MidiStrip&, int, int, int) {}
    virtual void mouseDoubleClickOnNotes(MidiStrip&, int, int, int) {}

    virtual void paintUnderEvents(MidiStrip&, VOKA::GraphicsContext&) {}
    virtual void paintOverEvents(MidiStrip&, VOKA::GraphicsContext&) {}
    virtual VOKA::MouseCursor getMouseCursor(MidiStrip& strip, int x, int y) = 0;

    static void dispatchMouseDown(MidiEditorTool&, MidiStrip&, int laneType, int mods, int x, int y);
    static void dispatchMouseUp(MidiEditorTool&, MidiStrip&, int laneType, int mods, int x, int y);
    static void dispatchMouseDrag(MidiEditorTool&, MidiStrip&, int laneType, int mods, int x, int y);
    static void dispatchMouseMove(MidiEditorTool&, MidiStrip&, int laneType, int mods, int x, int y);
    static void dispatchMouseExit(MidiEditorTool&, MidiStrip&, int laneType, int mods, int x, int y);
    static void dispatchMouseDoubleClick(MidiEditorTool&, MidiStrip&, int laneType, int mods, int x, int y);

    /** The strip the tool was last entered or pressed on; it alone paints the tool's overlay. */
    MidiStrip* currentStrip = nullptr;

protected:
    /** Snapping is on in the edit and none of shift, ctrl and command is held now. */
    static bool shouldSnap(MidiStrip& strip);
    /** Undoes what the press's transaction holds so far, to perform the drag afresh. */
    static void restate(MidiStrip& strip);

private:
    VOKA::String name, tipText;
};

/** Selects notes by click or lasso and moves them (ctrl leaves copies). */
class MidiSelectionTool : public MidiEditorTool
{
public:
    static MidiSelectionTool* getInstance();
    ~MidiSelectionTool() override;

    void mouseDownOnNotes(MidiStrip&, int mods, int x, int y) override;
    void mouseDragOnNotes(MidiStrip&, int mods, int x, int y) override;
    void mouseUpOnNotes(MidiStrip&, int mods, int x, int y) override;
    void mouseDoubleClickOnNotes(MidiStrip&, int mods, int x, int y) override;
    void paintOverEvents(MidiStrip&, VOKA::GraphicsContext&) override;
    VOKA::MouseCursor getMouseCursor(MidiStrip&, int, int) override;

    bool isLassoActive() const noexcept { return lassoActive; }

private:
    MidiSelectionTool();

    struct NoteDragOrigin
    {
        double startBeat, lengthInBeats;
        int noteNumber;
    };

    double downBeat = 0.0;
    int downNoteNumber = 0;
    bool pressedOnNote = false, noteWasSelected = false, dragged = false, lassoActive = false, toggleModifier = false;
    double lassoStartBeat = 0.0;
    int lassoStartNoteNumber = 0, lassoEndX = 0, lassoEndY = 0;
    int pressX = 0, pressY = 0;
    VOKA::Array<NoteDragOrigin> dragOrigins;
    VOKA::Array<int> selectionBeforeLasso; // note ids

    bool passedThreshold(int x, int y);
    void getLassoRectangle(MidiStrip&, int& x, int& y, int& w, int& h) const;
};

/** Draws single notes, or reshapes one from the end farther from the press. */
class MidiPencilTool : public MidiEditorTool
{
public:
    static MidiPencilTool* getInstance();
    ~MidiPencilTool() override;

    void mouseDownOnNotes(MidiStrip&, int mods, int x, int y) override;
    void mouseDragOnNotes(MidiStrip&, int mods, int x, int y) override;
    void mouseUpOnNotes(MidiStrip&, int mods, int x, int y) override;
    VOKA::MouseCursor getMouseCursor(MidiStrip&, int x, int y) override;

private:
    MidiPencilTool();

    double anchorBeat = 0.0;
    int editedNoteId = -1;
    int velocity = 127;
};
