#!/usr/bin/env bash
# The request counter on small logs in the Wine server's format: what it
# counts by its rule, and the clear error (exit status 2) for a log that is
# not what it expects.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# One span of two operations: a client thread 0024 of process 0020 with a
# synchronous read that waits for its data, then one that finds it; a main
# process 0040 whose thread 0044 was made by new_thread; a mark bucket; an
# interrupt; a thread of another process.
good() {
  cat <<'EOF'
wineserver: starting (pid=1)
0024: init_first_thread( unix_pid=1, unix_tid=1, debug_level=0, reply_fd=7, wait_fd=9 )
0024: init_first_thread() = 0 { pid=0020, tid=0024, server_start=0 (-0.1), session_id=00000001, info_size=0, machines={8664,014c} }
003c: init_first_thread( unix_pid=2, unix_tid=2, debug_level=0, reply_fd=7, wait_fd=9 )
003c: init_first_thread() = 0 { pid=0040, tid=003c, server_start=0 (-0.1), session_id=00000001, info_size=0, machines={8664,014c} }
003c: new_thread( process=ffffffff, access=001fffff, flags=00000000, request_fd=-1, objattr={} )
003c: new_thread() = 0 { tid=0044, handle=0018 }
0058: init_first_thread( unix_pid=3, unix_tid=3, debug_level=0, reply_fd=7, wait_fd=9 )
0058: init_first_thread() = 0 { pid=0054, tid=0058, server_start=0 (-0.1), session_id=00000001, info_size=0, machines={8664,014c} }
0024: read( async={handle=008c,event=0000,iosb=0,user=1,apc=00000000,apc_context=00000000}, pos=00000000 )
0024: read() = PENDING { wait=0118, options=00000020, data={} }
0024: create_event( access=001f0003, manual_reset=1, initial_state=0, objattr={rootdir=0030,attributes=00000080,sd={},name=L"ZephBenchCount begin label=demo ops=2 client=0020 main=0040"} )
0024: create_event() = 0 { handle=0114 }
0024: select( flags=2, cookie=1, timeout=infinite, size=8, prev_apc=0000, result={}, data={WAIT_ALL,handles={0118}}, contexts={} )
0024: select() = 0 { call={APC_NONE}, apc_handle=0000, signaled=1, contexts={} }
0024: event_op( handle=0068, op=1 )
0024: event_op() = 0 { state=1 }
0024: read( async={handle=008c,event=0000,iosb=0,user=1,apc=00000000,apc_context=00000000}, pos=00000000 )
0024: read() = PENDING { wait=0118, options=00000020, data={} }
0024: select( flags=2, cookie=1, timeout=infinite, size=8, prev_apc=0000, result={}, data={WAIT_ALL,handles={0118}}, contexts={} )
0024: select() = PENDING { call={APC_NONE}, apc_handle=0000, signaled=0, contexts={} }
0044: select( flags=2, cookie=1, timeout=infinite, size=8, prev_apc=0000, result={}, data={WAIT,handles={0010}}, contexts={} )
0044: select() = PENDING { call={APC_NONE}, apc_handle=0000, signaled=0, contexts={} }
0044: *wakeup* signaled=0
0044: open_event( access=00100000, attributes=00000000, rootdir=0038, name=L"ZephBenchCount mark begin work" )
0044: open_event() = OBJECT_NAME_NOT_FOUND { handle=0000 }
0044: write( async={handle=0098,event=0000,iosb=0,user=1,apc=00000000,apc_context=00000000}, pos=00000000, data={} )
0044: write() = 0 { wait=0120, options=00000060, size=24 }
0044: select( flags=2, cookie=1, timeout=infinite, size=8, prev_apc=0000, result={}, data={WAIT_ALL,handles={0120}}, contexts={} )
0044: select() = 0 { call={APC_NONE}, apc_handle=0000, signaled=1, contexts={} }
0044: open_event( access=00100000, attributes=00000000, rootdir=0038, name=L"ZephBenchCount mark end work" )
0044: open_event() = OBJECT_NAME_NOT_FOUND { handle=0000 }
0024: *wakeup* signaled=256
0024: select( flags=2, cookie=1, timeout=infinite, size=8, prev_apc=0000, result={}, data={WAIT_ALL,handles={0118}}, contexts={} )
0024: select() = KERNEL_APC { call={APC_ASYNC_IO,user=1,sb=2,status=ALERTED,result=24}, apc_handle=011c, signaled=1, contexts={} }
0024: get_async_result( user_arg=1 )
0024: get_async_result() = 0 { out_data={} }
0024: select( flags=2, cookie=1, timeout=infinite, size=8, prev_apc=011c, result={APC_ASYNC_IO,status=0,total=24}, data={WAIT_ALL,handles={0118}}, contexts={} )
0024: select() = 0 { call={APC_NONE}, apc_handle=0000, signaled=1, contexts={} }
0024: *sent signal* signal=10
0024: select( flags=2, cookie=1, timeout=0, size=0, prev_apc=0000, result={}, data={}, contexts={{machine=x86_64,rip=1}} )
0024: select() = KERNEL_APC { call={APC_ASYNC_IO,user=1,sb=2,status=ALERTED,result=16}, apc_handle=011c, signaled=1, contexts={} }
0024: get_async_result( user_arg=1 )
0024: get_async_result() = 0 { out_data={} }
0024: select( flags=2, cookie=1, timeout=0, size=0, prev_apc=011c, result={APC_ASYNC_IO,status=0,total=16}, data={}, contexts={} )
0024: select() = TIMEOUT { call={APC_NONE}, apc_handle=0000, signaled=1, contexts={} }
0044: release_mutex( handle=0078 )
0044: release_mutex() = 0 { prev_count=00000001 }
0058: get_thread_info( handle=fffffffe, access=00000000 )
0058: get_thread_info() = 0 { pid=0054, tid=0058 }
0024: create_event( access=001f0003, manual_reset=1, initial_state=0, objattr={rootdir=0030,attributes=00000080,sd={},name=L"ZephBenchCount end label=demo"} )
0024: create_event() = 0 { handle=0118 }
wineserver: exiting (pid=1)
EOF
}

expect_counts() {  # name, log file, expected COUNT lines (role=... requests=...)
  local name="$1" log="$2" expected="$3" out
  out="$(awk -f "$here/reqcount.awk" "$log" | grep '^COUNT' | sed -E 's/^COUNT span=([a-z]+) role=([^ ]+) requests=([0-9]+) ops=([0-9]+) .* io_waits=([0-9.]+)$/\1 \2 \3 \4 \5/')"
  if [ "$out" != "$expected" ]; then
    echo "FAIL $name: counted"; echo "$out"; echo "expected"; echo "$expected"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

expect_error() {  # name, log file, text the error must hold
  local name="$1" log="$2" text="$3" err rc
  err="$(awk -f "$here/reqcount.awk" "$log" 2>&1 >/dev/null)"
  rc=$?
  if [ "$rc" -ne 2 ] || ! grep -qF -- "$text" <<<"$err"; then
    echo "FAIL $name: exit $rc, error: $err (wanted: $text)"
    failures=$((failures + 1))
  elif awk -f "$here/reqcount.awk" "$log" 2>/dev/null | grep -q '^COUNT'; then
    echo "FAIL $name: figures printed beside the error"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

good >"$work/good.log"
# The client counts the first select of the read begun before the span, its
# event_op, the second read and that read's first select (4); the further
# selects and get_async_result of the read that waited (3) and the interrupt
# with what follows it (3) are waits. The main process: the blocking select
# and the release outside the bucket, the write and its select in it.
expect_counts "good log" "$work/good.log" "demo client.all 4 2 3.00
demo client 4 2 3.00
demo main.all 4 2 0.00
demo main 2 2 0.00
demo main.work 2 2 0.00
demo other 1 2 0.00"

sed 's/^\(00[0-9a-f][0-9a-f]\): select( /\1: select(/' "$work/good.log" >"$work/format.log"
expect_error "request lines of another shape" "$work/format.log" "unexpected line"

sed 's/pid=0040, tid=003c/process=0040, thread=003c/' "$work/good.log" >"$work/nopid.log"
expect_error "first thread without pid and tid" "$work/nopid.log" "init_first_thread reply without pid and tid"

sed 's/ wait=0120,/ handle=0120,/' "$work/good.log" >"$work/nowait.log"
expect_error "transfer without its wait handle" "$work/nowait.log" "reply without its wait handle"

sed 's/main=0040/main=0070/' "$work/good.log" >"$work/norole.log"
expect_error "a role the log never names" "$work/norole.log" "no request of main 0070"

grep -v 'ZephBenchCount end' "$work/good.log" >"$work/noend.log"
expect_error "a span without its end" "$work/noend.log" "span demo has no end marker"

grep -v 'ZephBenchCount' "$work/good.log" >"$work/nomarks.log"
expect_error "no markers" "$work/nomarks.log" "no span markers"

: >"$work/empty.log"
expect_error "an empty log" "$work/empty.log" "not a log of wineserver -d1"

sed 's/ ops=2 / /' "$work/good.log" >"$work/noops.log"
expect_error "a span without its number of operations" "$work/noops.log" "without its number of operations"

[ "$failures" -eq 0 ] && echo "all cases passed"
exit $((failures != 0))
