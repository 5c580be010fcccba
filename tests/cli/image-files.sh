#!/usr/bin/env bash
# Image files made by other programs (Pillow and ImageMagick), loaded by
# the interpreter: every pixel must be the one the program wrote, after the
# loader's alpha rule (alpha turned around so 0 is opaque; a fully
# transparent pixel also loses its colour). JPEG within a small tolerance.
# Then save and load of a PNG, and files that are no images.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$work"
export ZORVA_BIN=$bin
/usr/bin/python3 - <<'PY'
import os, re, subprocess, sys
from PIL import Image

W, H = 6, 4
def rgba(x, y):
    a = 255
    if (x, y) == (0, 0): a = 0
    if (x, y) == (1, 0): a = 128
    if (x, y) == (2, 1): a = 1
    return (x * 40 + 10, y * 60 + 5, (x + y) * 20, a)

def opaque(p): return p[:3] + (255,)
pixels = {"rgba": [rgba(x, y) for y in range(H) for x in range(W)]}
pixels["rgb"] = [opaque(p) for p in pixels["rgba"]]
pixels["grey"] = [(v, v, v, 255) for v in (min(255, k * 11) for k in range(W * H))]
pixels["grey-alpha"] = [(v, v, v, 255 if k % 3 else 0) for k, (v, _, _, _) in enumerate(pixels["grey"])]
palette = [(255, 0, 0), (0, 128, 0), (0, 0, 255), (250, 250, 250), (17, 34, 51)]
indexes = [(k * 7) % len(palette) for k in range(W * H)]
pixels["palette"] = [palette[i] + (255,) for i in indexes]
pixels["palette-alpha"] = [palette[i] + ((0,) if i == 1 else (255,)) for i in indexes]

def image(kind):
    if kind in ("palette", "palette-alpha"):
        im = Image.new("P", (W, H))
        im.putpalette([c for rgb in palette for c in rgb])
        im.putdata(indexes)
        return im
    mode = {"rgba": "RGBA", "rgb": "RGB", "grey": "L", "grey-alpha": "LA"}[kind]
    im = Image.new(mode, (W, H))
    data = pixels[kind]
    im.putdata([p[0] if mode == "L" else (p[0], p[3]) if mode == "LA" else p[:len(mode)] for p in data])
    return im

files = []  # (file, kind of pixels, tolerance)
def pil(name, kind, tolerance=0, **options):
    image(kind).save(name, **options)
    files.append((name, kind, tolerance))
def magick(name, source, kind, *args):
    subprocess.run(["/usr/bin/convert", source, *args, name], check=True)
    files.append((name, kind, 0))

pil("rgba.png", "rgba")
pil("rgb.png", "rgb")
pil("grey.png", "grey")
pil("grey-alpha.png", "grey-alpha")
pil("palette.png", "palette")
pil("palette-alpha.png", "palette-alpha", transparency=1)
magick("interlaced.png", "rgba.png", "rgba", "-interlace", "PNG", "-define", "png:color-type=6")
magick("deep.png", "rgba.png", "rgba", "-depth", "16", "-define", "png:bit-depth=16")
pil("baseline.jpg", "rgb", 6, quality=100, subsampling=0)
pil("progressive.jpg", "rgb", 6, quality=100, subsampling=0, progressive=True)
pil("palette.gif", "palette")
pil("palette-alpha.gif", "palette-alpha", transparency=1)
pil("rgb.bmp", "rgb")
pil("rgba.bmp", "rgba")
pil("rgba.tga", "rgba")
pil("rgb-rle.tga", "rgb", compression="tga_rle")
magick("rgb.psd", "rgb.png", "rgb")

script = "".join('print mold load %%%s\n' % f for f, _, _ in files)
open("load.z", "w").write(script)
out = subprocess.run([os.environ["ZORVA_BIN"], "load.z"], capture_output=True, text=True)
molds = re.findall(r"make image! \[(\d+)x(\d+) #\{([0-9A-F\s]*)\}(?: #\{([0-9A-F\s]*)\})?\]", out.stdout)

passed = failed = 0
def check(ok, what):
    global passed, failed
    if ok: passed += 1
    else:
        failed += 1
        print("FAIL", what)

check(len(molds) == len(files), "one image per file: %r %r" % (out.stdout[-500:], out.stderr))
for (name, kind, tolerance), (w, h, colours, alphas) in zip(files, molds):
    colours = bytes.fromhex("".join(colours.split()))
    alphas = bytes.fromhex("".join(alphas.split())) if alphas else bytes(W * H)
    got = [tuple(colours[k * 3:k * 3 + 3]) + (alphas[k],) for k in range(len(alphas))]
    want = [(0, 0, 0, 255) if a == 0 else (r, g, b, 255 - a) for r, g, b, a in pixels[kind]]
    same = (int(w), int(h)) == (W, H) and len(got) == len(want) and all(
        all(abs(p - q) <= tolerance for p, q in zip(gp, wp)) for gp, wp in zip(got, want))
    check(same, "%s: %s" % (name, [(g, w_) for g, w_ in zip(got, want) if g != w_][:4]))

# save writes RGBA PNG that another program reads back as the same pixels
open("save.z", "w").write(
    "i: make image! [2x1 10.20.30]\npoke i 2 255.0.0.255\n"
    "save %saved.png i\nsave/png %saved-bin i\nsave %saved.txt i\n"
    "print mold load %saved.png\nprint mold load %saved-bin\n")
out = subprocess.run([os.environ["ZORVA_BIN"], "save.z"], capture_output=True, text=True)
check(list(Image.open("saved.png").convert("RGBA").getdata()) == [(10, 20, 30, 255), (255, 0, 0, 0)],
      "saved png pixels")
check(Image.open("saved.png").mode == "RGBA", "saved png is RGBA")
check(open("saved.txt").read().startswith("make image! [2x1"), "saved text: %r" % open("saved.txt").read())
check(out.stdout.count("make image! [2x1 #{\n0A141E000000\n} #{\n00FF\n}]") == 2, "saved and loaded: %r" % out.stdout)

# files that are no images: damaged, cut inside the pixels, random, script text
data = open("rgba.png", "rb").read()
open("cut.png", "wb").write(data[:40])
open("random.bin", "wb").write(bytes((k * 7919 + 13) % 251 for k in range(3000)))
open("script.z", "w").write("zorva []\n1 + 2\n")
open("damaged.z", "w").write(
    "print mold load %cut.png\nprint type? try [load %random.bin]\nprobe load %script.z\n")
out = subprocess.run([os.environ["ZORVA_BIN"], "damaged.z"], capture_output=True, text=True)
black = "make image! [6x4 #{\n" + ("0" * 60 + "\n") * 2 + "0" * 24 + "\n}]"
check(black in out.stdout, "cut png: %r" % out.stdout[:200])
check("[1 + 2" in out.stdout and out.returncode == 0, "script text still loads: %r" % out.stdout)
print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
PY
