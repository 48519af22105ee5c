# Checks of the layering, run as tests: which folders may include Qt, the GUI layer or the command
# languages, which libraries may link Qt, and that the test driver stays out of the production
# libraries. Included at the end of the top-level CMakeLists.txt, when every target exists.

set(_checks ${CMAKE_CURRENT_LIST_DIR})
set(_qt_or_xvt "^(Qt[A-Za-z0-9_]*/.*|Q[A-Za-z0-9_]+|platform/xvt/.*)$")
set(_qt_link "Qt[0-9]*::|libQt|kal_xvt")
set(_ui_or_tests "(^|/)(ui|tests)/")

# Targets of a directory and of all below it.
function(_kal_targets dir out)
  get_property(_t DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_s ${_subs})
    _kal_targets(${_s} _st)
    list(APPEND _t ${_st})
  endforeach()
  set(${out} ${_t} PARENT_SCOPE)
endfunction()

# Writes the link closure of a target (the target, then every library it links directly or
# through others, one per line) to the file <out>.
function(_kal_write_link_closure target out)
  set(_seen "")
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(NOT TARGET ${_t})
      continue()
    endif()
    get_target_property(_imported ${_t} IMPORTED)
    set(_props INTERFACE_LINK_LIBRARIES)
    if(NOT _imported)
      list(APPEND _props LINK_LIBRARIES)
    endif()
    foreach(_p ${_props})
      get_target_property(_libs ${_t} ${_p})
      if(NOT _libs)
        continue()
      endif()
      foreach(_l ${_libs})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _l "${_l}")
        if(NOT _l IN_LIST _seen)
          list(APPEND _seen "${_l}")
          list(APPEND _todo "${_l}")
        endif()
      endforeach()
    endforeach()
  endwhile()
  list(PREPEND _seen ${target})
  list(JOIN _seen "\n" _text)
  file(WRITE ${out} "${_text}\n")
endfunction()

# Libraries without a user interface, and their folders outside ui/ and tests/.
add_test(NAME check_no_qt_includes
         COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DDIRS=core,document,fonts
                 "-DFORBIDDEN=${_qt_or_xvt}" "-DSKIP=${_ui_or_tests}"
                 -P ${_checks}/check_includes.cmake)
foreach(_lib kal_core kal_document kal_fonts kal_resources)
  set(_file ${CMAKE_BINARY_DIR}/checks/links_${_lib}.txt)
  _kal_write_link_closure(${_lib} ${_file})
  add_test(NAME check_no_qt_links_${_lib}
           COMMAND ${CMAKE_COMMAND} -DLINKS=${_file} "-DFORBIDDEN=${_qt_link}"
                   -P ${_checks}/check_links.cmake)
endforeach()

# The output side never includes the command languages, which fill its writer slots.
add_test(NAME check_output_without_cmdlang
         COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DDIRS=output
                 "-DFORBIDDEN=^cmdlang/" -P ${_checks}/check_includes.cmake)

# No production library carries the GUI layer's test driver.
_kal_targets(${PROJECT_SOURCE_DIR} _all)
set(_archives "")
foreach(_t ${_all})
  get_target_property(_type ${_t} TYPE)
  if(_type STREQUAL "STATIC_LIBRARY" AND _t MATCHES "^kal_"
     AND NOT _t STREQUAL "kal_xvt_testdriver")
    list(APPEND _archives "$<TARGET_FILE:${_t}>")
  endif()
endforeach()
list(JOIN _archives "," _archives)
add_test(NAME check_no_test_driver_in_libraries
         COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DARCHIVES=${_archives} -DPATTERN=xvt_test
                 -P ${_checks}/check_archives.cmake)

# The checks themselves find what they look for.
set(_data ${_checks}/tests/data)
add_test(NAME check_includes_finds_qt_and_the_gui_layer
         COMMAND ${CMAKE_COMMAND} -DROOT=${_data}/includes -DDIRS=core,document,fonts
                 "-DFORBIDDEN=${_qt_or_xvt}" "-DSKIP=${_ui_or_tests}"
                 -P ${_checks}/check_includes.cmake)
string(CONCAT _expected "core/bad_qt.h: QtCore/QString\n[^\n]*core/bad_qt.h: QImage\n"
       "[^\n]*fonts/bad_xvt.cpp: platform/xvt/xvt_test.h\n")
set_tests_properties(check_includes_finds_qt_and_the_gui_layer PROPERTIES
  PASS_REGULAR_EXPRESSION "${_expected}" FAIL_REGULAR_EXPRESSION "forbidden include: [^\n]*(allowed|clean|QWidget)")
set(_file ${CMAKE_BINARY_DIR}/checks/links_kal_xvt.txt)
_kal_write_link_closure(kal_xvt ${_file})
add_test(NAME check_links_finds_qt
         COMMAND ${CMAKE_COMMAND} -DLINKS=${_file} "-DFORBIDDEN=${_qt_link}"
                 -P ${_checks}/check_links.cmake)
set_tests_properties(check_links_finds_qt PROPERTIES
  PASS_REGULAR_EXPRESSION "forbidden link: kal_xvt: Qt6::Widgets\n")
add_test(NAME check_archives_finds_the_test_driver
         COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DARCHIVES=$<TARGET_FILE:kal_xvt_testdriver>
                 -DPATTERN=xvt_test -P ${_checks}/check_archives.cmake)
set_tests_properties(check_archives_finds_the_test_driver PROPERTIES
  PASS_REGULAR_EXPRESSION "forbidden symbol: libkal_xvt_testdriver.a: [^\n]*xvt_test_init")
