brevalune_bench(core_text SOURCES ${CMAKE_SOURCE_DIR}/bench/CoreTextBench.cpp)
