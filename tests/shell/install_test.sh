#!/usr/bin/env bash
# `cmake --install` puts the program where the README's MCP client configuration points: the snippet's
# "command" is the configured install prefix's bin/ormolite with "--mcp". The build is installed into a
# scratch folder standing in for that prefix, and the installed program must answer an MCP request there.
# Usage: install_test.sh <build dir> <configured install prefix> <README.md>
set -euo pipefail
build="$1" prefix="$2" readme="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The snippet's command and arguments, as the README shows them.
command=$(grep -o '"command": *"[^"]*"' "$readme" | head -n 1 | sed 's/.*: *"\(.*\)"/\1/')
[ -n "$command" ] || fail "the README shows no MCP client configuration with a \"command\""
grep -q '"args": *\[ *"--mcp" *\]' "$readme" || fail "the README's configuration does not pass --mcp"
[ "$command" = "$prefix/bin/ormolite" ] || fail "the README's command is $command, the install puts it at $prefix/bin/ormolite"

cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" || fail "cmake --install failed: $(cat "$work/install.log")"
installed="$work/prefix/${command#"$prefix"/}"
[ -x "$installed" ] || fail "nothing executable at $installed after the install"
answer=$(printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"ping"}' | XDG_CONFIG_HOME="$work/config" "$installed" --mcp --headless 2>/dev/null)
[ "$answer" = '{"jsonrpc":"2.0","id":1,"result":{}}' ] || fail "the installed program answered: $answer"
echo "ok: installed at $installed, answers --mcp"
