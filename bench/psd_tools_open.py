#!/usr/bin/python3
"""psd-tools (Debian's python3-psd-tools) opening a PSD and compositing it: the reference that
BM_PsdOpen in bench/PsdImportBench.cpp is read against. Prints the median of N runs in milliseconds.

    /usr/bin/python3 bench/psd_tools_open.py file.psd [runs]
"""
import sys
import time

from psd_tools import PSDImage


def main():
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    times = []
    layers = 0
    for _ in range(runs):
        start = time.perf_counter()
        psd = PSDImage.open(path)
        psd.composite()
        times.append(time.perf_counter() - start)
        layers = len(list(psd.descendants()))
    median = sorted(times)[len(times) // 2]
    print(f"psd-tools: {layers} layers, median of {runs}: {median * 1000:.1f} ms")


if __name__ == "__main__":
    main()
