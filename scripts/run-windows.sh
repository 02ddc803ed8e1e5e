#!/usr/bin/env bash
# Builds the Windows program (MinGW-w64, as CI does) and shows its window under Wine on this desktop's
# display, with the person's own Wine prefix. Arguments are passed on. Build output goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-windows.sh: no display to show the window on (DISPLAY is not set); run it from a desktop session." >&2
  exit 1
fi
bash scripts/setup.sh >&2
bash scripts/mingw-libzip.sh >/dev/null
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$(nproc)" --target ormolite >&2
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine build/mingw/shell/ormolite.exe "$@"
