#!/usr/bin/env python3
"""A text whose every letter has its own colour, rendered large on a 4000 x 4000 document.

Each case runs in a fresh server (`--mcp --headless`): a text of LINES lines of LETTERS "M"s is added at
1 pixel, every letter gets its own colour through edit_text's start/end, and the measured request is one
edit_text that sets the size. It prints the wall time from sending that line to reading its answer, the
processor time the server spent on it (all threads), the peak resident memory of the process (VmHWM, the
setup's own peak beside it) and the first words of the answer. A case is cut off after LIMIT seconds
(default 120).

    python3 bench/many_colour_text.py build/release/shell/ormolite [LINESxLETTERS@SIZE ...]
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

SIDE = 4000
LIMIT = float(os.environ.get("LIMIT", "120"))
CASES = ["9x15@500", "14x15@500", "40x25@280"]


def call(i, name, arguments):
    return {"jsonrpc": "2.0", "id": i, "method": "tools/call", "params": {"name": name, "arguments": arguments}}


def run(program, lines, letters, size):
    proc = subprocess.Popen([program, "--mcp", "--headless"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def ask(message):
        start = time.monotonic()
        proc.stdin.write(json.dumps(message) + "\n")
        proc.stdin.flush()
        answer = proc.stdout.readline()
        return time.monotonic() - start, answer

    def cpu():
        with open(f"/proc/{proc.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def peak():
        with open(f"/proc/{proc.pid}/status") as status:
            for row in status:
                if row.startswith("VmHWM:"):
                    return int(row.split()[1]) // 1024
        return 0

    killer = threading.Timer(LIMIT, proc.kill)
    killer.start()
    try:
        ask({"jsonrpc": "2.0", "id": 0, "method": "initialize"})
        ask(call(1, "new_document", {"width": SIDE, "height": SIDE}))
        text = "\n".join(["M" * letters] * lines)
        _, added = ask(call(2, "add_text", {"text": text, "x": 0, "y": 300, "size": 1}))
        layer = re.search(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}", added).group(0)
        for n in range(lines * letters):
            at = n // letters * (letters + 1) + n % letters
            colour = "#%06X" % (n * 2654435761 % 0xFFFFFF)
            ask(call(10 + n, "edit_text", {"layer": layer, "start": at, "end": at + 1, "color": colour}))
        setup_peak = peak()
        before = cpu()
        wall, answer = ask(call(9, "edit_text", {"layer": layer, "size": size}))
        if not answer:
            return None, None, setup_peak, None, "(cut off)"
        used = cpu() - before
        result = json.loads(answer).get("result") or {}
        words = (result.get("content") or [{}])[0].get("text", "")
        return wall, used, setup_peak, peak(), ("ERROR " if result.get("isError") else "") + words[:int(os.environ.get("WORDS", "70"))]
    finally:
        killer.cancel()
        proc.kill()
        proc.wait()


def main():
    program = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        os.environ["XDG_CONFIG_HOME"] = f"{work}/config"
        print("| colours (lines x letters) | size | wall s | CPU s | peak MB (setup) | answer |")
        print("|---|---|---|---|---|---|")
        for case in sys.argv[2:] or CASES:
            lines, letters, size = map(int, re.fullmatch(r"(\d+)x(\d+)@(\d+)", case).groups())
            wall, used, setup_peak, top, words = run(program, lines, letters, size)
            shown = f"{wall:.2f}" if wall is not None else f">{LIMIT:.0f}"
            cpu = f"{used:.2f}" if used is not None else "-"
            print(f"| {lines * letters} ({lines} x {letters}) | {size} | {shown} | {cpu} | {top or '-'} ({setup_peak}) | {words} |",
                  flush=True)


if __name__ == "__main__":
    main()
