#!/usr/bin/env bash
# Configures and builds the whole tree (into build/, or $ZEPH_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZEPH_BUILD_DIR:-$root/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  # Compiles go through ccache where it is installed (ZEPH_CCACHE=0: never).
  launcher=()
  if [ "${ZEPH_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
fi
# Paths below the source folder count as relative for ccache, so that a fresh
# clone elsewhere finds the compiles of an earlier one.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
# Debug builds would otherwise hash the build folder's own path as well.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# Units compile with precompiled headers (cmake/ZephTargets.cmake): ccache
# takes them only with these sloppinesses, the header given by -include.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros"
# The tests run the programs where the build writes them: a program or
# library relinked under a running test fails to load (error 193) or starts
# half old. So the build waits for the test programs that run from this
# folder (each holds this lock shared, scripts/wine-test.sh), and those that
# the build itself runs take no lock. -o: nothing the build leaves running
# keeps the lock.
lock="$build/testbin.lock"
export ZEPH_BUILD_LOCK_HELD=1
status=0
flock -x -n -E 75 -o "$lock" cmake --build "$build" -j"${ZEPH_BUILD_JOBS:-$(nproc)}" || status=$?
if [ "$status" = 75 ]; then
  echo "build: waiting for the tests that run from $build to end" >&2
  status=0
  flock -x -o "$lock" cmake --build "$build" -j"${ZEPH_BUILD_JOBS:-$(nproc)}" || status=$?
fi
exit "$status"
