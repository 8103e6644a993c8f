# Helpers shared by every deliverable's CMakeLists.

# Debug information for backtraces and no more: functions and line tables
# (-g1), in DWARF 4, the newest that Wine's debugger reads, so that a failing
# test's snapshot names our functions and lines in every thread
# (scripts/wine-test.sh). The level comes after the version: -gdwarf-4 alone
# would mean level 2.
add_compile_options(-gdwarf-4 -g1)

# What every target of ours gets without asking, applied once all are
# defined (zeph_finish_targets, at the end of the top-level CMakeLists):
# - the system headers precompiled once and shared by all targets that
#   compile alike: product code, and test code (GoogleTest's header too);
# - unity builds where the units allow them (_zeph_unity);
# - test code built for debugging (-Og): optimising it cost most of the
#   build and buys nothing. The product's units, its static libraries linked
#   into tests included, keep the build type's optimisation.

# The headers nearly every unit includes, forced in before a unit's first
# line: no unit defines a macro before its own first include, so none
# changes what these headers declare.
set(ZEPH_PCH_SYSTEM <windows.h> <string> <vector> <map> <memory> <algorithm> <mutex> <cstring> <cstdio>
                    <cstdlib> <cwchar>)
set(ZEPH_PCH_TEST ${ZEPH_PCH_SYSTEM} <gtest/gtest.h>)
set(ZEPH_TEST_CODE_OPTIONS $<$<COMPILE_LANGUAGE:C,CXX>:-Og>)

# Every build-system target defined in dir and below, into out.
function(_zeph_targets_below dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    _zeph_targets_below(${_sub} _below)
    list(APPEND _targets ${_below})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# Whether target links GoogleTest, directly or through the libraries it links.
function(_zeph_links_gtest target out)
  set(_todo ${target})
  set(_seen "")
  set(_found FALSE)
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_t})
    if(NOT TARGET ${_t})
      continue()
    endif()
    get_target_property(_alias ${_t} ALIASED_TARGET)
    if(_alias)
      set(_t ${_alias})
    endif()
    if(_t STREQUAL "gtest")
      set(_found TRUE)
      break()
    endif()
    get_target_property(_type ${_t} TYPE)
    set(_libs "")
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_libs ${_t} LINK_LIBRARIES)
    endif()
    get_target_property(_ilibs ${_t} INTERFACE_LINK_LIBRARIES)
    foreach(_lib ${_libs} ${_ilibs})
      # $<LINK_ONLY:x>, $<LINK_LIBRARY:FEATURE,x>
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _lib "${_lib}")
      string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Za-z_]+,(.*)>$" "\\1" _lib "${_lib}")
      if(_lib AND NOT _lib MATCHES "\\$<")
        list(APPEND _todo ${_lib})
      endif()
    endforeach()
  endwhile()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# Unity builds: runs of consecutive units of a target compile as one unit
# that includes them, up to eight. Only units whose internal names cannot
# meet join a run: a unit that defines a macro stays alone (it would reach
# the units after it), a unit with other using-lines than the run's starts
# another, and so does a unit that defines at file level a name a unit of
# the run defines too (a function, type or variable, however qualified).
# Names are read from lines that start a declaration at the first column.
# The run takes the place of its first unit and includes its units last
# first: the runtime constructs a program's units from the last linked to
# the first, so its objects (and the order of a test program's cases) come
# up in the order they did unit by unit. A target that sets UNITY_BUILD
# itself keeps its choice.
set(ZEPH_UNITY_BATCH 8)

# What a unit means to a run: "MACRO" or its using-lines key, then its names.
function(_zeph_unit_names src out)
  file(STRINGS ${src} _lines REGEX "^[#A-Za-z_]")
  set(_using "")
  set(_names "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^#[ \t]*define[ \t]")
      set(${out} MACRO PARENT_SCOPE)
      return()
    elseif(_line MATCHES "^using ([^;]+);")
      string(APPEND _using "${CMAKE_MATCH_1},")
    elseif(_line MATCHES "^(#|namespace|using|template|extern|typedef|TEST|INSTANTIATE|return)")
    elseif(_line MATCHES "^(class|struct|union|enum)( class)? ([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND _names ${CMAKE_MATCH_3})
    elseif(_line MATCHES "^[^(=]*[ *&]([A-Za-z_][A-Za-z0-9_:]*)[ \t]*(=|\\[|;|{)")
      list(APPEND _names ${CMAKE_MATCH_1})
    elseif(_line MATCHES "^[^(=]*[ *&]([A-Za-z_~:][A-Za-z0-9_:~]*)[ \t]*\\(")
      list(APPEND _names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  string(MD5 _key "${_using}")
  set(${out} ${_key} ${_names} PARENT_SCOPE)
endfunction()

function(_zeph_unity target dir)
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_bin ${target} BINARY_DIR)
  set(_new "")
  set(_run "")
  set(_run_key "")
  set(_run_names "")
  set(_batches 0)
  # Ends the current run: one unit stands as it is, more become a batch.
  macro(_zeph_flush)
    list(LENGTH _run _count)
    if(_count EQUAL 1)
      list(APPEND _new ${_run})
    elseif(_count GREATER 1)
      set(_content "// Units of ${target}, last first (cmake/ZephTargets.cmake).\n")
      set(_batch ${_bin}/zeph_unity/${target}_${_batches}.cpp)
      list(REVERSE _run)
      foreach(_unit ${_run})
        # Relative, so that ccache finds the batch of a clone elsewhere.
        file(RELATIVE_PATH _unit ${_bin}/zeph_unity ${_unit})
        string(APPEND _content "#include \"${_unit}\"\n")
      endforeach()
      file(CONFIGURE OUTPUT ${_batch} CONTENT "${_content}")
      list(APPEND _new ${_batch})
      math(EXPR _batches "${_batches} + 1")
    endif()
    set(_run "")
    set(_run_names "")
  endmacro()
  foreach(_src ${_sources})
    if(NOT _src MATCHES "\\.(cpp|cc|cxx)$" OR _src MATCHES "\\$<")
      _zeph_flush()
      list(APPEND _new ${_src})
      continue()
    endif()
    get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${dir})
    _zeph_unit_names(${_abs} _info)
    list(POP_FRONT _info _key)
    if(_key STREQUAL "MACRO")
      _zeph_flush()
      list(APPEND _new ${_abs})
      continue()
    endif()
    set(_meets FALSE)
    list(LENGTH _run _count)
    if(NOT _key STREQUAL _run_key OR NOT _count LESS ZEPH_UNITY_BATCH)
      set(_meets TRUE)
    else()
      foreach(_name ${_info})
        if(_name IN_LIST _run_names)
          set(_meets TRUE)
          break()
        endif()
      endforeach()
    endif()
    if(_meets)
      _zeph_flush()
    endif()
    list(APPEND _run ${_abs})
    list(APPEND _run_names ${_info})
    set(_run_key ${_key})
  endforeach()
  _zeph_flush()
  set_property(TARGET ${target} PROPERTY SOURCES ${_new})
endfunction()

# Applies the settings above to every target of ours: a target defined
# under a tests/ folder that links GoogleTest is test code. A target that
# chose precompiled headers of its own keeps them.
function(zeph_finish_targets)
  _zeph_targets_below(${CMAKE_SOURCE_DIR} _targets)
  # The targets that build the shared precompiled headers: their flags are
  # those of the targets that use them.
  set(_holder_src ${CMAKE_BINARY_DIR}/zeph_pch/holder.cpp)
  if(NOT EXISTS ${_holder_src})
    file(WRITE ${_holder_src} "// The unit of the shared precompiled headers.\n")
  endif()
  add_library(zeph_pch_product OBJECT ${_holder_src})
  target_precompile_headers(zeph_pch_product PRIVATE ${ZEPH_PCH_SYSTEM})
  if(TARGET GTest::gtest)
    add_library(zeph_pch_test OBJECT ${_holder_src})
    target_link_libraries(zeph_pch_test PRIVATE GTest::gtest)
    target_compile_options(zeph_pch_test PRIVATE ${ZEPH_TEST_CODE_OPTIONS})
    target_precompile_headers(zeph_pch_test PRIVATE ${ZEPH_PCH_TEST})
  endif()
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    if(NOT _type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(_dir ${_t} SOURCE_DIR)
    string(FIND "${_dir}/" "${CMAKE_SOURCE_DIR}/" _at)
    if(NOT _at EQUAL 0)
      continue()
    endif()
    get_target_property(_sources ${_t} SOURCES)
    list(FILTER _sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    list(FILTER _sources EXCLUDE REGEX "\\$<")
    if(NOT _sources)
      continue()
    endif()
    list(LENGTH _sources _units)
    get_target_property(_unity ${_t} UNITY_BUILD)
    # Not in a static library: a program takes only the members it needs,
    # and a batch would bring along its neighbours, their imports and
    # static constructors.
    if(_units GREATER 1 AND "${_unity}" STREQUAL "_unity-NOTFOUND" AND NOT _type STREQUAL "STATIC_LIBRARY")
      _zeph_unity(${_t} ${_dir})
    endif()
    set(_test FALSE)
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_dir})
    if("/${_rel}/" MATCHES "/tests/")
      _zeph_links_gtest(${_t} _test)
    endif()
    if(_test)
      target_compile_options(${_t} PRIVATE ${ZEPH_TEST_CODE_OPTIONS})
    endif()
    get_target_property(_own ${_t} PRECOMPILE_HEADERS)
    get_target_property(_reuse ${_t} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT _own AND NOT _reuse)
      if(_test)
        target_precompile_headers(${_t} REUSE_FROM zeph_pch_test)
      else()
        target_precompile_headers(${_t} REUSE_FROM zeph_pch_product)
      endif()
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zeph_finish_targets)


# The mingw C++ runtime is shared by all our DLLs and programs (objects and
# exceptions cross DLL boundaries), so it ships beside them.
function(zeph_copy_runtime dir)
  file(GLOB _gcc_dirs /usr/lib/gcc/x86_64-w64-mingw32/*-posix)
  list(SORT _gcc_dirs)
  list(GET _gcc_dirs -1 _gcc_dir)
  set(_dlls ${_gcc_dir}/libstdc++-6.dll ${_gcc_dir}/libgcc_s_seh-1.dll
            /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)
  file(MAKE_DIRECTORY ${dir})
  foreach(_dll ${_dlls})
    if(NOT EXISTS ${_dll})
      message(FATAL_ERROR "mingw runtime DLL not found: ${_dll}")
    endif()
    file(COPY ${_dll} DESTINATION ${dir})
  endforeach()
endfunction()

# A test-only program in the test folder. It ends at once with a non-zero
# exit code when it crashes (the crash guard's objects are linked in whole).
function(zeph_test_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZEPH_TEST_DIR})
  target_link_libraries(${name} PRIVATE zephtestsupport zephcrashguard)
endfunction()

# CTest's limit for one test program. A crash ends a program at once, so the
# limit only catches hangs; it is generous because a loaded machine can make
# the longest programs several times slower. The runner ends the program
# somewhat before it (ZEPH_TEST_TIME_LIMIT), so that its prefix is cleaned up.
set(ZEPH_TEST_TIMEOUT 600)

# A GoogleTest executable, run by CTest under Wine as one test. Each test
# runs in a Wine prefix of its own (scripts/wine-test.sh), so tests run side
# by side.
#   zeph_gtest(name [SHARDS n] [SUITES "suite;suite..."] sources...)
# SHARDS splits a long program into n tests that run its cases in turns
# (GoogleTest's sharding), each in its own prefix. Not for a program that
# starts copies of itself: they would inherit the shard.
# SUITES splits it into one test per named suite instead ("<name>_<suite>"),
# for a program whose suites each set up a stage of their own: a shard would
# set up every suite it has a case of.
function(zeph_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 ZG "" "SHARDS;SUITES" "")
  zeph_test_program(${name} ${ZG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest_main zephfailuresnapshot)
  if(ZG_SUITES)
    foreach(_suite ${ZG_SUITES})
      add_test(NAME ${name}_${_suite} COMMAND ${name} --gtest_brief=1 --gtest_filter=${_suite}.*
               WORKING_DIRECTORY ${ZEPH_TEST_DIR})
      set_tests_properties(${name}_${_suite} PROPERTIES TIMEOUT ${ZEPH_TEST_TIMEOUT})
    endforeach()
    return()
  endif()
  if(NOT ZG_SHARDS OR ZG_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${ZEPH_TEST_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ZEPH_TEST_TIMEOUT})
    return()
  endif()
  math(EXPR _last "${ZG_SHARDS} - 1")
  foreach(_i RANGE ${_last})
    add_test(NAME ${name}_shard${_i} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${ZEPH_TEST_DIR})
    set_tests_properties(${name}_shard${_i} PROPERTIES TIMEOUT ${ZEPH_TEST_TIMEOUT}
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${ZG_SHARDS};GTEST_SHARD_INDEX=${_i}")
  endforeach()
endfunction()

# A product DLL that test programs import: a copy lands in the test folder so
# that the loader finds it beside them.
function(zeph_stage_for_tests target)
  if(ZEPH_BUILD_TESTS)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEPH_TEST_DIR}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${ZEPH_TEST_DIR})
  endif()
endfunction()

# An action plug-in of the event manager: a DLL built into "Macros\" below
# the program folder with its customisation file beside it (as installed),
# and both copied into the test folder's "Macros", where the test hosts load
# plug-ins by name.
#   zeph_macro_plugin(target xml_file sources...)
function(zeph_macro_plugin target xml)
  set(_dir ${ZEPH_BIN_DIR}/Macros)
  get_filename_component(_xml ${xml} ABSOLUTE)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target} RUNTIME_OUTPUT_DIRECTORY ${_dir})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_xml} ${_dir}
    VERBATIM)
  if(ZEPH_BUILD_TESTS)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEPH_TEST_DIR}/Macros
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${ZEPH_TEST_DIR}/Macros
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_xml} ${ZEPH_TEST_DIR}/Macros
      VERBATIM)
  endif()
endfunction()

# The GUI test application built with the given file and product versions
# ("1.2.3.4") into the folder given, from the objects compiled once.
#   zeph_gui_app_build(target file_version product_version folder)
function(zeph_gui_app_build target file_version product_version folder)
  string(REPLACE "." ", " GUIAPP_FILE_COMMAS "${file_version}")
  string(REPLACE "." ", " GUIAPP_PRODUCT_COMMAS "${product_version}")
  set(GUIAPP_FILE "${file_version}")
  set(GUIAPP_PRODUCT "${product_version}")
  set(_rc ${CMAKE_BINARY_DIR}/guiapp/${target}.rc)
  configure_file(${ZEPH_GUIAPP_RC_TEMPLATE} ${_rc} @ONLY)
  add_executable(${target} WIN32 $<TARGET_OBJECTS:zephguiapp_obj> ${_rc})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder})
  target_link_options(${target} PRIVATE -municode -static)
  target_link_libraries(${target} PRIVATE user32 shell32 ole32 oleaut32 uuid comctl32)
endfunction()

# Copies of the GUI test application under the names a test needs, in
# testbin/apps/ (a name may hold a subfolder, e.g. caps/FIREFOX.EXE, for two
# names that differ only in case, or v2/firefox.exe for two versions). A
# name ending in "@1.2.3.4" is a copy of the application built with that
# product version (once per version, for every test that names it). One copy
# target per name, shared by all test targets that ask for it.
#   zeph_gui_app_copies(target name[@version]...)
function(zeph_gui_app_copies target)
  foreach(_name ${ARGN})
    string(MAKE_C_IDENTIFIER "guiapp_copy_${_name}" _copy)
    if(NOT TARGET ${_copy})
      set(_app zephguiapp)
      set(_file ${_name})
      if(_name MATCHES "^(.+)@([0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+)$")
        set(_file ${CMAKE_MATCH_1})
        string(REPLACE "." "_" _app "zephguiapp_v${CMAKE_MATCH_2}")
        if(NOT TARGET ${_app})
          zeph_gui_app_build(${_app} ${CMAKE_MATCH_2} ${CMAKE_MATCH_2} ${CMAKE_BINARY_DIR}/guiapp)
        endif()
      elseif(_name MATCHES "@")
        message(FATAL_ERROR "zeph_gui_app_copies: ${_name}: a version is four numbers, as in name@1.2.3.4")
      endif()
      set(_out ${ZEPH_TEST_DIR}/apps/${_file})
      get_filename_component(_dir ${_out} DIRECTORY)
      add_custom_command(OUTPUT ${_out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${_app}> ${_out}
        DEPENDS ${_app} VERBATIM)
      add_custom_target(${_copy} DEPENDS ${_out})
    endif()
    add_dependencies(${target} ${_copy})
  endforeach()
endfunction()
