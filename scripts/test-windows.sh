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

# One self-contained executable: it may import system DLLs only (no MinGW runtime, no zlib1.dll). The
# synchronisation API set (WaitOnAddress, for the worker pool's sleepers) is part of Windows 8 and later.
allowed='^(api-ms-win-core-synch-l1-2-0|advapi32|bcrypt|comdlg32|d2d1|d3d11|dwmapi|dwrite|dxgi|gdi32|imm32|kernel32|msvcrt|ole32|oleaut32|psapi|shell32|user32|uxtheme|windowscodecs|winhttp|wininet|ws2_32)\.dll$'
imports=$(x86_64-w64-mingw32-objdump -p build/mingw/shell/ormolite.exe | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
foreign=$(printf '%s\n' "$imports" | grep -Ev "$allowed" || true)
[ -z "$foreign" ] || { echo "ormolite.exe imports DLLs that are not part of Windows: $foreign"; exit 1; }

source scripts/wine-env.sh "$PWD/build/mingw"

# What this system's graphics and imaging stack offers, recorded first: tests that need a missing
# capability skip with the reason printed here.
echo "Windows capabilities under $(wine --version 2>/dev/null || echo Wine):"
timeout 300 scripts/wine-run.sh build/mingw/tests/ormolite_tests.exe --gtest_filter='SystemCapabilitiesTest.*' \
  | tee build/mingw/capabilities.txt | grep -E '^(  |[A-Za-z].*: (yes|no))'

# The unit tests in shards, one Windows process each (a Wine process start costs more than most tests).
# The tests of the system clipboard and of the automation pipe run afterwards in one process: there is
# one clipboard and one pipe name, and shards side by side would empty the clipboard under each other
# and take each other's pipe instances.
serial='Clipboard*:WindowParts*:LivePipe*'
ORMOLITE_WINE_TIMEOUT=1200 bash scripts/gtest-shards.sh "$jobs" build/mingw/test-shards \
  scripts/wine-run.sh build/mingw/tests/ormolite_tests.exe "--gtest_filter=-$serial"
ORMOLITE_WINE_TIMEOUT=600 bash scripts/gtest-shards.sh 1 build/mingw/test-serial \
  scripts/wine-run.sh build/mingw/tests/ormolite_tests.exe "--gtest_filter=$serial"

# The program itself under Wine: its standard streams, the MCP client, start-up.
(cd tests/mcp-client && npm ci --no-audit --no-fund --loglevel=error)
ctest --preset mingw -R '^ormolite_' -j "$jobs"
