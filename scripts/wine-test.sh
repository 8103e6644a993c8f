#!/usr/bin/env bash
# Runs one Windows test program the way CTest runs every test: in a Wine
# prefix of its own (a copy of the build's template), with its own server
# and its own virtual display, so that tests running side by side share no
# registry, named objects, processes or input focus.
#
#   wine-test.sh PROGRAM.exe [ARGS...]   run a test program
#   wine-test.sh SCRIPT.sh [ARGS...]     run a shell script whose Windows
#                                        programs ($WINE64 ...) share one prefix
#   wine-test.sh --template              make the template prefix if needed
#
# ZEPH_BUILD_DIR names the build folder. Settings a test may carry:
#   ZEPH_TEST_TIME_LIMIT=S        end the program after S seconds (default 560)
#   ZEPH_TEST_EXPECT_CRASH=S      the program must fail (non-zero exit) within
#                                 S seconds; then the test passes
#   ZEPH_TEST_EXPECT_FAULT="PROGRAM.exe:0xCODE ..."
#                                 the faults the test makes on purpose: each
#                                 must be recorded, and no other may be
#   ZEPH_TEST_KEEP_PREFIX=1       keep the prefix even when the test passes
#   ZEPH_TEST_CDROMS="m n"        drives the prefix reports as optical drives,
#                                 each a folder of its own (drive_c/zeph-cdrom-m)
# ZEPH_TEST_CPU_LOG=FILE appends a line to FILE for each run: its wall time
# and the processor time (user, system) of everything it started, Wine's
# server and the display included, in seconds, then the command.
# A fault that nobody handles, in any process of the prefix (the program,
# what it starts, their detached children, the services), is recorded by the
# prefix's fault recorder in C:\zeph-faults (scripts/wine-env.sh): a fault
# not expected ends the program at once and fails the test, its record
# printed.
# The prefix is removed when the test passes and kept, with its path printed,
# when it fails. A snapshot of the prefix's processes (their Unix states and
# every Windows thread's backtrace) is taken when the program asks for one
# (a GoogleTest program does at its first failure) and when it is about to
# reach the time limit; a failing test prints it.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
: "${ZEPH_BUILD_DIR:?ZEPH_BUILD_DIR must name the build folder}"
# A build of this folder waits while the program runs (scripts/build.sh),
# so that nothing it loads is relinked under it; the build's own runs hold
# its lock already. -o: nothing the program leaves running keeps the lock.
if [ -z "${ZEPH_BUILD_LOCK_HELD:-}" ]; then
  export ZEPH_BUILD_LOCK_HELD=1
  exec flock -s -o "$ZEPH_BUILD_DIR/testbin.lock" "$0" "$@"
fi
# Wine detaches its server and its programs' processes: as a child
# subreaper (prctl through perl, as .ci/run does) this script inherits them
# and reaps them as they end, so that their time is its children's.
if [ -n "${ZEPH_TEST_CPU_LOG:-}" ] && [ -z "${ZEPH_TEST_CPU_REAPER:-}" ] && [ "$(uname -m)" = x86_64 ] &&
   command -v perl >/dev/null; then
  export ZEPH_TEST_CPU_REAPER=1
  exec perl -e 'syscall(157, 36, 1, 0, 0, 0) == 0 or warn "no subreaper: $!\n"; exec { $ARGV[0] } @ARGV' \
    bash "$0" "$@"
fi
run_start_ns=$(date +%s%N)
# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh"

wine_template_ensure || exit 1
[ "${1:-}" = "--template" ] && exit 0
[ $# -ge 1 ] || { echo "usage: wine-test.sh PROGRAM.exe [ARGS...]" >&2; exit 64; }

name="$(basename "$1")"
name="${name%.exe}"
mkdir -p "$ZEPH_BUILD_DIR/wineprefixes"
prefix="$(mktemp -d "$ZEPH_BUILD_DIR/wineprefixes/$name.XXXXXX")"
export WINEPREFIX="$prefix"
xvfb_pid=""
server_started=""
program_pid=""
watcher_pid=""
# The Windows side asks for a snapshot in this folder (see snapshot_watch).
snapshots="$prefix/drive_c/zeph-snapshot"
export ZEPH_TEST_SNAPSHOT='C:\zeph-snapshot'
# The fault recorder's records, one file each ("zeph-fault PROGRAM 0xCODE"
# on its first line), and the runner's note of the first it did not expect.
faults="$prefix/drive_c/zeph-faults"
fault_seen="$prefix/fault-seen"

# Whether a record (its first line "zeph-fault PROGRAM 0xCODE") is the fault
# named "PROGRAM:0xCODE", without regard to case.
fault_is() {
  local program code
  read -r _ program code <"$1" || return 1
  [ "${2,,}" = "${program,,}:${code,,}" ]
}

# Whether a record is among the expected faults.
fault_expected() {
  local want
  for want in ${ZEPH_TEST_EXPECT_FAULT:-}; do
    fault_is "$1" "$want" && return 0
  done
  return 1
}

# Whether a record is of Wine's own start-up race: its device host reports
# itself running before its Plug and Play manager exists, and a driver load
# that comes in that gap (Wine's bus drivers, at the prefix's start on a
# loaded machine) creates the driver's root devices for no manager, a read
# of 0x8 in IoCreateDevice. Nothing of ours runs in that process: the record
# is shown, and neither fails nor passes the test.
fault_wine_own() {
  local program code
  read -r _ program code <"$1" || return 1
  [ "${program,,}" = winedevice.exe ] && [ "${code,,}" = 0xc0000005 ] &&
    grep -q '^exception: .* ntoskrnl!IoCreateDevice+' "$1" &&
    grep -q ' ntoskrnl!wine_enumerate_root_devices+' "$1"
}

# The records of faults not expected, by name.
faults_unexpected() {
  local record
  for record in "$faults"/*.txt; do
    [ -f "$record" ] || continue
    fault_expected "$record" || fault_wine_own "$record" || echo "$record"
  done
}

# Ends the program and what it started: `timeout` leads a process group of
# its own, so the group is signalled (or the process, before it made one).
program_stop() {
  [ -n "$program_pid" ] || return 0
  kill -"$1" -- "-$program_pid" 2>/dev/null || kill -"$1" "$program_pid" 2>/dev/null
}

# What every process of the prefix is doing, appended to $snapshots/snapshot.txt.
snapshot() {
  local pid tid log out="$snapshots/snapshot.txt"
  mkdir -p "$snapshots"
  {
    echo "== snapshot of $prefix: $1; $(date -u +%T), load $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "== Unix processes (pid state command; then each thread: tid state kernel-wait syscall)"
    for pid in $(wine_prefix_pids); do
      echo "$pid $(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null) $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
      for tid in $(ls "/proc/$pid/task" 2>/dev/null); do
        echo "    $tid $(cut -d' ' -f3 "/proc/$pid/task/$tid/stat" 2>/dev/null)" \
          "$(cat "/proc/$pid/task/$tid/wchan" 2>/dev/null) $(cat "/proc/$pid/task/$tid/syscall" 2>/dev/null)"
      done
    done
    for log in "$prefix"/drive_c/users/*/Temp/*.log; do
      [ -f "$log" ] || continue
      echo "== the end of ${log#"$prefix/"}"
      tail -n 60 "$log"
    done
    echo "== Windows threads"
    # A server that does not answer leaves the debugger waiting: bounded.
    timeout -k 5 120 "$WINE64" winedbg --command "bt all" </dev/null 2>&1
    echo "== end of snapshot"
  } >>"$out" 2>&1
}

# Takes a snapshot when the program asks ($snapshots/request, answered with
# $snapshots/done) and once shortly before the time limit ends the program;
# ends the program at the first fault not expected. It ends with this script,
# even one ended by a signal it cannot handle.
snapshot_watch() {
  local deadline=$(( SECONDS + $1 )) late="" record
  while kill -0 $$ 2>/dev/null; do
    if [ ! -e "$fault_seen" ]; then
      for record in "$faults"/*.txt; do
        [ -f "$record" ] && ! fault_expected "$record" && ! fault_wine_own "$record" || continue
        echo "$record" >"$fault_seen"
        echo "wine-test: a process of the prefix faulted ($record); ending the test" >&2
        program_stop TERM
        break
      done
    fi
    if [ -e "$snapshots/request" ]; then
      rm -f "$snapshots/request"
      snapshot "asked by the program"
      : >"$snapshots/done"
    fi
    if [ -z "$late" ] && [ "$SECONDS" -ge "$deadline" ]; then
      late=1
      snapshot "the time limit is near"
    fi
    sleep 0.5
  done
}

cleanup() {
  if [ -n "$watcher_pid" ]; then
    kill "$watcher_pid" 2>/dev/null
    wait "$watcher_pid" 2>/dev/null
    watcher_pid=""
  fi
  program_stop TERM
  if [ -n "$server_started" ]; then wine_server_stop; fi
  if [ -n "$program_pid" ]; then
    program_stop KILL
    wait "$program_pid" 2>/dev/null
    program_pid=""
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap 'cleanup; echo "wine-test: interrupted; Wine prefix kept: $prefix" >&2; exit 130' INT TERM HUP

wine_prefix_copy "$prefix" || { echo "wine-test: could not copy the template into $prefix" >&2; exit 1; }

# Optical drives: a drive letter linked to a folder, typed "cdrom" in the
# registry that the prefix's mount manager reads as it starts.
if [ -n "${ZEPH_TEST_CDROMS:-}" ]; then
  printf '\n[Software\\\\Wine\\\\Drives] %s\n' "$(date +%s)" >>"$prefix/system.reg"
  for letter in $ZEPH_TEST_CDROMS; do
    mkdir -p "$prefix/drive_c/zeph-cdrom-$letter"
    ln -sfn "../drive_c/zeph-cdrom-$letter" "$prefix/dosdevices/$letter:"
    printf '"%s:"="cdrom"\n' "$letter" >>"$prefix/system.reg"
  done
fi

# A display of our own, whatever the caller's.
unset DISPLAY
xvfb_start
xvfb_pid="${ZEPH_XVFB_PID:-}"
if [ -z "${DISPLAY:-}" ]; then
  cleanup
  exit 1
fi

server_started=1
wine_server_start

limit="${ZEPH_TEST_TIME_LIMIT:-560}"
start_ns=$(date +%s%N)
# In the background, so that a signal to this script is handled at once
# rather than when the program ends; the program keeps the script's input.
case "$1" in
  *.sh) export WINE64; timeout -k 5 "$limit" bash "$@" <&0 & ;;
  *) timeout -k 5 "$limit" "$WINE64" "$@" <&0 & ;;
esac
program_pid=$!
snapshot_watch $(( limit > 90 ? limit - 60 : limit * 2 / 3 )) &
watcher_pid=$!
wait "$program_pid"
rc=$?
program_pid=""
elapsed_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
# A recorder still at work finishes its record before the prefix goes.
for _ in $(seq 1 300); do
  grep -qs zephfaultrec $(for pid in $(wine_prefix_pids); do echo "/proc/$pid/cmdline"; done) /dev/null || break
  sleep 0.2
done
cleanup
trap - INT TERM HUP

secs="$((elapsed_ms / 1000)).$(printf %03d $((elapsed_ms % 1000)))"
if [ "$rc" -eq 124 ]; then
  echo "wine-test: $name did not end within $limit s and was ended" >&2
fi
if [ -n "${ZEPH_TEST_EXPECT_CRASH:-}" ]; then
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] && [ "$elapsed_ms" -le $((ZEPH_TEST_EXPECT_CRASH * 1000)) ]; then
    echo "wine-test: $name failed as expected: exit status $rc after $secs s"
    rc=0
  else
    echo "wine-test: $name should have failed within $ZEPH_TEST_EXPECT_CRASH s: exit status $rc after $secs s" >&2
    rc=1
  fi
fi

# Every fault the test did not expect fails it, and each expected one must
# have come.
unexpected="$(faults_unexpected)"
for record in "$faults"/*.txt; do
  [ -f "$record" ] && fault_wine_own "$record" || continue
  echo "wine-test: $name: Wine's device host faulted in its own start-up race, which is not the test's:"
  cat "$record"
done
if [ -n "$unexpected" ]; then
  echo "wine-test: $name: a process of its prefix faulted; the fault recorder's records:"
  for record in $unexpected; do
    echo "== ${record#"$prefix/"}"
    cat "$record"
  done
  rc=1
fi
for want in ${ZEPH_TEST_EXPECT_FAULT:-}; do
  found=""
  for record in "$faults"/*.txt; do
    [ -f "$record" ] && fault_is "$record" "$want" && found="$record" && break
  done
  if [ -n "$found" ]; then
    echo "wine-test: $name: the expected fault $want was recorded:"
    cat "$found"
  else
    echo "wine-test: $name: the expected fault $want was not recorded" >&2
    rc=1
  fi
done

if [ "$rc" -eq 0 ] && [ -z "${ZEPH_TEST_KEEP_PREFIX:-}" ]; then
  rm -rf "$prefix"
else
  # The status says more than a silent program: a start that failed, a
  # crash code, or the limit.
  [ "$rc" -ne 0 ] && echo "wine-test: $name ended with exit status $rc after $secs s"
  if [ "$rc" -ne 0 ] && [ -s "$snapshots/snapshot.txt" ]; then
    cat "$snapshots/snapshot.txt"
  fi
  echo "wine-test: Wine prefix kept: $prefix"
fi
if [ -n "${ZEPH_TEST_CPU_LOG:-}" ]; then
  # The children's line of `times` ("1m2.345s 0m0.678s"), read in this
  # shell: a subshell's children are others.
  times >"$prefix.times"
  cpu="$(tail -n 1 "$prefix.times" | awk '{ for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]);
    printf "%.2f ", p[1] * 60 + p[2] } }')"
  rm -f "$prefix.times"
  wall_ms=$(( ($(date +%s%N) - run_start_ns) / 1000000 ))
  echo "$((wall_ms / 1000)).$(printf %03d $((wall_ms % 1000))) $cpu$(basename "$1") ${*:2}" >>"$ZEPH_TEST_CPU_LOG"
fi
exit "$rc"
