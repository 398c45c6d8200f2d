# The four-band equaliser with every band active on 60 s of 44.1 kHz stereo
# noise against sox's bass/equalizer/treble at the same settings, sox's
# decoding subtracted, after checking both give the same output. Without sox
# the peer is skipped.
find_program(BREVALUNE_SOX sox)
brevalune_bench(equaliser SOURCES ${CMAKE_SOURCE_DIR}/bench/EqualiserBench.cpp)
if(BREVALUNE_SOX)
  target_compile_definitions(bench_equaliser PRIVATE BREVALUNE_SOX_PATH="${BREVALUNE_SOX}")
else()
  target_compile_definitions(bench_equaliser PRIVATE BREVALUNE_SOX_PATH="")
endif()
