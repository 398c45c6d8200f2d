#pragma once

/** The MIDI editor's pop-up toolbar. So far only its commands exist, so
    that the default key map binds them; they do nothing until the editor does. */
class MidiPopoutToolbar
{
public:
    /** Registers the toolbar's seven commands with the command table: three
        tools held by key state, two editor modes, the note echo and the
        toolbar's own visibility. */
    static void registerCommands();
};
