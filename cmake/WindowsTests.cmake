# The tests of the Windows cross build, run under Wine (the toolchain's emulator).
#
# Starting a Windows program under Wine costs far more than on Linux, so each test program
# is one CTest test here: gtest_discover_tests, which would start one Wine process to list
# the cases and one per case, is replaced by a single run of the whole program. The program
# still reports every case, and CTest shows its output when it fails.
#
# Every test needs the Wine prefix inside the build folder, made anew once per test run by
# the fixture below, so no run inherits another's registry or files.
add_test(NAME windows.wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --make-prefix)
set_tests_properties(windows.wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)

function(gtest_discover_tests target)
  cmake_parse_arguments(arg "" "" "PROPERTIES" ${ARGN})
  add_test(NAME windows.${target} COMMAND ${target})
  set_tests_properties(windows.${target} PROPERTIES FIXTURES_REQUIRED wine_prefix)
  # What a test program needs from CTest (a lock shared with another program) still holds.
  if(arg_PROPERTIES)
    set_tests_properties(windows.${target} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
