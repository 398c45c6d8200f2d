# The plug-ins the plug-in host's tests load: one source, a module per kind,
# written to tests/plugins/ in the build folder.
set(test_plugin_dir ${CMAKE_BINARY_DIR}/tests/plugins)
set(test_plugins)
foreach(entry IN ITEMS
    "Gain|1|" "Synth|2|TEST_PLUGIN_EXPORT_MAIN" "Tone|2|" "Shell|3|" "NullEntry|4|" "WrongMagic|5|"
    "Throwing|6|" "CrashOnOpen|7|" "HangOnOpen|8|" "DupA|1|TEST_PLUGIN_UID=0x42764470" "DupB|1|TEST_PLUGIN_UID=0x42764470"
    "Lab|9|")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 kind)
  list(GET parts 2 extra)
  set(target test_plugin_${name})
  add_library(${target} MODULE ${CMAKE_SOURCE_DIR}/tests/plugins/TestPlugin.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE TEST_PLUGIN_KIND=${kind} ${extra})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${test_plugin_dir} CXX_VISIBILITY_PRESET hidden)
  brevalune_warnings(${target})
  list(APPEND test_plugins ${target})
endforeach()
add_custom_target(test_plugins DEPENDS ${test_plugins})
