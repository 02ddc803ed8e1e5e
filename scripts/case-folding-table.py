#!/usr/bin/env python3
"""Writes the table of letter-case classes that file names are keyed by (core/project/CaseFolding.cpp).

    python3 scripts/case-folding-table.py [UnicodeData.txt CaseFolding.txt] > table.inc

A class holds every code point that one simple case mapping or folding of the Unicode Character Database
joins to another (upper, lower and title case, the common, simple and Turkic foldings), so "k", "K" and the
Kelvin sign are one class, and so are "i", "I", dotless "ı" and dotted "İ". Each code point whose class has
a smaller member maps to the smallest; the rest map to themselves and are not listed. The output is the
body of a C++ array of runs {first, count, stride, delta}: the code points first, first + stride, ... (count
of them) map to themselves plus delta. The files default to Debian's unicode-data package.
"""
import sys

UNICODE_DATA = sys.argv[1] if len(sys.argv) > 2 else "/usr/share/unicode/UnicodeData.txt"
CASE_FOLDING = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/unicode/CaseFolding.txt"

parent = {}


def find(c):
    parent.setdefault(c, c)
    while parent[c] != c:
        parent[c] = parent[parent[c]]
        c = parent[c]
    return c


def join(a, b):
    first, second = find(a), find(b)
    if first != second:
        parent[max(first, second)] = min(first, second)


for line in open(UNICODE_DATA, encoding="utf-8"):
    fields = line.split(";")
    for mapping in fields[12:15]:
        if mapping.strip():
            join(int(fields[0], 16), int(mapping, 16))
version = None
for line in open(CASE_FOLDING, encoding="utf-8"):
    if version is None and line.startswith("# CaseFolding-"):
        version = line[len("# CaseFolding-"):].split(".txt")[0]
    fields = [field.strip() for field in line.split("#")[0].split(";")]
    if len(fields) >= 3 and fields[1] in ("C", "S", "T"):
        join(int(fields[0], 16), int(fields[2], 16))

runs = []
for c in sorted(parent):
    delta = find(c) - c
    if delta == 0:
        continue
    if runs:
        first, count, stride, last_delta = runs[-1]
        step = c - (first + stride * (count - 1))
        if last_delta == delta and ((count == 1 and step in (1, 2)) or (count > 1 and step == stride)):
            runs[-1] = (first, count + 1, step, delta)
            continue
    runs.append((c, 1, 1, delta))

print(f"// Unicode {version}: {len(runs)} runs.")
for first, count, stride, delta in runs:
    print(f"    {{0x{first:04X}, {count}, {stride}, {delta}}},")
