# Registers a GoogleTest program with CTest as one test per suite.
#
# A process per test would start a large sanitizer executable (and its shared libraries, its
# application object and its fonts) thousands of times; a process per program would make the
# slowest program the length of the run. A suite is the unit in between: its tests share their
# fixture's set-up, and CTest still names what failed.
#
# Nothing is run to find the suites. The file CTest includes reads the program's sources when CTest
# starts (a few milliseconds) and adds `<program>/<suite>` for each suite named by TEST, TEST_F,
# TEST_P, TYPED_TEST or TYPED_TEST_P there, so a new suite needs neither a configure nor a build
# step to be registered, and a program still linking cannot stop a run. The test main receives the
# suites found (NIVORA_TEST_SUITES) and fails when the program holds a suite that is not among
# them, so a suite the reading misses cannot silently go unrun.
#
# nivora_register_suites(<program> SOURCES <files...> [ENVIRONMENT <VAR=value>...]
#                        [FIXTURES <CTest fixtures required>...] [TIMEOUT <seconds>])
function(nivora_register_suites name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;ENVIRONMENT;FIXTURES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${NIVORA_TEST_TIMEOUT})
  endif()
  set(sources)
  foreach(source IN LISTS ARG_SOURCES)
    if(source MATCHES "\\.(cpp|cc|cxx)$")
      get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND sources ${absolute})
    endif()
  endforeach()
  set(environment QT_QPA_PLATFORM=offscreen ${ARG_ENVIRONMENT})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"include(\"${NIVORA_TEST_SUITES_SCRIPT}\")
nivora_add_suite_tests(
  PROGRAM \"$<TARGET_FILE:${name}>\"
  NAME \"${name}\"
  WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\"
  TIMEOUT ${ARG_TIMEOUT}
  SOURCES \"${sources}\"
  ENVIRONMENT \"${environment}\"
  FIXTURES \"${ARG_FIXTURES}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

set(NIVORA_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestSuitesAtRun.cmake)

# A suite's time-out: about twice the slowest suite's time on a machine whose every core is busy
# with other work, so that a hang costs minutes, not a quarter of an hour. A suite that needs more
# says so with TIMEOUT.
set(NIVORA_TEST_TIMEOUT 480)
