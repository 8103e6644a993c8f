#!/usr/bin/env bash
# Counts the Wine server's requests per operation of a benchmark's paths: the
# benchmark runs with --count in a Wine prefix of its own whose server runs
# in the foreground with its request log on (wineserver -f -p -d1, standard
# error to a file), and bench/reqcount.awk counts the requests between the
# marker events the benchmark creates around each path's operations: per
# process, per thread and by request type, with blocking selects and
# wake-ups. Builds nothing.
#
#   bench/count.sh control|event|report|press|launch|vmiipress [--ops N] [--warmup N] [--log FILE]
#                  [--check SPAN:ROLE=MAX ...]
#
# --log keeps the server's log in FILE (else it goes with the prefix).
# --check fails (exit 1) when a role of a span makes more requests per
# operation than MAX, e.g. --check control:client=16 control:main=17.
# Exit 2 when the log is not what the counter expects, 3 when the benchmark
# could not run its driver path.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ZEPH_BUILD_DIR="${ZEPH_BUILD_DIR:-$root/build}"
usage() { echo "usage: bench/count.sh control|event|report|press|launch|vmiipress [--ops N] [--warmup N] [--log FILE] [--check SPAN:ROLE=MAX ...]" >&2; exit 64; }
case "${1:-}" in
  control) program=zephcontrollatency.exe; opsflag=--requests ;;
  event) program=zepheventlatency.exe; opsflag=--events ;;
  report) program=xppreportlatency.exe; opsflag=--reports ;;
  press) program=presslatency.exe; opsflag=--presses ;;
  launch) program=presslatency.exe; opsflag="--launch --launches" ;;
  vmiipress) program=vmiipresslatency.exe; opsflag=--presses ;;
  *) usage ;;
esac
shift
ops=300 warmup=50 keep_log="" checks=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ops) ops="$2"; shift 2 ;;
    --warmup) warmup="$2"; shift 2 ;;
    --log) keep_log="$2"; shift 2 ;;
    --check) shift; while [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; do checks+=("$1"); shift; done ;;
    *) usage ;;
  esac
done
bench="$ZEPH_BUILD_DIR/testbin/$program"
[ -f "$bench" ] || { echo "$bench is not built: run scripts/build.sh first" >&2; exit 1; }

# shellcheck source=../scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
wine_template_ensure
mkdir -p "$ZEPH_BUILD_DIR/wineprefixes"
prefix="$(mktemp -d "$ZEPH_BUILD_DIR/wineprefixes/count-${program%.exe}.XXXXXX")"
export WINEPREFIX="$prefix"
log="$prefix/server.log"
xvfb_pid="" server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    "$WINESERVER" -k >/dev/null 2>&1 || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap 'cleanup; echo "count: interrupted; prefix kept: $prefix" >&2; exit 130' INT TERM HUP
wine_prefix_copy "$prefix"

# A display of its own, as for the tests.
unset DISPLAY
xvfb_start
xvfb_pid="${ZEPH_XVFB_PID:-}"
[ -n "${DISPLAY:-}" ] || { cleanup; exit 1; }

# The server in the foreground of its own session, logging every request.
# No Wine program may start before it listens: one would start a server of
# its own, and this one would find the prefix taken and end.
"$WINESERVER" -f -p -d1 </dev/null >/dev/null 2>"$log" &
server_pid=$!
for _ in $(seq 1 600); do
  grep -q '^wineserver: starting' "$log" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
if ! grep -q '^wineserver: starting' "$log" || ! kill -0 "$server_pid" 2>/dev/null; then
  echo "count: the Wine server with its request log did not start:" >&2
  head -5 "$log" >&2
  server_pid=""
  cleanup
  exit 1
fi
"$WINE64" cmd /c exit </dev/null >/dev/null 2>&1 || true

set +e
(cd "$ZEPH_BUILD_DIR/testbin" && timeout -k 5 600 "$WINE64" "$program" --count $opsflag "$ops" --warmup "$warmup" </dev/null)
rc=$?
set -e
cleanup
trap - INT TERM HUP
if [ "$rc" -ne 0 ]; then
  echo "count: $program ended with exit status $rc; prefix kept: $prefix" >&2
  exit "$rc"
fi

set +e
counts="$(awk -f "$root/bench/reqcount.awk" "$log")"
parsed=$?
set -e
if [ "$parsed" -ne 0 ]; then
  echo "count: the server's log could not be counted; kept: $log" >&2
  exit 2
fi
printf '%s\n' "$counts" | grep -v '^COUNT '
if [ -n "$keep_log" ]; then cp "$log" "$keep_log"; fi
printf '%s\n' "$counts" | grep '^COUNT ' >"$prefix/counts"

# A budget holds when the role's requests per operation, to one decimal, are
# not above it: the span's edges may cut one operation of a thread in two.
# Roles joined by "+" are summed.
status=0
for check in "${checks[@]}"; do
  awk -v check="$check" '
    BEGIN { split(check, a, ":"); span = a[1]; split(a[2], b, "="); max = b[2]; n = split(b[1], roles, "+") }
    $2 == "span=" span { for (i = 1; i <= n; i++) if ($3 == "role=" roles[i]) { sub("requests=", "", $4); sub("ops=", "", $5); total += $4; ops = $5; found[i] = 1 } }
    END {
      for (i = 1; i <= n; i++) if (!(i in found)) { printf "count: no figure for %s in span %s\n", roles[i], span > "/dev/stderr"; exit 1 }
      per_op = sprintf("%.1f", total / ops)
      if (per_op + 0 > max + 0) { printf "count: %s %s makes %s requests per operation; its budget is %s\n", span, b[1], per_op, max > "/dev/stderr"; exit 1 }
      printf "count: %s %s %s <= %s\n", span, b[1], per_op, max
    }' "$prefix/counts" || status=1
done
if [ -n "$keep_log" ]; then cp "$prefix/counts" "$keep_log.counts"; fi
if [ "$status" -eq 0 ]; then rm -rf "$prefix"; else echo "count: prefix kept: $prefix" >&2; fi
exit "$status"
