# The plug-in editor tests under the private Xvfb: the X11 window system is
# chosen for the whole process, so they have an executable of their own.
if(TARGET filters_vst_x11_tests)
  pkg_check_modules(VST_X11_X11 REQUIRED IMPORTED_TARGET x11)
  pkg_check_modules(VST_X11_XTST REQUIRED IMPORTED_TARGET xtst)
  target_link_libraries(filters_vst_x11_tests PRIVATE PkgConfig::VST_X11_X11 PkgConfig::VST_X11_XTST)
  target_compile_definitions(filters_vst_x11_tests PRIVATE
    BREVALUNE_VST_SCANNER="$<TARGET_FILE:brevalune-vst-scanner>"
    BREVALUNE_TEST_PLUGINS="${CMAKE_BINARY_DIR}/tests/plugins")
  add_dependencies(filters_vst_x11_tests brevalune-vst-scanner test_plugins)
endif()
