#!/usr/bin/env bash
# The program's icon as the executable carries it, read back with the cross toolchain's objdump: an icon
# group named 32512 (what the window class loads) listing five images, and five icon images whose sizes
# are those of 32-bit images of 16, 32, 64, 128 and 256 pixels (header, colour rows, 1-bit mask rows).
#   icon_resource_test.sh <ormolite.exe>
set -u
program="$1"
fail() { echo "FAIL: $*"; exit 1; }
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || fail "$objdump is missing"
listing=$("$objdump" -p "$program") || fail "$objdump could not read $program"
resources=$(printf '%s\n' "$listing" | sed -n '/The .rsrc Resource Directory section/,/Resources start at offset/p')
[ -n "$resources" ] || fail "$program has no resource directory"

# The directory is printed as a tree, one entry a line, deeper levels indented further: type (2 spaces
# after the offset), name (4), language (6), leaf (7 or more). Each leaf line is printed with its path.
leaves=$(printf '%s\n' "$resources" | awk '
  /^[0-9a-f]+   Entry: ID: / { type = $4 }
  /^[0-9a-f]+     Entry: ID: / { name = $4 }
  /Leaf: Addr:/ { sub(/,$/, "", $6); print type, name, $6 }')

group=$(printf '%s\n' "$leaves" | awk '$1 == "0x00000e," && $2 == "0x007f00," { print $3 }')
[ -n "$group" ] || fail "no icon group 32512 among the resources:
$resources"
# A group directory: a 6-byte header and a 14-byte entry per image.
[ $((group)) -eq $((6 + 5 * 14)) ] || fail "icon group 32512 holds $(( ($((group)) - 6) / 14 )) images, not 5"

icons=$(printf '%s\n' "$leaves" | awk '$1 == "0x000003," { print $3 }' | while read -r size; do echo $((size)); done | sort -n)
expected=$(for side in 16 32 64 128 256; do echo $((40 + side * side * 4 + (side + 31) / 32 * 4 * side)); done | sort -n)
[ "$icons" = "$expected" ] || fail "the icon images are not 32-bit images of 16 to 256 pixels: sizes
$icons
expected
$expected"
echo "icon group 32512 with five 32-bit images of 16, 32, 64, 128 and 256 pixels"
