# velmora_library(NAME SOURCES ... DEPENDS ...): one static library per source folder,
# included from the project root ("base/regex.hpp").
function(velmora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# velmora_test(NAME SOURCES ... DEPENDS ... [RUNNER script]): one GoogleTest binary; every case
# is its own ctest entry, run through the runner script when one is given.
function(velmora_test name)
  cmake_parse_arguments(ARG "" "RUNNER" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VELMORA_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  if(ARG_RUNNER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_RUNNER}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# velmora_bench(NAME SOURCES ... DEPENDS ...): one Google Benchmark binary.
function(velmora_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
