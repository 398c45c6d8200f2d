# Reading a 16-track standard MIDI file of 200 000 notes into MIDI lists,
# against libsmf loading the same file and walking every event; beside it,
# building the playback sequence of a 100 000-note clip.
pkg_check_modules(SMF REQUIRED IMPORTED_TARGET smf)
brevalune_bench(midi_file_import SOURCES ${CMAKE_SOURCE_DIR}/bench/MidiFileImportBench.cpp LIBS PkgConfig::SMF)
