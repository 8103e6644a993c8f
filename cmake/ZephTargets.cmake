# Helpers shared by every deliverable's CMakeLists.

# Debug information for backtraces and no more: functions and line tables
# (-g1), in DWARF 4, the newest that Wine's debugger reads, so that a failing
# test's snapshot names our functions and lines in every thread
# (scripts/wine-test.sh). The level comes after the version: -gdwarf-4 alone
# would mean level 2.
add_compile_options(-gdwarf-4 -g1)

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
#   zeph_gtest(name [SHARDS n] sources...)
# SHARDS splits a long program into n tests that run its cases in turns
# (GoogleTest's sharding), each in its own prefix. Not for a program that
# starts copies of itself: they would inherit the shard.
function(zeph_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 ZG "" "SHARDS" "")
  zeph_test_program(${name} ${ZG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest_main zephfailuresnapshot)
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

# Copies of the GUI test application under the names a test needs, in
# testbin/apps/ (a name may hold a subfolder, e.g. caps/FIREFOX.EXE, for two
# names that differ only in case). One copy target per name, shared by all
# test targets that ask for it.
#   zeph_gui_app_copies(target name...)
function(zeph_gui_app_copies target)
  foreach(_name ${ARGN})
    string(MAKE_C_IDENTIFIER "guiapp_copy_${_name}" _copy)
    if(NOT TARGET ${_copy})
      set(_out ${ZEPH_TEST_DIR}/apps/${_name})
      get_filename_component(_dir ${_out} DIRECTORY)
      add_custom_command(OUTPUT ${_out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zephguiapp> ${_out}
        DEPENDS zephguiapp VERBATIM)
      add_custom_target(${_copy} DEPENDS ${_out})
    endif()
    add_dependencies(${target} ${_copy})
  endforeach()
endfunction()
