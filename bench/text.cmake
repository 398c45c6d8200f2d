# Drawing a paragraph of text into an ARGB image: our glyph cache and context
# against cairo_show_text with the same DejaVu Sans face.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
brevalune_bench(text SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextBench.cpp LIBS PkgConfig::CAIRO)
