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
