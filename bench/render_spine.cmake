# The render spine (play-head, combining, mixer and fade nodes over 32 stereo
# sources) against sox mixing the same sources with the same fade, and
# against plain summing loops (the floor).
find_program(BREVALUNE_SOX sox)
if(BREVALUNE_SOX)
  brevalune_bench(render_spine SOURCES ${CMAKE_SOURCE_DIR}/bench/RenderSpineBench.cpp)
  target_compile_definitions(bench_render_spine PRIVATE BREVALUNE_SOX_PATH="${BREVALUNE_SOX}")
else()
  message(STATUS "bench_render_spine skipped: sox not found")
endif()
