# Recording: 16 stereo wave inputs x 60 s in 512-sample blocks through
# processInputBlock and the recording thread into 24-bit WAV files, against
# libsndfile writing the same blocks into 16 files from one thread. Prints the
# ratio of the wall times and the audio side's mean and worst time per block.
if(TARGET brevalune_sndfile_peer)
  brevalune_bench(recording SOURCES ${CMAKE_SOURCE_DIR}/bench/RecordingBench.cpp LIBS brevalune_sndfile_peer)
else()
  message(STATUS "bench_recording skipped: libsndfile (pkg-config sndfile) not found")
endif()
