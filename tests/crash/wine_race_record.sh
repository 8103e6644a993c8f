#!/usr/bin/env bash
# Run by scripts/wine-test.sh in a prefix of its own: leaves in the prefix's
# fault folder the record that the fault recorder wrote for Wine's device
# host in its start-up race (winedevice-race.txt, as it was recorded), or,
# with "other", the same program's fault somewhere else, then ends cleanly.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
folder="$WINEPREFIX/drive_c/zeph-faults"
mkdir -p "$folder"
case "${1:-}" in
  race) cp "$here/winedevice-race.txt" "$folder/winedevice.exe-112-128.part" ;;
  other) grep -v 'wine_enumerate_root_devices' "$here/winedevice-race.txt" >"$folder/winedevice.exe-112-128.part" ;;
  *) echo "usage: wine_race_record.sh race|other" >&2; exit 64 ;;
esac
mv "$folder/winedevice.exe-112-128.part" "$folder/winedevice.exe-112-128.txt"
