# Reading the raw-float and WAV formats through AudioFile against libsndfile;
# FLAC and Ogg-Vorbis encoding and decoding against the flac and oggenc programs.
if(TARGET brevalune_sndfile_peer)
  brevalune_bench(audio_codecs SOURCES ${CMAKE_SOURCE_DIR}/bench/audio_codecs.cpp LIBS brevalune_sndfile_peer)
else()
  message(STATUS "bench_audio_codecs skipped: libsndfile (pkg-config sndfile) not found")
endif()
