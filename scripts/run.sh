#!/usr/bin/env bash
# Builds the program (optimised) and runs it with the given arguments. Build output goes to standard
# error, so standard output belongs to the program (the automation server answers there).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target ormolite >&2
exec build/release/shell/ormolite "$@"
