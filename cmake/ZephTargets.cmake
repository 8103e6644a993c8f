# Helpers shared by every deliverable's CMakeLists.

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

# A test-only program in the test folder.
function(zeph_test_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZEPH_TEST_DIR})
  target_link_libraries(${name} PRIVATE zephtestsupport)
endfunction()

# A GoogleTest executable, run by CTest under Wine as one test.
function(zeph_gtest name)
  zeph_test_program(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${ZEPH_TEST_DIR})
  set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
endfunction()
