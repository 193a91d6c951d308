# Run after a test program is linked (cmake -P, see zelm_add_test_suites in zelm_tests.cmake):
# lists the program's cases and writes the CTest file that adds one test per GoogleTest suite,
# run as the program with --gtest_filter=<suite>.*.
#
#   -D TEST_EXECUTABLE=...  the program
#   -D TEST_NAME_PREFIX=... the tests' names begin with it (core-learning: core-learning:LearningTest)
#   -D TEST_WORKING_DIR=... where the tests run
#   -D CTEST_FILE=...       the file written
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${listed}):\n${listing}\n${listing_errors}")
endif()

# The listing: a suite's line ("Suite." or "Prefix/Suite/0.  # TypeParam = ...") and below it
# its cases, each indented by two spaces. A suite all of whose cases are disabled runs nothing.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^  ")
    string(STRIP "${line}" case)
    if(suite AND NOT suite MATCHES "^DISABLED_" AND NOT case MATCHES "^DISABLED_")
      list(APPEND suites "${suite}")
    endif()
  elseif(line MATCHES "^([^ #]+)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
  else()
    set(suite "")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

set(script "")
foreach(suite IN LISTS suites)
  set(name "${TEST_NAME_PREFIX}:${suite}")
  string(APPEND script
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] TIMEOUT 600)\n")
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test case")
endif()
file(WRITE "${CTEST_FILE}" "${script}")
