# Installs BUILD_DIR into a fresh prefix under WORK_DIR, checks the session library's
# names, and builds and runs the linked host (HOST_SOURCE) against the prefix twice:
# compiled with the flags of `pkg-config --cflags --libs tavre`, and through
# find_package(Tavre).  Each host must run kt51 to its end with the library tree
# installed with the library.

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

function(expect_host_run host)
  run(output ${CMAKE_COMMAND} -E env --unset=KVL_HOME --unset=KVL_COMMAND ${ARGN} ${host})
  if(NOT output MATCHES "HALT at 296500 ps, POUT=0x42$")
    message(FATAL_ERROR "${host} did not run kt51 to its end:\n${output}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(ignored ${CMAKE_COMMAND} -E env --unset=DESTDIR ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The real file carries the version, its SONAME the major number; the unversioned name
# in the prefix and in the library tree lead to that same file.
set(real ${prefix}/lib/libtavre.so.${VERSION})
run(dynamic readelf -d ${real})
if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[libtavre\\.so\\.${VERSION_MAJOR}\\]")
  message(FATAL_ERROR "${real} lacks the SONAME libtavre.so.${VERSION_MAJOR}:\n${dynamic}")
endif()
foreach(name lib/libtavre.so lib/libtavre.so.${VERSION_MAJOR} lib/tavre/lib/x86_linux.lib/libtavre.so)
  file(REAL_PATH ${prefix}/${name} resolved)
  if(NOT resolved STREQUAL real)
    message(FATAL_ERROR "${name} leads to ${resolved}, not ${real}")
  endif()
endforeach()
foreach(file include/tavre/tavre.h lib/tavre/models/kt51/x86_linux/kt51.so lib/tavre/bin lib/tavre/doc lib/tavre/lib/bin)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the prefix lacks ${file}")
  endif()
endforeach()

# The administration tool: in <prefix>/bin, and its release in the library tree behind
# the link the tree's version data names.  The installed tree has no kit directory and
# no zip programs, so an export from it is refused, naming what the tree lacks.
set(tool_release ${prefix}/lib/tavre/lib/x86_linux.lib/vx_admin02046)
foreach(program ${prefix}/bin/vx_admin ${tool_release})
  if(NOT EXISTS ${program} OR IS_SYMLINK ${program} OR IS_DIRECTORY ${program})
    message(FATAL_ERROR "the prefix lacks the program ${program}")
  endif()
endforeach()
file(REAL_PATH ${prefix}/lib/tavre/lib/x86_linux.lib/vx_admin resolved)
if(NOT resolved STREQUAL tool_release)
  message(FATAL_ERROR "lib/tavre/lib/x86_linux.lib/vx_admin leads to ${resolved}, not ${tool_release}")
endif()
run(version ${prefix}/bin/vx_admin -v)
if(NOT version MATCHES "Version: 02046")
  message(FATAL_ERROR "${prefix}/bin/vx_admin -v printed:\n${version}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env KVL_HOME=${prefix}/lib/tavre --unset=KVL_PATH --unset=KVL_CONFIG
                        ${prefix}/bin/vx_admin -export -o ${WORK_DIR}/image kt51
                RESULT_VARIABLE status OUTPUT_VARIABLE refusal ERROR_VARIABLE refusal)
set(lib_dir ${prefix}/lib/tavre/lib/x86_linux.lib)
set(expected "Error: Source KVL_HOME directory is not exportable\nThe library lacks a kit directory (obi_kit, \
dravik_kit, qtr or ruzd), the zip program (vx_zip in ${lib_dir}) and the unzip program (vx_unzip in ${lib_dir}).\n")
string(FIND "${refusal}" "${expected}" at)
if(NOT status EQUAL 10 OR at EQUAL -1)
  message(FATAL_ERROR "the export from the installed tree ended with ${status}, expected 10 and\n${expected}"
                      "It printed:\n${refusal}")
endif()

# pkg-config.
set(pc_env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig pkg-config)
run(flags ${pc_env} --cflags --libs tavre)
run(kvl_home ${pc_env} --variable=kvl_home tavre)
run(libdir ${pc_env} --variable=libdir tavre)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(ignored ${CC} -std=c99 -Wall -Wextra -Werror ${HOST_SOURCE}/host.c ${flags}
    "-DTAVRE_KVL_HOME=\"${kvl_home}\"" -o ${WORK_DIR}/host-pkg-config)
expect_host_run(${WORK_DIR}/host-pkg-config LD_LIBRARY_PATH=${libdir})

# find_package(Tavre); the imported target brings the run path along.
run(ignored ${CMAKE_COMMAND} -S ${HOST_SOURCE} -B ${WORK_DIR}/host-build -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${CC} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_FLAGS=-Werror)
run(ignored ${CMAKE_COMMAND} --build ${WORK_DIR}/host-build)
expect_host_run(${WORK_DIR}/host-build/linked_host)
