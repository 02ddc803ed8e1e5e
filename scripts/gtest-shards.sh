#!/usr/bin/env bash
# Runs a GoogleTest program as N processes side by side, each taking one shard of the tests (GoogleTest's
# own sharding), instead of one process per test: starting a sanitised or emulated process costs more
# than most tests take. Prints each failing shard's output and the skipped tests; exits 1 on a failure.
#   scripts/gtest-shards.sh <shards> <log folder> <command...>
set -uo pipefail
shards=$1 logs=$2
shift 2
rm -rf "$logs" && mkdir -p "$logs"
pids=()
for ((i = 0; i < shards; i++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$@" > "$logs/$i.log" 2>&1 &
  pids+=($!)
done
failed=0
for ((i = 0; i < shards; i++)); do
  wait "${pids[$i]}"
  code=$?
  if [ "$code" -ne 0 ]; then
    failed=1
    # The code tells a failed test (1) from a process that ended otherwise after its tests had passed.
    echo "shard $i of $shards failed with exit code $code:"
    grep -v '^\[       OK \]\|^\[ RUN      \]' "$logs/$i.log" | tail -200
  fi
done
passed=$(grep -ho '^\[  PASSED  \] [0-9]*' "$logs"/*.log | awk '{s += $4} END {print s + 0}')
skipped=$(grep -h '^\[  SKIPPED \] [A-Za-z]' "$logs"/*.log | sed 's/ (.*//' | sort -u)
echo "$passed tests passed in $shards shards"
[ -z "$skipped" ] || { echo "skipped:"; echo "$skipped"; }
exit "$failed"
