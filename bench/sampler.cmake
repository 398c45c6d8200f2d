# The sampler holding 8, 16 and 32 voices for 60 s, against fluidsynth
# rendering the same MIDI file with the TimGM6mb sound font, as time per
# voice-second (each side less its time for the same file without notes).
# Without fluidsynth or the sound font the peer is skipped.
find_program(BREVALUNE_FLUIDSYNTH fluidsynth)
brevalune_bench(sampler SOURCES ${CMAKE_SOURCE_DIR}/bench/SamplerBench.cpp)
if(BREVALUNE_FLUIDSYNTH)
  target_compile_definitions(bench_sampler PRIVATE BREVALUNE_FLUIDSYNTH_PATH="${BREVALUNE_FLUIDSYNTH}")
else()
  target_compile_definitions(bench_sampler PRIVATE BREVALUNE_FLUIDSYNTH_PATH="")
endif()
