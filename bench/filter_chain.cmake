# Five minutes of 44.1 kHz stereo through a volume & pan filter with a volume
# ramp and a level meter, in filter nodes, 512-sample blocks; against
# sox in.wav -n vol -6dB on the same file, less the time of sox in.wav -n
# (its decoding), in the same run. Without sox the peer is skipped.
find_program(BREVALUNE_SOX sox)
brevalune_bench(filter_chain SOURCES ${CMAKE_SOURCE_DIR}/bench/FilterChainBench.cpp)
if(BREVALUNE_SOX)
  target_compile_definitions(bench_filter_chain PRIVATE BREVALUNE_SOX_PATH="${BREVALUNE_SOX}")
else()
  message(STATUS "bench_filter_chain: sox not found, its peer will be skipped")
  target_compile_definitions(bench_filter_chain PRIVATE BREVALUNE_SOX_PATH="")
endif()
