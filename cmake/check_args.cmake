# Shared by the check scripts: kal_check_require(<script> <variables...>) stops the script when
# one of the variables was not given with -D.
function(kal_check_require script)
  foreach(_var ${ARGN})
    if(NOT DEFINED ${_var})
      message(FATAL_ERROR "${script}: ${_var} not given")
    endif()
  endforeach()
endfunction()
