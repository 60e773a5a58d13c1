# Helpers shared by every folder's CMakeLists.txt.

# pelmark_library(<name> SOURCES ... [LIBS ...]): the library of one src/ folder,
# target pelmark_<name>, with src/ as its include root.
function(pelmark_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(pelmark_${name} STATIC ${ARG_SOURCES})
  target_include_directories(pelmark_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(pelmark_${name} PUBLIC ${ARG_LIBS})
endfunction()

# pelmark_test(<name> SOURCES ... [LIBS ...]): one GoogleTest binary, registered with CTest.
# Tests find the shared test data through PELMARK_TESTDATA.
function(pelmark_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    PELMARK_TESTDATA="${PELMARK_TESTDATA_DIR}"
    PELMARK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# pelmark_bench(<name> SOURCES ... [LIBS ...]): one Google Benchmark binary (not a test).
function(pelmark_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    PELMARK_TESTDATA="${PELMARK_TESTDATA_DIR}"
    PELMARK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# The shared test data lives beside the repository and is read in place, never copied.
get_filename_component(_pelmark_shared "${PROJECT_SOURCE_DIR}/../shared/testdata" ABSOLUTE)
set(PELMARK_TESTDATA_DIR "${_pelmark_shared}" CACHE PATH "Folder of the shared test data")
