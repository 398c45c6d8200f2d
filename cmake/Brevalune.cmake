# Shared build helpers. Every library folder globs its own sources so that
# adding a file never means touching a shared list.

# Our own targets only: third-party code never sees these flags.
# The last two mean nothing to C, and gcc rejects them there when run without
# ccache (which hides that warning): keep them to C++ sources.
set(BREVALUNE_WARNINGS -Wall -Wextra -Werror
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor> $<$<COMPILE_LANGUAGE:CXX>:-Wsuggest-override>)

function(brevalune_warnings target)
  target_compile_options(${target} PRIVATE ${BREVALUNE_WARNINGS})
endfunction()

# brevalune_library(<target> [DEPS <targets and libraries>...])
# Builds every .cpp of the current folder (not sub-folders) into a static library.
function(brevalune_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources AND NOT ARG_SOURCES)
    # A folder that is still empty builds as an empty library.
    set(empty ${CMAKE_BINARY_DIR}/generated/empty_${target}.cpp)
    file(WRITE ${empty} "")
    list(APPEND sources ${empty})
  endif()
  add_library(${target} STATIC ${sources} ${headers} ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  brevalune_warnings(${target})
endfunction()

# brevalune_test_folder(<label> <folder under tests/> [LIBS ...] [TIMEOUT seconds])
# One GoogleTest executable per folder, labelled with the folder's name. Each
# test is ended after TIMEOUT seconds (60 unless given): folders whose tests
# wait on other processes give more.
function(brevalune_test_folder label folder)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(exe ${label}_tests)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE brevalune_test_support ${ARG_LIBS} GTest::gtest GTest::gmock)
  # Tests that run helper scripts find them from here, whatever the working folder.
  target_compile_definitions(${exe} PRIVATE BREVALUNE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  brevalune_warnings(${exe})
  # ctest starts the program once per test: a position-dependent program
  # needs none of the millions of start-up relocations a sanitized one has.
  target_link_options(${exe} PRIVATE -no-pie)
  gtest_discover_tests(${exe}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS ${label} TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_TIMEOUT 120)
endfunction()
