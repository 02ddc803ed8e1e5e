#!/usr/bin/env bash
# Opening PSD files, ours against the peers, in one run: the largest layered fixture and a generated
# 2048 x 2048 file of 17 layers (written by ag-psd), each opened by BM_PsdOpen* (release build), by
# ag-psd (layers and composite as image data) and by psd-tools (open and composite). Prints each time
# (median of several runs, ours interleaved by Google Benchmark) and our time as a fraction of each peer's. The goal: at most half ag-psd's.
#
#   cmake --preset release && cmake --build --preset release -j4 --target ormolite_bench
#   bench/psd_open_compare.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/release}
fixtures=tests/fixtures
largest=$fixtures/psd/blend-modes/cmyk-blend-modes.psd
generated=$build/bench/generated-17-layers.psd

(cd bench/psd-peers && npm ci --silent --no-audit --no-fund)
[ -f "$generated" ] || node bench/psd-peers/make-17-layers.js "$generated"

ours=$("$build/bench/ormolite_bench" --benchmark_filter='BM_PsdOpen' --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
times = {}
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("run_type") == "iteration":
        times.setdefault(b["run_name"].split("/")[0], []).append(b["real_time"])
median = {name: sorted(t)[len(t) // 2] for name, t in times.items()}
print(median.get("BM_PsdOpenLargestFixture", float("nan")), median.get("BM_PsdOpenGenerated17Layers", float("nan")))
')
read -r ours_largest ours_generated <<<"$ours"

peer_ms() { sed -E 's/.*: ([0-9.]+) ms.*/\1/'; }
ag_largest=$(node bench/psd-peers/agpsd-open.js "$largest" 5 | peer_ms)
ag_generated=$(node bench/psd-peers/agpsd-open.js "$generated" 5 | peer_ms)
pt_largest=$(/usr/bin/python3 bench/psd_tools_open.py "$largest" 3 | peer_ms)
pt_generated=$(/usr/bin/python3 bench/psd_tools_open.py "$generated" 3 | peer_ms)

python3 - "$ours_largest" "$ag_largest" "$pt_largest" "$ours_generated" "$ag_generated" "$pt_generated" <<'PY'
import sys
v = [float(x) for x in sys.argv[1:]]
print(f"{'file':<28} {'ours ms':>9} {'ag-psd ms':>10} {'psd-tools ms':>13} {'ours/ag-psd':>12} {'ours/psd-tools':>15}")
for name, (o, a, p) in (("cmyk-blend-modes.psd", v[0:3]), ("generated 2048x2048, 17", v[3:6])):
    print(f"{name:<28} {o:9.1f} {a:10.1f} {p:13.1f} {o / a:12.2f} {o / p:15.2f}")
PY
