# gtest_discover_tests for a cross build. The built-in one lists an executable's tests at build
# time and runs every test case as a process of its own; through an emulator (Wine) that is one
# slow start per case. Here each test executable is one test, run once with all its cases.
function(gtest_discover_tests target)
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
endfunction()

function(gtest_add_tests)
  cmake_parse_arguments(ARG "" "TARGET" "" ${ARGN})
  add_test(NAME ${ARG_TARGET} COMMAND ${ARG_TARGET} --gtest_brief=1)
endfunction()
