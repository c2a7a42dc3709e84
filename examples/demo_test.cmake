# Runs the demo (scripts/demo.sh) with its library tree in DEMO_LIBRARY and compares what
# the example host prints, from its session on, with EXPECTED: the lines before name
# the machine's paths.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DEMO_LIBRARY=${DEMO_LIBRARY} sh ${DEMO_SCRIPT} ${BUILD_DIR}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the demo failed (${result}):\n${output}${errors}")
endif()
string(FIND "${output}" "tvx_Session_Begin" start)
if(start LESS 0)
  message(FATAL_ERROR "the demo began no session:\n${output}${errors}")
endif()
string(SUBSTRING "${output}" ${start} -1 output)
file(READ ${EXPECTED} expected)
if(NOT output STREQUAL expected)
  file(WRITE ${DEMO_LIBRARY}.out "${output}")
  message(FATAL_ERROR "the demo printed something else (written to ${DEMO_LIBRARY}.out):\n${output}")
endif()
