# Cross-compiles for 32-bit Windows with mingw-w64 (posix threads): the few
# programs that must be 32-bit.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
