# Warnings apply to our own targets only; third-party headers come in as system includes.
function(nivora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()
