#!/usr/bin/env bash
# Drives the built program through its standard streams as an assistant's client does: a leading
# byte-order mark, blank lines, a notification, CR LF line ends, a line of many megabytes, and the end
# of input. The fonts are those setup installs (fonts-dejavu-core, fonts-nanum). Checks the exact answers, the status line on standard error and the exit codes.
set -euo pipefail
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

fail() { echo "FAIL: $*" >&2; exit 1; }

# A tool name of 12 MB comes back inside the answer: the line passes through both ways whole.
big=$(head -c 12000000 /dev/zero | tr '\0' 'n')
{
  printf '\xef\xbb\xbf{"jsonrpc":"2.0","id":1,"method":"ping"}\r\n'
  printf '\n   \r\n'
  printf '{"jsonrpc":"2.0","method":"notifications/initialized"}\n'
  printf '{"jsonrpc":"2.0","id":"two","method":"tools/call","params":{"name":"list_fonts","arguments":{"query":"no such family"}}}\n'
  printf '{"jsonrpc":"2.0","id":"fonts","method":"tools/call","params":{"name":"list_fonts","arguments":{"query":"NanumGothic"}}}\n'
  printf '{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"%s"}}\n' "$big"
  printf '{"jsonrpc":"2.0","id":4,"method":"nope"}'
} > "$work/in"

set +e
"$program" --unknown-option --mcp --headless < "$work/in" > "$work/out" 2> "$work/err"
code=$?
set -e
[ "$code" -eq 0 ] || fail "exit code $code"

expected_err=$(printf 'ormolite MCP server 0.0.0-dev ready')
# The Windows program ends its status lines with CR LF.
[ "$(tr -d '\r' < "$work/err")" = "$expected_err" ] || fail "standard error: $(head -c 300 "$work/err")"

{
  printf '{"jsonrpc":"2.0","id":1,"result":{}}\n'
  printf '{"jsonrpc":"2.0","id":"two","result":{"content":[{"type":"text","text":"No fonts found."}],"isError":false}}\n'
  printf '{"jsonrpc":"2.0","id":"fonts","result":{"content":[{"type":"text","text":"NanumGothic\\nNanumGothicCoding"}],"isError":false}}\n'
  printf '{"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"No tool \\u0027%s\\u0027."}],"isError":true}}\n' "$big"
  printf '{"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"Method not found: nope"}}\n'
} > "$work/expected"
cmp -s "$work/out" "$work/expected" || fail "standard output differs: $(head -c 300 "$work/out")"
! grep -q $'\r' "$work/out" || fail "carriage return on standard output"

# Without a query list_fonts names every installed family, the ones setup installs among them.
printf '{"id":1,"method":"tools/call","params":{"name":"list_fonts"}}\n' | "$program" --mcp > "$work/out" 2> /dev/null
sed -e 's/.*"text":"//' -e 's/"}].*//' -e 's/\\n/\n/g' "$work/out" > "$work/families"
for family in 'DejaVu Sans' 'DejaVu Serif' 'NanumGothic' 'NanumMyeongjo'; do
  grep -qxF "$family" "$work/families" || fail "list_fonts lacks $family: $(head -c 300 "$work/out")"
done

# Hostile input, one case at a time: each input is followed by a ping, and the answers must be exactly
# these lines and then the ping's answer. The server survives every one and exits 0.
next_answer='{"jsonrpc":"2.0","id":"next","result":{}}'
parse_error='{"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: Malformed JSON: '
check() {  # name, input file, expected answers file
  { cat "$2"; printf '{"id":"next","method":"ping"}\n'; } > "$work/case-in"
  set +e
  "$program" --mcp < "$work/case-in" > "$work/case-out" 2> "$work/case-err"
  local code=$?
  set -e
  [ "$code" -eq 0 ] || fail "$1: exit code $code: $(head -c 300 "$work/case-err")"
  { cat "$3"; printf '%s\n' "$next_answer"; } > "$work/case-expected"
  cmp -s "$work/case-out" "$work/case-expected" || fail "$1: $(head -c 600 "$work/case-out")"
  # Every answer is valid UTF-8 (iconv refuses anything else).
  iconv -f UTF-8 -t UTF-8 "$work/case-out" > /dev/null || fail "$1: an answer is not valid UTF-8"
}
case_in() { printf "$@" > "$work/in-case"; }
case_out() { printf '%s\n' "$@" > "$work/out-case"; }

case_in '{\xe2\x80\x9cid\xe2\x80\x9d:1}\n'
case_out "${parse_error}unexpected byte 0xE2 where a member name belongs (byte 2).\"}}"
check "smart quotes" "$work/in-case" "$work/out-case"

case_in '{"id":1,"method":"ping"}\xff\n'
case_out "${parse_error}unexpected byte 0xEF after the value (byte 25).\"}}"
check "a stray byte" "$work/in-case" "$work/out-case"

case_in '{"id":1,"method": \xc3\xa9}\n'
case_out "${parse_error}unexpected byte 0xC3 (byte 19).\"}}"
check "a letter outside a string" "$work/in-case" "$work/out-case"

case_in '{"id":1,"method":"ping"}\000{"id":2,"method":"ping"}\n'
case_out "${parse_error}unexpected byte 0x00 after the value (byte 25).\"}}"
check "a NUL byte after the value" "$work/in-case" "$work/out-case"

case_in '{"id":7,"method":"tools/call","params":{"name":"new_document","arguments":{"width":1e400,"height":10}}}\n'
case_out '{"jsonrpc":"2.0","id":7,"result":{"content":[{"type":"text","text":"\u0027width\u0027 should be a number."}],"isError":true}}'
check "a number past the double range" "$work/in-case" "$work/out-case"

digits=$(printf '9%.0s' $(seq 400))
case_in '{"id":%s,"method":"ping"}\n' "$digits"
case_out "{\"jsonrpc\":\"2.0\",\"id\":$digits,\"result\":{}}"
check "a 400-digit id" "$work/in-case" "$work/out-case"

# A NUL in a path is refused before the extension decides anything: notes.txt stays as it was.
printf 'keep' > "$work/notes.txt"
case_in '{"id":1,"method":"tools/call","params":{"name":"new_document","arguments":{"width":2,"height":2}}}\n{"id":2,"method":"tools/call","params":{"name":"save_document","arguments":{"path":"%s\\u0000.orml"}}}\n{"id":3,"method":"tools/call","params":{"name":"export_image","arguments":{"path":"%s\\u0000.png"}}}\n' "$work/notes.txt" "$work/notes.txt"
"$program" --mcp < "$work/in-case" > "$work/case-out" 2> /dev/null
{
  printf '%s\n' '{"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"\u0027path\u0027 cannot contain a NUL character."}],"isError":true}}'
  printf '%s\n' '{"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"\u0027path\u0027 cannot contain a NUL character."}],"isError":true}}'
} > "$work/out-case"
tail -n +2 "$work/case-out" | cmp -s - "$work/out-case" || fail "a NUL in a path: $(tail -n +2 "$work/case-out" | head -c 400)"

[ "$(cat "$work/notes.txt")" = keep ] || fail "notes.txt was changed"
[ ! -e "$work/notes.txt.orml" ] || fail "a file was made"

# A huge file is refused by its size before it is read (a sparse file: no disk is used).
truncate -s 3G "$work/huge.png"
case_in '{"id":1,"method":"tools/call","params":{"name":"open_document","arguments":{"path":"%s"}}}\n' "$work/huge.png"
case_out '{"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"This project exceeds the supported canvas, layer, file-size, or 100-megapixel limit (huge.png is 3221225472 bytes)."}],"isError":true}}'
check "a 3 GB file" "$work/in-case" "$work/out-case"
rm -f "$work/huge.png"

# Exports write only their own temporary file: a link named like the old fixed sibling points at a file
# that must stay as it is; a write that cannot finish says why.
printf 'victim' > "$work/victim"
ln -s "$work/victim" "$work/out.png.partial"
mkdir -p "$work/taken.png/inside"
case_in '{"id":1,"method":"tools/call","params":{"name":"new_document","arguments":{"width":2,"height":2}}}\n{"id":2,"method":"tools/call","params":{"name":"export_image","arguments":{"path":"%s"}}}\n{"id":3,"method":"tools/call","params":{"name":"export_image","arguments":{"path":"%s"}}}\n' "$work/out.png" "$work/taken.png"
"$program" --mcp < "$work/in-case" > "$work/case-out" 2> /dev/null
[ "$(cat "$work/victim")" = victim ] || fail "the link's target was written"
head -c 8 "$work/out.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a' || fail "out.png is not a PNG"
# The file is named by its absolute, normalised path: on Windows that is the drive's form of the same path.
grep -F '"id":3,' "$work/case-out" | grep -qF "taken.png\\u0027 could not be replaced (Is a directory).\"}],\"isError\":true}" \
  || fail "export failure: $(tail -1 "$work/case-out")"
[ -z "$(find "$work" -maxdepth 1 -name '.*.tmp')" ] || fail "a temporary file was left behind"

# A client that closes its end of standard output: the next write fails and the server ends normally
# (exit 0) instead of being killed by SIGPIPE.
set +e
(sleep 1; printf '{"id":1,"method":"ping"}\n{"id":2,"method":"ping"}\n') | "$program" --mcp 2> /dev/null | true
codes=("${PIPESTATUS[@]}")
set -e
[ "${codes[1]}" -eq 0 ] || fail "closed output: exit code ${codes[1]}"

# Out of memory while a request is parsed (a release build under an address-space limit; a sanitizer
# build reserves its shadow memory up front and cannot run so): a line of 60 MB, within the bound on
# request lines, of thirty million numbers is answered with an internal error and the next line is
# served. (A line too long to hold is refused by the bound before memory runs out; running out while a
# line is gathered is the unit tests'.)
# (Not under Wine either: Wine itself needs more address space than the limit leaves.)
asan=$(ldd "$program" 2> /dev/null | grep -c libasan || true)
if [ "$asan" -eq 0 ] && [ "${ORMOLITE_UNDER_WINE:-}" != 1 ]; then
  { printf '{"id":1,"method":"ping","pad":['; head -c 30000000 /dev/zero | tr '\0' '0' | sed 's/0/0,/g'; printf '0]}\n{"id":"next","method":"ping"}\n'; } > "$work/in-case"
  set +e
  (ulimit -v 400000; "$program" --mcp < "$work/in-case" > "$work/case-out" 2> /dev/null)
  code=$?
  set -e
  rm -f "$work/in-case"
  [ "$code" -eq 0 ] || fail "out of memory: exit code $code"
  printf '%s\n' '{"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"Internal error: OutOfMemoryException: std::bad_alloc"}}' "$next_answer" > "$work/case-expected"
  cmp -s "$work/case-out" "$work/case-expected" || fail "out of memory: $(head -c 300 "$work/case-out")"
fi

# A BMP whose 52-byte header leaves its alpha mask past the end of the file is refused with a sentence.
bmp="$(cd "$(dirname "$0")/../platform/linux/fuzz-inputs/bmp" && pwd)/crash-bmp-alpha-mask-past-header.bmp"
if [ "${ORMOLITE_UNDER_WINE:-}" != 1 ]; then  # the Windows program decodes BMP with the system's codec
  case_in '{"id":1,"method":"tools/call","params":{"name":"open_document","arguments":{"path":"%s"}}}\n' "$bmp"
  case_out '{"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"FormatException: The BMP image could not be read: the colour masks are missing."}],"isError":true}}'
  check "a BMP with its alpha mask past the end" "$work/in-case" "$work/out-case"
fi

# Paths that are not full paths would land wherever the server was started ("~/x.orml" is "./~/x.orml"):
# every tool that takes one refuses them, and nothing is made.
mkdir -p "$work/cwd"
for call in 'save_document","arguments":{"path":"~/x.orml"' 'export_image","arguments":{"path":"x.png"' \
            'open_document","arguments":{"path":"x.orml"' 'add_image","arguments":{"path":"./x.png"'; do
  name="${call%%\"*}"
  printf '{"id":1,"method":"tools/call","params":{"name":"new_document","arguments":{"width":2,"height":2}}}\n{"id":2,"method":"tools/call","params":{"name":"%s}}}\n{"id":"next","method":"ping"}\n' "$call" > "$work/in-case"
  (cd "$work/cwd" && "$program" --mcp < "$work/in-case" > "$work/case-out" 2> /dev/null) || fail "$name: relative path: exit code"
  relative="${call##*\":\"}"; relative="${relative%\"}"
  { printf '{"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"\\u0027path\\u0027 should be a full path; \\u0027%s\\u0027 is not one."}],"isError":true}}\n' "$relative"; printf '%s\n' "$next_answer"; } > "$work/case-expected"
  tail -n +2 "$work/case-out" | cmp -s - "$work/case-expected" || fail "$name: relative path: $(tail -n +2 "$work/case-out" | head -c 400)"
done
[ -z "$(ls -A "$work/cwd")" ] || fail "a relative path made something: $(ls -A "$work/cwd")"

# A request line past the bound (64 MiB) is refused before it is parsed, and the next line is served.
{ printf '{"id":1,"method":"ping","pad":"'; head -c 70000000 /dev/zero | tr '\0' 'x'; printf '"}\n'; } > "$work/long-line"
case_out '{"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"The line is longer than 67108864 bytes; it was not read."}}'
check "a line past the bound" "$work/long-line" "$work/out-case"
rm -f "$work/long-line"

if [ "${ORMOLITE_UNDER_WINE:-}" != 1 ]; then
  # Saving over a file keeps its permissions: a private project or PSD stays private.
  for file in private.orml private.psd; do
    : > "$work/$file"
    chmod 600 "$work/$file"
    case_in '{"id":1,"method":"tools/call","params":{"name":"new_document","arguments":{"width":2,"height":2}}}\n{"id":2,"method":"tools/call","params":{"name":"save_document","arguments":{"path":"%s"}}}\n' "$work/$file"
    "$program" --mcp < "$work/in-case" > "$work/case-out" 2> /dev/null
    grep -q '"id":2,"result":{"content":\[{"type":"text","text":"Saved' "$work/case-out" || fail "$file: $(tail -1 "$work/case-out")"
    [ "$(stat -c %a "$work/$file")" = 600 ] || fail "$file: saved with mode $(stat -c %a "$work/$file")"
    [ -s "$work/$file" ] || fail "$file: nothing was saved"
  done

  # A save past the file-size limit (ulimit -f) answers why, leaves no temporary file and the server
  # goes on (without the handling, SIGXFSZ kills it and every open document's work is lost). The
  # answers go through a pipe: the limit is the server's alone.
  mkdir -p "$work/limited"
  case_in '{"id":1,"method":"tools/call","params":{"name":"new_document","arguments":{"width":1000,"height":1000}}}\n{"id":2,"method":"tools/call","params":{"name":"add_gradient","arguments":{"kind":"radial","start":{"x":300,"y":400},"end":{"x":1000,"y":0},"from":"#ff0000","to":"#0000ff"}}}\n{"id":3,"method":"tools/call","params":{"name":"save_document","arguments":{"path":"%s"}}}\n{"id":4,"method":"tools/call","params":{"name":"save_document","arguments":{"path":"%s"}}}\n{"id":"next","method":"ping"}\n' "$work/limited/big.psd" "$work/limited/big.orml"
  set +e
  (ulimit -f 4; exec "$program" --mcp < "$work/in-case" 2> /dev/null) | cat > "$work/case-out"
  code=${PIPESTATUS[0]}
  set -e
  [ "$code" -eq 0 ] || fail "file-size limit: exit code $code"
  for id in 3 4; do
    grep "\"id\":$id,\"result\"" "$work/case-out" | grep -qF 'could not be written (File too large)."}],"isError":true}' \
      || fail "file-size limit, call $id: $(grep "\"id\":$id," "$work/case-out" | head -c 400)"
  done
  [ "$(tail -1 "$work/case-out")" = "$next_answer" ] || fail "file-size limit: no answer to the ping"
  [ -z "$(ls -A "$work/limited")" ] || fail "file-size limit: left behind: $(ls -A "$work/limited")"

  # The image command's child sees no variable whose name marks it as a secret, and nothing it started
  # outlives the call, not even a grandchild that left the process group with setsid.
  cat > "$work/generator.sh" <<'SCRIPT'
#!/bin/sh
env | sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)=.*/\1/p' > "$GENERATOR_RECORD.names"
setsid sh -c 'sleep 1; sleep 300' & echo $! > "$GENERATOR_RECORD.escaped"
printf '\211PNG' > "$1"
SCRIPT
  chmod +x "$work/generator.sh"
  case_in '{"id":1,"method":"tools/call","params":{"name":"generate_image","arguments":{"prompt":"a cat","add_layer":false}}}\n'
  case_out '{"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"Generated with command."}],"isError":false}}'
  ORMOLITE_IMAGE_GENERATOR=command ORMOLITE_IMAGE_COMMAND="$work/generator.sh {output}" GENERATOR_RECORD="$work/generator" \
    OPENAI_API_KEY=sk-secret GITHUB_TOKEN=t AWS_SECRET=s Db_Password=p check "the image command" "$work/in-case" "$work/out-case"
  for name in OPENAI_API_KEY GITHUB_TOKEN AWS_SECRET Db_Password; do
    ! grep -qx "$name" "$work/generator.names" || fail "the image command saw $name"
  done
  grep -qx GENERATOR_RECORD "$work/generator.names" || fail "the image command lost its own variables"
  escaped=$(cat "$work/generator.escaped")
  ! [ -e "/proc/$escaped" ] || [ "$(awk '{print $3}' "/proc/$escaped/stat" 2> /dev/null)" = Z ] || fail "the image command's grandchild $escaped outlived the call"
fi

# --mcp alone serves headless on this platform.
printf '{"id":1,"method":"ping"}\n' | "$program" --mcp > "$work/out" 2> /dev/null
[ "$(cat "$work/out")" = '{"jsonrpc":"2.0","id":1,"result":{}}' ] || fail "--mcp alone: $(cat "$work/out")"

# An escaping failure is reported on standard error with its kind, and the exit code is 1: here the
# self-test, which needs the Windows graphics device (under Wine it runs; selftest_test.sh covers it).
if [ -z "${ORMOLITE_UNDER_WINE:-}" ]; then
  set +e
  "$program" --selftest > /dev/null 2> "$work/err"
  code=$?
  set -e
  [ "$code" -eq 1 ] || fail "self-test exit code $code"
  grep -q '^InvalidOperationException: ' "$work/err" || fail "self-test error: $(cat "$work/err")"
fi

echo "ok"
