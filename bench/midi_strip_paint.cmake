# The MIDI strip in editing mode over a clip of 100 000 notes: one 400-pixel
# strip painted zoomed in and zoomed out, against the 60 fps budget. No outside
# program draws these strips, so the rows have no peer.
brevalune_bench(midi_strip_paint SOURCES ${CMAKE_CURRENT_LIST_DIR}/MidiStripPaintBench.cpp)
