#!/usr/bin/env bash
# Installs what is needed, builds every deliverable and runs the system's main
# job: the driver layer started by a client, its report-protocol module with a
# simulated mouse of a ZEPHSIM world and its HID filter module with a mouse
# behind the filter driver, as the client sees them, then GearProbe's
# diagnostic report of that system; then the event manager Velmaris.exe with
# a simulated mouse: its control 0x48, set to the window switcher, pressed
# over notepad and a test window (its screen written to
# build/taskhop_switcher.png, notepad's tile clicked), the settings window
# opened by a double click on the tray icon with its tabs shown, its
# picture written to build/settings_window.png, and cancelled, then from the tray menu's "Settings", where the buttons page
# gives control 0x45 a keystroke and control 0x48 a program to start; the
# presses type into notepad and start the program, and after
# "Velmaris.exe /shutdown" and a new start the keystroke is typed again,
# while the first display keyboard, plugged for that start, gets its flash
# from the product's description folder (the sectors written are printed)
# and shows the volume screen at its volume-up key; then the older event manager VelmarisII.exe with a simulated older gaming
# mouse whose button press types a keystroke string into notepad, and
# GearConsole.exe, opened from its tray menu, giving that button a key that
# the mouse then plays from its own memory (scripts/run-steps.sh); it ends
# by itself, with a non-zero code when a step fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ZEPH_BUILD_DIR="${ZEPH_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$root/scripts/run-steps.sh"
