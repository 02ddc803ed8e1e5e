#!/usr/bin/env python3
"""Writes the PSD fixtures of tests/fixtures/psd/written: layered files whose stored composite is worked
out here, pixel by pixel, from the saving program's arithmetic as the formulas below give it (never by
this project's renderer). Run it from anywhere; it rewrites the files in place.
"""
import colorsys
import math
import os
import struct

import psdwrite as w

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'fixtures', 'psd', 'written')
SIZE = 64


def clamp_byte(v):
    return max(0, min(255, int(math.floor(v + 0.5))))


def solid(colour, alpha=255):
    return [[tuple(colour) + (alpha,) for _ in range(SIZE)] for _ in range(SIZE)]


def over(below, colour, alpha):
    """Straight colour `colour` at coverage alpha (0..1) over an opaque pixel."""
    return tuple(c * alpha + b * (1 - alpha) for c, b in zip(colour, below))


# Hue/saturation: the saving program raises saturation by moving each channel away from the pixel's
# lightness L = (max + min) / 2; with an increase s (0..1) and the pixel's HSL saturation S, the factor
# is 1 / S when s + S >= 1 (the pixel becomes fully saturated) and else 1 / (1 - s) - 1 (the pixel's
# saturation is divided by 1 - s). A decrease s < 0 scales the distance from L by 1 + s.
def saturate(rgb, s):
    mx, mn = max(rgb), min(rgb)
    lightness = (mx + mn) / 2
    if mx == mn:
        return rgb
    total = mx + mn
    saturation = (mx - mn) / total if lightness <= 127.5 else (mx - mn) / (510 - total)
    if s > 0:
        alpha = saturation if s + saturation >= 1 else 1 - s
        alpha = 1 / alpha - 1
        return tuple(c + (c - lightness) * alpha for c in rgb)
    return tuple(lightness + (c - lightness) * (1 + s) for c in rgb)


def hue_saturation_block(master_saturation):
    data = w.u16(2) + w.u8(0) + w.u8(0)
    data += w.i16(0) + w.i16(25) + w.i16(0)  # colorize triple (unused)
    data += w.i16(0) + w.i16(master_saturation) + w.i16(0)
    bands = [(315, 345, 15, 45), (15, 45, 75, 105), (75, 105, 135, 165), (135, 165, 195, 225),
             (195, 225, 255, 285), (255, 285, 315, 345)]
    for band in bands:
        data += b''.join(w.u16(h) for h in band) + w.i16(0) + w.i16(0) + w.i16(0)
    return data


def saturation_fixture():
    # Every hue across, from grey (top) to strong colour (bottom), at three lightness levels by band.
    picture = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            lightness = (0.3, 0.5, 0.7)[x * 3 // SIZE]
            r, g, b = colorsys.hls_to_rgb((x * 5 % SIZE) / SIZE, lightness, y / (SIZE - 1) * 0.8)
            row.append((clamp_byte(r * 255), clamp_byte(g * 255), clamp_byte(b * 255), 255))
        picture.append(row)
    increase = 60
    composite = [[tuple(clamp_byte(c) for c in saturate(p[:3], increase / 100)) for p in row] for row in picture]
    layers = [
        {'name': 'Colours', 'rect': (0, 0, SIZE, SIZE), 'rgba': picture},
        {'name': 'Hue/Saturation 1', 'rect': (0, 0, 0, 0), 'rgba': None,
         'blocks': [('hue2', hue_saturation_block(increase))],
         'mask': None},
    ]
    w.write(os.path.join(OUT, 'hue-saturation-increase.psd'), SIZE, SIZE, layers, composite)


def fixed(v):
    return w.i32(int(round(v * (1 << 24))))


def path_record(selector, payload):
    """One 26-byte record of a vector mask's path."""
    return w.u16(selector) + payload + b'\0' * (24 - len(payload))


def rectangle_path(left, top, right, bottom):
    """A vector mask block of one closed rectangle (coordinates as fractions of the canvas)."""
    record = path_record
    data = w.u32(3) + w.u32(0)
    data += record(6, b'')
    data += record(8, w.u16(0))
    data += record(0, w.u16(4))
    for x, y in ((left, top), (right, top), (right, bottom), (left, bottom)):
        data += record(1, (fixed(y) + fixed(x)) * 3)
    return data


def solid_colour_block(colour):
    return w.u32(16) + w.Descriptor('null', [('Clr ', w.rgb_colour(*colour))]).body()


def stroke_effects_block(colour, size, style):
    stroke = w.Descriptor('FrFX', [
        ('enab', True), ('Styl', w.Enum('FStl', style)), ('PntT', w.Enum('FrFl', 'SClr')),
        ('Md  ', w.Enum('BlnM', 'Nrml')), ('Opct', w.Unit('#Prc', 100.0)), ('Sz  ', w.Unit('#Pxl', float(size))),
        ('Clr ', w.rgb_colour(*colour))])
    fx = w.Descriptor('null', [('Scl ', w.Unit('#Prc', 100.0)), ('masterFXSwitch', True), ('FrFX', stroke)])
    return w.u32(0) + w.u32(16) + fx.body()


def distance_to_box(px, py, left, top, right, bottom):
    """Signed distance of a point to an axis-aligned box: negative inside."""
    dx = max(left - px, 0.0, px - right)
    dy = max(top - py, 0.0, py - bottom)
    if dx > 0 or dy > 0:
        return math.hypot(dx, dy)
    return -min(px - left, right - px, py - top, bottom - py)


def stroke_fixture():
    # A shape layer (a solid colour with a rectangle as its vector mask) at fill opacity 0 with a centred
    # stroke: the saving program hides the shape and draws only the stroke, a band from 2 pixels inside
    # the rectangle's edge to 2 outside, over a white background.
    left, top, right, bottom = 16, 16, 48, 48
    shape_colour, stroke_colour, size = (40, 90, 200), (128, 128, 128), 4
    white = solid((255, 255, 255))
    shape = [[shape_colour + (255,) for _ in range(left, right)] for _ in range(top, bottom)]
    n = 8  # samples per pixel side
    composite = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            inside = 0
            for sy in range(n):
                for sx in range(n):
                    d = distance_to_box(x + (sx + 0.5) / n, y + (sy + 0.5) / n, left, top, right, bottom)
                    inside += 1 if -size / 2 <= d <= size / 2 else 0
            row.append(tuple(clamp_byte(c) for c in over((255, 255, 255), stroke_colour, inside / (n * n))))
        composite.append(row)
    layers = [
        {'name': 'Background', 'rect': (0, 0, SIZE, SIZE), 'rgba': white},
        {'name': 'Rectangle 1', 'rect': (left, top, right, bottom), 'rgba': shape,
         'blocks': [('SoCo', solid_colour_block(shape_colour)),
                    ('vmsk', rectangle_path(left / SIZE, top / SIZE, right / SIZE, bottom / SIZE)),
                    ('lfx2', stroke_effects_block(stroke_colour, size, 'CtrF')),
                    ('iOpa', w.u8(0) + b'\0\0\0')]},
    ]
    w.write(os.path.join(OUT, 'stroke-fill-opacity-0.psd'), SIZE, SIZE, layers, composite)


# Exposure in the saving program: each channel to linear light through the sRGB curve, times 2^exposure
# plus the offset (not below 0), raised to 1 / gamma, and back through the sRGB curve.
def to_linear(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def to_srgb(y):
    return 12.92 * y if y <= 0.0031308 else 1.055 * y ** (1 / 2.4) - 0.055


def exposed(channel, exposure, offset, gamma):
    x = max(0.0, to_linear(channel / 255) * 2 ** exposure + offset)
    return min(1.0, max(0.0, to_srgb(x ** (1 / gamma)))) * 255


def exposure_block(exposure, offset, gamma):
    return w.u16(1) + w.f32(exposure) + w.f32(offset) + w.f32(gamma)


def soft_disc(cx, cy, radius, softness, x, y):
    """Coverage 0..1 of a disc whose edge fades over `softness` pixels."""
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    return max(0.0, min(1.0, (radius - d) / softness))


def passthrough_over_disc(file_name, fill_layer, exposure, shown_fill):
    """White, a soft red disc, and above them a pass-through folder holding `fill_layer` under an exposure
    adjustment, which the folder passes through to everything below it. `shown_fill(pixel, x, y)` is the
    pixel with the fill drawn over it as the saving program shows it."""
    red = (220, 40, 40)
    white = solid((255, 255, 255))
    disc = [[red + (clamp_byte(255 * soft_disc(32, 32, 20, 8, x, y)),) for x in range(SIZE)] for y in range(SIZE)]
    composite = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            p = tuple(clamp_byte(c) for c in over((255, 255, 255), red, disc[y][x][3] / 255))
            p = shown_fill(p, x, y)
            row.append(tuple(clamp_byte(exposed(c, *exposure)) for c in p))
        composite.append(row)
    layers = [
        {'name': 'Background', 'rect': (0, 0, SIZE, SIZE), 'rgba': white},
        {'name': 'Soft red', 'rect': (0, 0, SIZE, SIZE), 'rgba': disc},
        {'name': 'Group 1', 'blend': 'pass', 'folder': [
            fill_layer,
            {'name': 'Exposure 1', 'rect': (0, 0, 0, 0), 'rgba': None,
             'blocks': [('expA', exposure_block(*exposure))]},
        ]},
    ]
    w.write(os.path.join(OUT, file_name), SIZE, SIZE, layers, composite)


def passthrough_fixture():
    # The fill is blue at half opacity, its mask showing only the left half.
    blue = (30, 60, 200)
    mask_rows = [[255 if x < SIZE // 2 else 0 for x in range(SIZE)] for _ in range(SIZE)]
    fill = {'name': 'Color Fill 1', 'rect': (0, 0, SIZE, SIZE), 'rgba': solid(blue), 'opacity': 128,
            'blocks': [('SoCo', solid_colour_block(blue))],
            'mask': {'rect': (0, 0, SIZE, SIZE), 'default': 0, 'rows': mask_rows}}
    passthrough_over_disc('passthrough-fill-exposure.psd', fill, (-1.5, 0.0, 1.0),
                          lambda p, x, y: tuple(clamp_byte(c) for c in over(p, blue, 0.5 * mask_rows[y][x] / 255)))


def empty_vector_mask():
    """A vector mask with no subpath whose path starts empty: it hides the whole layer."""
    return w.u32(3) + w.u32(0) + path_record(6, b'') + path_record(8, w.u16(0))


def hidden_fill_fixture():
    # The fill is black at two-thirds opacity with pixels over the whole canvas, but its vector mask is
    # empty (it hides everything): the saving program shows no fill.
    fill = {'name': 'Color Fill 1', 'rect': (0, 0, SIZE, SIZE), 'rgba': solid((0, 0, 0)), 'opacity': 170,
            'blocks': [('SoCo', solid_colour_block((0, 0, 0))), ('vmsk', empty_vector_mask())]}
    passthrough_over_disc('passthrough-fill-hidden-by-vector-mask.psd', fill, (0.5, 0.0, 1.0), lambda p, x, y: p)


# A pass-through folder whose fill opacity is below 255 is not passed through: the saving program composes
# it alone, as a Normal folder (its layers over transparency, its adjustments acting on the straight
# colour of that content only, blend modes meeting only the folder's own layers), and lays the result
# over what lies below at the folder's opacity times its fill opacity. What lies below the folder is
# never adjusted by what is inside it.
def isolated_folder(size, children, fill):
    """Composes `children` (bottom first: ('layer', rgba rows, mode) or ('adjust', channel function)) over
    transparency, as straight (r, g, b, a) floats with a in 0..1, then scales the alpha by `fill`."""
    content = [[(0.0, 0.0, 0.0, 0.0) for _ in range(size)] for _ in range(size)]
    for kind, what, mode in children:
        for y in range(size):
            for x in range(size):
                r, g, b, a = content[y][x]
                if kind == 'adjust':
                    if a > 0:
                        content[y][x] = tuple(what(c) for c in (r, g, b)) + (a,)
                    continue
                sr, sg, sb, sa = what[y][x]
                sa /= 255
                if sa == 0:
                    continue
                mixed = [s if mode == 'norm' else s * d / 255 for s, d in zip((sr, sg, sb), (r, g, b))]
                # The blended colour counts where the backdrop is there, the layer's own colour elsewhere.
                source = [(1 - a) * s + a * m for s, m in zip((sr, sg, sb), mixed)]
                out_a = sa + a * (1 - sa)
                colour = [(c * sa + d * a * (1 - sa)) / out_a for c, d in zip(source, (r, g, b))]
                content[y][x] = tuple(colour) + (out_a,)
    return [[p[:3] + (p[3] * fill,) for p in row] for row in content]


def masked(rgba, mask_rows):
    return [[p[:3] + (p[3] * m / 255,) for p, m in zip(row, mrow)] for row, mrow in zip(rgba, mask_rows)]


def passthrough_fill_adjustment_fixture():
    # The shape of a file from another program: white; red at alpha 48 shown on the left half; then a
    # pass-through folder at fill opacity 102 holding the same red shown on the right half and an exposure
    # of -3.53 whose mask is an empty rectangle on 255 (it shows everywhere). The exposure darkens only
    # the folder's red; the left half stays as it is.
    size, half, fill = 32, 16, 102
    red = [[(255, 0, 0, 48) for _ in range(size)] for _ in range(size)]
    left = [[255 if x < half else 0 for x in range(size)] for _ in range(size)]
    right = [[0 if x < half else 255 for x in range(size)] for _ in range(size)]
    exposure = (-3.53, 0.0, 1.0)
    folder = isolated_folder(size, [('layer', masked(red, right), 'norm'),
                                    ('adjust', lambda c: exposed(c, *exposure), None)], fill / 255)
    composite = []
    for y in range(size):
        row = []
        for x in range(size):
            p = over((255, 255, 255), (255, 0, 0), 48 / 255 * left[y][x] / 255)
            row.append(tuple(clamp_byte(c) for c in over(p, folder[y][x][:3], folder[y][x][3])))
        composite.append(row)
    layers = [
        {'name': 'Background', 'rect': (0, 0, size, size), 'rgba': [[(255, 255, 255, 255)] * size] * size},
        {'name': 'Red', 'rect': (0, 0, size, size), 'rgba': red,
         'mask': {'rect': (0, 0, half, size), 'default': 0, 'rows': [[255] * half] * size}},
        {'name': 'Group 1', 'blend': 'pass', 'blocks': [('iOpa', w.u8(fill) + b'\0\0\0')], 'folder': [
            {'name': 'Red', 'rect': (0, 0, size, size), 'rgba': red,
             'mask': {'rect': (half, 0, size, size), 'default': 0, 'rows': [[255] * half] * size}},
            {'name': 'Exposure 1', 'rect': (0, 0, 0, 0), 'rgba': None,
             'blocks': [('expA', exposure_block(*exposure))],
             'mask': {'rect': (0, 0, 0, 0), 'default': 255, 'rows': []}},
        ]},
    ]
    w.write(os.path.join(OUT, 'passthrough-fill-opacity-adjustment.psd'), size, size, layers, composite)


def passthrough_fill_overlap_fixture():
    # A pass-through folder at fill opacity 128 over a green-to-grey ramp, holding a blue square and a
    # yellow square in Multiply overlapping its lower right: the yellow multiplies only the blue (it is
    # plain yellow where the folder holds nothing below it), and the folder as a whole shows at half
    # strength, so the blue under the overlap does not show through.
    size, fill = 48, 128
    ramp = [[(40 + 3 * x, 160, 120, 255) for x in range(size)] for _ in range(size)]
    blue = [[(30, 60, 200, 255 if 6 <= x < 30 and 6 <= y < 30 else 0) for x in range(size)] for y in range(size)]
    yellow = [[(250, 220, 40, 255 if 18 <= x < 42 and 18 <= y < 42 else 0) for x in range(size)]
              for y in range(size)]
    folder = isolated_folder(size, [('layer', blue, 'norm'), ('layer', yellow, 'mul ')], fill / 255)
    composite = [[tuple(clamp_byte(c) for c in over(ramp[y][x][:3], folder[y][x][:3], folder[y][x][3]))
                  for x in range(size)] for y in range(size)]
    layers = [
        {'name': 'Ramp', 'rect': (0, 0, size, size), 'rgba': ramp},
        {'name': 'Group 1', 'blend': 'pass', 'blocks': [('iOpa', w.u8(fill) + b'\0\0\0')], 'folder': [
            {'name': 'Blue', 'rect': (0, 0, size, size), 'rgba': blue},
            {'name': 'Yellow', 'rect': (0, 0, size, size), 'rgba': yellow, 'blend': 'mul '},
        ]},
    ]
    w.write(os.path.join(OUT, 'passthrough-fill-opacity-overlap.psd'), size, size, layers, composite)


if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    saturation_fixture()
    stroke_fixture()
    passthrough_fixture()
    hidden_fill_fixture()
    passthrough_fill_adjustment_fixture()
    passthrough_fill_overlap_fixture()
