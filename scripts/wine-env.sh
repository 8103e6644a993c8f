# Sourced by the scripts: the project's own Wine prefix and quiet Wine settings.
: "${ZEPH_BUILD_DIR:=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}"
export WINEPREFIX="$ZEPH_BUILD_DIR/wineprefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

# Starts a persistent server detached from our streams, then initialises the prefix.
wine_start() {
  mkdir -p "$WINEPREFIX"
  setsid "$WINESERVER" -p </dev/null >/dev/null 2>&1 &
  "$WINE64" wineboot --init </dev/null >/dev/null 2>&1 || true
}

# Ends only this prefix's server and its processes.
wine_stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
}
