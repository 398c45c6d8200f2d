# The edit window's time line: a 128-track edit painted whole, a one-minute
# view with waveforms, scroll, zoom and lasso steps, against cairo drawing the
# same rectangles and waveform columns.
pkg_check_modules(TIME_LINE_CAIRO REQUIRED IMPORTED_TARGET cairo)
brevalune_bench(time_line SOURCES ${CMAKE_CURRENT_LIST_DIR}/TimeLineBench.cpp
                ${CMAKE_SOURCE_DIR}/tests/support/WaveEditFixtures.cpp LIBS PkgConfig::TIME_LINE_CAIRO)
