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
import os
import re
import sys
import tempfile

from measured_server import MeasuredServer, call, words_of

SIDE = 4000
LIMIT = float(os.environ.get("LIMIT", "120"))
CASES = ["9x15@500", "14x15@500", "40x25@280"]


def run(program, lines, letters, size):
    with MeasuredServer(program, LIMIT) as server:
        server.ask({"jsonrpc": "2.0", "id": 0, "method": "initialize"})
        server.ask(call(1, "new_document", {"width": SIDE, "height": SIDE}))
        text = "\n".join(["M" * letters] * lines)
        _, _, added = server.ask(call(2, "add_text", {"text": text, "x": 0, "y": 300, "size": 1}))
        layer = re.search(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}", added).group(0)
        for n in range(lines * letters):
            at = n // letters * (letters + 1) + n % letters
            colour = "#%06X" % (n * 2654435761 % 0xFFFFFF)
            server.ask(call(10 + n, "edit_text", {"layer": layer, "start": at, "end": at + 1, "color": colour}))
        setup_peak = server.peak()
        before = server.cpu()
        _, wall, answer = server.ask(call(9, "edit_text", {"layer": layer, "size": size}))
        if not answer:
            return None, None, setup_peak, None, "(cut off)"
        return wall, server.cpu() - before, setup_peak, server.peak(), words_of(answer, int(os.environ.get("WORDS", "70")))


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
