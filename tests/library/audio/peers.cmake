# Peer libraries that only the audio tests link: libsndfile reads the WAV and
# AIFF files we write, and writes files for our readers, as an oracle.
if(TARGET audio_tests AND TARGET brevalune_sndfile_peer)
  target_link_libraries(audio_tests PRIVATE brevalune_sndfile_peer)
endif()
