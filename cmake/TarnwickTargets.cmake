# Helpers that give every library, test suite, fuzzer and benchmark the same shape.

# tw_add_library(NAME SOURCES... DEPENDS...): a static library of one subsystem.
function(tw_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# tw_add_test_suite(NAME SOURCES... DEPENDS... [TIMEOUT SECONDS]): a GoogleTest executable registered with
# CTest; TIMEOUT gives each of its tests a limit of its own instead of ctest's default.
# Tests find the sources, the shared fixtures and the built tools through the generated "TestPaths.h".
function(tw_add_test_suite name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_BINARY_DIR}/tests/generated)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} tw_testsupport GTest::gtest GTest::gtest_main)
  if(ARG_TIMEOUT)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# tw_add_fuzzer(NAME SOURCES... DEPENDS...): a libFuzzer target. Outside the fuzz preset it is linked with a
# small driver that replays the files of fuzz/corpus/NAME, and that replay runs as a test (windows_replay.NAME
# in the Windows build, run under Wine).
function(tw_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  if(TW_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    set(test_name ${name}.corpus)
    if(WIN32)
      set(test_name windows_replay.${name})
    endif()
    add_test(NAME ${test_name} COMMAND ${name} ${TW_HOST_ROOT}${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
endfunction()

# tw_add_benchmark(NAME SOURCES... DEPENDS...): a Google Benchmark executable, run on demand.
function(tw_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
