#!/usr/bin/env bash
# Runs the built event-latency benchmark under the build's Wine prefix; builds
# nothing. Arguments go to the benchmark (--events N, --warmup N).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ZEPH_BUILD_DIR="${ZEPH_BUILD_DIR:-$root/build}"
bench="$ZEPH_BUILD_DIR/testbin/zepheventlatency.exe"
if [ ! -f "$bench" ]; then
  echo "$bench is not built: run scripts/build.sh first" >&2
  exit 1
fi
# shellcheck source=../scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
wine_start
trap wine_stop EXIT
cd "$ZEPH_BUILD_DIR/testbin"
"$WINE64" zepheventlatency.exe "$@" </dev/null
