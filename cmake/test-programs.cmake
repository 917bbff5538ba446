# The tests' own code is built without the optimiser: at -O2 it took three
# times as long to compile, while the code the tests exercise, in the
# libraries, keeps the build's own optimisation. GoogleTest's header, which
# every test file reads, is read once: the first test program compiles it,
# and the others take that one (a library is compiled for another kind of
# code, so it keeps its own).
function(vureroz_build_as_test_code target)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O0>")
  get_target_property(kind ${target} TYPE)
  get_property(first_program GLOBAL PROPERTY VUREROZ_FIRST_TEST_PROGRAM)
  if(kind STREQUAL "EXECUTABLE" AND first_program)
    target_precompile_headers(${target} REUSE_FROM ${first_program})
  else()
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector>)
    if(kind STREQUAL "EXECUTABLE")
      set_property(GLOBAL PROPERTY VUREROZ_FIRST_TEST_PROGRAM ${target})
    endif()
  endif()
endfunction()
