# The tests' own code is built without the optimiser: at -O2 it took three
# times as long to compile, while the code the tests exercise, in the
# libraries, keeps the build's own optimisation. GoogleTest's header, which
# every test file reads, is read once for each program.
function(vureroz_build_as_test_code target)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O0>")
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector>)
endfunction()
