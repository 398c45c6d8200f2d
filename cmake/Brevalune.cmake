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

# The tests' one bound on a wait for something bound to come lives in
# tests/support/WaitLimit.h; the time limits below are derived from it, so
# that a wait that really fails reports what it waited for instead of being
# killed as a bare "Timeout".
file(STRINGS ${CMAKE_SOURCE_DIR}/tests/support/WaitLimit.h BREVALUNE_WAIT_LIMIT_LINE
     REGEX "constexpr int waitLimitMs = [0-9]+;")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/tests/support/WaitLimit.h)
string(REGEX MATCH "[0-9]+" BREVALUNE_WAIT_LIMIT_MS "${BREVALUNE_WAIT_LIMIT_LINE}")
if(NOT BREVALUNE_WAIT_LIMIT_MS)
  message(FATAL_ERROR "tests/support/WaitLimit.h no longer says waitLimitMs as a number")
endif()
math(EXPR BREVALUNE_WAIT_LIMIT_SECONDS "(${BREVALUNE_WAIT_LIMIT_MS} + 999) / 1000")
# A failing wait runs to its limit after whatever the test did before it, and
# then the test still has to say why: twice the wait leaves room for both.
math(EXPR BREVALUNE_TEST_TIMEOUT "2 * ${BREVALUNE_WAIT_LIMIT_SECONDS}")

# brevalune_test_folder(<label> <folder under tests/> [LIBS ...] [TIMEOUT seconds])
# One GoogleTest executable per folder, labelled with the folder's name. Each
# test is ended after TIMEOUT seconds (BREVALUNE_TEST_TIMEOUT unless given):
# folders whose tests wait on other processes give more. A limit that a single
# wait could outlast is refused.
function(brevalune_test_folder label folder)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${BREVALUNE_TEST_TIMEOUT})
  endif()
  if(NOT ARG_TIMEOUT GREATER BREVALUNE_WAIT_LIMIT_SECONDS)
    message(FATAL_ERROR "${label}: a test limit of ${ARG_TIMEOUT} s is not above the ${BREVALUNE_WAIT_LIMIT_SECONDS} s "
                        "a single wait may take")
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
