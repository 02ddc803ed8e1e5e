#!/usr/bin/env bash
# Hostile inputs to the files, children and request surface of the automation server, each followed by
# a ping, with the wall time and peak memory of the whole run (GNU time) and what came of it. Run it
# against two builds of the program to compare them:
#   bench/hostile-io.sh build/release/shell/ormolite
# Needs GNU time (/usr/bin/time) and about 1.5 GB of memory for the batch case of an unbounded build.
set -uo pipefail
program="$(realpath "$1")"
here="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
ping='{"id":"next","method":"ping"}'

# name, input file; optional: a prefix command (e.g. a ulimit) run in the subshell before the program.
run() {
  local name="$1" input="$2" before="${3:-}"
  ( cd "$work/cwd" && eval "$before"; exec /usr/bin/time -f '%e %M' -o "$work/time" "$program" --mcp < "$input" 2> /dev/null ) \
    | cat > "$work/out"
  local code=${PIPESTATUS[0]}
  read -r seconds kbytes < <(tail -1 "$work/time")
  local pinged=no
  grep -q '"id":"next","result":{}' "$work/out" && pinged=yes
  printf '%-28s %8.2f s %9d KB  exit %-3s ping %-3s %s\n' "$name" "$seconds" "$kbytes" "$code" "$pinged" \
    "$(grep -v '"id":"next"' "$work/out" | tail -1 | sed -e 's/.*"text":"//' -e 's/.*"message":"//' | cut -c1-90)"
}
mkdir -p "$work/cwd"
call() { printf '{"id":%s,"method":"tools/call","params":{"name":"%s","arguments":%s}}\n' "$@"; }

# 1. A 66-byte BMP whose 52-byte header leaves its alpha mask past the end of the file.
{ call 1 open_document "{\"path\":\"$here/tests/shell/platform/linux/fuzz-inputs/bmp/crash-bmp-alpha-mask-past-header.bmp\"}"; echo "$ping"; } > "$work/in"
run "bmp alpha mask past end" "$work/in"

# 2. A request line of 100 MB.
{ printf '{"id":1,"method":"ping","pad":"'; head -c 100000000 /dev/zero | tr '\0' 'x'; printf '"}\n'; echo "$ping"; } > "$work/in"
run "100 MB request line" "$work/in"

# 2b. A request line of 100 MB of numbers (fifty million values for the parser to hold).
{ printf '{"id":1,"method":"ping","pad":['; head -c 50000000 /dev/zero | tr '\0' '0' | sed 's/0/0,/g'; printf '0]}\n'; echo "$ping"; } > "$work/in"
run "100 MB line of numbers" "$work/in"

# 3. A save past the file-size limit (ulimit -f 4: 4 KiB).
mkdir -p "$work/limited"
{ call 1 new_document '{"width":1000,"height":1000}'
  call 2 add_gradient '{"kind":"radial","start":{"x":300,"y":400},"end":{"x":1000,"y":0},"from":"#ff0000","to":"#0000ff"}'
  call 3 save_document "{\"path\":\"$work/limited/big.psd\"}"; echo "$ping"; } > "$work/in"
run "save past ulimit -f" "$work/in" "ulimit -f 4"
echo "    left beside the target: $(ls -A "$work/limited" | tr '\n' ' ')"
rm -rf "$work/limited"

# 4. A path that is not a full path.
{ call 1 new_document '{"width":2,"height":2}'; call 2 save_document '{"path":"~/x.orml"}'; echo "$ping"; } > "$work/in"
run "relative path ~/x.orml" "$work/in"
echo "    made in the working folder: $(cd "$work/cwd" && find . -mindepth 1 | tr '\n' ' ')"
rm -rf "$work/cwd" && mkdir -p "$work/cwd"

# 5. Saving over a private (0600) project.
: > "$work/private.orml" && chmod 600 "$work/private.orml"
{ call 1 new_document '{"width":2,"height":2}'; call 2 save_document "{\"path\":\"$work/private.orml\"}"; echo "$ping"; } > "$work/in"
run "save over a 0600 project" "$work/in"
echo "    mode afterwards: $(stat -c %a "$work/private.orml"); entry modes: $(unzip -Z "$work/private.orml" 2> /dev/null | awk '/^-/{print $1}' | sort -u | tr '\n' ' ')"

# 6. Eight renders at 4096 of a noisy 4096 x 4096 document in one batch (531-byte request before).
render='{"tool":"render","arguments":{"max_size":4096}}'
{ call 1 new_document '{"width":4096,"height":4096}'
  call 2 add_gradient '{"start":{"x":0,"y":0},"end":{"x":4096,"y":4096}}'
  call 3 apply_filter '{"layer":"Gradient","filter":"add_noise","amount":400}'
  call 4 batch "{\"calls\":[$render,$render,$render,$render,$render,$render,$render,$render]}"; echo "$ping"; } > "$work/in"
run "batch of eight 4096 renders" "$work/in"
echo "    answer bytes: $(grep '"id":4,' "$work/out" | wc -c)"

# 7. The image command leaves a grandchild that called setsid; secrets in the environment.
cat > "$work/generator.sh" <<'SCRIPT'
#!/bin/sh
env | sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)=.*/\1/p' > "$GENERATOR_RECORD.names"
setsid sh -c 'sleep 1; sleep 30' & echo $! > "$GENERATOR_RECORD.escaped"
printf '\211PNG' > "$1"
SCRIPT
chmod +x "$work/generator.sh"
{ call 1 generate_image '{"prompt":"a cat","add_layer":false}'; echo "$ping"; } > "$work/in"
export ORMOLITE_IMAGE_GENERATOR=command ORMOLITE_IMAGE_COMMAND="$work/generator.sh {output}" GENERATOR_RECORD="$work/generator"
OPENAI_API_KEY=k GITHUB_TOKEN=t AWS_SECRET=s DB_PASSWORD=p run "image command, setsid child" "$work/in"
escaped=$(cat "$work/generator.escaped")
state=$(awk '{print $3}' "/proc/$escaped/stat" 2> /dev/null || echo gone)
echo "    grandchild after the call: ${state}; secrets the child saw: $(grep -E '_KEY$|_TOKEN$|_SECRET$|PASSWORD' "$work/generator.names" | tr '\n' ' ')"
[ "$state" = gone ] || kill -9 "$escaped" 2> /dev/null
