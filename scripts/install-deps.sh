#!/usr/bin/env bash
# Installs the cross toolchains (64-bit, and 32-bit for the one 32-bit program),
# Wine and the test tools on a fresh Debian machine.
# libwine-dev brings the system IDL files (oaidl.idl and what it imports) that
# widl reads for the automation servers' type library; mingw's packages lack them.
# fonts-liberation: faces of Arial's, Times New Roman's and Courier New's
# metrics, which the Wine prefixes draw those faces with (scripts/wine-env.sh);
# fonts-wine: Wine's own Tahoma (the dialog font) and Marlett (the caption
# buttons' symbols), which the prefixes get a copy of. It is only a
# recommendation of Wine's, which --no-install-recommends leaves out.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
pkgs=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
      mingw-w64-x86-64-dev g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
      mingw-w64-i686-dev mingw-w64-tools wine wine64 xvfb xauth cmake googletest make ccache libwine-dev
      fonts-liberation fonts-wine)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
