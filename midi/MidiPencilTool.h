/*
 * Declares the pencil's mouse handlers and the little state that must survive from a press to the
 * drags after it, shared by all strips through one instance.
 */
#pragma once

#include "midi/MidiEditorTool.h"

/** Draws single notes, or reshapes one from the end farther from the press;
    sets one velocity, draws controller steps and adds sysex events. */
class MidiPencilTool : public MidiEditorTool
{
public:
    static MidiPencilTool* getInstance();
    ~MidiPencilTool() override;

    void mouseDownOnNotes(MidiStrip&, int mods, int x, int y) override;
    void mouseDragOnNotes(MidiStrip&, int mods, int x, int y) override;
    void mouseUpOnNotes(MidiStrip&, int mods, int x, int y) override;

    void mouseDownOnVelocities(MidiStrip&, int mods, int x, int y) override;
    void mouseDragOnVelocities(MidiStrip&, int mods, int x, int y) override;

    void mouseDownOnControllers(MidiStrip&, int mods, int x, int y) override;
    void mouseDragOnControllers(MidiStrip&, int mods, int x, int y) override;
    void mouseUpOnControllers(MidiStrip&, int mods, int x, int y) override;
    void mouseMoveOnControllers(MidiStrip&, int mods, int x, int y) override;
    void mouseExitOnControllers(MidiStrip&, int mods, int x, int y) override;

    void mouseDownOnSysex(MidiStrip&, int mods, int x, int y) override;
    void mouseUpOnSysex(MidiStrip&, int mods, int x, int y) override;

    VOKA::MouseCursor getMouseCursor(MidiStrip&, int x, int y) override;

private:
    MidiPencilTool();

    /* The end of the note that stays put while the other follows the mouse, in beats. */
    double anchorBeat = 0.0;
    /* -1 while a new note is being drawn. */
    int editedNoteId = -1;
    int velocity = 127;
    /* -1 when the press missed every bar; drags then look for a note under the pointer. */
    int velocityNoteId = -1;
    VOKA::MouseCursor pencilCursor;
};
