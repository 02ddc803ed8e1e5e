#!/usr/bin/env python3
"""Copies a project package, claiming in its manifest a canvas of SIZE x SIZE.

The package stays tiny: only the manifest's numbers change, so a reader that trusts them would take
gigabytes for a file of a few kilobytes.

    huge_manifest.py SOURCE.orml TARGET.orml [SIZE]
"""
import json
import sys
import zipfile

source_path, target_path = sys.argv[1], sys.argv[2]
size = int(sys.argv[3]) if len(sys.argv) > 3 else 30000
with zipfile.ZipFile(source_path) as source, zipfile.ZipFile(target_path, "w") as target:
    for item in source.infolist():
        data = source.read(item.filename)
        if item.filename.endswith(".json") and b'"width"' in data:
            manifest = json.loads(data)
            manifest["width"] = manifest["height"] = size
            data = json.dumps(manifest).encode()
        target.writestr(item, data)
