# Sourced by the scripts: the project's own Wine prefixes and quiet Wine settings.
: "${ZEPH_BUILD_DIR:=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}"
export WINEPREFIX="$ZEPH_BUILD_DIR/wineprefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64
# One locale for every Wine program, whatever the caller's: Wine takes the
# Windows locale and its character-to-key mapping from it. C.UTF-8 is on
# every Debian system; Wine reads it as US English (code page 1252, the US
# keyboard), and its UTF-8 charset lets Wine tell that a character is on no
# key (a plain C locale maps such a character to '?' and an a-umlaut to 'a').
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset LANGUAGE
# Every Wine program starts through scripts/wine64 (see there why).
WINE64_REAL=/usr/lib/wine/wine64
WINE64="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine64"
WINESERVER=/usr/lib/wine/wineserver
# The prefix every test copies, made once per build folder.
ZEPH_TEMPLATE="$ZEPH_BUILD_DIR/wineprefix-template"

# Windows of the programs under test need an X display: without one, start a
# virtual frame buffer of our own; it takes the first free display number and
# reports it.
xvfb_start() {
  [ -n "${DISPLAY:-}" ] && return 0
  local file
  file="$(mktemp)"
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$file" </dev/null >/dev/null 2>&1 &
  ZEPH_XVFB_PID=$!
  for _ in $(seq 1 200); do
    [ -s "$file" ] && break
    kill -0 "$ZEPH_XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$file" ]; then
    rm -f "$file"
    echo "wine-env: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$file")"
  rm -f "$file"
}

# Starts a persistent server for $WINEPREFIX detached from our streams; the
# server detaches itself once it holds the prefix, so no Wine program started
# after it can start a server of its own. The first Wine process boots the
# prefix (its start runs wineboot --init, which starts the service manager
# and the services that start with the system, and waits for them) and the
# prefix's service processes inherit its streams, so it must not be the
# test. In a test prefix that first process is the desktop holder
# (tests/desktop): a test's first window would otherwise start the desktop
# itself, and on a loaded machine leave the whole prefix without windows. It reports on its output and stays until the server ends.
wine_server_start() {
  "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
  local holder="$ZEPH_BUILD_DIR/testbin/zephdesktop.exe" state="$WINEPREFIX/desktop-state" pid i
  if [ ! -f "$holder" ]; then
    "$WINE64" cmd /c exit </dev/null >/dev/null 2>&1 || true
    return 0
  fi
  : >"$state"
  "$WINE64" "$holder" </dev/null >"$state" 2>/dev/null &
  pid=$!
  for i in $(seq 1 4800); do
    [ -s "$state" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -q '^ready' "$state" && return 0
  echo "wine-test: the prefix's desktop did not come up: $(cat "$state" 2>/dev/null)" >&2
  return 1
}

# Ends $WINEPREFIX's server and every process in it, and waits until it is gone.
wine_server_stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  # On a loaded machine -k can fail to reach a server that is busy or still
  # starting, which then outlives its prefix for ever (it persists), and a
  # Windows program whose server went can stay, waiting, for ever too: end
  # whatever Wine process of this prefix is left, by its pid, the programs
  # before the server.
  local pid kind pids
  pids="$(wine_prefix_pids)"
  for kind in program server; do
    for pid in $pids; do
      case "$kind:$(readlink "/proc/$pid/exe" 2>/dev/null)" in
        server:*/wineserver*) ;;
        program:*/wineserver*) continue ;;
        program:/usr/lib/wine/*) ;;
        *) continue ;;
      esac
      echo "wine-test: a $kind of $WINEPREFIX outlived -k; ending process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null))" >&2
      kill -KILL "$pid" 2>/dev/null || true
    done
  done
}

# The ids of the Unix processes running with $WINEPREFIX: its server, its
# Windows programs and their helpers.
wine_prefix_pids() {
  # One grep over every environment: a process of its own per entry would
  # cost seconds on a loaded machine, in every test's clean-up. A process can
  # end between the glob and the read: its error is of no interest.
  local environ
  for environ in $(grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null); do
    environ="${environ#/proc/}"
    echo "${environ%/environ}"
  done
  return 0
}

# The shared prefix of the run command and the benchmarks, made and brought
# up as a test's is: a copy of the template when it is not there yet, then
# the server with the desktop holder as its first program. Never a wineboot
# --init of our own: the first program has booted the prefix already, and a
# second boot starts a second service manager beside the first, whose start
# of the system's services holds the start lock that a program's
# StartService meets (error 1055), and to which a service program may report
# (error 1053).
wine_start() {
  xvfb_start || return 1
  wine_template_ensure || return 1
  # A prefix made from an older template is made anew.
  if [ ! -f "$WINEPREFIX/system.reg" ] ||
     [ "$(cat "$WINEPREFIX/.zeph-template" 2>/dev/null)" != "$(cat "$ZEPH_TEMPLATE/.zeph-template")" ]; then
    rm -rf "$WINEPREFIX"
    wine_prefix_copy "$WINEPREFIX" || return 1
  fi
  wine_server_start
}

# Ends only this prefix's server and its processes, and our X display.
wine_stop() {
  wine_server_stop
  if [ -n "${ZEPH_XVFB_PID:-}" ]; then kill "$ZEPH_XVFB_PID" 2>/dev/null || true; fi
}

# The faces the windows are laid out in, which the prefix lacks, each drawn
# with the Liberation face of the same metrics (fonts-liberation,
# scripts/install-deps.sh): Wine would draw every missing face in its one
# fallback, whatever its widths. "Microsoft Sans Serif" and "MS Sans Serif"
# take Arial's metrics too. A replacement keeps the face's own name, as a
# program that asks for it sees it. The dialog font "MS Shell Dlg" is
# "Tahoma" through Wine's own font substitutes, and Tahoma, like the caption
# buttons' Marlett, is Wine's own face (fonts-wine), copied into every
# prefix's font folder: this Wine does not look for them where the package
# puts them. Wine's Tahoma has no Greek letters, which it would draw as
# boxes twice their width: its faces are linked to Liberation Sans's for
# them (ahead of Wine's own links, which name faces the prefix lacks). A
# link is looked up by the face's full name.
declare -gA ZEPH_FONT_FACES=(
  [Arial]="Liberation Sans" [Times New Roman]="Liberation Serif" [Courier New]="Liberation Mono"
  [Microsoft Sans Serif]="Liberation Sans" [MS Sans Serif]="Liberation Sans"
)
ZEPH_WINE_FONTS=(marlett.ttf tahoma.ttf tahomabd.ttf)
ZEPH_WINE_FONT_DIR=/usr/share/wine/fonts
declare -gA ZEPH_FONT_LINKS=(
  [Tahoma]="LiberationSans-Regular.ttf,Liberation Sans" [Tahoma Bold]="LiberationSans-Bold.ttf,Liberation Sans"
)

# Makes the template prefix unless an up-to-date one is there: initialised,
# with what every test needs in its registry. A fault nobody handles starts
# the fault recorder (tests/faultrec) at once, with no box asking first: it
# writes a record into C:\zeph-faults and ends the process, and the test
# runner fails the test (scripts/wine-test.sh). Without a recorder Wine would
# ask in a box, which nobody answers, and the faulting thread would wait
# there while the rest of its program went on.
wine_template_ensure() {
  # What the template is made from: Wine, the locale and this recipe. When
  # one changes, it is made anew.
  local key
  local recorder font
  recorder="Z:$(tr / '\\' <<<"$ZEPH_BUILD_DIR/testbin/zephfaultrec.exe")"
  key="$(stat -c %Y "$WINE64_REAL") $LC_ALL $({ declare -f wine_template_ensure; declare -p ZEPH_FONT_FACES \
    ZEPH_WINE_FONTS ZEPH_FONT_LINKS; echo "$recorder"; } | md5sum | cut -c1-16)"
  if [ ! -f /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf ]; then
    echo "wine template: the Liberation fonts are missing (fonts-liberation: scripts/install-deps.sh installs it)" >&2
    return 1
  fi
  for font in "${ZEPH_WINE_FONTS[@]}"; do
    if [ ! -f "$ZEPH_WINE_FONT_DIR/$font" ]; then
      echo "wine template: Wine's own $font is missing (fonts-wine: scripts/install-deps.sh installs it)" >&2
      return 1
    fi
  done
  [ "$(cat "$ZEPH_TEMPLATE/.zeph-template" 2>/dev/null)" = "$key" ] && return 0
  mkdir -p "$ZEPH_BUILD_DIR"
  (
    flock 9
    [ "$(cat "$ZEPH_TEMPLATE/.zeph-template" 2>/dev/null)" = "$key" ] && exit 0
    local new="$ZEPH_TEMPLATE.new"
    rm -rf "$new"
    mkdir -p "$new"
    export WINEPREFIX="$new"
    unset DISPLAY
    # Neither the server nor what the first program leaves running may hold
    # the lock: a server left over from an interrupted recipe would block
    # every later one. The first program creates and boots the prefix.
    "$WINESERVER" -p </dev/null >/dev/null 2>&1 9>&- || true
    {
      "$WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
      "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ \
        /d "\"$recorder\" %ld %ld" /f
      "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1 /f
      local face
      for face in "${!ZEPH_FONT_FACES[@]}"; do
        "$WINE64" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "${ZEPH_FONT_FACES[$face]}" /f
      done
      local links links_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
      for face in "${!ZEPH_FONT_LINKS[@]}"; do
        links="$("$WINE64" reg query "$links_key" /v "$face" | tr -d '\r' |
          sed -n "s/^ *$face *REG_MULTI_SZ *//p")"
        "$WINE64" reg add "$links_key" /v "$face" /t REG_MULTI_SZ /d "${ZEPH_FONT_LINKS[$face]}${links:+\\0$links}" /f
      done
    } </dev/null >/dev/null 2>&1 9>&- || true
    wine_server_stop
    # The user's shell folders (Desktop, Documents, ...) are the prefix's own:
    # Wine links them to the Unix home, which every prefix shares, so that
    # programs run at once would write each other's files there.
    local link
    for link in "$new"/drive_c/users/*/*; do
      [ -L "$link" ] || continue
      rm -f "$link" && mkdir "$link"
    done
    if ! grep -q '"ShowCrashDialog"=dword:00000000' "$new/user.reg" || ! grep -q 'zephfaultrec' "$new/system.reg" ||
       [ "$(grep -cF 'str(7):"LiberationSans-' "$new/system.reg")" -ne "${#ZEPH_FONT_LINKS[@]}" ] ||
       [ "$(grep -c '^"[^"]*"="Liberation ' "$new/user.reg")" -ne "${#ZEPH_FONT_FACES[@]}" ]; then
      echo "wine template: its registry settings were not saved" >&2
      exit 1
    fi
    for font in "${ZEPH_WINE_FONTS[@]}"; do
      cp "$ZEPH_WINE_FONT_DIR/$font" "$new/drive_c/windows/Fonts/" || exit 1
    done
    rm -f "$new/wineserver"
    echo "$key" >"$new/.zeph-template"
    rm -rf "$ZEPH_TEMPLATE"
    mv "$new" "$ZEPH_TEMPLATE"
  ) 9>"$ZEPH_BUILD_DIR/wineprefix-template.lock"
}

# Copies the template into the new folder $1. The system files are hard
# links (nothing writes them); the registry and everything else are copies.
# Every product program of the build (each executable in bin/) runs there
# with its freed memory filled (GlobalFlag 0x20, FLG_HEAP_ENABLE_FREE_CHECK),
# so that a use after free reads the fill and faults rather than reading
# what the block held; the list is read at each copy, as programs come and go.
wine_prefix_copy() {
  local to="$1" f exe
  mkdir -p "$to/drive_c/windows"
  cp -a "$ZEPH_TEMPLATE/dosdevices" "$ZEPH_TEMPLATE"/*.reg "$ZEPH_TEMPLATE/.update-timestamp" \
    "$ZEPH_TEMPLATE/.zeph-template" "$to/"
  for f in "$ZEPH_TEMPLATE"/drive_c/* "$ZEPH_TEMPLATE"/drive_c/windows/*; do
    case "$f" in
      */drive_c/windows) ;;
      */drive_c/windows/system32 | */drive_c/windows/syswow64 | */drive_c/windows/winsxs)
        cp -al "$f" "$to/drive_c/windows/" ;;
      */drive_c/windows/*) cp -a "$f" "$to/drive_c/windows/" ;;
      *) cp -a "$f" "$to/drive_c/" ;;
    esac
  done
  # Registry text the server reads as it starts: one key per program.
  local now
  now="$(date +%s)"
  {
    for exe in "$ZEPH_BUILD_DIR"/bin/*.exe "$ZEPH_BUILD_DIR"/bin/*/*.exe; do
      [ -f "$exe" ] || continue
      printf '\n[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Image File Execution Options\\\\%s] %s\n' \
        "${exe##*/}" "$now"
      printf '"GlobalFlag"=dword:00000020\n'
    done
  } >>"$to/system.reg"
}
