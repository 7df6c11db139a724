# The test build runs everything under AddressSanitizer and UndefinedBehaviorSanitizer; any
# finding stops the process so that a test cannot pass over it.
if(NIVORA_SANITIZE)
  set(NIVORA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${NIVORA_SANITIZER_FLAGS})
  add_link_options(${NIVORA_SANITIZER_FLAGS})
endif()
# The test build is optimised with debug information (RelWithDebInfo). Tracking where each variable
# lives through the optimised code costs about a third of its compile time and serves only a
# debugger stepping through it; the sanitizers' reports need the lines and functions, which stay.
if(NIVORA_SANITIZE)
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-fno-var-tracking>)
endif()
# In that build the code under test is optimised as it ships; the tests' own sources (assertions,
# fixtures, gtest's templates) and the benchmarks, which that build only compiles so that they
# cannot rot, take -Og: it keeps them fast enough to run and debuggable, and compiles a test file
# in about 40% of the time -O2 takes, the larger share of the test command's cost.
set(NIVORA_TEST_SOURCE_OPTIMISATION "")
if(NIVORA_SANITIZE)
  set(NIVORA_TEST_SOURCE_OPTIMISATION $<$<CONFIG:RelWithDebInfo>:-Og>)
endif()
