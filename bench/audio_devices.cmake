# The audio callback wrapper's cost per block (deinterleave, call, interleave)
# against a plain memcpy of the same bytes, the floor any wrapper sits on.
brevalune_bench(audio_devices SOURCES ${CMAKE_SOURCE_DIR}/bench/AudioDevicesBench.cpp LIBS voka_audio)
