#!/usr/bin/env bash
# Installs what is needed, builds everything and runs all tests under Wine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ZEPH_BUILD_DIR="${ZEPH_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh"
wine_start
trap wine_stop EXIT
cd "$ZEPH_BUILD_DIR"
ctest --output-on-failure "$@"
