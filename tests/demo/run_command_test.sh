#!/usr/bin/env bash
# The README's run command as a newcomer meets it: its steps
# (scripts/run-steps.sh, which scripts/run.sh runs after installing and
# building) in a prefix made from nothing as the command makes it, over the
# build that is there. It fails when the command ends with a non-zero code
# or its output lacks what each step must show: the simulated mice's events
# at the client, GearProbe's report of a healthy system, the Velmaris
# settings window's assignments run by the presses, the display keyboard's
# flash and volume screen, the VelmarisII press
# typing into notepad and GearConsole's keystroke played by the mouse. The
# prefix is removed when the test passes and kept when it fails.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
: "${ZEPH_BUILD_DIR:?ZEPH_BUILD_DIR must name the build folder}"
# A build of this folder waits while the test runs (scripts/build.sh).
if [ -z "${ZEPH_BUILD_LOCK_HELD:-}" ]; then
  export ZEPH_BUILD_LOCK_HELD=1
  exec flock -s -o "$ZEPH_BUILD_DIR/testbin.lock" "$0" "$@"
fi
mkdir -p "$ZEPH_BUILD_DIR/wineprefixes"
prefix="$(mktemp -d "$ZEPH_BUILD_DIR/wineprefixes/run_command.XXXXXX")"
out="$prefix.out"
unset DISPLAY WINEPREFIX
ZEPH_RUN_PREFIX="$prefix" "$root/scripts/run-steps.sh" >"$out" 2>&1
rc=$?
cat "$out"
failures=0
fail() {
  echo "run_command_test: $1" >&2
  failures=$((failures + 1))
}
# The output from the first line with FROM to the first later line with TO
# (either may be empty); has TEXT [FROM [TO]] and lacks TEXT [FROM] check
# that it holds TEXT or does not.
section() { awk -v from="${1:-}" -v to="${2:-}" '
  !on && (from == "" || index($0, from)) { on = 1 }
  on && to != "" && index($0, to) { exit }
  on { print }' "$out"; }
# (grep reads all of it: one that stopped at the first match would end the
# section's writer, and the pipeline would fail.)
has() { section "${2:-}" "${3:-}" | grep -F -- "$1" >/dev/null || fail "the output lacks \"$1\"${2:+ after \"$2\"}"; }
lacks() { ! section "${2:-}" | grep -F -- "$1" >/dev/null || fail "the output has \"$1\"${2:+ after \"$2\"}"; }
# in_order FROM TO PART...: the parts appear in this order between the lines.
in_order() {
  local from="$1" to="$2"
  shift 2
  section "$from" "$to" | awk -v parts="$(printf '%s\n' "$@")" '
    BEGIN { n = split(parts, p, "\n") - 1; i = 1 }
    { text = text $0 "\n" }
    END { at = 1; for (; i <= n; i++) { k = index(substr(text, at), p[i]); if (!k) exit 1; at += k + length(p[i]) - 1 } }' ||
    fail "the client's events after \"$from\" lack, in order: $*"
}

[ "$rc" -eq 0 ] || fail "the run command ended with exit code $rc"
grep -q '^FAILED' "$out" && fail "the run command printed a failure"
# The driver layer: both mice's events reach the client, then the main
# process ends with its client.
has "The mouse turned its horizontal wheel by 2 and pressed its user-interface button."
filtered="The HID-filter mouse pressed and released its button 1 and turned its wheel"
has "$filtered"
# Its press, release and wheel step at the client (type:DUID:param:extra).
in_order "$filtered" "After the mice were unplugged" \
  "0x01000000:" ":0x00010001:0" "0x01000000:" ":0x00020001:0" "0x01000002:" ":0xFFFF0000:0"
has "The client left; the main process ended by itself"
# GearProbe's report finds the system healthy.
report="Velmaris Report.txt ---"
has "$report"
has "No Problems Detected" "$report"
lacks "Problem code" "$report"
lacks "Registry value" "$report"
has "Hid Service is running and Ok" "$report"
has "Total of 1 Tarvello devices" "$report"
# Velmaris: the settings window from the tray, the keystroke given on its
# buttons page typed at the press, kept in "user.xml" and across a new
# start; the marker given to control 0x48 started by its press.
has "A double click on the tray icon opened the settings window" "== Velmaris.exe"
has "Cancel closed the settings window." "== Velmaris.exe"
has "The tray menu's \"Settings\" opened the settings window again." "== Velmaris.exe"
has "Notepad's text: \"q\"" "== Velmaris.exe"
has "VirtualKey=\"81\"" "Control 0x45 in \"user.xml\""
has "The marker started with the command line: " "== Velmaris.exe"
has "zephmarker.exe" "The marker started with the command line"
has "Notepad's text: \"qq\"" "Velmaris.exe runs again"
# The display keyboard plugged for the new start: its library writes the
# flash whole, once, then the volume-up key shows the volume screen.
has "Velmaris.exe loaded Qk1000.dll for the keyboard's display" "== Velmaris.exe"
has "Sectors 2 to 31, each once, in order." "== Velmaris.exe"
has "the keyboard ran the volume screen" "== Velmaris.exe"
has "When its time was up the keyboard went back to the idle screen." "== Velmaris.exe"
has "\"Velmaris.exe /shutdown\" closed the event manager (exit code 0)"
# The VelmarisII press types into notepad; GearConsole.exe, opened from the
# tray, gives the button "x", which the mouse then plays from its memory.
has "Notepad's text: \"abc\"" "== VelmarisII.exe"
has "The tray menu's \"Settings\" started GearConsole.exe" "== VelmarisII.exe"
has "VirtualKey=\"88\"" "Button 4 in the user's \"Game.xml\""
has "read from the mouse: 82001b" "== VelmarisII.exe"
has "Notepad's text: \"abcx\"" "The mouse played button 4 from its memory."
has "GearConsole.exe closed." "== VelmarisII.exe"
has "== The run command ended: every step passed"

if [ "$failures" -eq 0 ]; then
  rm -rf "$prefix" "$out"
  exit 0
fi
echo "run_command_test: Wine prefix kept: $prefix" >&2
exit 1
