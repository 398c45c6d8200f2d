# Each time-domain effect with its defaults on 60 s of 44.1 kHz stereo noise
# in 512-sample blocks, against the matching sox effect on the same file less
# sox's decoding time, in one run. Without sox the peers are skipped.
find_program(BREVALUNE_SOX sox)
brevalune_bench(time_domain_effects SOURCES ${CMAKE_SOURCE_DIR}/bench/TimeDomainEffectsBench.cpp)
if(BREVALUNE_SOX)
  target_compile_definitions(bench_time_domain_effects PRIVATE BREVALUNE_SOX_PATH="${BREVALUNE_SOX}")
else()
  target_compile_definitions(bench_time_domain_effects PRIVATE BREVALUNE_SOX_PATH="")
endif()
