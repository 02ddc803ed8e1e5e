#!/usr/bin/env bash
# Start-up of the Windows program's window mode under Wine and a virtual display: one instance per
# session (a second start activates the first and exits 0), unknown options ignored, a closed window
# ends the process with 0, and a file that is no image ends the program with 1 and one error line.
#   startup_test.sh <launcher of ormolite.exe>
set -u
program="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Waits up to $2 seconds for process $1 to end; its exit code, or 124 when it is still running.
wait_for() {
  local pid=$1 limit=$2 waited=0
  while kill -0 "$pid" 2>/dev/null; do
    [ "$waited" -ge $((limit * 10)) ] && return 124
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$pid"
}

"$program" --unknown-option --another > "$work/first.out" 2> "$work/first.err" &
first=$!
# The first window owns the session's mutex once it is up.
sleep 3
kill -0 "$first" 2>/dev/null || fail "the first instance ended early: $(cat "$work/first.err")"

"$program" --image "$work/never-opened.png" > "$work/second.out" 2> "$work/second.err" &
second=$!
wait_for "$second" 20
code=$?
[ "$code" -eq 0 ] || fail "a second start should activate the first and exit 0, got $code: $(cat "$work/second.err")"
kill -0 "$first" 2>/dev/null || fail "the first instance ended when the second started"

# Closing the window (a close message, as the window's close box sends) ends the first instance cleanly.
timeout 30 wine taskkill /im ormolite.exe > /dev/null 2>&1
wait_for "$first" 30
code=$?
[ "$code" -eq 0 ] || fail "closing the window should end the program with 0, got $code: $(cat "$work/first.err")"
[ ! -s "$work/first.err" ] || fail "the window wrote to standard error: $(cat "$work/first.err")"

# A file that exists but is no image: the program ends with exit code 1 and the decoder's sentence on
# standard error, in one line, and leaves no window.
printf 'not an image' > "$work/notes.png"
"$program" --image "$work/notes.png" > /dev/null 2> "$work/bad.err" &
bad=$!
wait_for "$bad" 60
code=$?
[ "$code" -eq 124 ] && timeout 30 wine taskkill /im ormolite.exe > /dev/null 2>&1
[ "$code" -eq 1 ] || fail "an unreadable image should end the program with 1, got $code: $(cat "$work/bad.err")"
[ "$(tr -d '\r' < "$work/bad.err" | wc -l)" -eq 1 ] || fail "expected one error line: $(cat "$work/bad.err")"
grep -q "not an image" "$work/bad.err" || fail "the error line is not the decoder's: $(cat "$work/bad.err")"
! grep -q "project" "$work/bad.err" || fail "the error line speaks of a project: $(cat "$work/bad.err")"

echo "ok"
