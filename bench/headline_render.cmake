# The headline render: 32 tracks of 5-minute files, each through the
# equaliser, compressor, delay and reverb, rendered off-line to a 24-bit WAV
# on one core; against one sox per file into named pipes mixed by another
# sox, and against Ardour 7's exporter on a session of the same files with
# Ardour's own four effects (less its start-up). Prints multiples of real
# time, the ratios, our cost per effect kind and whether the render allocates
# once running. Installs sox and ardour when missing (apt-get, as root or by
# sudo -n); a peer that still cannot run is skipped.
brevalune_bench(headline_render
  SOURCES ${CMAKE_SOURCE_DIR}/bench/HeadlineRenderBench.cpp ${CMAKE_SOURCE_DIR}/tests/support/WaveEditFixtures.cpp
          ${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp)
