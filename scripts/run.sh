#!/usr/bin/env bash
# Installs what is needed, builds every deliverable and runs the system's main
# job: the driver layer started by a client, its report-protocol module with a
# simulated mouse of a ZEPHSIM world and its HID filter module with a mouse
# behind the filter driver, as the client sees them, then GearProbe's
# diagnostic report of that system; then the event manager Velmaris.exe with
# a simulated mouse whose control is set to start a program: the control is
# pressed, the started program's command line shown, and
# "Velmaris.exe /shutdown" closes it; then the older event manager
# VelmarisII.exe with a simulated older gaming mouse whose button press types
# a keystroke string into notepad; it ends by itself.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ZEPH_BUILD_DIR="${ZEPH_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh"
wine_start
trap wine_stop EXIT

echo "== Product folder ($ZEPH_BUILD_DIR/bin)"
ls "$ZEPH_BUILD_DIR/bin"
echo
echo "== The driver layer with simulated report-protocol and HID-filter mice of ZEPHSIM, and GearProbe's report"
cd "$ZEPH_BUILD_DIR/testbin"
"$WINE64" zephdemo.exe </dev/null
echo
echo "== Velmaris.exe: a button press of a simulated mouse starts the program the user assigned"
"$WINE64" velmarisdemo.exe </dev/null
echo
echo "== VelmarisII.exe: a button press of a simulated older gaming mouse types into notepad"
"$WINE64" velmarisiidemo.exe </dev/null
