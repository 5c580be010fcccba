# The image operations of bench/image_bench.cpp with Pillow, on the same
# pixels: prints one line per operation, its name and its seconds.
#   python3 images.py PATTERN.rgba WORKDIR
import sys, time
from PIL import Image, ImageFilter

side = 2000
pattern, work = sys.argv[1], sys.argv[2]
with open(pattern, "rb") as f:
    data = f.read()

def fresh():
    return Image.frombytes("RGBA", (side, side), data)

def timed(name, work):
    start = time.perf_counter()
    work()
    print("%s %.4f" % (name, time.perf_counter() - start))

kernels = {
    "blur": ImageFilter.Kernel((3, 3), [0, 1, 0, 1, 1, 1, 0, 1, 0], scale=5),
    "sharpen": ImageFilter.Kernel((3, 3), [0, -1, 0, -1, 8, -1, 0, -1, 0], scale=4),
    "emboss": ImageFilter.Kernel((3, 3), [-1, -1, 0, -1, 0, 1, 0, 1, 1], scale=1, offset=127),
}
for name, kernel in kernels.items():
    im = fresh()
    timed(name, lambda: im.filter(kernel))
im = fresh()
timed("grayscale", lambda: im.convert("L"))
im = fresh()
red = Image.new("RGBA", (side, side), (255, 0, 0, 255))
timed("colorize", lambda: Image.blend(im, red, 128 / 255))
im = fresh()
png = work + "/pillow.png"
timed("png-save", lambda: im.save(png))
timed("png-load", lambda: Image.open(png).load())
