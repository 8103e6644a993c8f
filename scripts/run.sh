#!/usr/bin/env bash
# Installs what is needed, builds every deliverable and runs the system's main
# job: the driver layer started by a client, its report-protocol module with a
# simulated mouse of a ZEPHSIM world, as the client sees it, then GearProbe's
# diagnostic report of that system; it ends by itself.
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
echo "== The driver layer with a simulated report-protocol mouse of ZEPHSIM, and GearProbe's report"
cd "$ZEPH_BUILD_DIR/testbin"
"$WINE64" zephdemo.exe </dev/null
