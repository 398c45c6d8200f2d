# 60 s of stereo through the plug-in filter (DragonflyRoomReverb, and an
# in-process gain plug-in) at 64, 256 and 1024-sample blocks, against the
# plug-in's own processing call on the same buffers; and a 2048-event block
# through the event sort against a restarting bubble sort.
brevalune_bench(vst_host SOURCES ${CMAKE_SOURCE_DIR}/bench/VstHostBench.cpp)
