# The test build runs everything under AddressSanitizer and UndefinedBehaviorSanitizer; any
# finding stops the process so that a test cannot pass over it.
if(NIVORA_SANITIZE)
  set(NIVORA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${NIVORA_SANITIZER_FLAGS})
  add_link_options(${NIVORA_SANITIZER_FLAGS})
endif()
