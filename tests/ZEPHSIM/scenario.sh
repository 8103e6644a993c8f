#!/usr/bin/env bash
# A scenario driven from the shell with zephsimctl.exe, as README.md shows:
# a world of its own, a mouse plugged, looked at, faulted and unplugged.
#   scenario.sh <program runner> <test folder>
set -euo pipefail
run="$1"
cd "$2"
world="script$$"
ctl() { "$run" zephsimctl.exe --world "$world" "$@"; }
fail() { echo "scenario: $*" >&2; exit 1; }

"$run" ZEPHSIM.exe --world "$world" --load zephsim/mouse10.sim </dev/null >/dev/null 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT

# The world answers once its control pipe is up.
for _ in $(seq 1 600); do
  ctl list >/dev/null 2>&1 && break
  kill -0 "$sim" 2>/dev/null || fail "ZEPHSIM ended"
  sleep 0.1
done

ctl plug mouse10 >/dev/null
ctl list | grep -q "device name=mouse10 kind=mouse state=plugged" || fail "mouse10 not plugged"
[ "$(ctl interfaces | grep -c 'vid_1d7a&pid_c01e')" = 3 ] || fail "three collections expected"
ctl node 'HID\VID_1D7A&PID_C01E&MI_00&COL02\8&00000000&0&0001' >/dev/null && fail "a node nobody has"

# Errors: an answer on standard output and exit code 1.
if out=$(ctl send mouse10 zz); then fail "bad hex accepted"; fi
[ "$out" = "error bad-hex" ] || fail "unexpected answer: $out"
if ctl frobnicate >/dev/null; then fail "unknown verb accepted"; fi

ctl send mouse10 10 00 05 01 >/dev/null
ctl fault mouse10 2 busy >/dev/null
ctl list | grep -q "name=mouse10 .*faults=2" || fail "faults not ordered"
ctl writes mouse10 | grep -q "^ok" || fail "no read-back"
ctl unplug mouse10 orderly >/dev/null
ctl list | grep -q "name=mouse10 kind=mouse state=unplugged" || fail "mouse10 still plugged"
ctl quit >/dev/null
wait "$sim" || true
trap - EXIT
echo "scenario: passed"
