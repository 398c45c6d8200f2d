# The audio file operations "normalise" and "change sample rate" (44100 to
# 48000 Hz) on five minutes of stereo 24-bit WAV, against sox's "gain -n" and
# "rate -q 48000" on the same file.
brevalune_bench(file_operations SOURCES ${CMAKE_SOURCE_DIR}/bench/file_operations.cpp)
