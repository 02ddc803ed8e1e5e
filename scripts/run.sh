#!/usr/bin/env bash
# Builds the program (optimised) and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target ormolite
exec build/release/shell/ormolite "$@"
