#!/usr/bin/env python3
"""Writes a PSD of COUNT folders that are not pass-through (so they are merged when read), each holding a
one-pixel layer with a drop shadow DISTANCE pixels away, on a WIDTH x HEIGHT canvas without a composite.

    far_shadows_psd.py OUT WIDTH HEIGHT COUNT DISTANCE
"""
import struct
import sys


def key(text):  # a descriptor key or class: 0 and four bytes, else its length and bytes
    return struct.pack(">I", 0 if len(text) == 4 else len(text)) + text.encode()


def unit(unit_key, value):
    return b"UntF" + unit_key.encode() + struct.pack(">d", value)


def descriptor(class_id, items):
    body = struct.pack(">I", 0) + key(class_id) + struct.pack(">I", len(items))
    for name, value in items:
        body += key(name) + value
    return body


def effects(distance):
    shadow = descriptor("DrSh", [
        ("enab", b"bool\x01"),
        ("Md  ", b"enum" + key("BlnM") + key("Nrml")),
        ("Opct", unit("#Prc", 75)),
        ("uglg", b"bool\x00"),
        ("lagl", unit("#Ang", 45)),
        ("Dstn", unit("#Pxl", distance)),
        ("blur", unit("#Pxl", 250)),
    ])
    top = descriptor("null", [("masterFXSwitch", b"bool\x01"), ("DrSh", b"Objc" + shadow)])
    return struct.pack(">II", 0, 16) + top


def block(block_key, data):
    if len(data) % 2:
        data += b"\0"
    return b"8BIM" + block_key.encode() + struct.pack(">I", len(data)) + data


def record(rect, name, blend, channels, blocks):
    top, left, bottom, right = rect
    out = struct.pack(">iiiiH", top, left, bottom, right, len(channels))
    for channel_id, data in channels:
        out += struct.pack(">hI", channel_id, len(data))
    pascal = bytes([len(name)]) + name.encode()
    pascal += b"\0" * ((4 - len(pascal) % 4) % 4)
    extra = struct.pack(">II", 0, 0) + pascal + b"".join(blocks)
    return out + b"8BIM" + blend.encode() + bytes([255, 0, 0, 0]) + struct.pack(">I", len(extra)) + extra


def main():
    out, width, height, count, distance = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
    empty = [(c, struct.pack(">H", 0)) for c in (-1, 0, 1, 2)]
    dot = [(-1, b"\0\0\xff"), (0, b"\0\0\xff"), (1, b"\0\0\x00"), (2, b"\0\0\x00")]
    fx = effects(distance)
    records, channels = b"", b""
    for i in range(count):  # bottom to top: the divider, the dot, then the folder itself
        x, y = 10 + (i * 7) % max(1, width - 20), 10 + (i * 7) // max(1, width - 20) * 7 % max(1, height - 20)
        layers = [
            ((0, 0, 0, 0), "</Layer group>", "norm", empty, [block("lsct", struct.pack(">I", 3))]),
            ((y, x, y + 1, x + 1), "dot", "norm", dot, [block("lfx2", fx)]),
            ((0, 0, 0, 0), "folder %d" % i, "norm", empty, [block("lsct", struct.pack(">I", 1) + b"8BIMnorm")]),
        ]
        for rect, name, blend, chans, blocks in layers:
            records += record(rect, name, blend, chans, blocks)
            channels += b"".join(data for _, data in chans)
    info = struct.pack(">h", 3 * count) + records + channels
    if len(info) % 2:
        info += b"\0"
    layer_info = struct.pack(">I", len(info)) + info
    layers_and_masks = layer_info + struct.pack(">I", 0)
    with open(out, "wb") as f:
        f.write(b"8BPS" + struct.pack(">H", 1) + b"\0" * 6 + struct.pack(">HIIHH", 3, height, width, 8, 3))
        f.write(struct.pack(">I", 0) + struct.pack(">I", 0))
        f.write(struct.pack(">I", len(layers_and_masks)) + layers_and_masks)
        f.write(struct.pack(">H", 0))


main()
