# Rendering an edit of 32 stereo 60 s tracks into one 16-bit WAV file with
# Renderer::renderTracks (paced, and with its pauses off), against sox mixing
# the same files (-m with -v 1 before every input) and, when it is installed,
# Ardour's exporter on a session of the same regions. The fixture generator
# of the transport tests is compiled in.
brevalune_bench(offline_render SOURCES ${CMAKE_SOURCE_DIR}/bench/OfflineRenderBench.cpp
                ${CMAKE_SOURCE_DIR}/tests/support/WaveEditFixtures.cpp)
