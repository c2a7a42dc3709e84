# What `cmake --install` adds to the libraries and headers that the components install:
#   <libdir>/cmake/Tavre       the CMake package: find_package(Tavre) gives Tavre::tavre
#                              (the session library with its headers), Tavre::headers
#                              and Tavre::systemc (the SystemC adaptor);
#   <libdir>/pkgconfig/tavre.pc  for `pkg-config --cflags --libs tavre`, and
#                              tavre-systemc.pc for SystemC programs;
#   <libdir>/tavre             a library tree (KVL_HOME) with kt51 in it, whose
#                              lib/x86_linux.lib/libtavre.so links to the installed library,
#                              and lib/x86_linux.lib/vx_admin to the tool's release there
#                              (the tool itself goes to <bindir>).
# Everything refers to the prefix relatively, so `cmake --install --prefix` may move it.
include(CMakePackageConfigHelpers)

if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  message(FATAL_ERROR "CMAKE_INSTALL_LIBDIR must be relative to the prefix, not ${CMAKE_INSTALL_LIBDIR}")
endif()
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Tavre)

install(EXPORT TavreTargets NAMESPACE Tavre:: DESTINATION ${package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TavreConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/TavreConfig.cmake
  INSTALL_DESTINATION ${package_dir}
  PATH_VARS TAVRE_INSTALL_KVL_HOME)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/TavreConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/TavreConfig.cmake ${CMAKE_BINARY_DIR}/package/TavreConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/TavreSystemC.cmake
  DESTINATION ${package_dir})

# tavre.pc finds the prefix from its own place (pkg-config's ${pcfiledir}).
file(RELATIVE_PATH TAVRE_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TAVRE_PC_TO_PREFIX "${TAVRE_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavre.pc.in ${CMAKE_BINARY_DIR}/package/tavre.pc @ONLY)
# The adaptor library is static: its users link the dynamic loader themselves.
list(TRANSFORM CMAKE_DL_LIBS PREPEND -l OUTPUT_VARIABLE TAVRE_PC_DL_LIBS)
string(JOIN " " TAVRE_PC_DL_LIBS ${TAVRE_PC_DL_LIBS})
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavre-systemc.pc.in ${CMAKE_BINARY_DIR}/package/tavre-systemc.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/tavre.pc ${CMAKE_BINARY_DIR}/package/tavre-systemc.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The library tree: the directories a product root must hold, its text files from
# examples/library, and the session library as a link to the installed one (a link, so
# that a host linked with -ltavre and a client that opens the tree's libtavre.so share
# one copy in a process).  kt51.so is installed by the model's own rules.
set(tree ${CMAKE_BINARY_DIR}/package/kvl-home)
file(REMOVE_RECURSE ${tree})
foreach(dir bin data doc lib/bin lib/x86_linux.lib models)
  file(MAKE_DIRECTORY ${tree}/${dir})
endforeach()
file(CREATE_LINK ../../../libtavre.so.${PROJECT_VERSION_MAJOR} ${tree}/lib/x86_linux.lib/libtavre.so SYMBOLIC)
# The administration tool's release is installed by its own rules; the tree's link to
# it is the one its version data names (%LVL).
file(CREATE_LINK vx_admin02046 ${tree}/lib/x86_linux.lib/vx_admin SYMBOLIC)
install(DIRECTORY ${tree}/ ${PROJECT_SOURCE_DIR}/examples/library/ DESTINATION ${TAVRE_INSTALL_KVL_HOME})
