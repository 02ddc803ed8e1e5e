#!/usr/bin/python3
"""psd-tools (Debian's python3-psd-tools) decoding every layer plane of one PSD: the reference that
BM_PsdEveryLayerPlane in PsdReaderBench.cpp is read against. Prints the best of N runs in milliseconds.

    /usr/bin/python3 bench/psd_tools_planes.py tests/fixtures/psd/blend-modes/cmyk-blend-modes.psd
"""
import sys
import time

from psd_tools.psd import PSD


def parse(path):
    with open(path, "rb") as stream:
        return PSD.read(stream)


def decode_every_plane(psd):
    header = psd.header
    info = psd.layer_and_mask_information.layer_info
    planes = 0
    for record, channels in zip(info.layer_records, info.channel_image_data):
        for channel_info, data in zip(record.channel_info, channels):
            if channel_info.id == -2:
                mask = record.mask_data
                width, height = mask.right - mask.left, mask.bottom - mask.top
            elif channel_info.id == -3:
                mask = record.mask_data
                width, height = mask.real_right - mask.real_left, mask.real_bottom - mask.real_top
            else:
                width, height = record.width, record.height
            if width <= 0 or height <= 0:
                continue
            data.get_data(width, height, header.depth, header.version)
            planes += 1
    return planes


def main():
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    best_total = best_planes = float("inf")
    planes = 0
    for _ in range(runs):
        start = time.perf_counter()
        psd = parse(path)
        middle = time.perf_counter()
        planes = decode_every_plane(psd)
        end = time.perf_counter()
        best_total = min(best_total, end - start)
        best_planes = min(best_planes, end - middle)
    print(f"psd-tools: {planes} planes, best of {runs}: {best_total * 1000:.1f} ms in all, "
          f"{best_planes * 1000:.1f} ms decoding the planes")


if __name__ == "__main__":
    main()
