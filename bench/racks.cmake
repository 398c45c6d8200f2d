# Racks: eight built-in effects in series inside one rack against the same
# eight in a filter list, one rack shared by four rack filters against four
# lists, and eight volumes at -1 dB in a rack against sox's eight vol -1dB on
# the same file (less sox's decoding). Without sox that peer is skipped.
find_program(BREVALUNE_SOX sox)
brevalune_bench(racks SOURCES ${CMAKE_SOURCE_DIR}/bench/RackBench.cpp)
if(BREVALUNE_SOX)
  target_compile_definitions(bench_racks PRIVATE BREVALUNE_SOX_PATH="${BREVALUNE_SOX}")
else()
  message(STATUS "bench_racks: sox not found, its peer will be skipped")
  target_compile_definitions(bench_racks PRIVATE BREVALUNE_SOX_PATH="")
endif()
