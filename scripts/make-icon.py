#!/usr/bin/env python3
"""Draws the program's mark and writes it as a Windows icon file.

    python3 scripts/make-icon.py OUT.ico

The mark: a dark rounded tile in the panels' colour, an accent ring (the "O" of the name) and a gold
brush stroke inside the ring. Each of the five sizes (16, 32, 64, 128 and 256 pixels square) is drawn from the
same shapes in that size's own pixels, with edges anti-aliased from their distance, and stored as a
32-bit image with alpha (a bottom-up BGRA bitmap and its 1-bit mask, as Windows reads every size). The
output depends on nothing but this file, so every build makes the same bytes.
"""
import math
import struct
import sys

SIZES = (16, 32, 64, 128, 256)

# Colours as (red, green, blue) in 0..1: the chrome's bar colour, its accent, and a warm gold.
TILE = (0.17, 0.17, 0.175)
ACCENT = (0.16, 0.55, 1.0)
GOLD = (0.98, 0.74, 0.25)


def rounded_box_distance(x, y, half, radius):
    """Signed distance from (x, y) to a square of half-side `half` centred on 0 with corner `radius`."""
    qx = abs(x) - (half - radius)
    qy = abs(y) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - radius


def segment_distance(x, y, ax, ay, bx, by):
    """Distance from (x, y) to the segment from (ax, ay) to (bx, by)."""
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
    t = min(1.0, max(0.0, t))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def coverage(distance, pixel):
    """How much of a pixel of side `pixel` lies inside a shape at this signed distance (negative inside)."""
    return min(1.0, max(0.0, 0.5 - distance / pixel))


def over(below, colour, alpha):
    """`colour` at `alpha` over the premultiplied (r, g, b, a) `below`."""
    r, g, b, a = below
    return (colour[0] * alpha + r * (1 - alpha), colour[1] * alpha + g * (1 - alpha),
            colour[2] * alpha + b * (1 - alpha), alpha + a * (1 - alpha))


def draw(size):
    """The mark at `size` pixels: rows from the top, each a list of premultiplied (r, g, b, a) in 0..1."""
    pixel = 2.0 / size  # the mark spans -1..1 in both directions
    # Small sizes keep their shapes at least about a pixel wide, so the ring and stroke stay visible.
    ring_width = max(0.16, 1.6 * pixel)
    stroke_width = max(0.16, 1.6 * pixel)
    rows = []
    for j in range(size):
        y = -1 + (j + 0.5) * pixel
        row = []
        for i in range(size):
            x = -1 + (i + 0.5) * pixel
            p = (0.0, 0.0, 0.0, 0.0)
            tile = coverage(rounded_box_distance(x, y, 0.94, 0.26), pixel)
            p = over(p, TILE, tile)
            ring = coverage(abs(math.hypot(x, y) - 0.52) - ring_width / 2, pixel)
            p = over(p, ACCENT, ring * tile)
            stroke = coverage(segment_distance(x, y, -0.2, 0.2, 0.2, -0.2) - stroke_width / 2, pixel)
            p = over(p, GOLD, stroke * tile)
            row.append(p)
        rows.append(row)
    return rows


def to_byte(value):
    # Halves to even, as the program rounds colour bytes.
    return max(0, min(255, round(value * 255)))


def bitmap(size):
    """One icon image: BITMAPINFOHEADER (height counts the colour rows and the mask rows), the BGRA rows
    bottom-up with straight (not premultiplied) colour, then the AND mask, each row padded to 4 bytes."""
    rows = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, size * size * 4, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for i, (r, g, b, a) in enumerate(row):
            straight = (r / a, g / a, b / a) if a > 0 else (0.0, 0.0, 0.0)
            colour += bytes((to_byte(straight[2]), to_byte(straight[1]), to_byte(straight[0]), to_byte(a)))
            if to_byte(a) == 0:
                bits[i // 8] |= 0x80 >> (i % 8)  # transparent where the colour image has no alpha
        mask += bits
    return header + bytes(colour) + bytes(mask)


def icon_file():
    images = [bitmap(size) for size in SIZES]
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        side = 0 if size == 256 else size  # a byte holds 1..255; 0 means 256
        out += struct.pack('<BBBBHHII', side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make-icon.py OUT.ico')
    data = icon_file()
    with open(sys.argv[1], 'wb') as out:
        out.write(data)


if __name__ == '__main__':
    main()
