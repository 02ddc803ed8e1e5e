#!/usr/bin/env bash
# How long the Windows program takes to start under Wine: from launch to its main window, and to its first
# whole frame (canvas and chrome drawn and presented, the full interface), with the process's own CPU time
# at that frame. Each launch runs with ORMOLITE_STARTUP_TRACE=exit, so the program writes the times of its
# start-up steps to standard error and ends after the first whole frame; the launch time is taken here just
# before wine is started. Two programs are launched in turn (A B A B ...), so a machine whose speed drifts
# moves both alike; medians are printed, with min and max for the spread.
#
#   bench/windows/startup.sh [--runs N] [--dpi 96|144] [--language en|ko] [--steps] A.exe [B.exe]
#
# --steps also prints the median time and CPU of every traced step (where the start-up goes). A program
# built before the trace existed writes no steps: only its whole run (launch to exit) is measured then.
# The Wine prefix and the virtual display are made afresh in a temporary folder (scripts/wine-env.sh)
# and removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=7 dpi=96 language=en steps=0
programs=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --dpi) dpi=$2; shift 2 ;;
    --language) language=$2; shift 2 ;;
    --steps) steps=1; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) programs+=("$(realpath "$1")"); shift ;;
  esac
done
[ ${#programs[@]} -ge 1 ] && [ ${#programs[@]} -le 2 ] || { echo "usage: $0 [--runs N] [--dpi 96|144] [--language en|ko] [--steps] A.exe [B.exe]" >&2; exit 2; }
for program in "${programs[@]}"; do [ -f "$program" ] || { echo "no program at $program" >&2; exit 2; }; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=/dev/null
source "$root/scripts/wine-env.sh" "$work"
trap 'ormolite_wine_stop; rm -rf "$work"' EXIT

# The display's DPI, as the desktop's settings give it to every program started afterwards.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD \
  /d "$dpi" /f >/dev/null 2>&1
wineserver -k; wineserver -w; wineserver -p </dev/null >/dev/null 2>&1
timeout 120 wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
# The interface language, as the program's own settings file keeps it.
settings="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Ormolite_rodedi_rov"
mkdir -p "$settings"
printf '{\r\n  "language": "%s"\r\n}' "$language" >"$settings/settings.json"

launch() {  # program, log file: one launch, the launch time and the exit time around the trace
  local start end
  start=$(date +%s.%N)
  ORMOLITE_STARTUP_TRACE=exit timeout 300 wine "$1" </dev/null >/dev/null 2>"$2.err" || true
  end=$(date +%s.%N)
  { echo "launch $start"; echo "exit $end"; grep '^startup ' "$2.err" || true; } >"$2"
}

# One launch each that is not counted: the first start of a program fills Wine's caches.
for i in "${!programs[@]}"; do launch "${programs[$i]}" "$work/warm-$i"; done
for run in $(seq "$runs"); do
  for i in "${!programs[@]}"; do launch "${programs[$i]}" "$work/run-$i-$run"; done
done

python3 - "$work" "$runs" "$steps" "${programs[@]}" <<'PY'
import re, statistics, sys
work, runs, steps, programs = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4:]
line = re.compile(r"^startup (.*): epoch ([0-9.]+) uptime ([-0-9.]+) cpu ([-0-9.]+)$")

def read(path):
    launch = end = None
    marks = []
    for text in open(path, encoding="utf-8", errors="replace"):
        text = text.rstrip("\n")
        if text.startswith("launch "): launch = float(text.split()[1])
        elif text.startswith("exit "): end = float(text.split()[1])
        elif (m := line.match(text)):
            marks.append((m.group(1), float(m.group(2)) / 1000.0, float(m.group(4)) / 1000.0))
    return launch, end, marks

def spread(values):
    values = sorted(values)
    return f"{statistics.median(values):7.3f} s  (min {values[0]:.3f}, max {values[-1]:.3f})" if values else "      -"

figures = []
for i, program in enumerate(programs):
    shown, whole, cpu, total, table = [], [], [], [], {}
    for run in range(1, runs + 1):
        launch, end, marks = read(f"{work}/run-{i}-{run}")
        total.append(end - launch)
        previous = (launch, 0.0)
        for name, at, used in marks:
            if name == "main window": shown.append(at - launch)
            if name == "first whole frame": whole.append(at - launch); cpu.append(used)
            table.setdefault(name, []).append((at - previous[0], used - previous[1]))
            previous = (at, used)
    figures.append((whole, cpu, total))
    print(f"{'AB'[i]}: {program}")
    print(f"   launch -> main window       {spread(shown)}")
    print(f"   launch -> first whole frame {spread(whole)}")
    print(f"   CPU at the first whole frame{spread(cpu)}")
    print(f"   launch -> exit              {spread(total)}")
    if steps:
        for name, pairs in table.items():
            print(f"     {statistics.median(p[0] for p in pairs) * 1000:8.1f} ms wall {statistics.median(p[1] for p in pairs) * 1000:8.1f} ms cpu  {name}")
if len(programs) == 2:
    for label, k in (("first whole frame", 0), ("CPU at it", 1), ("launch -> exit", 2)):
        a, b = figures[0][k], figures[1][k]
        if len(a) == len(b) and a:
            print(f"A/B {label}: median of the pairs' ratios {statistics.median(x / y for x, y in zip(a, b)):.3f}")
PY
