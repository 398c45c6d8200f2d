/*
 * Holds the state of one mouse gesture between its press, drag and release for the lanes of the
 * MIDI editor. The lanes share one tool object and partly the same fields, so a press handler has
 * to run before the drag handler of its lane and set what that one reads.
 */
#pragma once

#include "midi/MidiEditorTool.h"

class MidiNote;

/** Selects notes by click or lasso and moves them (ctrl leaves copies);
    sets velocities, controller values and moves sysex events in the other
    lanes. */
class MidiSelectionTool : public MidiEditorTool
{
public:
    static MidiSelectionTool* getInstance();
    ~MidiSelectionTool() override;

    void mouseDownOnNotes(MidiStrip&, int mods, int x, int y) override;
    void mouseDragOnNotes(MidiStrip&, int mods, int x, int y) override;
    void mouseUpOnNotes(MidiStrip&, int mods, int x, int y) override;
    void mouseDoubleClickOnNotes(MidiStrip&, int mods, int x, int y) override;

    void mouseDownOnVelocities(MidiStrip&, int mods, int x, int y) override;
    void mouseDragOnVelocities(MidiStrip&, int mods, int x, int y) override;

    void mouseDownOnControllers(MidiStrip&, int mods, int x, int y) override;
    void mouseDragOnControllers(MidiStrip&, int mods, int x, int y) override;
    void mouseUpOnControllers(MidiStrip&, int mods, int x, int y) override;
    void mouseMoveOnControllers(MidiStrip&, int mods, int x, int y) override;
    void mouseExitOnControllers(MidiStrip&, int mods, int x, int y) override;

    void mouseDownOnSysex(MidiStrip&, int mods, int x, int y) override;
    void mouseDragOnSysex(MidiStrip&, int mods, int x, int y) override;
    void mouseUpOnSysex(MidiStrip&, int mods, int x, int y) override;

    void paintOverEvents(MidiStrip&, VOKA::GraphicsContext&) override;
    VOKA::MouseCursor getMouseCursor(MidiStrip&, int, int) override;

    // True from a press on empty space until the release, even before the mouse has moved far
    // enough to count as a drag.
    bool isLassoActive() const noexcept { return lassoActive; }

private:
    MidiSelectionTool();

    // A selected note as it was at the press. Drag calls add the whole distance to these values.
    struct NoteDragOrigin
    {
        double startBeat, lengthInBeats;
        int noteNumber;
    };

    // Beat under the mouse at the press, for note and sysex drags alike.
    double downBeat = 0.0;
    int downNoteNumber = 0;
    bool pressedOnNote = false, noteWasSelected = false, dragged = false, lassoActive = false, toggleModifier = false;
    double lassoStartBeat = 0.0;
    int lassoStartNoteNumber = 0, lassoEndX = 0, lassoEndY = 0;
    int pressX = 0, pressY = 0;
    // Note that a velocity drag is tied to, or -1 when it sets the notes it passes.
    int velocityNoteId = -1;
    // In the order of the selected notes at the press, and emptied at the release.
    VOKA::Array<NoteDragOrigin> dragOrigins;
    VOKA::Array<int> selectionBeforeLasso; // note ids

    bool passedThreshold(int x, int y);
    void getLassoRectangle(MidiStrip&, int& x, int& y, int& w, int& h) const;
};
