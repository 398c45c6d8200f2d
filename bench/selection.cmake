# Liveness tests of selectables and look-ups of audio elements by id, against
# the standard library's hash containers holding the same keys.
brevalune_bench(selection SOURCES ${CMAKE_CURRENT_LIST_DIR}/SelectionBench.cpp)
