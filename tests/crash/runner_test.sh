#!/usr/bin/env bash
# The test runner sees every fault: zephcrash's cases through
# scripts/wine-test.sh, each with the outcome the runner must give.
#   case  expected faults  must fail  what the output must hold
# Each program's time is bounded as the crash tests' are (30 s: seconds on an
# idle machine, room for a loaded one); the detached child's parent would
# otherwise go on for two minutes.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
: "${ZEPH_BUILD_DIR:?ZEPH_BUILD_DIR must name the build folder}"
program="$ZEPH_BUILD_DIR/testbin/zephcrash.exe"
failures=0

# CHECK_PROGRAM: another program than zephcrash.
check() {
  local how="$1" expect="$2" fails="$3" out rc secs
  shift 3
  # A case that expects a fault expects its program to end by it.
  out="$(ZEPH_TEST_EXPECT_FAULT="$expect" ZEPH_TEST_EXPECT_CRASH="${expect:+30}" ZEPH_TEST_TIME_LIMIT=180 \
    "$root/scripts/wine-test.sh" "${CHECK_PROGRAM:-$program}" "$how" 2>&1)"
  rc=$?
  # The prefix of a run that failed on purpose is of no use afterwards.
  local kept
  kept="$(sed -n 's/^wine-test: Wine prefix kept: //p' <<<"$out")"
  [ "$fails" = yes ] && [ -n "$kept" ] && [ -z "${ZEPH_TEST_KEEP_PREFIX:-}" ] && rm -rf "$kept"
  secs="$(sed -n 's/.*exit status [0-9]* after \([0-9]*\)\.[0-9]* s.*/\1/p' <<<"$out" | head -n 1)"
  local bad=""
  if [ "$fails" = yes ] && [ "$rc" -eq 0 ]; then bad="passed, but must fail"; fi
  if [ "$fails" = no ] && [ "$rc" -ne 0 ]; then bad="failed (exit $rc), but must pass"; fi
  if [ -n "$secs" ] && [ "$secs" -gt 30 ]; then bad="${bad:+$bad; }took $secs s"; fi
  local text
  for text in "$@"; do
    grep -qF -- "$text" <<<"$out" || bad="${bad:+$bad; }no \"$text\" in its output"
  done
  if [ -n "$bad" ]; then
    echo "FAILED: $(basename "${CHECK_PROGRAM:-zephcrash}") $how (expecting \"$expect\"): $bad"
    echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok: $(basename "${CHECK_PROGRAM:-zephcrash}") $how (expecting \"$expect\"): exit $rc${secs:+ after $secs s}"
  fi
}

check window-procedure "" yes "zeph-fault zephcrash.exe 0xC0000005" "access violation" "backtrace:" \
  "FaultingWindowProc" "a process of its prefix faulted"
check detached-child "" yes "zeph-fault zephcrash.exe 0xC0000005" "backtrace:" "ending the test"
check clean "" no
# Only the fault named passes: the right one, then a wrong code and another
# program.
check window-procedure "zephcrash.exe:0xC0000005" no "the expected fault zephcrash.exe:0xC0000005 was recorded"
check window-procedure "zephcrash.exe:0xC00000FD" yes "a process of its prefix faulted" \
  "the expected fault zephcrash.exe:0xC00000FD was not recorded"
check window-procedure "other.exe:0xC0000005" yes "a process of its prefix faulted"
# Wine's device host faulting in its own start-up race is shown and fails
# nothing; the same program faulting elsewhere fails the test.
CHECK_PROGRAM="$root/tests/crash/wine_race_record.sh" check race "" no "start-up race" "wine_enumerate_root_devices"
CHECK_PROGRAM="$root/tests/crash/wine_race_record.sh" check other "" yes "a process of its prefix faulted"
[ "$failures" -eq 0 ]
