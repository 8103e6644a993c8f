#!/usr/bin/env bash
# Installs what is needed, builds everything and runs all tests under Wine,
# side by side, each in a Wine prefix of its own. Arguments go to ctest
# (e.g. -R NAME for one test, -j N for N tests at a time).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ZEPH_BUILD_DIR="${ZEPH_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
# The tests mostly wait on their own Wine processes: three times as many as
# cores ran fastest when measured on 2 and on 8 cores.
jobs="${ZEPH_TEST_JOBS:-$(( 3 * $(nproc) ))}"
cd "$ZEPH_BUILD_DIR"
ctest -j"$jobs" --output-on-failure "$@"
