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
tests=build/mingw/tests/ormolite_tests.exe

# The unit tests run as one Windows process per shard, the shards side by side (a Wine process start
# costs more than most tests take).
shards=$jobs
logs=build/mingw/test-shards
rm -rf "$logs" && mkdir -p "$logs"
pids=()
for ((i = 0; i < shards; i++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i ORMOLITE_WINE_TIMEOUT=1200 \
    scripts/wine-run.sh "$tests" > "$logs/$i.log" 2>&1 &
  pids+=($!)
done
failed=0
for ((i = 0; i < shards; i++)); do
  if ! wait "${pids[$i]}"; then
    failed=1
    echo "Windows unit tests, shard $i failed:"
    cat "$logs/$i.log"
  fi
done
[ "$failed" -eq 0 ] || exit 1
passed=$(grep -ho '\[  PASSED  \] [0-9]*' "$logs"/*.log | awk '{s += $4} END {print s + 0}')
skipped=$(grep -h '^\[  SKIPPED \] [A-Za-z]' "$logs"/*.log | sed 's/ (.*//' | sort -u || true)
echo "Windows unit tests: $passed passed under Wine"
[ -z "$skipped" ] || { echo "skipped under Wine:"; echo "$skipped"; }

# The program itself under Wine: its standard streams, the MCP client, start-up.
(cd tests/mcp-client && npm ci --no-audit --no-fund --loglevel=error)
ctest --preset mingw -R '^ormolite_' -j "$jobs"
