# Gives the imported target SystemC::systemc, the name that SystemC's own CMake package
# (SystemCLanguage) exports, for the SystemC adaptor's build and for the programs that
# link Tavre::systemc.  A target of that name that already exists is used as it is;
# otherwise SystemC's own package when it is installed, else the header <systemc> and the
# library found on the usual paths (Debian's libsystemc-dev ships no CMake package).
# SystemC_FOUND says whether the target exists.
if(NOT TARGET SystemC::systemc)
  find_package(SystemCLanguage CONFIG QUIET)
endif()
if(NOT TARGET SystemC::systemc)
  find_path(SYSTEMC_INCLUDE_DIR systemc)
  find_library(SYSTEMC_LIBRARY systemc)
  mark_as_advanced(SYSTEMC_INCLUDE_DIR SYSTEMC_LIBRARY)
  if(SYSTEMC_INCLUDE_DIR AND SYSTEMC_LIBRARY)
    add_library(SystemC::systemc UNKNOWN IMPORTED)
    set_target_properties(SystemC::systemc PROPERTIES
      IMPORTED_LOCATION ${SYSTEMC_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${SYSTEMC_INCLUDE_DIR})
  endif()
endif()
if(TARGET SystemC::systemc)
  set(SystemC_FOUND TRUE)
else()
  set(SystemC_FOUND FALSE)
endif()
