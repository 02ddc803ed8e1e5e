#!/usr/bin/python3
"""Other programs read the PSD files we export, and their pictures are compared with our own render.

    compare.py FOLDER READER...

FOLDER holds NAME.psd beside NAME.rgba (our render: width and height as 4-byte little-endian numbers, then
premultiplied RGBA rows), as the test PsdReaderDocuments writes them. READER is one of
  psd-tools         psd-tools' composite() (the composite image the file stores)
  psd-tools-layers  psd-tools composing the layers itself (composite(ignore_preview=True))
  ag-psd            ag-psd's composite image (NAME.ag-psd.rgba, written by ag-psd-read.mjs)
  imagemagick       ImageMagick's flattened image (convert NAME.psd[0])
  gimp              GIMP in batch mode, its layers merged
Each picture is laid over white and over black and compared with ours laid the same way; the table shows
the largest difference of any channel. A reader whose program is absent is skipped with the reason.
Exit status: 1 when a document a reader supports differs by more than 2 levels, 77 when every reader
was skipped, else 0.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np

LIMIT = 2
# Features a reader does not draw: their documents are measured and shown, but do not fail the run.
UNSUPPORTED = {
    ("psd-tools-layers", "adjustment"): "draws no adjustment layers",
    ("psd-tools-layers", "blend-hue-saturation"): "its own hue and saturation",
    ("gimp", "adjustment"): "draws no adjustment layers",
    ("gimp", "blend-dodge-burn"): "its own dodge and burn",
    ("gimp", "blend-hue-saturation"): "its own LCH modes",
    ("gimp", "blend-color-luminosity"): "its own LCH modes",
}


def read_raw(path):
    with open(path, "rb") as f:
        data = f.read()
    width, height = struct.unpack("<II", data[:8])
    return np.frombuffer(data[8:], dtype=np.uint8).reshape(height, width, 4).astype(np.int32)


def straight_to_premultiplied(rgba):
    rgba = rgba.astype(np.int32)
    a = rgba[..., 3:4]
    out = rgba.copy()
    out[..., :3] = (rgba[..., :3] * a + 127) // 255
    return out


def from_pil(image):
    image = image.convert("RGBA")
    return straight_to_premultiplied(np.asarray(image))


def error(ours, theirs):
    if ours.shape != theirs.shape:
        return None
    worst = 0
    for backdrop in (255, 0):
        a = ours[..., :3] + (255 - ours[..., 3:4]) * backdrop // 255
        b = theirs[..., :3] + (255 - theirs[..., 3:4]) * backdrop // 255
        worst = max(worst, int(np.abs(a - b).max()))
    return worst


def psd_tools_reader(layers):
    try:
        from psd_tools import PSDImage
    except ImportError:
        return None, "psd-tools is not installed (Debian: python3-psd-tools)"

    def read(path, _work):
        psd = PSDImage.open(path)
        image = psd.composite(ignore_preview=True) if layers else psd.composite()
        return from_pil(image)
    return read, None


def ag_psd_reader():
    here = os.path.dirname(os.path.abspath(__file__))
    node = shutil.which("node")
    if not node:
        return None, "node is not installed"
    if not os.path.isdir(os.path.join(here, "node_modules", "ag-psd")):
        return None, "ag-psd is not installed (npm ci in tests/psd-readers)"

    def read(path, work):
        out = os.path.join(work, os.path.basename(path) + ".ag-psd.rgba")
        subprocess.run([node, os.path.join(here, "ag-psd-read.mjs"), path, out], check=True)
        return straight_to_premultiplied(read_raw(out))
    return read, None


def imagemagick_reader():
    convert = shutil.which("convert")
    if not convert:
        return None, "ImageMagick is not installed (Debian: imagemagick)"
    from PIL import Image

    def read(path, work):
        out = os.path.join(work, os.path.basename(path) + ".imagemagick.png")
        subprocess.run([convert, path + "[0]", "PNG32:" + out], check=True)
        return from_pil(Image.open(out))
    return read, None


def gimp_reader():
    gimp = shutil.which("gimp-console") or shutil.which("gimp")
    if not gimp:
        return None, "GIMP is not installed (Debian: gimp)"
    from PIL import Image

    def read(path, work):
        out = os.path.join(work, os.path.basename(path) + ".gimp.png")
        script = (
            '(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE "{0}" "{0}")))'
            ' (layer (car (gimp-image-merge-visible-layers image CLIP-TO-IMAGE))))'
            ' (gimp-layer-resize-to-image-size layer)'
            ' (file-png-save2 RUN-NONINTERACTIVE image layer "{1}" "{1}" 0 9 0 0 0 0 0 0 1)'
            ' (gimp-image-delete image))').format(path, out)
        subprocess.run([gimp, "-i", "-d", "-f", "-b", script, "-b", "(gimp-quit 0)"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return from_pil(Image.open(out))
    return read, None


READERS = {
    "psd-tools": lambda: psd_tools_reader(False),
    "psd-tools-layers": lambda: psd_tools_reader(True),
    "ag-psd": ag_psd_reader,
    "imagemagick": imagemagick_reader,
    "gimp": gimp_reader,
}


def main():
    folder, names = sys.argv[1], sys.argv[2:]
    documents = sorted(f[:-4] for f in os.listdir(folder) if f.endswith(".psd"))
    readers = []
    for name in names:
        read, reason = READERS[name]()
        if read:
            readers.append((name, read))
        else:
            print(f"{name}: skipped: {reason}")
    if not readers:
        return 77
    failed = False
    print("| document | " + " | ".join(name for name, _ in readers) + " |")
    print("|---|" + "---|" * len(readers))
    with tempfile.TemporaryDirectory() as work:
        for document in documents:
            ours = read_raw(os.path.join(folder, document + ".rgba"))
            cells = []
            for name, read in readers:
                try:
                    worst = error(ours, read(os.path.join(folder, document + ".psd"), work))
                except Exception as e:  # a reader that fails on our file is a failure of our file
                    worst, cell = None, f"failed: {type(e).__name__}: {e}"
                else:
                    cell = "size differs" if worst is None else str(worst)
                expected = (name, document) not in UNSUPPORTED
                if expected and (worst is None or worst > LIMIT):
                    failed = True
                    cell += " (over the limit)"
                elif not expected:
                    cell += " (" + UNSUPPORTED[(name, document)] + ")"
                cells.append(cell)
            print(f"| {document} | " + " | ".join(cells) + " |")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
