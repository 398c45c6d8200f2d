# Filling and stroking paths into an ARGB buffer: our edge table and stroker against cairo.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
brevalune_bench(graphics_paths SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphics_paths.cpp LIBS PkgConfig::CAIRO)
