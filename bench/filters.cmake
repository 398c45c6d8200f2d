# The built-in filters against their peers in one program: the equaliser
# (four active bands), the low-pass and the pitch shifter on 60 s of 44.1 kHz
# stereo noise against sox's bass/equalizer/treble, lowpass and pitch, sox's
# decoding subtracted; then the sampler against fluidsynth rendering the same
# MIDI file with the same tone in a one-voice sound font, per voice-second at
# 8, 16 and 32 voices. bench/filters.sh
# installs the peers when missing; a peer that is not found is skipped.
find_program(BREVALUNE_SOX sox)
find_program(BREVALUNE_FLUIDSYNTH fluidsynth)
brevalune_bench(filters SOURCES ${CMAKE_SOURCE_DIR}/bench/FilterPeersBench.cpp
                ${CMAKE_SOURCE_DIR}/bench/FilterPeersSox.cpp ${CMAKE_SOURCE_DIR}/bench/FilterPeersSampler.cpp)
if(BREVALUNE_SOX)
  target_compile_definitions(bench_filters PRIVATE BREVALUNE_SOX_PATH="${BREVALUNE_SOX}")
else()
  target_compile_definitions(bench_filters PRIVATE BREVALUNE_SOX_PATH="")
endif()
if(BREVALUNE_FLUIDSYNTH)
  target_compile_definitions(bench_filters PRIVATE BREVALUNE_FLUIDSYNTH_PATH="${BREVALUNE_FLUIDSYNTH}")
else()
  target_compile_definitions(bench_filters PRIVATE BREVALUNE_FLUIDSYNTH_PATH="")
endif()
