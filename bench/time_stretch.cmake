# The time-stretcher's three modes, reading and writing WAV through AudioFile,
# against sox's tempo effect on the same file.
brevalune_bench(time_stretch SOURCES ${CMAKE_SOURCE_DIR}/bench/time_stretch.cpp)
