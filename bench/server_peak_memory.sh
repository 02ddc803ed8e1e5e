#!/usr/bin/env bash
# Peak resident memory of the automation server opening a 100-megapixel project and rendering it, each
# sequence in a fresh program under /usr/bin/time -v, as a multiple of the document's pixel data (one
# 10000 x 10000 layer: 400,000,000 bytes). The project is a photograph-like picture (smooth light and
# fine grain, so its PNG is neither trivial nor noise) made once by the maker program and kept in WORK
# (default /tmp/ormolite-peak-memory), so that two builds are measured on the same file. The exported
# PNG's size and digest are printed, so that two builds can be shown to write the same bytes.
#   bash bench/server_peak_memory.sh build/release/shell/ormolite [maker]
set -euo pipefail
program=$(realpath "$1")
maker=$(realpath "${2:-$1}")
side=${SIDE:-10000}
work=${WORK:-/tmp/ormolite-peak-memory}
mkdir -p "$work"
export XDG_CONFIG_HOME="$work/config"
project="$work/photo-$side.orml"

request() {  # id, tool, arguments
  printf '{"jsonrpc":"2.0","id":"%s","method":"tools/call","params":{"name":"%s","arguments":%s}}\n' "$1" "$2" "$3"
}

if [ ! -f "$project" ]; then
  /usr/bin/python3 - "$work/photo-$side.png" "$side" <<'PY'
import sys
import numpy as np
from PIL import Image
path, side = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(56)
y, x = np.mgrid[0:side, 0:side].astype(np.float32) / side
planes = []
for c, (fx, fy, phase) in enumerate([(3.0, 2.0, 0.0), (2.0, 5.0, 1.0), (4.0, 3.0, 2.0)]):
    light = 128 + 90 * np.sin(fx * np.pi * x + phase) * np.cos(fy * np.pi * y)
    planes.append(np.clip(light + rng.normal(0, 3, (side, side)), 0, 255).astype(np.uint8))
    del light
planes.append(np.full((side, side), 255, np.uint8))
Image.fromarray(np.dstack(planes), "RGBA").save(path, compress_level=1)
PY
  { request open open_document "{\"path\":\"$work/photo-$side.png\"}"
    request save save_document "{\"path\":\"$project\"}"; } | "$maker" --mcp > "$work/make.out" 2> /dev/null
  rm -f "$work/photo-$side.png"
  grep -q '"isError":false' "$work/make.out" || { echo "could not make $project" >&2; cat "$work/make.out" >&2; exit 1; }
fi

pixel_bytes=$(( side * side * 4 ))
printf '%-40s %9s %9s %8s\n' "sequence (fresh server each)" "wall" "peak MB" "x pixels"
measure() {  # name; the requests on standard input
  cat > "$work/in"
  /usr/bin/time -v "$program" --mcp < "$work/in" > "$work/out" 2> "$work/time"
  if grep -q '"isError":true' "$work/out"; then echo "$1: a request failed" >&2; grep -o '"text":"[^"]*' "$work/out" >&2; exit 1; fi
  local wall rss
  wall=$(grep 'Elapsed (wall clock)' "$work/time" | awk '{print $NF}')
  rss=$(grep 'Maximum resident set size' "$work/time" | awk '{print $NF}')
  printf '%-40s %9s %9d %8.2f\n' "$1" "$wall" "$(( rss / 1024 ))" "$(echo "$rss * 1024 / $pixel_bytes" | bc -l)"
}

open=$(request open open_document "{\"path\":\"$project\"}")
measure "idle server" < /dev/null
echo "$open" | measure "open"
{ echo "$open"; request r1 render '{}'; } | measure "open, render"
{ echo "$open"; request r1 render '{}'; request r2 render '{"max_size":4096}'; } | measure "open, render, render max_size 4096"
{ echo "$open"; request r2 render '{"max_size":4096}'; } | measure "open, render max_size 4096"
{ echo "$open"; request e export_image "{\"path\":\"$work/export.png\"}"; } | measure "open, export_image .png"
# The exported file's digest, so that two builds can be shown to write the same bytes.
echo "export.png: $(stat -c %s "$work/export.png") bytes, sha256 $(sha256sum "$work/export.png" | cut -d' ' -f1)"
rm -f "$work/export.png"
