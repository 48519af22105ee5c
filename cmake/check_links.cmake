# cmake -DLINKS=<file> -DFORBIDDEN=<regex> -P check_links.cmake
# Fails when an entry of the link closure written at configure time (one target, then what it
# links, one per line) matches FORBIDDEN.
include(${CMAKE_CURRENT_LIST_DIR}/check_args.cmake)
kal_check_require(check_links LINKS FORBIDDEN)
if(NOT EXISTS ${LINKS})
  message(FATAL_ERROR "check_links: ${LINKS} missing")
endif()

file(STRINGS ${LINKS} _entries)
list(POP_FRONT _entries _target)
set(_found 0)
foreach(_entry ${_entries})
  if(_entry MATCHES "${FORBIDDEN}")
    message("forbidden link: ${_target}: ${_entry}")
    math(EXPR _found "${_found} + 1")
  endif()
endforeach()
if(_found GREATER 0)
  message(FATAL_ERROR "check_links: ${_target} links forbidden libraries: ${_found}")
endif()
