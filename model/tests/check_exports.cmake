# Checks that kt51.so exports exactly its template entry, the second interface's entry,
# its copy marker and the routines of its simulator-side tasks, with the command pipe's
# reset.
set(expected
  Udz_Entry kt51_copy_marker pli_vxm_post ruk_tavre_call ruk_tavre_init ruk_tavre_misc tavre_command_call
  tavre_dump_file_call tavre_get_attribute_call tavre_get_attribute_check
  tavre_load_file_call tavre_window_monitor vx_kt5101000 vxm_reset)
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" names "${symbols}")
set(found)
foreach(name ${names})
  string(STRIP "${name}" name)
  list(APPEND found ${name})
endforeach()
list(SORT found)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "kt51.so exports ${found}; expected ${expected}")
endif()
