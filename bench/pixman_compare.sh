#!/usr/bin/env bash
# The compositing benchmarks beside pixman, read the way their goals are stated: every case repeated
# (REPS, default 7) with Google Benchmark's random interleaving, so ours and pixman's runs alternate
# through the same machine conditions, and each side's median taken; then our median over pixman's for
# each pair, on the same CPUs (CPUS, a taskset list, default 0 for the one-thread pairs). The
# document's thread scaling is measured separately on SCALE_CPUS (default 0-7): Render2048_Parallel
# pinned there against Render2048 on one of them, in the same interleaved run.
#
# The machine load is printed first: on a shared machine, read scaling only when it is low. Each pair is
# given in wall time and in CPU time: on a loaded machine a pinned thread also waits for its CPU, which
# the wall time counts and the CPU time does not (every one-thread case runs on the calling thread).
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
run "$scale_cpus" '^BM_Render2048(_Parallel/real_time)?$' "$out/scale.json"

python3 - "$out/pairs.json" "$out/scale.json" <<'PY'
import json, sys

def medians(path, key):
    times = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "iteration":
            # A wall-clock case is named with "/real_time"; both runs are read by the case's own name.
            times.setdefault(b["run_name"].removesuffix("/real_time"), []).append(b[key])
    return {name: sorted(t)[len(t) // 2] for name, t in times.items()}

wall, cpu = medians(sys.argv[1], "real_time"), medians(sys.argv[1], "cpu_time")
print(f"{'case':<34} {'ours ms':>9} {'pixman ms':>10} {'ratio':>7} {'ours cpu':>9} {'pixman cpu':>11} {'cpu ratio':>10}")
pairs = [(n[len("Ours/"):], n, "Pixman_/" + n[len("Ours/"):]) for n in wall if n.startswith("Ours/")]
for peer in ("AllOver", "PerMode"):
    pairs.append(("Render2048 vs pixman " + peer, "BM_Render2048", "BM_Render2048_Pixman/" + peer))
for name, ours, peer in pairs:
    if ours in wall and peer in wall:
        print(f"{name:<34} {wall[ours]:9.2f} {wall[peer]:10.2f} {wall[ours] / wall[peer]:7.2f}"
              f" {cpu[ours]:9.2f} {cpu[peer]:11.2f} {cpu[ours] / cpu[peer]:10.2f}")
scale = medians(sys.argv[2], "real_time")
one, many = scale.get("BM_Render2048"), scale.get("BM_Render2048_Parallel")
if one and many:
    print(f"Render2048 one thread {one:.2f} ms, all threads {many:.2f} ms: {one / many:.2f}x")
PY
