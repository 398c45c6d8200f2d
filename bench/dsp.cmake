# Our FFT against FFTW, our resampler against libsamplerate and soxr (speed
# and signal-to-noise ratio of a resampled sine), and the biquad's cost per
# sample.
pkg_check_modules(DSP_BENCH_PEERS REQUIRED IMPORTED_TARGET fftw3f samplerate soxr)
brevalune_bench(dsp
  SOURCES ${CMAKE_SOURCE_DIR}/bench/DspMainBench.cpp ${CMAKE_SOURCE_DIR}/bench/DspFFTBench.cpp
          ${CMAKE_SOURCE_DIR}/bench/DspResamplerBench.cpp ${CMAKE_SOURCE_DIR}/bench/DspBiquadBench.cpp
  LIBS brevalune_dsp PkgConfig::DSP_BENCH_PEERS)
