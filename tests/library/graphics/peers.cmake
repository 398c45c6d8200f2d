# Peer libraries that only the graphics tests link: giflib decodes the same
# GIF files as our own decoder, as an oracle.
if(TARGET graphics_tests)
  find_package(GIF REQUIRED)
  target_link_libraries(graphics_tests PRIVATE GIF::GIF)
endif()
