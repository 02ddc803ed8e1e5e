#!/usr/bin/env bash
# Other programs open the PSD files this program writes: psd-tools (the stored composite and its own
# composition of the layers), ag-psd, ImageMagick (the flattened image) and GIMP (batch mode, layers
# merged) read a set of exported documents, and the table shows each picture's largest difference from
# our own render, in levels. CI runs the first three readers (ctest ormolite_psd_readers); this script
# adds ImageMagick and GIMP, installing them from Debian when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
missing=()
command -v convert >/dev/null 2>&1 || missing+=(imagemagick)
command -v gimp-console >/dev/null 2>&1 || command -v gimp >/dev/null 2>&1 || missing+=(gimp)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
(cd tests/psd-readers && npm ci --no-audit --no-fund --loglevel=error)
cmake --preset asan >/dev/null
cmake --build --preset asan --target ormolite_tests
bash tests/psd-readers/run.sh build/asan/tests/ormolite_tests psd-tools psd-tools-layers ag-psd imagemagick gimp
