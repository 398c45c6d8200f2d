#pragma once

#include "midi/MidiEditorTool.h"

/** Rubs out notes along its stroke (cutting those it only crosses in part)
    and controller events under it. */
class MidiEraserTool : public MidiEditorTool
{
public:
    static MidiEraserTool* getInstance();
    ~MidiEraserTool() override;

    void mouseDownOnNotes(MidiStrip&, int mods, int x, int y) override;
    void mouseDragOnNotes(MidiStrip&, int mods, int x, int y) override;
    void mouseUpOnNotes(MidiStrip&, int mods, int x, int y) override;

    void mouseDownOnControllers(MidiStrip&, int mods, int x, int y) override;
    void mouseDragOnControllers(MidiStrip&, int mods, int x, int y) override;
    void mouseUpOnControllers(MidiStrip&, int mods, int x, int y) override;

    VOKA::MouseCursor getMouseCursor(MidiStrip&, int, int) override;

private:
    MidiEraserTool();

    VOKA::MouseCursor eraserCursor;
    int lastX = 0, lastY = 0;
};
