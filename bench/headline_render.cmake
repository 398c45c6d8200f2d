# The headline render: 32 tracks of 5-minute files, each through the
# equaliser, compressor, delay and reverb, rendered off-line to a 24-bit WAV
# on one core; against one sox per file into named pipes mixed by another
# sox. Prints multiples of real time, the ratios, our cost per effect kind and
# whether the render allocates once running. Without sox the peer is skipped.
brevalune_bench(headline_render
  SOURCES ${CMAKE_SOURCE_DIR}/bench/HeadlineRenderBench.cpp ${CMAKE_SOURCE_DIR}/tests/support/WaveEditFixtures.cpp
          ${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp)
