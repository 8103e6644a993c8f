#!/usr/bin/env bash
# The run command's steps over a build that is there (scripts/run.sh runs
# them after installing and building): the driver layer's demo with
# GearProbe's report, the Velmaris.exe press and the VelmarisII.exe press, in
# the run command's prefix, made and brought up as scripts/wine-env.sh's
# wine_start makes it. Each step's output is shown as it comes; it ends with
# a non-zero code at the first step that fails or prints a failure.
# ZEPH_RUN_PREFIX names another prefix folder than build/wineprefix (made
# when it is not there).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ZEPH_BUILD_DIR="${ZEPH_BUILD_DIR:-$root/build}"
# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh"
if [ -n "${ZEPH_RUN_PREFIX:-}" ]; then export WINEPREFIX="$ZEPH_RUN_PREFIX"; fi
step_out="$(mktemp)"
trap 'wine_stop; rm -f "$step_out"' EXIT
trap 'exit 130' INT TERM HUP
if ! wine_start; then
  echo "FAILED: the run command's Wine prefix $WINEPREFIX did not come up"
  exit 1
fi

# step TITLE PROGRAM: runs the demo program from the test folder; a non-zero
# exit or a line of its output starting with "FAILED" ends the command.
step() {
  local rc=0
  echo
  echo "== $1"
  # Into a file, shown as it grows: a program the step leaves running that
  # kept a pipe open would hold the step for as long as it runs.
  (cd "$ZEPH_BUILD_DIR/testbin" && exec "$WINE64" "$2" </dev/null >"$step_out" 2>&1) &
  local pid=$!
  tail -n +1 -s 0.2 -f --pid="$pid" "$step_out"
  wait "$pid" || rc=$?
  if [ "$rc" -eq 0 ] && grep -q '^FAILED' "$step_out"; then rc=1; fi
  if [ "$rc" -ne 0 ]; then
    echo "FAILED: the run command's step \"$1\" ($2, exit code $rc)"
    exit "$rc"
  fi
}

echo "== Product folder ($ZEPH_BUILD_DIR/bin)"
ls "$ZEPH_BUILD_DIR/bin"
step "The driver layer with simulated report-protocol and HID-filter mice of ZEPHSIM, and GearProbe's report" \
  zephdemo.exe
step "Velmaris.exe: the settings window from the tray gives a simulated mouse's controls a keystroke and a program, which their presses run; a display keyboard gets its flash and shows the volume" velmarisdemo.exe
step "VelmarisII.exe: a button press of a simulated older gaming mouse types into notepad; GearConsole.exe gives the button a key the mouse plays" velmarisiidemo.exe
echo
echo "== The run command ended: every step passed"
