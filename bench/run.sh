#!/usr/bin/env bash
# Runs a built benchmark under the build's Wine prefix; builds nothing. For
# event, control and report, the Wine server's requests per operation of
# both paths (bench/count.sh, a run of its own) are printed beside the ratio.
#   bench/run.sh event   [--events N] [--warmup N]    event to a client's callback
#   bench/run.sh control [--requests N] [--warmup N]  QD_DeviceControl round trip
#   bench/run.sh sim     [--reports N] [--requests N] [--warmup N]  ZEPHSIM through the port
#   bench/run.sh xpp     [--requests N] [--warmup N]  register read through the report-protocol engine
#   bench/run.sh report  [--reports N] [--warmup N] [--gap MS] [--timeline]  simulated mouse wheel report, from the device's write to a client's callback
#   bench/run.sh report  --rate N [--seconds S]       a wheel spun at N reports a second (no counts)
#   bench/run.sh press   [--presses N] [--launches N] [--gap MS] [--timeline]  a button press through each event manager
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ZEPH_BUILD_DIR="${ZEPH_BUILD_DIR:-$root/build}"
kind="${1:-}"
case "$kind" in
  event) program=zepheventlatency.exe ;;
  control) program=zephcontrollatency.exe ;;
  sim) program=zephsimthroughput.exe ;;
  xpp) program=xppcommandlatency.exe ;;
  report) program=xppreportlatency.exe ;;
  press) program=presslatency.exe ;;
  *) echo "usage: bench/run.sh event|control|sim|xpp|report|press [options]" >&2; exit 64 ;;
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
"$WINE64" "$program" "$@" </dev/null | tee "$ZEPH_BUILD_DIR/bench-$kind.out"
if [ "$kind" = press ] && [ -f vmiipresslatency.exe ]; then
  # The older event manager's half, with the options both halves know.
  both=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --presses | --launches | --gap | --warmup) both+=("$1" "${2:-}"); shift 2 || break ;;
      *) shift ;;
    esac
  done
  "$WINE64" vmiipresslatency.exe "${both[@]}" </dev/null | tee -a "$ZEPH_BUILD_DIR/bench-$kind.out"
fi
wine_stop
trap - EXIT
case "$kind" in
  event | control | report) ;;
  *) exit 0 ;;
esac
case " $* " in *" --rate "*) exit 0 ;; esac
counts="$(mktemp)"
trap 'rm -f "$counts" "$counts.counts"' EXIT
if ! "$root/bench/count.sh" "$kind" --log "$counts" >/dev/null; then
  echo "Requests not counted: bench/count.sh $kind failed" >&2
  exit 1
fi
ratio="$(grep -m1 '^Ratio' "$ZEPH_BUILD_DIR/bench-$kind.out" | sed -E 's/.*median ([0-9.]+).*/\1/')"
awk -v kind="$kind" -v ratio="${ratio:-?}" '
  { split($2, s, "="); split($3, r, "="); split($6, p, "="); v[s[2] "/" r[2]] = p[2] }
  END {
    if (kind == "control")
      printf "Time ratio %s; server requests per request: QD_DeviceControl %.1f (client %s, main %s), pipe pair %.1f (client %s, peer %s)\n",
             ratio, v["control/client"] + v["control/main"], v["control/client"], v["control/main"],
             v["pipe/client"] + v["pipe/peer"], v["pipe/client"], v["pipe/peer"]
    else if (kind == "report")
      printf "Time ratio %s; server requests per report: driver %.1f (ZEPHXPP reader %s, queue thread %s, dispatch %s, other main process threads %.2f, client reader %s), ZEPHSIM write %s (the world in all %s), pipe message and answer %.1f (sender %s, peer %s)\n",
             ratio, v["report/main.all"] + v["report/reader"], v["report/xppreader.all"], v["report/queue"], v["report/queue.dispatch"],
             v["report/main.all"] - v["report/xppreader.all"] - v["report/queue.all"], v["report/reader"], v["report/sim.write"],
             v["report/sim.all"], v["pipe/client"] + v["pipe/peer"], v["pipe/client"], v["pipe/peer"]
    else
      printf "Time ratio %s; server requests per event: driver %.1f (main process dispatch %s, client reader %s), pipe message and answer %.1f (sender %s, peer %s)\n",
             ratio, v["event/main.dispatch"] + v["event/reader"], v["event/main.dispatch"], v["event/reader"],
             v["pipe/client"] + v["pipe/peer"], v["pipe/client"], v["pipe/peer"]
  }' "$counts.counts"
