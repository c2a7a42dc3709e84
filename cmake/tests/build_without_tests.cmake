# Configures SOURCE_DIR into BINARY_DIR with TAVRE_TESTS=OFF, GoogleTest and Google
# Benchmark out of find_package's reach, builds it, and fails if any compiled source
# included one of their headers.  The tree is kept, so a second run builds only changes.

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (${result}):\n${out}")
  endif()
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
    -DTAVRE_TESTS=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_GMock=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
run(${CMAKE_COMMAND} --build ${BINARY_DIR} --parallel 4)

file(GLOB_RECURSE depfiles ${BINARY_DIR}/*.d ${BINARY_DIR}/*compiler_depend.make)
foreach(f ${depfiles})
  file(STRINGS ${f} hits REGEX "gtest/|gmock/|benchmark/benchmark\\.h")
  if(hits)
    list(GET hits 0 hit)
    message(FATAL_ERROR "${f} shows a test header in a build without tests:\n${hit}")
  endif()
endforeach()
