# cmake -DROOT=<dir> -DDIRS=<a,b,...> -DALLOWED=<file> [-DSKIP=<regex>] -P check_user_calls.cmake
# Libraries without a user interface show no message box, ask no question and do not beep: they
# return a result and the command layer tells the user. Fails when a C++ source or header below
# ROOT/<dir> names a message, question or beep entry that the list ALLOWED ("<file>: <entry>" per
# line, # for comments) does not name, and when the list names one that is gone, so that the list
# only shrinks. Comments and the declarations of the entries themselves ((*name)) are not read.
cmake_policy(SET CMP0057 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/check_args.cmake)
kal_check_require(check_user_calls ROOT DIRS ALLOWED)

# The entries: the message boxes (every showMessage, the show helpers of the document model and
# of the devices, core's note and internal-error boxes), the questions of a services record
# (.askX, ::askX) and every beep.
set(_entry "(showMessage[A-Za-z]*|dev_message[A-Za-z]*|[A-Za-z]+_showMessage[A-Za-z]*|docsvc_showText|showNote|reportFatalError|[.:]ask[A-Z][A-Za-z]*|[A-Za-z_]*[Bb]eep)")

file(STRINGS ${ALLOWED} _allowed REGEX "^[^#]")
set(_hits "")
string(REPLACE "," ";" _dirs "${DIRS}")
set(_read 0)
foreach(_dir ${_dirs})
  file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE ${ROOT}
       ${ROOT}/${_dir}/*.h ${ROOT}/${_dir}/*.cpp)
  foreach(_file ${_files})
    if(DEFINED SKIP AND _file MATCHES "${SKIP}")
      continue()
    endif()
    math(EXPR _read "${_read} + 1")
    file(READ ${ROOT}/${_file} _text)
    # One list item per line: the list's own separators and brackets out of the text first.
    string(REGEX REPLACE "[][;]" " " _text "${_text}")
    string(REPLACE "\n" ";" _lines "${_text}")
    foreach(_line ${_lines})
      string(REGEX REPLACE "//.*$" "" _line "${_line}")
      string(REGEX REPLACE "\\(\\*[A-Za-z_]+\\)" "" _line "${_line}")
      string(REGEX MATCHALL "(^|[^A-Za-z0-9_])${_entry}" _found "${_line}")
      foreach(_f ${_found})
        string(REGEX REPLACE "^[^A-Za-z_]+" "" _f "${_f}")
        list(APPEND _hits "${_file}: ${_f}")
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(_read EQUAL 0)
  message(FATAL_ERROR "check_user_calls: no source below ${ROOT} in ${DIRS}")
endif()

list(REMOVE_DUPLICATES _hits)
# Prints each item of list `from` missing in list `in` after `label`; adds their number to _bad.
macro(_kal_missing from in label)
  foreach(_item ${${from}})
    if(NOT _item IN_LIST ${in})
      message("${label}: ${_item}")
      math(EXPR _bad "${_bad} + 1")
    endif()
  endforeach()
endmacro()
set(_bad 0)
_kal_missing(_hits _allowed "reaches the user")
_kal_missing(_allowed _hits "allowed but gone (take it off the list)")
list(LENGTH _allowed _left)
message("check_user_calls: ${_left} allowed entries left")
if(_bad GREATER 0)
  message(FATAL_ERROR "check_user_calls: ${_bad} entries differ from the list")
endif()
