# 60 s of stereo through the plug-in filter (DragonflyRoomReverb, and an
# in-process gain plug-in) at 64, 256 and 1024-sample blocks, against the
# plug-in's own processing call on the same buffers; and a 2048-event block
# through the event sort against a restarting bubble sort; and the first
# plug-in scan of the installed plug-ins, several files at once against one at
# a time.
brevalune_bench(vst_host SOURCES ${CMAKE_SOURCE_DIR}/bench/VstHostBench.cpp)
if(TARGET brevalune-vst-scanner)
  target_compile_definitions(bench_vst_host PRIVATE BREVALUNE_VST_SCANNER="$<TARGET_FILE:brevalune-vst-scanner>")
  add_dependencies(bench_vst_host brevalune-vst-scanner)
endif()
