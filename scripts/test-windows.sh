#!/usr/bin/env bash
# The Windows program and its tests: cross-built with MinGW-w64 (statically linked, libzip cross-built
# from Debian's source) and run under Wine in a fresh prefix on a virtual X display.
#   scripts/test-windows.sh        (scripts/test.sh runs it after the Linux tests)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
bash scripts/mingw-libzip.sh >/dev/null
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"

source scripts/wine-env.sh "$PWD/build/mingw"

# The unit tests in shards, one Windows process each (a Wine process start costs more than most tests).
ORMOLITE_WINE_TIMEOUT=1200 bash scripts/gtest-shards.sh "$jobs" build/mingw/test-shards \
  scripts/wine-run.sh build/mingw/tests/ormolite_tests.exe

# The program itself under Wine: its standard streams, the MCP client, start-up.
(cd tests/mcp-client && npm ci --no-audit --no-fund --loglevel=error)
ctest --preset mingw -R '^ormolite_' -j "$jobs"
