# 60 s through the pumped headless audio device: four stereo wave outputs on
# eight channels, each a memory source under a play-head node, metered and
# dithered to 16 bits; against sox -M merging the same four sources into one
# eight-channel 16-bit stream with dither. Without sox the peer is skipped
# (and the program says so).
find_program(BREVALUNE_SOX sox)
brevalune_bench(device_callback SOURCES ${CMAKE_SOURCE_DIR}/bench/DeviceCallbackBench.cpp)
if(BREVALUNE_SOX)
  target_compile_definitions(bench_device_callback PRIVATE BREVALUNE_SOX_PATH="${BREVALUNE_SOX}")
else()
  message(STATUS "bench_device_callback: sox not found, its peer will be skipped")
  target_compile_definitions(bench_device_callback PRIVATE BREVALUNE_SOX_PATH="")
endif()
