#!/usr/bin/env bash
# Builds and runs every test: the whole tree under AddressSanitizer and UBSan, then the Windows program
# cross-compiled with MinGW-w64 and its tests under Wine (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
# The automation server's integration test drives it with the official MCP client from npm.
(cd tests/mcp-client && npm ci --no-audit --no-fund --loglevel=error)
# Other programs read the PSD files the program writes; ag-psd is one of them.
(cd tests/psd-readers && npm ci --no-audit --no-fund --loglevel=error)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The unit tests in shards (one process each); ctest for the tests of the program itself.
bash scripts/gtest-shards.sh "$jobs" build/asan/test-shards build/asan/tests/ormolite_tests
ctest --preset asan -R '^ormolite_' -j "$jobs"

bash scripts/test-windows.sh
