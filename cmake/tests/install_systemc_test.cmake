# Installs BUILD_DIR into a fresh prefix under WORK_DIR and builds the SystemC example
# (PROGRAM_SOURCE, copied out of the source tree first) against the prefix twice: with
# the flags of `pkg-config --cflags --libs tavre-systemc`, and through find_package(Tavre)
# and Tavre::systemc.  Each program must run kt51 from the sample library that
# SAMPLE_LIBRARY_SCRIPT lays out and print the POUT sequence and the HALT of the
# in-tree example's GOLDEN output.
#
# Then the example in the comment of the installed zsc_TavreModel.h (its first indented
# block), taken from the header as it stands, compiled with HEADER_EXAMPLE_MAIN around it
# and run for 10 us: it must finish, without the warning of an activation that ran out
# of wake-up evaluations, and note each unbound output that changes once, by name.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

# The lines that show kt51's program: every output change and the note of its halt.
function(program_lines out text)
  string(REPLACE "\n" ";" lines "${text}")
  list(FILTER lines INCLUDE REGEX " POUT=| HALT at ")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(expect_program_run program)
  run(output ${CMAKE_COMMAND} -E chdir ${WORK_DIR}
      ${CMAKE_COMMAND} -E env --unset=KVL_COMMAND --unset=KVL_PATH --unset=KVL_CONFIG
      KVL_HOME=${library} SYSTEMC_DISABLE_COPYRIGHT_MESSAGE=1 ${program})
  program_lines(lines "${output}")
  if(NOT lines STREQUAL expected)
    message(FATAL_ERROR "${program} did not run kt51 as the example does:\n${output}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(source ${WORK_DIR}/source)
set(library ${WORK_DIR}/library)
file(REMOVE_RECURSE ${WORK_DIR})
run(ignored ${CMAKE_COMMAND} -E env --unset=DESTDIR ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(COPY ${PROGRAM_SOURCE}/ DESTINATION ${source})
run(ignored sh ${SAMPLE_LIBRARY_SCRIPT} ${BUILD_DIR} ${library})
file(READ ${GOLDEN} golden)
program_lines(expected "${golden}")

# pkg-config.
run(flags ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig pkg-config --cflags --libs tavre-systemc)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(ignored ${CXX} -std=c++17 -Wall -Wextra -Werror ${source}/kt51_systemc.cpp ${flags} -o ${WORK_DIR}/kt51-pkg-config)
expect_program_run(${WORK_DIR}/kt51-pkg-config)

# find_package(Tavre) and Tavre::systemc.
run(ignored ${CMAKE_COMMAND} -S ${source} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror")
run(ignored ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
expect_program_run(${WORK_DIR}/build/kt51_systemc)

# The header's example.
file(READ ${prefix}/include/tavre/systemc/zsc_TavreModel.h header)
string(REGEX MATCH "(\n \\*     [^\n]*)+" example "${header}")
string(REGEX REPLACE "\n \\*     " "\n" example "${example}")
if(NOT example MATCHES "ZSC_TavreModel\\(")
  message(FATAL_ERROR "no example module in the comment of zsc_TavreModel.h:\n${example}")
endif()
set(example_dir ${WORK_DIR}/header-example)
file(WRITE ${example_dir}/header_example.inc "${example}\n")
run(ignored ${CXX} -std=c++17 -Wall -Wextra -Werror -I${example_dir} ${HEADER_EXAMPLE_MAIN} ${flags}
    -o ${example_dir}/header_example)
# A generous limit: a run that warns takes over ten seconds, a right one a fraction of one.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=KVL_COMMAND --unset=KVL_PATH --unset=KVL_CONFIG
                KVL_HOME=${library} SYSTEMC_DISABLE_COPYRIGHT_MESSAGE=1 ${example_dir}/header_example
                TIMEOUT 120 RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "(^|\n)stopped at 10 us\n")
  message(FATAL_ERROR "the header's example did not run 10 us (${result}):\n${output}")
endif()
if(output MATCHES "wake-ups still due")
  message(FATAL_ERROR "the header's example ran out of wake-up evaluations:\n${output}")
endif()
string(REGEX MATCHALL "Unexpected output port id: [^\n]*" notes "${output}")
list(SORT notes)
set(expected_notes "Unexpected output port id: 11 (POUT)" "Unexpected output port id: 19 (SYNC)"
    "Unexpected output port id: 20 (TMR)" "Unexpected output port id: 22 (PIO)")
if(NOT notes STREQUAL expected_notes)
  message(FATAL_ERROR "the header's example did not name each unbound output once:\n${output}")
endif()
