#!/usr/bin/env python3
"""Draws the program's icon for the desktop (packaging/lumora.png, 64 by 64
pixels) from the same shapes as packaging/lumora.svg, for desktops that read
no SVG. Run it again after changing the shapes; the PNG file is kept in
the repository so that a build needs no generator.

Each pixel is sampled 4 by 4 times; shapes are drawn in order, later ones
over earlier ones, on a transparent background.
"""
import os
import struct
import sys
import zlib

SIZE = 64
SCALE = SIZE / 128.0  # the SVG's view box is 128 units wide
SAMPLES = 4

WHITE = (255, 255, 255, 255)
LIGHT = (232, 232, 232, 255)
DARK = (64, 64, 64, 255)
BLUE = (40, 90, 170, 255)
GRAY = (128, 128, 128, 255)
YELLOW = (235, 200, 80, 255)


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def distance_to_segment(x, y, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return ((x - px) ** 2 + (y - py) ** 2) ** 0.5


def outline(points, width, closed=True):
    edges = list(zip(points, points[1:] + (points[:1] if closed else [])))
    return lambda x, y: any(distance_to_segment(x, y, a, b) <= width / 2 for a, b in edges)


PAGE = [(20, 8), (80, 8), (108, 36), (108, 120), (20, 120)]
FOLD = [(80, 8), (80, 36), (108, 36)]
SHAPES = [
    (lambda x, y: inside_polygon(x, y, PAGE), WHITE),
    (outline(PAGE, 4), DARK),
    (lambda x, y: inside_polygon(x, y, FOLD), LIGHT),
    (outline(FOLD, 4), DARK),
    (lambda x, y: 32 <= x <= 72 and 44 <= y <= 52, BLUE),
    (lambda x, y: 32 <= x <= 96 and 60 <= y <= 66, GRAY),
    (lambda x, y: 32 <= x <= 96 and 72 <= y <= 78, GRAY),
    (lambda x, y: 32 <= x <= 80 and 84 <= y <= 90, GRAY),
    (lambda x, y: (x - 92) ** 2 + (y - 98) ** 2 <= 24 ** 2, DARK),
    (lambda x, y: (x - 92) ** 2 + (y - 98) ** 2 <= 20 ** 2, YELLOW),
    (lambda x, y: 80 <= x <= 104 and abs(y - 98) <= 1.5, DARK),
    (lambda x, y: abs(((x - 92) / 7.5) ** 2 + ((y - 98) / 12) ** 2 - 1) <= 0.2, DARK),
]


def pixel(px, py):
    total = [0, 0, 0, 0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / SCALE
            y = (py + (sy + 0.5) / SAMPLES) / SCALE
            colour = (0, 0, 0, 0)
            for test, fill in SHAPES:
                if test(x, y):
                    colour = fill
            for i in range(4):
                total[i] += colour[i]
    return bytes(round(v / (SAMPLES * SAMPLES)) for v in total)


def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    raw = b''.join(b'\0' + row for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    rows = [b''.join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE)]
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'packaging', 'lumora.png')
    with open(target, 'wb') as out:
        out.write(png(SIZE, SIZE, rows))
    print('wrote', os.path.normpath(target), file=sys.stderr)


if __name__ == '__main__':
    main()
