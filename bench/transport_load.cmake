# The processor load the audio device reports (its cpuLoad) while the
# transport loops an edit of 32 wave tracks on the real clock, through the
# headless device's paced thread. A figure for the notes, with no peer.
brevalune_bench(transport_load SOURCES ${CMAKE_SOURCE_DIR}/bench/TransportLoadBench.cpp
                ${CMAKE_SOURCE_DIR}/tests/support/WaveEditFixtures.cpp)
