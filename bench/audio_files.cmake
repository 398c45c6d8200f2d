# WAV reading and writing against libsndfile.
if(TARGET brevalune_sndfile_peer)
  brevalune_bench(audio_files SOURCES ${CMAKE_SOURCE_DIR}/bench/audio_files.cpp LIBS brevalune_sndfile_peer)
else()
  message(STATUS "bench_audio_files skipped: libsndfile (pkg-config sndfile) not found")
endif()
