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
cmake --build "$build" -j"${ZEPH_BUILD_JOBS:-$(nproc)}"
