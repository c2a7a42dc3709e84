# Configures SOURCE_DIR into BINARY_DIR with TAVRE_TESTS=OFF, GoogleTest and Google
# Benchmark out of find_package's reach, builds it, and fails if any compiled source
# included one of their headers.  The tree is kept, so a second run builds only changes.
# Then installs it into a fresh prefix beside BINARY_DIR, which must hold the SystemC
# adaptor as a build with tests installs it.

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

run(ignored ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
    -DTAVRE_TESTS=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_GMock=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
run(ignored ${CMAKE_COMMAND} --build ${BINARY_DIR} --parallel 4)

file(GLOB_RECURSE depfiles ${BINARY_DIR}/*.d ${BINARY_DIR}/*compiler_depend.make)
foreach(f ${depfiles})
  file(STRINGS ${f} hits REGEX "gtest/|gmock/|benchmark/benchmark\\.h")
  if(hits)
    list(GET hits 0 hit)
    message(FATAL_ERROR "${f} shows a test header in a build without tests:\n${hit}")
  endif()
endforeach()

set(prefix ${BINARY_DIR}-prefix)
file(REMOVE_RECURSE ${prefix})
run(ignored ${CMAKE_COMMAND} -E env --unset=DESTDIR ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${prefix})
foreach(file lib/libtavre_systemc.a include/tavre/systemc/zsc_TavreModel.h include/tavre/systemc/zsc_TavreSession.h
             include/tavre/systemc/tvx_tavre_option2.h lib/pkgconfig/tavre-systemc.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the prefix of a build without tests lacks ${file}")
  endif()
endforeach()
file(STRINGS ${prefix}/lib/cmake/Tavre/TavreTargets.cmake systemc REGEX "add_library\\(Tavre::systemc ")
if(NOT systemc)
  message(FATAL_ERROR "the CMake package of a build without tests lacks Tavre::systemc")
endif()
