# The ReWire tests load the stand-in library the build puts beside the application.
if(TARGET filters_rewire_tests AND TARGET brevalune_rewire_standin)
  add_dependencies(filters_rewire_tests brevalune_rewire_standin)
  target_compile_definitions(filters_rewire_tests PRIVATE
    BREVALUNE_REWIRE_STANDIN="$<TARGET_FILE:brevalune_rewire_standin>")
endif()
