# Sourced by the scripts: the project's own Wine prefix and quiet Wine settings.
: "${ZEPH_BUILD_DIR:=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}"
export WINEPREFIX="$ZEPH_BUILD_DIR/wineprefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

# Windows of the programs under test need an X display: without one, start a
# virtual frame buffer of our own on a free display number.
xvfb_start() {
  [ -n "${DISPLAY:-}" ] && return 0
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    setsid Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    ZEPH_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && return 0; sleep 0.1; done
    return 0
  done
}

# Starts a persistent server detached from our streams, then initialises the prefix.
wine_start() {
  xvfb_start
  mkdir -p "$WINEPREFIX"
  setsid "$WINESERVER" -p </dev/null >/dev/null 2>&1 &
  "$WINE64" wineboot --init </dev/null >/dev/null 2>&1 || true
}

# Ends only this prefix's server and its processes.
wine_stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  if [ -n "${ZEPH_XVFB_PID:-}" ]; then kill "$ZEPH_XVFB_PID" 2>/dev/null || true; fi
}
