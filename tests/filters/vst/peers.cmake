# The plug-in host's tests join the filters suite; they need the scanner
# child and the test plug-ins built.
if(TARGET filters_tests)
  file(GLOB vst_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/filters/vst/*.cpp)
  target_sources(filters_tests PRIVATE ${vst_test_sources})
  target_compile_definitions(filters_tests PRIVATE
    BREVALUNE_VST_SCANNER="$<TARGET_FILE:brevalune-vst-scanner>"
    BREVALUNE_TEST_PLUGINS="${CMAKE_BINARY_DIR}/tests/plugins")
  add_dependencies(filters_tests brevalune-vst-scanner test_plugins)
endif()
# The application finds its scanner beside its own executable; a copy beside
# the tests lets them take that way too, with no scanner named.
if(TARGET filters_tests)
  add_custom_target(filters_tests_scanner_copy
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:brevalune-vst-scanner>
            $<TARGET_FILE_DIR:filters_tests>/brevalune-vst-scanner VERBATIM)
  add_dependencies(filters_tests_scanner_copy brevalune-vst-scanner)
  add_dependencies(filters_tests filters_tests_scanner_copy)
endif()
