# Shared build helpers.

# tavre_add_tests([<dir>])
#
# Adds a component's tests directory (default: tests/ beside the calling CMakeLists.txt;
# a source directory such as foo/src passes ../tests) when TAVRE_TESTS is on and the
# directory has a CMakeLists.txt.  Everything that needs GoogleTest goes in there.
function(tavre_add_tests)
  if(NOT TAVRE_TESTS)
    return()
  endif()
  set(dir tests)
  if(ARGC GREATER 0)
    set(dir ${ARGV0})
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir} ${CMAKE_CURRENT_BINARY_DIR}/tests)
  endif()
endfunction()

# Test time-outs are given as the plain build needs them on a loaded machine; the
# sanitizer build runs the same tests several times slower, and gets four times as long.
# A test that runs out of time still fails.
if(TAVRE_SANITIZE)
  set(TAVRE_TEST_TIMEOUT_FACTOR 4)
else()
  set(TAVRE_TEST_TIMEOUT_FACTOR 1)
endif()

# tavre_test_timeout(<var> <seconds>): the time-out of this build for a test that needs
# <seconds> in the plain build.
function(tavre_test_timeout var seconds)
  math(EXPR scaled "${seconds} * ${TAVRE_TEST_TIMEOUT_FACTOR}")
  set(${var} ${scaled} PARENT_SCOPE)
endfunction()

# tavre_add_gtest(<name> SOURCES <files...> [LIBRARIES <targets...>] [DEFINITIONS <defs...>])
#
# Builds a GoogleTest program linked with the shared test main (each test runs in its own
# process and its own temporary working directory) and registers every test case with
# CTest.
function(tavre_add_gtest name)
  if(NOT TAVRE_TESTS)
    message(FATAL_ERROR "tavre_add_gtest(${name}) with TAVRE_TESTS off: add its directory "
                        "with tavre_add_tests(), or put it inside if(TAVRE_TESTS)")
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;DEFINITIONS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tavre_testmain GTest::gtest GTest::gmock ${ARG_LIBRARIES})
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  # The listing of the tests runs at build time, beside the rest of the build.
  tavre_test_timeout(discovery 60)
  tavre_test_timeout(timeout 120)
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT ${discovery}
    PROPERTIES TIMEOUT ${timeout} ${ARG_PROPERTIES})
endfunction()

# tavre_hidden_library(<target>): a shared library that exports only what its sources
# mark as visible.
function(tavre_hidden_library target)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
