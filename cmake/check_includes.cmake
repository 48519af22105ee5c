# cmake -DROOT=<dir> -DDIRS=<a,b,...> -DFORBIDDEN=<regex> [-DALLOW=<regex>] [-DSKIP=<regex>]
#       -P check_includes.cmake
# Fails when a C++ source or header below ROOT/<dir> includes a name that matches FORBIDDEN and
# not ALLOW. SKIP is matched against the path relative to ROOT; matching files are not read.
include(${CMAKE_CURRENT_LIST_DIR}/check_args.cmake)
kal_check_require(check_includes ROOT DIRS FORBIDDEN)

string(REPLACE "," ";" _dirs "${DIRS}")
set(_read 0)
set(_found 0)
foreach(_dir ${_dirs})
  file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE ${ROOT}
       ${ROOT}/${_dir}/*.h ${ROOT}/${_dir}/*.hpp ${ROOT}/${_dir}/*.cpp ${ROOT}/${_dir}/*.cc)
  foreach(_file ${_files})
    if(DEFINED SKIP AND _file MATCHES "${SKIP}")
      continue()
    endif()
    math(EXPR _read "${_read} + 1")
    file(STRINGS ${ROOT}/${_file} _lines REGEX "^[ \t]*#[ \t]*include")
    foreach(_line ${_lines})
      if(_line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
        set(_name "${CMAKE_MATCH_1}")
        if(_name MATCHES "${FORBIDDEN}" AND NOT (DEFINED ALLOW AND _name MATCHES "${ALLOW}"))
          message("forbidden include: ${_file}: ${_name}")
          math(EXPR _found "${_found} + 1")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

# A check that reads nothing proves nothing.
if(_read EQUAL 0)
  message(FATAL_ERROR "check_includes: no source below ${ROOT} in ${DIRS}")
endif()
if(_found GREATER 0)
  message(FATAL_ERROR "check_includes: forbidden includes: ${_found}")
endif()
