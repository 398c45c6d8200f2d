#pragma once

// The three MIDI editing tools' icons as GIF data, made by
// tools/miditoolicons/make_midi_tool_icons.py.
extern const unsigned char midiSelectToolIcon[];
extern const int midiSelectToolIconSize;
extern const unsigned char midiPencilToolIcon[];
extern const int midiPencilToolIconSize;
extern const unsigned char midiEraserToolIcon[];
extern const int midiEraserToolIconSize;
