#!/usr/bin/env bash
# Scripted runs of small requests that name huge work, each in a fresh program under /usr/bin/time -v:
# prints the answer's first words, the wall time and the peak resident memory of each. Give the release
# program (build/release/shell/ormolite); a second program, when given, makes the saved project the manifest
# case edits (so that two builds open the same file). Each run is cut off after LIMIT seconds (default 180).
#   bash bench/bounded_work_runs.sh build/release/shell/ormolite [maker] [case...]
set -euo pipefail
program=$(realpath "$1")
maker=$(realpath "${2:-$1}")
shift $(( $# >= 2 ? 2 : 1 ))
limit=${LIMIT:-180}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

request() {  # id, tool, arguments
  printf '{"jsonrpc":"2.0","id":"%s","method":"tools/call","params":{"name":"%s","arguments":%s}}\n' "$1" "$2" "$3"
}
measure() {  # name, input file: times the whole run; the last answer's text is shown
  set +e
  timeout "$limit" /usr/bin/time -v "$program" --mcp < "$2" > "$work/out" 2> "$work/time"
  local code=$?
  set -e
  local wall rss text
  wall=$(grep 'Elapsed (wall clock)' "$work/time" | awk '{print $NF}' || true)
  rss=$(grep 'Maximum resident set size' "$work/time" | awk '{print $NF}' || true)
  text=$(tail -n 1 "$work/out" | sed -e 's/.*"text":"//' -e 's/".*//' | cut -c 1-70)
  [ "$code" -eq 124 ] && { wall=">${limit}s"; text="(cut off)"; }
  printf '%-34s %10s %9s MB  %s\n' "$1" "$wall" "$(( ${rss:-0} / 1024 ))" "$text"
}
wanted() { [ ${#cases[@]} -eq 0 ] || [[ " ${cases[*]} " == *" $1 "* ]]; }
cases=("$@")

if wanted psd; then
  python3 "$(dirname "$0")/../tests/shell/bridge/far_shadows_psd.py" "$work/shadows.psd" 6000 6000 200 30000
  request open open_document "{\"path\":\"$work/shadows.psd\"}" > "$work/in"
  measure "psd: 200 merged far shadows" "$work/in"
fi

if wanted path; then
  for spread in 9000 29990; do
    d="M 0 0 L 10 0 L 0 10 Z M $((spread - 10)) 0 L $spread 0 L $spread 10 Z M 0 $((spread - 10)) L 10 $spread L 0 $spread Z M $((spread - 10)) $((spread - 10)) L $spread $spread L $((spread - 10)) $spread Z"
    for rule in nonzero evenodd; do
      { request new new_document '{"width":100,"height":100}'
        request p add_path "{\"d\":\"$d\",\"fill_rule\":\"$rule\"}"; } > "$work/in"
      measure "path: $rule over $spread" "$work/in"
    done
  done
  { request new new_document '{"width":100,"height":100}'
    request p add_path '{"points":[[50,50],[60,50]],"fill":"none","stroke":"#000000","stroke_width":29800}'; } > "$work/in"
  measure "path: stroke 29800 wide" "$work/in"
fi

if wanted shape; then
  for shape in ${SHAPES:-'ellipse:8000' 'star:8000' 'ellipse:29000'}; do
    set -- ${shape/:/ }
    { request new new_document '{"width":100,"height":100}'
      request s add_shape "{\"kind\":\"$1\",\"sides\":64,\"x\":10,\"y\":10,\"width\":80,\"height\":80,\"stroke\":\"#0000FF\",\"stroke_width\":$2}"; } > "$work/in"
    measure "shape: $1 outline $2" "$work/in"
  done
fi

if wanted liquify; then
  for count in 10 50; do
    points=$(for i in $(seq 0 $((count - 1))); do printf '%s[%d,%d]' "$([ "$i" -gt 0 ] && echo ,)" $((i * 1000 / count)) $((i * 1000 / count)); done)
    { request new new_document '{"width":1000,"height":1000}'
      request l liquify "{\"layer\":\"Background\",\"tool\":\"twirl\",\"size\":2000,\"points\":[$points]}"; } > "$work/in"
    measure "liquify: twirl 2000, $count points" "$work/in"
  done
fi

if wanted blur; then
  for distance in 1000 5000 1e9; do
    { request new new_document '{"width":1000,"height":1000}'
      request b apply_filter "{\"layer\":\"Background\",\"filter\":\"motion_blur\",\"distance\":$distance}"; } > "$work/in"
    measure "motion blur: $distance" "$work/in"
  done
  for angle in 0 90 30 33; do
    { request new new_document '{"width":4000,"height":4000}'
      request b apply_filter "{\"layer\":\"Background\",\"filter\":\"motion_blur\",\"distance\":2000,\"angle\":$angle}"; } > "$work/in"
    measure "motion blur: 4000 x 4000, 2000 at $angle" "$work/in"
  done
fi

if wanted text; then
  for letter in - W; do
    for count in 5000 10000; do
      text=$(head -c $count /dev/zero | tr '\0' "$letter")
      { request new new_document '{"width":1000,"height":1000}'
        request t add_text "{\"text\":\"$text\",\"x\":0,\"y\":500,\"size\":1000,\"warp\":{\"style\":\"wave\",\"bend\":50}}"; } > "$work/in"
      measure "text: $count '$letter' at 1000, waved" "$work/in"
    done
  done
fi

if wanted piled-text; then
  for count in 1000 3000 10000; do
    text=$(head -c $count /dev/zero | tr '\0' '@')
    for tracking in -872 -871.9; do
      { request new new_document '{"width":1000,"height":1000}'
        request t add_text "{\"text\":\"$text\",\"x\":0,\"y\":500,\"size\":3000,\"tracking\":$tracking}"; } > "$work/in"
      measure "text: $count '@' at 3000, tracking $tracking" "$work/in"
    done
  done
fi

if wanted canvas-shapes; then
  { request new new_document '{"width":10000,"height":10000}'; } > "$work/base"
  { request new new_document '{"width":10000,"height":10000}'
    request s add_shape '{"kind":"rectangle","x":0,"y":0,"width":10000,"height":10000,"fill":"#336699"}'; } > "$work/in"
  measure "canvas 10000 x 10000 (no shape)" "$work/base"
  measure "shape: rectangle over 10000 x 10000" "$work/in"
fi

if wanted lookup; then
  long=$(head -c 4000000 /dev/zero | tr '\0' 'q')
  { request new new_document '{"width":10,"height":10}'
    for i in $(seq 1 2000); do request "a$i" add_layer "{\"name\":\"layer $i\"}"; done
    request find update_layer "{\"layer\":\"$long\",\"opacity\":0.5}"; } > "$work/in"
  { request new new_document '{"width":10,"height":10}'
    for i in $(seq 1 2000); do request "a$i" add_layer "{\"name\":\"layer $i\"}"; done; } > "$work/base"
  measure "lookup: 2000 layers (no lookup)" "$work/base"
  measure "lookup: 2000 layers, 4 MB name" "$work/in"
fi

if wanted manifest; then
  { request new new_document '{"width":30,"height":30}'
    request save save_document "{\"path\":\"$work/small.orml\"}"; } > "$work/make"
  "$maker" --mcp < "$work/make" > /dev/null 2>&1
  python3 "$(dirname "$0")/../tests/shell/bridge/huge_manifest.py" "$work/small.orml" "$work/huge.orml"
  request open open_document "{\"path\":\"$work/huge.orml\"}" > "$work/in"
  measure "manifest: 30000 x 30000 opened" "$work/in"
fi

if wanted batch; then
  renders=$(for i in $(seq 1 40); do printf ',{"tool":"render"}'; done)
  { request new new_document '{"width":1024,"height":1024}'
    request noise apply_filter '{"layer":"Background","filter":"add_noise","amount":100}'
    request one render '{}'; } > "$work/base"
  { cat "$work/base"
    request batch batch "{\"calls\":[{\"tool\":\"add_layer\",\"arguments\":{\"name\":\"Kept?\"}}$renders]}"; } > "$work/in"
  measure "batch: one 1024^2 noise render" "$work/base"
  measure "batch: 40 such renders (bound)" "$work/in"
fi
