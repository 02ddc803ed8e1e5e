#!/usr/bin/python3
"""psd-tools (Debian's python3-psd-tools) opening a PSD and compositing it: the reference that
BM_PsdOpen in bench/PsdImportBench.cpp is read against. Prints the best of N runs in milliseconds.

    /usr/bin/python3 bench/psd_tools_open.py file.psd [runs]
"""
import sys
import time

from psd_tools import PSDImage


def main():
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    best = float("inf")
    layers = 0
    for _ in range(runs):
        start = time.perf_counter()
        psd = PSDImage.open(path)
        psd.composite()
        best = min(best, time.perf_counter() - start)
        layers = len(list(psd.descendants()))
    print(f"psd-tools: {layers} layers, best of {runs}: {best * 1000:.1f} ms")


if __name__ == "__main__":
    main()
