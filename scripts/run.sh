#!/usr/bin/env bash
# Installs what is needed, builds every deliverable and runs the system's main
# job: ZEPHAPI.dll loading in its roles, with its trace output.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ZEPH_BUILD_DIR="${ZEPH_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh"
wine_start
trap wine_stop EXIT

bin="$ZEPH_BUILD_DIR/bin"
testbin="$ZEPH_BUILD_DIR/testbin"
echo "== Product folder ($bin)"
ls "$bin"

# Trace every line that passes the default level into a log file of the run.
key='HKLM\SOFTWARE\Tarvello\ZEPH'
log='C:\windows\temp\zeph-run-trace.txt'
"$WINE64" reg add "$key" /v DebugFlags /t REG_DWORD /d 2 /f >/dev/null 2>&1
"$WINE64" reg add "$key" /v DebugLogFile /t REG_SZ /d "$log" /f >/dev/null 2>&1
restore() {
  "$WINE64" reg delete "$key" /v DebugFlags /f >/dev/null 2>&1 || true
  "$WINE64" reg delete "$key" /v DebugLogFile /f >/dev/null 2>&1 || true
  wine_stop
}
trap restore EXIT
rm -f "$WINEPREFIX/drive_c/windows/temp/zeph-run-trace.txt"

cd "$testbin"
echo
echo "== ZEPHAPI.dll in the main role (host command line names ZEPHMNPR.EXE)"
"$WINE64" zephhost.exe --role ZEPHMNPR.EXE --timeout 1500 </dev/null &
main=$!
sleep 0.7
echo
echo "== ZEPHAPI.dll in a client while the main role runs"
"$WINE64" zephhost.exe --timeout 200 </dev/null
wait "$main"
echo
echo "== Trace log"
cat "$WINEPREFIX/drive_c/windows/temp/zeph-run-trace.txt" | tr -d '\r'
