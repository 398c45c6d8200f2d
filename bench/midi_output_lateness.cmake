# Real-clock lateness of the MIDI output device's sending thread over sixteenth
# notes at 120 bpm to a virtual destination, beside a plain thread that sleeps
# until each note is due.
brevalune_bench(midi_output_lateness SOURCES ${CMAKE_SOURCE_DIR}/bench/MidiOutputLatenessBench.cpp)
