# Counts the requests in a Wine server's request log (wineserver -d1, its
# standard error) between the marker events that a benchmark creates around
# a path's counted operations (CountSpan of BenchCommon.h), per process, per
# thread and by request type, with the blocking selects and the wake-ups.
#
#   awk -f reqcount.awk server.log
#
# The markers are events named "ZephBenchCount begin label=L ops=N ROLE=ID ..."
# and "ZephBenchCount end label=L [ROLE=ID ...]": ROLE=ID names a process
# (by its process id) or a thread (by its thread id) as the server writes
# them, in hexadecimal; ROLE=read:H@P names the thread of process P that
# reads on its handle H (the last one to, in the log up to the span's end). A thread's requests between the failing opens of the
# events "ZephBenchCount mark begin B" and "ZephBenchCount mark end B"
# (DbgCountMark) go into its bucket B; the marks themselves are not counted.
#
# Requests, by a rule that keeps a count the same from run to run: a read
# or a write counts as the requests it makes when its data is there already,
# a synchronous one two (itself and one select on the wait handle the server
# hands back), an overlapped one one. What a transfer that has to wait for
# its data makes on top (its further selects and get_async_result, until a
# select ends without an APC) is counted apart as waits ("io_waits"), and so
# are the selects of a running thread that the server stops with a signal
# to hand it an APC (a select of no object that carries the thread's
# context, and what follows it until a select ends without an APC): whether
# either happens is a matter of scheduling. Every other request counts, a
# select that blocked as well as one that did not (blocking ones are shown).
#
# Output, for every span: a table for people, and lines for scripts:
#   COUNT span=L role=R requests=T ops=N per_op=X blocking=B wakeups=W io_waits=I
# where R is a role of the markers (its requests outside any bucket), R.B its
# requests in bucket B, and R.all all of them; "other" is every process
# without a role. A log that does not look as this script expects ends it
# with exit status 2 and the reason, never with figures.

function fail(why) {
  printf "reqcount: %s (line %d of %s)\n", why, FNR, FILENAME > "/dev/stderr"
  failed = 1
  exit 2
}

# The value of "key=" in the line, up to the next comma, space or brace.
function field(line, key,    at, rest) {
  at = index(line, key "=")
  if (at == 0) return ""
  rest = substr(line, at + length(key) + 1)
  if (match(rest, /[, }]/)) rest = substr(rest, 1, RSTART - 1)
  return rest
}

# The text after `marker` in the line's object name, up to its closing quote.
function marked_name(line, marker,    at, rest) {
  at = index(line, marker)
  rest = substr(line, at + length(marker))
  at = index(rest, "\"")
  if (at == 0) fail("an object name without its closing quote")
  return substr(rest, 1, at - 1)
}

function read_roles(text,    n, i, parts, eq, key, value) {
  n = split(text, parts, " ")
  for (i = 1; i <= n; i++) {
    eq = index(parts[i], "=")
    if (eq == 0) fail("marker word without a value: " parts[i])
    key = substr(parts[i], 1, eq - 1)
    value = substr(parts[i], eq + 1)
    if (key == "label") { if (value != span_label) fail("end marker of span " value " inside span " span_label); continue }
    if (key == "ops") { span_ops = value + 0; continue }
    if (value ~ /^read:[0-9a-f]+@[0-9a-f]+$/) {
      if (!(key in role_id)) role_order[++roles] = key
      role_read[key] = substr(value, 6)
      role_id[key] = ""
      continue
    }
    if (value !~ /^[0-9a-f][0-9a-f][0-9a-f][0-9a-f]+$/) fail("marker role " key " with id " value)
    if (!(key in role_id)) role_order[++roles] = key
    role_id[key] = value
  }
}

function begin_span(text) {
  if (in_span) fail("span " span_label " begins again before its end")
  split("", role_id); split("", role_order); roles = 0
  split("", cnt); split("", byType); split("", blocked); split("", woken); split("", iowaits)
  split("", keys); nkeys = 0; split("", types); ntypes = 0; split("", typeSeen)
  split("", bucket); split("", role_read)
  span_label = field(text, "label")
  if (span_label == "") fail("begin marker without a label")
  span_ops = 0
  read_roles(text)
  if (span_ops <= 0) fail("begin marker of span " span_label " without its number of operations")
  in_span = 1
  span_requests = 0
}

function note(key) {
  if (!(key in cnt)) { keys[++nkeys] = key; cnt[key] = 0; blocked[key] = 0; woken[key] = 0; iowaits[key] = 0 }
}

# Process and thread of a key "thread|bucket".
function thread_of(key) { return substr(key, 1, index(key, "|") - 1) }
function bucket_of(key) { return substr(key, index(key, "|") + 1) }

function per_op(n) { return sprintf("%.2f", n / span_ops) }

function emit(role, n, b, w, io) {
  printf "COUNT span=%s role=%s requests=%d ops=%d per_op=%s blocking=%s wakeups=%s io_waits=%s\n",
         span_label, role, n, span_ops, per_op(n), per_op(b), per_op(w), per_op(io)
}

# Adds key's figures to the sums of `name`.
function add(name, key,    t) {
  if (!(name in sum)) { sumNames[++nsums] = name; sum[name] = 0; sumB[name] = 0; sumW[name] = 0; sumIo[name] = 0 }
  sum[name] += cnt[key]; sumB[name] += blocked[key]; sumW[name] += woken[key]; sumIo[name] += iowaits[key]
  for (t = 1; t <= ntypes; t++) if ((key, types[t]) in byType) sumType[name, types[t]] += byType[key, types[t]]
}

function type_text(name,    t, out) {
  out = ""
  for (t = 1; t <= ntypes; t++)
    if ((name, types[t]) in sumType && sumType[name, types[t]] > 0)
      out = out sprintf(" %s %s", types[t], per_op(sumType[name, types[t]]))
  return out
}

function end_span(text,    i, k, th, pr, b, role, r, name, isThread, found) {
  read_roles(text)
  in_span = 0
  if (span_requests == 0) fail("span " span_label " holds no request lines")
  for (role in role_read) {
    if (!(role_read[role] in reader_of)) fail("span " span_label ": no thread read on handle " role_read[role] " for " role)
    role_id[role] = reader_of[role_read[role]]
  }
  split("", sum); split("", sumB); split("", sumW); split("", sumIo); split("", sumType); split("", sumNames); nsums = 0
  for (r = 1; r <= roles; r++) {
    role = role_order[r]
    found = 0
    for (k = 1; k <= nkeys; k++) {
      th = thread_of(keys[k]); b = bucket_of(keys[k])
      pr = (th in proc) ? proc[th] : ""
      if (th != role_id[role] && pr != role_id[role]) continue
      found = 1
      add(role ".all", keys[k])
      add(b == "-" ? role : role "." b, keys[k])
    }
    if (!found) fail("span " span_label ": no request of " role " " role_id[role] " (a process or thread the log never named)")
  }
  for (k = 1; k <= nkeys; k++) {
    th = thread_of(keys[k]); pr = (th in proc) ? proc[th] : "?"
    isThread = 0
    for (r = 1; r <= roles; r++) if (th == role_id[role_order[r]] || pr == role_id[role_order[r]]) isThread = 1
    if (!isThread) add("other", keys[k])
  }
  printf "Span %s: %d operations; requests per operation (blocking selects, wake-ups, waits of pending I/O)\n",
         span_label, span_ops
  for (i = 1; i <= nsums; i++) {
    name = sumNames[i]
    printf "  %-22s %8s  (%s, %s, %s)\n", name, per_op(sum[name]), per_op(sumB[name]), per_op(sumW[name]), per_op(sumIo[name])
    printf "  %-22s   %s\n", "", type_text(name)
  }
  printf "  by thread:\n"
  for (k = 1; k <= nkeys; k++) {
    th = thread_of(keys[k]); b = bucket_of(keys[k])
    printf "    %s of %s%s: %s (%s, %s, %s)\n", th, (th in proc) ? proc[th] : "?", b == "-" ? "" : " in " b,
           per_op(cnt[keys[k]]), per_op(blocked[keys[k]]), per_op(woken[keys[k]]), per_op(iowaits[keys[k]])
  }
  for (i = 1; i <= nsums; i++) emit(sumNames[i], sum[sumNames[i]], sumB[sumNames[i]], sumW[sumNames[i]], sumIo[sumNames[i]])
  spans++
}

BEGIN { in_span = 0; spans = 0; lines = 0; requests = 0 }

# Lines of the server that are not a thread's.
!/^[0-9a-f][0-9a-f][0-9a-f][0-9a-f]: / {
  if (in_span && $0 !~ /^(wineserver|sock_init|fixme|err|warn)/) fail("unexpected line: " substr($0, 1, 80))
  next
}

{
  lines++
  tid = substr($0, 1, 4)
  rest = substr($0, 7)
}

# Threads and their processes.
rest ~ /^init_first_thread\(\) = 0 \{/ {
  p = field(rest, "pid"); t = field(rest, "tid")
  if (p == "" || t == "") fail("init_first_thread reply without pid and tid")
  proc[t] = p
  next
}
rest ~ /^new_thread\( / {
  creator[tid] = field(rest, "process") == "ffffffff" ? ((tid in proc) ? proc[tid] : "") : ""
  if (in_span) { note(tid "|" ((tid in bucket) ? bucket[tid] : "-")); cnt[tid "|" ((tid in bucket) ? bucket[tid] : "-")]++; span_requests++ }
  next
}
rest ~ /^new_thread\(\) = 0 \{/ {
  t = field(rest, "tid")
  if (t == "") fail("new_thread reply without tid")
  if ((tid in creator) && creator[tid] != "") proc[t] = creator[tid]
  next
}

# Markers and marks.
rest ~ /^create_event\( / && index(rest, "ZephBenchCount begin ") { begin_span(marked_name(rest, "ZephBenchCount begin ")); skip[tid] = 1; next }
rest ~ /^create_event\( / && index(rest, "ZephBenchCount end ") {
  if (!in_span) fail("end marker without its begin")
  end_span(marked_name(rest, "ZephBenchCount end "))
  next
}
rest ~ /^open_event\( / && index(rest, "ZephBenchCount mark begin ") { bucket[tid] = marked_name(rest, "ZephBenchCount mark begin "); skip[tid] = 1; next }
rest ~ /^open_event\( / && index(rest, "ZephBenchCount mark end ") { delete bucket[tid]; skip[tid] = 1; next }

# A request. The state of a thread's transfers is followed through the
# whole log, so that a wait that began before a span is known in it.
rest ~ /^[a-z_0-9]+\( / {
  requests++
  type = substr(rest, 1, index(rest, "(") - 1)
  if (type == "read" && (tid in proc)) reader_of[field(rest, "handle") "@" proc[tid]] = tid
  kind = "count"
  if (type == "select" && index(rest, "size=0,") && index(rest, "contexts={{")) { kind = "wait"; interrupted[tid] = 1 }
  else if (type == "select" && (tid in ioFirst) && !(tid in interrupted)) delete ioFirst[tid]
  else if ((type == "select" || type == "get_async_result") && ((tid in ioPending) || (tid in interrupted))) kind = "wait"
  if (!in_span) next
  key = tid "|" ((tid in bucket) ? bucket[tid] : "-")
  note(key)
  span_requests++
  if (kind == "wait") { iowaits[key]++; next }
  cnt[key]++
  if (!(type in typeSeen)) { typeSeen[type] = 1; types[++ntypes] = type }
  byType[key, type]++
  next
}

# A reply.
rest ~ /^[a-z_0-9]+\(\) = / {
  if (tid in skip) { delete skip[tid]; next }
  key = tid "|" ((tid in bucket) ? bucket[tid] : "-")
  if (rest ~ /^(read|write)\(\) = /) {
    w = field(rest, "wait")
    if (w == "") fail("a " substr(rest, 1, index(rest, "(") - 1) " reply without its wait handle")
    if (rest ~ /^[a-z]+\(\) = PENDING/ || w != "0000") ioPending[tid] = 1
    if (w != "0000") ioFirst[tid] = 1
    next
  }
  if (rest !~ /^select\(\) = /) next
  if (tid in interrupted) {
    if (rest !~ /^select\(\) = (KERNEL_APC|USER_APC)/) delete interrupted[tid]
    next
  }
  # The waits of a transfer end with a select that is neither still pending
  # nor handing an APC back.
  if (tid in ioPending) {
    if (rest !~ /^select\(\) = (PENDING|KERNEL_APC|USER_APC)/) { delete ioPending[tid]; delete ioFirst[tid] }
    next
  }
  if (in_span && rest ~ /^select\(\) = PENDING/) blocked[key]++
  next
}

rest ~ /^\*wakeup\* / { if (in_span) { key = tid "|" ((tid in bucket) ? bucket[tid] : "-"); note(key); woken[key]++ } next }
rest ~ /^\*[a-z ]+\*/ { next }

{ if (in_span) fail("unexpected line: " substr($0, 1, 80)) }

END {
  if (failed) exit 2
  if (lines == 0 || requests == 0) { FNR = 0; fail("no request lines: not a log of wineserver -d1") }
  if (in_span) { FNR = 0; fail("span " span_label " has no end marker") }
  if (spans == 0) { FNR = 0; fail("no span markers (ZephBenchCount begin/end) in the log") }
}
