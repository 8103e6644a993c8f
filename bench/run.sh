#!/usr/bin/env bash
# Runs a built benchmark under the build's Wine prefix; builds nothing.
#   bench/run.sh event   [--events N] [--warmup N]    event to a client's callback
#   bench/run.sh control [--requests N] [--warmup N]  QD_DeviceControl round trip
#   bench/run.sh sim     [--reports N] [--requests N] [--warmup N]  ZEPHSIM through the port
#   bench/run.sh xpp     [--requests N] [--warmup N]  register read through the report-protocol engine
#   bench/run.sh report  [--reports N] [--warmup N]   simulated mouse wheel report to a client's callback
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ZEPH_BUILD_DIR="${ZEPH_BUILD_DIR:-$root/build}"
case "${1:-}" in
  event) program=zepheventlatency.exe ;;
  control) program=zephcontrollatency.exe ;;
  sim) program=zephsimthroughput.exe ;;
  xpp) program=xppcommandlatency.exe ;;
  report) program=xppreportlatency.exe ;;
  *) echo "usage: bench/run.sh event|control|sim|xpp|report [options]" >&2; exit 64 ;;
esac
shift
bench="$ZEPH_BUILD_DIR/testbin/$program"
if [ ! -f "$bench" ]; then
  echo "$bench is not built: run scripts/build.sh first" >&2
  exit 1
fi
# shellcheck source=../scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
wine_start
trap wine_stop EXIT
cd "$ZEPH_BUILD_DIR/testbin"
"$WINE64" "$program" "$@" </dev/null
