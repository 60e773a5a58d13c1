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
# Tests find the test data that is not ours (tests/pictures/data) through PELMARK_TESTDATA,
# the runtime folder the build assembles through PELMARK_RUNTIME_DIR (read it; a test that
# writes copies it into a temporary folder first), and include the helpers of tests/support as
# "support/name.h".
# END_TO_END: the binary's tests start programs of their own (pelmark-server, pelmark-hall, the
# client, an X server) and wait on the real clock. They run side by side with each other and
# with every other test, one -j slot each (most of their time is spent waiting on the server's
# clocks, not on a core), and start first (COST): they are the longest, and the short tests fill
# the slots around them. What makes that safe is in tests/e2e/CMakeLists.txt: each run's own
# display, ports and folders.
# SERIAL: the binary's tests run alone, for tests that share something that cannot be made their
# own (none today).
function(pelmark_test name)
  cmake_parse_arguments(ARG "END_TO_END;SERIAL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    PELMARK_TESTDATA="${PELMARK_TESTDATA_DIR}"
    PELMARK_RUNTIME_DIR="${PELMARK_RUNTIME_DIR}"
    PELMARK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_SERIAL)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES RUN_SERIAL TRUE ${PELMARK_TEST_PROPERTIES})
  elseif(ARG_END_TO_END)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${PELMARK_END_TO_END_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${PELMARK_TEST_PROPERTIES})
  endif()
endfunction()

# What every test gets from ctest: no session bus. A Qt program started without one on an X
# display has D-Bus start a bus for it through the display (dbus-x11's autolaunch), which
# outlives the test; an address that cannot exist (under /dev/null) gives it none. A test that
# needs a bus starts its own (dbus-run-session) and ends it.
set(PELMARK_TEST_ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/no-session-bus")
set(PELMARK_TEST_PROPERTIES ENVIRONMENT "${PELMARK_TEST_ENVIRONMENT}")
# What every end-to-end run gets from ctest (see END_TO_END above). Each run is a ctest test of
# its own (gtest_discover_tests), and a hung one ends at its TIMEOUT, which also ends what it
# started (tests/e2e/process.h): the longest took 86 s at ctest -j8 of the end-to-end runs (most
# of it the server's and the client's own clocks), so 600 s leaves a loaded machine room.
set(PELMARK_END_TO_END_PROPERTIES COST 1000 TIMEOUT 600 ${PELMARK_TEST_PROPERTIES})

# pelmark_bench(<name> SOURCES ... [LIBS ...]): one Google Benchmark binary (not a test).
function(pelmark_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  # The helpers the benchmarks share, bench/shared, as "shared/name.h".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_compile_definitions(${name} PRIVATE
    PELMARK_TESTDATA="${PELMARK_TESTDATA_DIR}"
    PELMARK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# Test data that is not ours (the public GIF suite) is kept in the repository, so a clone
# anywhere runs every test. A plain variable, so an old cache entry cannot point elsewhere.
set(PELMARK_TESTDATA_DIR "${PROJECT_SOURCE_DIR}/tests/pictures/data")

# The runtime folder the program runs from (runtime/runtime.cmake assembles it), and the
# shared folder beside it that holds the sound files.
set(PELMARK_RUNTIME_DIR "${CMAKE_BINARY_DIR}/runtime")
set(PELMARK_COMMON_DIR "${CMAKE_BINARY_DIR}/common")
