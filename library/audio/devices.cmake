# The audio and MIDI devices stand on the platform layers.
target_link_libraries(voka_audio PUBLIC platform_audio platform_midi)
