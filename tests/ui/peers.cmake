# The main window's tests open edits holding plug-in filters: they need the
# scanner child and the test plug-ins built.
if(TARGET ui_tests)
  target_compile_definitions(ui_tests PRIVATE
    BREVALUNE_VST_SCANNER="$<TARGET_FILE:brevalune-vst-scanner>"
    BREVALUNE_TEST_PLUGINS="${CMAKE_BINARY_DIR}/tests/plugins")
  add_dependencies(ui_tests brevalune-vst-scanner test_plugins)
endif()
