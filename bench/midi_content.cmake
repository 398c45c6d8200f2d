# Reading a standard MIDI file into MIDI lists against libsmf loading the same
# file and walking its events; beside it, building the playback sequence of a
# large MIDI clip.
pkg_check_modules(SMF IMPORTED_TARGET smf)
if(SMF_FOUND)
  brevalune_bench(midi_content SOURCES ${CMAKE_SOURCE_DIR}/bench/MidiContentBench.cpp LIBS PkgConfig::SMF)
else()
  message(STATUS "bench_midi_content skipped: libsmf (pkg-config smf) not found")
endif()
