#!/usr/bin/env bash
# Installs what is needed, builds everything and runs all tests under Wine,
# side by side, each in a Wine prefix of its own. Arguments go to ctest
# (e.g. -R NAME for one test, -j N for N tests at a time).
# ZEPH_TEST_CORES=N runs the tests as if the machine had N cores: on the
# first N of the cores this process may use (an affinity mask, which every
# Wine process of the tests inherits).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ZEPH_BUILD_DIR="${ZEPH_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
pin=()
if [ -n "${ZEPH_TEST_CORES:-}" ]; then
  list="$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
    awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }' | head -n "$ZEPH_TEST_CORES" | paste -sd,)"
  pin=(taskset -c "$list")
fi
# The tests mostly wait on their own Wine processes: on 2 cores 4 at a time
# took 303 s, 6 246 s, 8 209 s and 12 211 s. Four per core, and no more than
# the 48 that ran on 16 cores before, so that a large machine starts no more
# prefixes than it did.
cores="$("${pin[@]}" nproc)"
jobs="${ZEPH_TEST_JOBS:-$(( 4 * cores < 48 ? 4 * cores : 48 ))}"
cd "$ZEPH_BUILD_DIR"
echo "tests: $jobs at a time on $cores cores"
"${pin[@]}" ctest -j"$jobs" --output-on-failure "$@"
