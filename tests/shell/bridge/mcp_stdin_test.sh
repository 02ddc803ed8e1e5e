#!/usr/bin/env bash
# Drives the built program through its standard streams as an assistant's client does: a leading
# byte-order mark, blank lines, a notification, CR LF line ends, a line of many megabytes, and the end
# of input. The fonts are those setup installs (fonts-dejavu-core, fonts-nanum). Checks the exact answers, the status line on standard error and the exit codes.
set -euo pipefail
program="$1"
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
  if [ "${ORMOLITE_NO_FONT_LIST:-}" = 1 ]; then  # the Windows program until its DirectWrite services exist
    printf '{"jsonrpc":"2.0","id":"fonts","result":{"content":[{"type":"text","text":"No fonts found."}],"isError":false}}\n'
  else
    printf '{"jsonrpc":"2.0","id":"fonts","result":{"content":[{"type":"text","text":"NanumGothic\\nNanumGothicCoding"}],"isError":false}}\n'
  fi
  printf '{"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"No tool \\u0027%s\\u0027."}],"isError":true}}\n' "$big"
  printf '{"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"Method not found: nope"}}\n'
} > "$work/expected"
cmp -s "$work/out" "$work/expected" || fail "standard output differs: $(head -c 300 "$work/out")"
! grep -q $'\r' "$work/out" || fail "carriage return on standard output"

# Without a query list_fonts names every installed family, the ones setup installs among them.
printf '{"id":1,"method":"tools/call","params":{"name":"list_fonts"}}\n' | "$program" --mcp > "$work/out" 2> /dev/null
sed -e 's/.*"text":"//' -e 's/"}].*//' -e 's/\\n/\n/g' "$work/out" > "$work/families"
if [ "${ORMOLITE_NO_FONT_LIST:-}" != 1 ]; then
  for family in 'DejaVu Sans' 'DejaVu Serif' 'NanumGothic' 'NanumMyeongjo'; do
    grep -qxF "$family" "$work/families" || fail "list_fonts lacks $family: $(head -c 300 "$work/out")"
  done
fi

# --mcp alone serves headless on this platform.
printf '{"id":1,"method":"ping"}\n' | "$program" --mcp > "$work/out" 2> /dev/null
[ "$(cat "$work/out")" = '{"jsonrpc":"2.0","id":1,"result":{}}' ] || fail "--mcp alone: $(cat "$work/out")"

# An escaping failure is reported on standard error with its kind, and the exit code is 1.
set +e
"$program" --selftest > /dev/null 2> "$work/err"
code=$?
set -e
[ "$code" -eq 1 ] || fail "self-test exit code $code"
grep -q '^InvalidOperationException: ' "$work/err" || fail "self-test error: $(cat "$work/err")"

echo "ok"
