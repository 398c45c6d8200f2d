# Rebuilding a filter's timed parameter changes from three long sloped
# curves, against sampling the same curves and ordering them with
# std::stable_sort.
brevalune_bench(automation SOURCES ${CMAKE_CURRENT_LIST_DIR}/AutomationBench.cpp)
