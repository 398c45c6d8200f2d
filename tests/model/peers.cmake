# libsndfile reads the files the renderer writes, as an oracle.
if(TARGET model_tests AND TARGET brevalune_sndfile_peer)
  target_link_libraries(model_tests PRIVATE brevalune_sndfile_peer)
endif()
