#!/usr/bin/python3
"""The shapes of the drawing benchmark, the same for both sides.

    draw_shapes.py --emit    prints the shapes as a block of draw commands
    draw_shapes.py --cairo   draws them with pycairo, prints the seconds taken

10 000 shapes into a 1000x1000 image, a third each of filled and stroked
polygons (5 points within 80 pixels), filled and outlined circles (radius
5 to 40) and filled and stroked closed curves (Catmull-Rom splines through
4 points within 80 pixels; cairo draws each piece as the cubic Bezier curve
it is), in random colours from a fixed seed, lines 2 pixels wide. Points
are whole pixels; both sides put them on pixel centres.
"""
import sys
import time

COUNT, SIZE, WIDTH = 10000, 1000, 2


def shapes():
    state = 12345

    def rand(n):
        nonlocal state
        state = (state * 1103515245 + 12345) % 2147483648
        return (state >> 8) % n

    out = []
    for i in range(COUNT):
        colour = (rand(256), rand(256), rand(256))
        pen = (rand(256), rand(256), rand(256))
        cx, cy = rand(SIZE), rand(SIZE)
        kind = i % 3
        if kind == 0:
            pts = [(cx + rand(81) - 40, cy + rand(81) - 40) for _ in range(5)]
            out.append(("polygon", colour, pen, pts))
        elif kind == 1:
            out.append(("circle", colour, pen, [(cx, cy)], 5 + rand(36)))
        else:
            pts = [(cx + rand(81) - 40, cy + rand(81) - 40) for _ in range(4)]
            out.append(("curve", colour, pen, pts))
    return out


def emit():
    tup = lambda c: "%d.%d.%d" % c
    lines = ["line-width %d" % WIDTH]
    for s in shapes():
        pts = " ".join("%dx%d" % p for p in s[3])
        if s[0] == "polygon":
            lines.append("fill-pen %s pen %s polygon %s" % (tup(s[1]), tup(s[2]), pts))
        elif s[0] == "circle":
            lines.append("fill-pen %s circle %s %d" % (tup(s[1]), pts, s[4]))
        else:
            lines.append("fill-pen %s pen %s curve closed %s" % (tup(s[1]), tup(s[2]), pts))
    print("\n".join(lines))


def draw_cairo():
    import cairo
    items = shapes()
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, SIZE, SIZE)
    cr = cairo.Context(surface)
    cr.set_line_width(WIDTH)
    start = time.perf_counter()
    for s in items:
        rgb = lambda c: cr.set_source_rgb(c[0] / 255, c[1] / 255, c[2] / 255)
        p = [(x + 0.5, y + 0.5) for x, y in s[3]]
        if s[0] == "polygon":
            cr.move_to(*p[0])
            for q in p[1:]:
                cr.line_to(*q)
            cr.close_path()
            rgb(s[1])
            cr.fill_preserve()
            rgb(s[2])
            cr.stroke()
        elif s[0] == "circle":
            cr.new_sub_path()
            cr.arc(p[0][0], p[0][1], s[4], 0, 6.283185307179586)
            rgb(s[1])
            cr.fill_preserve()
            cr.stroke()
        else:
            n = len(p)
            cr.move_to(*p[0])
            for i in range(n):
                p0, p1, p2, p3 = p[i - 1], p[i], p[(i + 1) % n], p[(i + 2) % n]
                cr.curve_to(p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6,
                            p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6, *p2)
            cr.close_path()
            rgb(s[1])
            cr.fill_preserve()
            rgb(s[2])
            cr.stroke()
    surface.flush()
    print("%.4f" % (time.perf_counter() - start))


if sys.argv[1:] == ["--emit"]:
    emit()
else:
    draw_cairo()
