# Inserting 25 and 250 tracks (a pasted track set, and a paste aimed far below
# the last track): the larger against ten times the smaller, linear at 1.
brevalune_bench(track_insert SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrackInsertBench.cpp)
