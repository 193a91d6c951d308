# The Windows build is a Release build (-O3) for the programs it ships; its test programs'
# own files are compiled at -O1, which cuts their compile time by a quarter (measured on
# run_test.cpp and carry_over_test.cpp: 32 and 31 s of CPU at -O3, 24 and 22 s at -O1).
# What they test, the libraries, stays at -O3, and every test still runs.
function(zelm_test_optimization target)
  if(WIN32 AND CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# The test programs share one precompiled header (ZELM_TEST_PCH, on by default): GoogleTest,
# GoogleMock, the JSON library and the standard headers most tests include, parsed once per
# build tree instead of once per test file. It is built by the target zelm-test-pch, whose
# compile options are those of every test program, as the compiler accepts a precompiled
# header only under the options it was made with (-Winvalid-pch says when it does not).
# Each test file still includes what it uses, so every file also compiles without it.
option(ZELM_TEST_PCH "Compile the test programs with one shared precompiled header" ON)
# Each test program is also compiled as one translation unit (ZELM_TEST_UNITY, on by
# default): the files of a folder then share the instances of GoogleTest's, the JSON
# library's and the standard library's templates, which are made, instrumented by the
# sanitizers and optimized once per program instead of once per file; a folder of several
# files compiles in about half the processor time. So the files of one folder keep their
# file-local helpers apart (a namespace named after the file where two would meet).
# Whoever edits one test file over and over can turn it off in their build tree
# (-DZELM_TEST_UNITY=OFF): then only that file is compiled again.
option(ZELM_TEST_UNITY "Compile each test program as one translation unit" ON)
function(zelm_test_precompiled_header)
  if(NOT ZELM_TEST_PCH OR TARGET zelm-test-pch)
    return()
  endif()
  set(empty ${PROJECT_BINARY_DIR}/zelm-test-pch.cpp)
  file(CONFIGURE OUTPUT ${empty} CONTENT "// The precompiled header's own translation unit.\n")
  add_library(zelm-test-pch OBJECT ${empty})
  zelm_warnings(zelm-test-pch)
  target_link_libraries(zelm-test-pch PRIVATE GTest::gtest GTest::gmock nlohmann_json::nlohmann_json
    Threads::Threads)
  target_compile_definitions(zelm-test-pch PRIVATE ZELM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZELM_BINARY_DIR="${PROJECT_BINARY_DIR}" ZELM_EXE_SUFFIX="${CMAKE_EXECUTABLE_SUFFIX}")
  zelm_test_optimization(zelm-test-pch)
  target_precompile_headers(zelm-test-pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp>
    <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <filesystem> <fstream> <functional>
    <limits> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread>
    <vector>)
endfunction()

# Each GoogleTest suite of a test program is one CTest test (named <prefix>:<suite>, as
# core-learning:LearningTest), which runs the program with --gtest_filter=<suite>.*: the
# suite's cases run one after another in one process. A process of a sanitizer build costs
# about a fifth of a second before and after its first case (the sanitizers set up their
# records of every global of the program, and the leak check at its end scans its data),
# which a process per case paid some two thousand times per run, for about a third of the
# tests' processor time. The suites are listed from the program when it is linked
# (cmake/zelm_test_suites.cmake); `ctest -R` picks suites, and a single case runs as
# `<program> --gtest_filter=Suite.Case`.
set(ZELM_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/zelm_test_suites.cmake)
function(zelm_add_test_suites target prefix)
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${ctest_file}
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}> -D TEST_NAME_PREFIX=${prefix}
      -D TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR} -D CTEST_FILE=${ctest_file} -P ${ZELM_TEST_SUITES_SCRIPT}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Every folder <root>/tests/<name>/ with .cpp files becomes one GoogleTest binary,
# zelm-test-<prefix>-<name>, linked against the given libraries.
# The ThreadSanitizer build only takes the folders where threads meet: those holding a file
# named "threads.txt" (which says what races they try).
# Folders named in ZELM_TEST_FOLDERS_SKIPPED (set where the call is made) are left out: the
# Windows build skips those whose peers have no Windows side yet.
# Within a folder, files ending in _posix_test.cpp hold the cases that stand on POSIX calls
# alone and are built on Linux only; files ending in _win32_test.cpp are their Windows peers.
function(zelm_test_folders prefix tests_root)
  zelm_test_precompiled_header()
  file(GLOB children LIST_DIRECTORIES true ${tests_root}/*)
  foreach(dir ${children})
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(name ${dir} NAME)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(WIN32)
      list(FILTER srcs EXCLUDE REGEX "_posix_test\\.cpp$")
    else()
      list(FILTER srcs EXCLUDE REGEX "_win32_test\\.cpp$")
    endif()
    if(NOT srcs)
      continue()
    endif()
    if(ZELM_TSAN AND NOT EXISTS ${dir}/threads.txt)
      continue()
    endif()
    if(name IN_LIST ZELM_TEST_FOLDERS_SKIPPED)
      continue()
    endif()
    set(target zelm-test-${prefix}-${name})
    add_executable(${target} ${srcs})
    zelm_warnings(${target})
    target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    target_include_directories(${target} PRIVATE ${tests_root} ${dir})
    if(TARGET zelm-test-pch)
      target_precompile_headers(${target} REUSE_FROM zelm-test-pch)
    endif()
    zelm_test_optimization(${target})
    if(ZELM_TEST_UNITY)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    endif()
    # ZELM_EXE_SUFFIX ends the names of the programs the tests start (".exe" on Windows).
    target_compile_definitions(${target} PRIVATE ZELM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      ZELM_BINARY_DIR="${PROJECT_BINARY_DIR}" ZELM_EXE_SUFFIX="${CMAKE_EXECUTABLE_SUFFIX}")
    if(CMAKE_CROSSCOMPILING)
      # Listing the cases would start every program under the emulator at build time:
      # the cross-build runs each program as one test.
      add_test(NAME ${target} COMMAND ${target})
      set_tests_properties(${target} PROPERTIES TIMEOUT 600)
    else()
      zelm_add_test_suites(${target} ${prefix}-${name})
    endif()
  endforeach()
endfunction()

# Leaves the named GoogleTest cases (Suite.Case, ...) out of a cross-built test program's
# run: for the few cases that stand on what only the other system has. The caller says why.
function(zelm_skip_test_cases target)
  if(NOT TARGET ${target} OR NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  list(JOIN ARGN ":" cases)
  set_property(TEST ${target} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${cases}")
endfunction()
