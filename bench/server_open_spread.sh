#!/usr/bin/env bash
# CPU time of opening a 4096 x 4096 JPEG in the automation server, over many fresh processes, beside the
# same count of idle servers (start-up alone) and of libjpeg-turbo's djpeg decoding the same file alone
# (the decoder's own cost; skipped when djpeg is not installed). Prints min/median/max of user and system
# seconds and of minor page faults for each (thousands more faults than usual: huge pages fell back to
# small ones), and, where perf may read the kernel's compaction events, how many processes stopped to
# compact memory for huge pages.
# GAP seconds pass before each process: freed memory the hypervisor takes back (free page reporting) is
# cold again for the next process, which a back-to-back run hides.
#   N=20 GAP=3 bash bench/server_open_spread.sh build/release/shell/ormolite
set -euo pipefail
program=$(realpath "$1")
count=${N:-20}
gap=${GAP:-0}
work=${WORK:-/tmp/ormolite-open-spread}
mkdir -p "$work"
export XDG_CONFIG_HOME="$work/config"
jpeg="$work/photo-4096.jpg"

if [ ! -f "$jpeg" ]; then
  /usr/bin/python3 - "$jpeg" <<'PY'
import sys
import numpy as np
from PIL import Image
side = 4096
rng = np.random.default_rng(7)
y, x = np.mgrid[0:side, 0:side].astype(np.float32) / side
planes = []
for fx, fy, phase in [(3.0, 2.0, 0.0), (2.0, 5.0, 1.0), (4.0, 3.0, 2.0)]:
    light = 128 + 90 * np.sin(fx * np.pi * x + phase) * np.cos(fy * np.pi * y)
    planes.append(np.clip(light + rng.normal(0, 3, (side, side)), 0, 255).astype(np.uint8))
Image.fromarray(np.dstack(planes), "RGB").save(sys.argv[1], quality=90)
PY
fi
printf '{"jsonrpc":"2.0","id":"o","method":"tools/call","params":{"name":"open_document","arguments":{"path":"%s"}}}\n' "$jpeg" > "$work/open"
: > "$work/empty"

events=""
if perf stat -x, -e compaction:mm_compaction_begin -o "$work/probe" true 2> /dev/null; then events=1; fi

# name, input, command...: one line per process: user sys faults compactions
sample() {
  local name=$1 input=$2; shift 2
  : > "$work/$name.runs"
  for _ in $(seq "$count"); do
    sleep "$gap"
    if [ -n "$events" ]; then
      perf stat -x, -e compaction:mm_compaction_begin -o "$work/perf" -- \
        /usr/bin/time -f "%U %S %R" -o "$work/time" "$@" < "$input" > "$work/out" 2> /dev/null
      compactions=$(grep mm_compaction_begin "$work/perf" | cut -d, -f1)
    else
      /usr/bin/time -f "%U %S %R" -o "$work/time" "$@" < "$input" > "$work/out" 2> /dev/null
      compactions=-
    fi
    if [ "$name" = open ] && ! grep -q '"isError":false' "$work/out"; then echo "the open failed" >&2; cat "$work/out" >&2; exit 1; fi
    echo "$(tail -1 "$work/time") $compactions" >> "$work/$name.runs"
  done
}

sample idle "$work/empty" "$program" --mcp
sample open "$work/open" "$program" --mcp
if command -v djpeg > /dev/null; then sample djpeg "$work/empty" djpeg -outfile /dev/null "$jpeg"; fi

echo "$count fresh processes each, $gap s apart"
for name in idle open djpeg; do
  [ -f "$work/$name.runs" ] || continue
  /usr/bin/python3 - "$name" "$work/$name.runs" <<'PY'
import statistics, sys
name, path = sys.argv[1], sys.argv[2]
rows = [line.split() for line in open(path) if line.strip()]
def spread(column, form):
    values = [float(r[column]) for r in rows]
    return "/".join(form % v for v in (min(values), statistics.median(values), max(values)))
compacted = [r[3] for r in rows if r[3] != "-"]
note = f"  compacted in {sum(1 for c in compacted if int(c) > 0)} of {len(rows)}" if compacted else ""
print(f"{name:6} user {spread(0, '%.2f')}  sys {spread(1, '%.2f')}  faults {spread(2, '%d')}  (min/median/max){note}")
PY
done
