# The end-to-end test starts the real executable and drives a private Xvfb
# through the XTEST extension on a connection of its own.
if(TARGET misc_tests AND TARGET brevalune)
  pkg_check_modules(MISC_XTST REQUIRED IMPORTED_TARGET xtst)
  pkg_check_modules(MISC_X11 REQUIRED IMPORTED_TARGET x11)
  target_link_libraries(misc_tests PRIVATE PkgConfig::MISC_XTST PkgConfig::MISC_X11)
  target_compile_definitions(misc_tests PRIVATE BREVALUNE_EXECUTABLE="$<TARGET_FILE:brevalune>")
  add_dependencies(misc_tests brevalune)
endif()

# The sound-effect library builder is tested as the program a maintainer runs.
if(TARGET misc_tests AND TARGET brevalune-sfx-library)
  target_compile_definitions(misc_tests PRIVATE BREVALUNE_SFX_LIBRARY_EXECUTABLE="$<TARGET_FILE:brevalune-sfx-library>")
  add_dependencies(misc_tests brevalune-sfx-library)
endif()
