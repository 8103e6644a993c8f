#!/usr/bin/env bash
# Installs what is needed, builds every deliverable and runs the system's main
# job: the driver layer started by a client, its report-protocol module with a
# simulated mouse of a ZEPHSIM world and its HID filter module with a mouse
# behind the filter driver, as the client sees them, then GearProbe's
# diagnostic report of that system; then the event manager Velmaris.exe with
# a simulated mouse whose control is set to start a program: the control is
# pressed, the started program's command line shown, the settings window
# opened from the tray with its tabs shown and cancelled, a second control
# set to the window switcher pressed over notepad and a test window (its
# screen written to build/taskhop_switcher.png, notepad's tile clicked and
# the window in front shown), and "Velmaris.exe /shutdown" closes it; then the older event manager
# VelmarisII.exe with a simulated older gaming mouse whose button press types
# a keystroke string into notepad (scripts/run-steps.sh); it ends by itself,
# with a non-zero code when a step fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ZEPH_BUILD_DIR="${ZEPH_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$root/scripts/run-steps.sh"
