# Run by CTest when it starts (through the include files nivora_register_suites writes): reads a
# test program's sources and adds one CTest test per GoogleTest suite found there.

function(nivora_add_suite_tests)
  cmake_parse_arguments(ARG "" "PROGRAM;NAME;WORKING_DIRECTORY;TIMEOUT" "SOURCES;ENVIRONMENT;FIXTURES" ${ARGN})
  if(NOT EXISTS "${ARG_PROGRAM}")
    # Not built (yet): one test that says so, rather than a run that silently lacks the program.
    add_test("${ARG_NAME}/NOT_BUILT" "${ARG_PROGRAM}")
    return()
  endif()
  set(suites)
  set(macro "^[ \t]*(TYPED_TEST_P|TYPED_TEST|TEST_P|TEST_F|TEST)\\([ \t]*([A-Za-z_][A-Za-z_0-9]*)")
  foreach(source IN LISTS ARG_SOURCES)
    file(STRINGS "${source}" lines REGEX "${macro}")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "${macro}" match "${line}")
      set(suite "${CMAKE_MATCH_2}")
      if(NOT DEFINED count_${suite})
        set(count_${suite} 0)
        list(APPEND suites ${suite})
      endif()
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endforeach()
  endforeach()
  string(REPLACE ";" "," known "${suites}")
  foreach(suite IN LISTS suites)
    set(test "${ARG_NAME}/${suite}")
    # A plain suite, the instances of a parameterised one (Prefix/Suite.Test/N) and a typed one
    # (Suite/N.Test, or Prefix/Suite/N.Test).
    add_test("${test}" "${ARG_PROGRAM}" "--gtest_filter=${suite}.*:*/${suite}.*:${suite}/*:*/${suite}/*")
    # Longer suites first: with no timings from an earlier run, CTest starts the highest cost first,
    # so a long suite does not begin last and hold up the end of the run.
    set_tests_properties("${test}" PROPERTIES
      WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
      TIMEOUT ${ARG_TIMEOUT}
      COST ${count_${suite}}
      ENVIRONMENT "${ARG_ENVIRONMENT};NIVORA_TEST_SUITES=${known}")
    if(ARG_FIXTURES)
      set_tests_properties("${test}" PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
    endif()
  endforeach()
endfunction()
