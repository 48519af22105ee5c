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

# Libraries without a user interface, and their folders outside ui/ and tests/: no Qt, no GUI
# layer, no ui/ folder of any library.
set(_qt_free codecs,core,document,fonts,output,cmdlang,shapes,exchange,nodeedit,colourmgmt,fontconv)
add_test(NAME check_no_qt_includes
         COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DDIRS=${_qt_free}
                 "-DFORBIDDEN=${_qt_or_xvt}" "-DSKIP=${_ui_or_tests}"
                 -P ${_checks}/check_includes.cmake)
add_test(NAME check_no_ui_includes
         COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DDIRS=${_qt_free}
                 "-DFORBIDDEN=(^|/)ui/" "-DSKIP=${_ui_or_tests}"
                 -P ${_checks}/check_includes.cmake)
foreach(_lib kal_codecs kal_core kal_document kal_fonts kal_resources kal_colourmgmt tonwerk
             kal_plugin_framework kal_fontconv)
  set(_file ${CMAKE_BINARY_DIR}/checks/links_${_lib}.txt)
  _kal_write_link_closure(${_lib} ${_file})
  add_test(NAME check_no_qt_links_${_lib}
           COMMAND ${CMAKE_COMMAND} -DLINKS=${_file} "-DFORBIDDEN=${_qt_link}"
                   -P ${_checks}/check_links.cmake)
endforeach()
# The stored forms of files need neither the document model nor the system's services: the font
# converter and the plug-ins link them alone.
add_test(NAME check_codecs_link_alone
         COMMAND ${CMAKE_COMMAND} -DLINKS=${CMAKE_BINARY_DIR}/checks/links_kal_codecs.txt
                 "-DFORBIDDEN=^kal_(resources|core|document|fonts|output|cmdlang|shapes|exchange|nodeedit|shell)"
                 -P ${_checks}/check_links.cmake)
# The RIP's block files and records come without the compound files, the colour kit and the
# program's libraries: the RIP plug-in links them as well as the colour library.
set(_file ${CMAKE_BINARY_DIR}/checks/links_kal_blockfile.txt)
_kal_write_link_closure(kal_blockfile ${_file})
add_test(NAME check_blockfile_link_alone
         COMMAND ${CMAKE_COMMAND} -DLINKS=${_file}
                 "-DFORBIDDEN=^kal_(resources|codecs|core|document|fonts|output|cmdlang|shapes|exchange|nodeedit|shell|colourmgmt)|GSF|gsf|LCMS2|lcms"
                 -P ${_checks}/check_links.cmake)

# Libraries without a user interface report through results and leave the message boxes,
# questions and beeps to the command layer; the list names the calls still to be moved.
add_test(NAME check_no_user_calls
         COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DDIRS=${_qt_free}
                 -DALLOWED=${_checks}/user_calls_allowed.txt "-DSKIP=${_ui_or_tests}"
                 -P ${_checks}/check_user_calls.cmake)

# The layers: the folders whose headers each folder may include besides its own (its tests
# aside); a ui/ folder may include what its library may, the ui/ folders of those libraries among
# them. Every other edge fails, upward ones and undeclared ones between the middle libraries alike:
# an edge is declared here before it is used. The shell, on top, includes every library.
set(_layer_folders platform codecs resources core document fonts output cmdlang shapes exchange
    nodeedit shell colourmgmt plugins rip fontconv)
set(_layers
    "platform:"
    "platform/xvt:resources"  # the GUI layer's texts and pictures
    "resources:platform"
    # the stored forms of contour and font files, for the font converter and the plug-ins too
    "codecs:platform"
    "core:codecs,platform,resources"
    "document:core,codecs,platform,resources"
    "fonts:document,core,codecs,platform,resources"
    "fonts/ui:exchange"  # the spacing editor shows characters and bitmaps as exchange pictures
    "output:document,core,codecs,platform,resources"
    "cmdlang:output,document,core,codecs,platform,resources"  # the writers fill the output slots
    # offsets and rounding replace the loops of the running job; the outer contour's colour
    "shapes:output,exchange,document,core,codecs,platform,resources"
    # the export draws through the output writers, the plot state and the curve emitters
    "exchange:output,document,core,codecs,platform,resources"
    # the character commands read fonts and write characters; the tablet shares the ports
    "nodeedit:fonts,output,document,core,codecs,platform,resources"
    # the colour library reads its ini files through the settings file engine
    "colourmgmt:core,platform"
    "colourmgmt/blockfile:platform"
    # plug-ins link their own copies of the Qt-free core and platform modules; of the host they
    # see only the boundary records (below)
    "plugins:core,codecs,platform,resources"
    # the RIP is a plug-in on the framework; its drivers reach the core through the job context
    "rip:plugins,core,codecs,platform,resources"
    # the font converter, a program of its own: the settings file engine and containers, the
    # stored forms of font and contour files, and what its converters reuse of the fonts, the
    # document model's loop tables and the exchange's angles and logo previews
    "fontconv:fonts,exchange,document,core,codecs,platform,resources")
# Single headers that a folder may include beyond its layer: the records that cross the plug-in
# boundary, laid out once for host and plug-ins.
set(_layer_allow_plugins "^(shell/(plugin_abi|bar_item)|exchange/bitmap(_records)?)\\.h$")
# The RIP reads its settings block files with the colour library's reader and records.
set(_layer_allow_rip "^(shell/plugin_abi|colourmgmt/blockfile/block_file)\\.h$")
# Every ui/ folder is checked, with its own entry or with none.
foreach(_layer ${_layers})
  string(REGEX MATCH "^[^:/]+" _top "${_layer}")
  if(NOT _top STREQUAL "platform" AND IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${_top}/ui
     AND NOT "${_layers}" MATCHES "(^|;)${_top}/ui:")
    list(APPEND _layers "${_top}/ui:")
  endif()
endforeach()

# The include pattern that the folder's layer entry forbids, and the files its check leaves to
# other checks (a library's ui/ folder, the GUI layer, tests).
function(_kal_layer_rule dir forbidden_out skip_out)
  string(REGEX MATCH "^[^/]+" _top ${dir})
  set(_allowed ${_top})
  foreach(_layer ${_layers})
    string(REGEX MATCH "^([^:]+):(.*)$" _m "${_layer}")
    set(_entry ${CMAKE_MATCH_1})
    string(REPLACE "," ";" _more "${CMAKE_MATCH_2}")
    # a ui/ folder may include what its library may
    if(_entry STREQUAL dir OR (dir MATCHES "/ui$" AND _entry STREQUAL _top))
      list(APPEND _allowed ${_more})
    endif()
  endforeach()
  set(_forbidden ${_layer_folders})
  list(REMOVE_ITEM _forbidden ${_allowed})
  list(JOIN _forbidden "|" _forbidden)
  set(${forbidden_out} "^(${_forbidden})/" PARENT_SCOPE)
  if(dir STREQUAL "platform")
    set(${skip_out} "(^|/)(xvt|tests)/" PARENT_SCOPE)
  elseif(dir MATCHES "/")
    set(${skip_out} "(^|/)tests/" PARENT_SCOPE)
  else()
    set(${skip_out} "${_ui_or_tests}" PARENT_SCOPE)
  endif()
endfunction()

foreach(_layer ${_layers})
  string(REGEX MATCH "^[^:]+" _dir "${_layer}")
  _kal_layer_rule(${_dir} _forbidden _skip)
  string(REPLACE "/" "_" _name ${_dir})
  set(_allow)
  if(DEFINED _layer_allow_${_name})
    set(_allow "-DALLOW=${_layer_allow_${_name}}")
  endif()
  add_test(NAME check_layers_${_name}
           COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DDIRS=${_dir}
                   "-DFORBIDDEN=${_forbidden}" "-DSKIP=${_skip}" ${_allow}
                   -P ${_checks}/check_includes.cmake)
endforeach()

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

# The shell sits above its ui/, which includes nothing of the shell but the interface that the
# plug-ins are built against.
add_test(NAME check_layers_shell_ui
         COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DDIRS=shell/ui
                 "-DFORBIDDEN=^shell/[^/]+$" "-DALLOW=^shell/(plugin_abi|bar_item)\\.h$"
                 "-DSKIP=(^|/)tests/" -P ${_checks}/check_includes.cmake)

# Plug-ins have no user interface of their own: no Qt, no GUI layer, no ui/ folder but the
# progress box's record; their windows are the host toolkit's (shell/plugin_abi.h).
add_test(NAME check_layers_plugins_no_ui
         COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DDIRS=plugins
                 "-DFORBIDDEN=${_qt_or_xvt}|(^|/)ui/" "-DALLOW=^core/ui/progress\\.h$"
                 "-DSKIP=(^|/)tests/" -P ${_checks}/check_includes.cmake)

# The block files stay apart from the rest of the colour library.
add_test(NAME check_layers_colourmgmt_blockfile_alone
         COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DDIRS=colourmgmt/blockfile
                 "-DFORBIDDEN=^colourmgmt/[^/]+$" "-DSKIP=(^|/)tests/"
                 -P ${_checks}/check_includes.cmake)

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
_kal_layer_rule(fonts/ui _forbidden _skip)
add_test(NAME check_layers_finds_an_undeclared_edge
         COMMAND ${CMAKE_COMMAND} -DROOT=${_data}/includes -DDIRS=fonts/ui
                 "-DFORBIDDEN=${_forbidden}" "-DSKIP=${_skip}" -P ${_checks}/check_includes.cmake)
set_tests_properties(check_layers_finds_an_undeclared_edge PROPERTIES
  PASS_REGULAR_EXPRESSION "bad_edge.cpp: shapes/shape_ops.h\n[^\n]*bad_edge.cpp: shell/ui/app.h\n"
  FAIL_REGULAR_EXPRESSION "bad_edge.cpp: (exchange|document|fonts)/")
add_test(NAME check_user_calls_finds_messages_questions_and_beeps
         COMMAND ${CMAKE_COMMAND} -DROOT=${_data}/user_calls -DDIRS=shapes
                 -DALLOWED=${_data}/user_calls/allowed.txt -P ${_checks}/check_user_calls.cmake)
string(CONCAT _expected "reaches the user: shapes/shows.cpp: showMessage\n"
       "[^\n]*reaches the user: shapes/shows.cpp: sys_beep\n"
       "[^\n]*allowed but gone [^\n]*: shapes/gone.cpp: beep\n")
set_tests_properties(check_user_calls_finds_messages_questions_and_beeps PROPERTIES
  PASS_REGULAR_EXPRESSION "${_expected}" FAIL_REGULAR_EXPRESSION "reports.cpp|shows.cpp: askStop")
add_test(NAME check_archives_finds_the_test_driver
         COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DARCHIVES=$<TARGET_FILE:kal_xvt_testdriver>
                 -DPATTERN=xvt_test -P ${_checks}/check_archives.cmake)
set_tests_properties(check_archives_finds_the_test_driver PROPERTIES
  PASS_REGULAR_EXPRESSION "forbidden symbol: libkal_xvt_testdriver.a: [^\n]*xvt_test_init")
