#!/usr/bin/env python3
"""The largest request each pixel tool allows, on a 4000 x 4000 document, measured one by one.

Each case runs in a fresh server (`--mcp --headless`): the setup requests first (a 4000 x 4000 document
with a gradient over it, and whatever the case needs), then the measured request. For the measured request
it prints the size of the request line, the wall time from sending the line to reading its answer, the
processor time the server spent on it (all threads: on a busy machine the wall time grows, this less), the peak
resident memory of the process (VmHWM, read from /proc after the answer; the setup's own peak is printed
beside it) and the first words of the answer. A case is cut off after LIMIT seconds (default 120).

    python3 bench/request_bounds.py build/release/shell/ormolite [case-name-substring ...]
"""
import os
import sys
import tempfile

from measured_server import MeasuredServer, call, words_of

SIDE = 4000
LIMIT = float(os.environ.get("LIMIT", "120"))


def zigzag(count, side=SIDE):
    """count points sweeping the canvas in rows, as far apart as the canvas allows."""
    points = []
    rows = max(1, count // 2)
    for i in range(count):
        row = i // 2
        x = 0 if (i % 4) in (0, 3) else side
        y = round(row * side / rows)
        points.append([x, y])
    return points


def line(count, side=SIDE):
    return [[round(i * side / max(1, count - 1)), round(i * side / max(1, count - 1))] for i in range(count)]


GRADIENT = ("add_gradient", {"start": [0, 0], "end": [SIDE, SIDE], "from": "#204080", "to": "#F0C020"})
SELECT_1000 = ("select", {"shape": "rectangle", "x": 1500, "y": 1500, "width": 1000, "height": 1000})
SELECT_2000 = ("select", {"shape": "rectangle", "x": 1000, "y": 1000, "width": 2000, "height": 2000})
SELECT_ALL_BUT_EDGE = ("select", {"shape": "rectangle", "x": 10, "y": 10, "width": SIDE - 20, "height": SIDE - 20})
TEXT = ("add_text", {"text": "Ormolite", "x": 100, "y": 2000, "size": 800})


def cases(work):
    long_text = "W" * 2000
    filters = [
        ("gaussian_blur", {"radius": 1e9}),
        ("motion_blur", {"distance": 2000, "angle": 0}),
        ("motion_blur", {"distance": 2000, "angle": 33}),
        ("add_noise", {"amount": 400}),
        ("lens_correction", {"distortion": -100}),
        ("pinch", {"strength": 100}),
        ("spherize", {"strength": -100}),
        ("twirl", {"angle": 999}),
        ("wave", {"wavelength": 2, "amplitude": 999}),
        ("polar_coordinates", {}),
        ("invert", {}),
        ("curves", {"points": [[0, 255], [128, 0], [255, 255]]}),
        ("hue_saturation", {"hue": 180, "colorize": True}),
        ("gradient_map", {}),
        ("grain", {"amount": 100, "size": 0.5, "roughness": 100}),
    ]
    out = []
    for name, extra in filters:
        args = {"layer": "Gradient", "filter": name}
        args.update(extra)
        label = "apply_filter " + name + "".join(f" {k} {v}" for k, v in extra.items())
        out.append((label, [GRADIENT], ("apply_filter", args)))
    out += [
        ("add_gradient radial, full canvas", [], ("add_gradient", {"start": [2000, 2000], "end": [0, 0], "kind": "radial", "from": "red", "to": "blue"})),
        ("add_shape ellipse 4000, stroke 4000", [], ("add_shape", {"kind": "ellipse", "x": 0, "y": 0, "width": SIDE, "height": SIDE, "fill": "#336699", "stroke": "#000000", "stroke_width": 4000})),
        ("add_shape star 64 sides, stroke 4000", [], ("add_shape", {"kind": "star", "sides": 64, "x": 0, "y": 0, "width": SIDE, "height": SIDE, "fill": "#336699", "stroke": "#000000", "stroke_width": 4000})),
        ("add_path 600 points, stroke 1000", [], ("add_path", {"points": zigzag(600), "fill": "#336699", "stroke": "#000000", "stroke_width": 1000})),
        ("add_text 2000 W at 1000, waved", [], ("add_text", {"text": long_text, "x": 0, "y": 2000, "size": 1000, "warp": {"style": "wave", "bend": 50}})),
        ("add_text 300 @ size 3000, tracking -872", [], ("add_text", {"text": "@" * 300, "x": 0, "y": 2000, "size": 3000, "tracking": -872})),
        ("set_effects all at largest", [GRADIENT], ("set_effects", {"layer": "Gradient", "drop_shadow": {"distance": 30000, "size": 250}, "outer_glow": {"size": 250}, "stroke": {"size": 250}})),
        ("liquify twirl 2000, 10 points", [GRADIENT], ("liquify", {"layer": "Gradient", "tool": "twirl", "size": 2000, "points": line(10)})),
        ("liquify forward 2000, 600 points", [GRADIENT], ("liquify", {"layer": "Gradient", "tool": "forward", "size": 2000, "points": zigzag(600)})),
        ("warp_layer arc 100", [GRADIENT], ("warp_layer", {"layer": "Gradient", "style": "arc", "bend": 100})),
        ("distort_layer corners", [GRADIENT], ("distort_layer", {"layer": "Gradient", "corners": [[0, 0], [4000, 500], [3500, 4000], [200, 3000]]})),
        ("paint_stroke brush 5000, 600 points", [GRADIENT], ("paint_stroke", {"layer": "Gradient", "tool": "brush", "size": 5000, "hardness": 0, "points": zigzag(600)})),
        ("paint_stroke brush 5000, 20 points", [GRADIENT], ("paint_stroke", {"layer": "Gradient", "tool": "brush", "size": 5000, "points": zigzag(20)})),
        ("paint_stroke brush 5000, 2 points", [GRADIENT], ("paint_stroke", {"layer": "Gradient", "tool": "brush", "size": 5000, "points": line(2)})),
        ("paint_stroke heal 5000, 20 points", [GRADIENT], ("paint_stroke", {"layer": "Gradient", "tool": "heal", "size": 5000, "points": zigzag(20)})),
        ("paint_stroke blur 5000 r 5000, 20 points", [GRADIENT], ("paint_stroke", {"layer": "Gradient", "tool": "blur", "size": 5000, "blur_radius": 5000, "points": zigzag(20)})),
        ("paint_stroke clone 5000, 20 points", [GRADIENT], ("paint_stroke", {"layer": "Gradient", "tool": "clone", "size": 5000, "source": [100, 100], "points": zigzag(20)})),
        ("paint_stroke heal 500, 2 points", [GRADIENT], ("paint_stroke", {"layer": "Gradient", "tool": "heal", "size": 500, "points": [[1000, 1000], [1400, 1200]]})),
        ("paint_stroke mask brush 5000, 600 points", [GRADIENT], ("paint_stroke", {"layer": "Gradient", "tool": "brush", "mask": True, "size": 5000, "points": zigzag(600)})),
        ("fill_selection colour, all", [GRADIENT, SELECT_ALL_BUT_EDGE], ("fill_selection", {"layer": "Gradient", "color": "#808080"})),
        ("fill_selection content_aware 1000^2", [GRADIENT, SELECT_1000], ("fill_selection", {"layer": "Gradient", "content_aware": True})),
        ("fill_selection content_aware 2000^2", [GRADIENT, SELECT_2000], ("fill_selection", {"layer": "Gradient", "content_aware": True})),
        ("fill_selection content_aware 3980^2", [GRADIENT, SELECT_ALL_BUT_EDGE], ("fill_selection", {"layer": "Gradient", "content_aware": True})),
        ("modify_selection feather 1000", [SELECT_2000], ("modify_selection", {"feather": 1000})),
        ("modify_selection expand 1000", [SELECT_2000], ("modify_selection", {"expand": 1000})),
        ("select magic_wand, tolerance 255", [GRADIENT], ("select", {"shape": "magic_wand", "x": 100, "y": 100, "tolerance": 255})),
        ("set_mask selection", [GRADIENT, SELECT_2000], ("set_mask", {"layer": "Gradient", "shape": "selection", "feather": 1000})),
        ("set_mask radial_gradient", [GRADIENT], ("set_mask", {"layer": "Gradient", "shape": "radial_gradient", "start": [2000, 2000], "end": [0, 0]})),
        ("copy_to_layer 2000^2", [GRADIENT, SELECT_2000], ("copy_to_layer", {"layer": "Gradient"})),
        ("add_adjustment grain 100", [GRADIENT], ("add_adjustment", {"kind": "grain", "amount": 100, "size": 0.5, "roughness": 100})),
        ("merge_layers", [GRADIENT, TEXT], ("merge_layers", {"layers": ["Gradient", "Ormolite"]})),
        ("resize_canvas 10000 x 10000", [GRADIENT], ("resize_canvas", {"width": 10000, "height": 10000})),
        ("render max_size 4000", [GRADIENT, TEXT], ("render", {"max_size": 4000})),
        ("render zoom 16", [GRADIENT, TEXT], ("render", {"zoom": 16})),
        ("compare_image with itself", [GRADIENT, ("export_image", {"path": f"{work}/ref.png"})], ("compare_image", {"path": f"{work}/ref.png"})),
        ("export_image png", [GRADIENT], ("export_image", {"path": f"{work}/out.png"})),
        ("export_image jpeg", [GRADIENT], ("export_image", {"path": f"{work}/out.jpg"})),
        ("save_document psd", [GRADIENT, TEXT], ("save_document", {"path": f"{work}/out.psd"})),
        ("save_document orml", [GRADIENT, TEXT], ("save_document", {"path": f"{work}/out.orml"})),
        ("add_image 4000^2 png", [GRADIENT, ("export_image", {"path": f"{work}/in.png"})], ("add_image", {"path": f"{work}/in.png"})),
    ]
    return out


def run(program, setup, request):
    with MeasuredServer(program, LIMIT) as server:
        server.ask({"jsonrpc": "2.0", "id": 0, "method": "initialize"})
        server.ask(call(1, "new_document", {"width": SIDE, "height": SIDE}))
        for i, (name, arguments) in enumerate(setup):
            server.ask(call(10 + i, name, arguments))
        setup_peak = server.peak()
        before = server.cpu()
        size, wall, answer = server.ask(call(99, request[0], request[1]))
        if not answer:
            return size, None, None, setup_peak, None, "(cut off)"
        return size, wall, server.cpu() - before, setup_peak, server.peak(), words_of(answer, 90)


def main():
    program = os.path.realpath(sys.argv[1])
    wanted = sys.argv[2:]
    with tempfile.TemporaryDirectory() as work:
        os.environ["XDG_CONFIG_HOME"] = f"{work}/config"
        print("| request | bytes | wall s | CPU s | peak MB (setup) | answer |")
        print("|---|---|---|---|---|---|")
        for label, setup, request in cases(work):
            if wanted and not any(w in label for w in wanted):
                continue
            size, wall, used, setup_peak, peak, words = run(program, setup, request)
            shown = f"{wall:.1f}" if wall is not None else f">{LIMIT:.0f}"
            cpu = f"{used:.1f}" if used is not None else "-"
            print(f"| {label} | {size} | {shown} | {cpu} | {peak if peak else '-'} ({setup_peak}) | {words} |", flush=True)


if __name__ == "__main__":
    main()
