#!/usr/bin/env bash
# The compositing benchmarks beside pixman, read the way their goals are stated: every case repeated
# (REPS, default 7) with Google Benchmark's random interleaving, so ours and pixman's runs alternate
# through the same machine conditions, and each side's median taken; then our median over pixman's for
# each pair, on the same CPUs (CPUS, a taskset list, default 0 for the one-thread pairs). The
# document's thread scaling is measured separately on SCALE_CPUS (default 0-7): Render2048_Parallel
# pinned there against Render2048 on one of them, in the same interleaved run.
#
# The machine load is printed first: on a shared machine, read scaling only when it is low.
#
#   cmake --preset release && cmake --build --preset release -j3 --target ormolite_bench
#   bench/pixman_compare.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/release}
reps=${REPS:-7}
cpus=${CPUS:-0}
scale_cpus=${SCALE_CPUS:-0-7}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "load: $(cut -d' ' -f1-3 /proc/loadavg); one-thread pairs on CPUs $cpus, scaling on CPUs $scale_cpus"
run() {  # cpus filter file
  taskset -c "$1" "$build/bench/ormolite_bench" --benchmark_filter="$2" --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true --benchmark_format=json >"$3" 2>/dev/null
}
run "$cpus" '^(Ours|Pixman_)/|^BM_Render2048$|^BM_Render2048_Pixman/' "$out/pairs.json"
run "$scale_cpus" '^BM_Render2048(_Parallel)?$' "$out/scale.json"

python3 - "$out/pairs.json" "$out/scale.json" <<'PY'
import json, sys

def medians(path):
    times = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "iteration":
            times.setdefault(b["run_name"], []).append(b["real_time"])
    return {name: sorted(t)[len(t) // 2] for name, t in times.items()}

pairs = medians(sys.argv[1])
print(f"{'case':<34} {'ours ms':>9} {'pixman ms':>10} {'ratio':>7}")
rows = [(n[len("Ours/"):], pairs[n], pairs.get("Pixman_/" + n[len("Ours/"):])) for n in pairs if n.startswith("Ours/")]
for peer in ("AllOver", "PerMode"):
    rows.append(("Render2048 vs pixman " + peer, pairs.get("BM_Render2048"), pairs.get("BM_Render2048_Pixman/" + peer)))
for name, ours, peer in rows:
    if ours and peer:
        print(f"{name:<34} {ours:9.2f} {peer:10.2f} {ours / peer:7.2f}")
scale = medians(sys.argv[2])
one, many = scale.get("BM_Render2048"), scale.get("BM_Render2048_Parallel")
if one and many:
    print(f"Render2048 one thread {one:.2f} ms, all threads {many:.2f} ms: {one / many:.2f}x")
PY
