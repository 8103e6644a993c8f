#!/usr/bin/env python3
"""Writes the editor's icons (32-bit ICO files) from simple shapes."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..', 'scripts'))
from flatimages import ico  # noqa: E402


def canvas(n):
    return [[(0, 0, 0, 0)] * n for _ in range(n)]


def disc(img, cx, cy, r, c):
    for y in range(len(img)):
        for x in range(len(img)):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                img[y][x] = c


def ring(img, cx, cy, r, w, c):
    for y in range(len(img)):
        for x in range(len(img)):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if r - w <= d <= r:
                img[y][x] = c


def rect(img, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(len(img), y1)):
        for x in range(max(0, x0), min(len(img), x1)):
            img[y][x] = c


def line(img, x0, y0, x1, y1, w, c):
    n = len(img)
    for y in range(n):
        for x in range(n):
            px, py = x + 0.5, y + 0.5
            dx, dy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy)))
            if math.hypot(px - (x0 + t * dx), py - (y0 + t * dy)) <= w / 2:
                img[y][x] = c


def arrow(img, up, c):
    n = len(img)
    m = n / 2
    if up:
        line(img, m, n * 0.2, m, n * 0.85, n / 8, c)
        line(img, m, n * 0.2, n * 0.25, n * 0.45, n / 8, c)
        line(img, m, n * 0.2, n * 0.75, n * 0.45, n / 8, c)
    else:
        line(img, m, n * 0.15, m, n * 0.8, n / 8, c)
        line(img, m, n * 0.8, n * 0.25, n * 0.55, n / 8, c)
        line(img, m, n * 0.8, n * 0.75, n * 0.55, n / 8, c)


def mouse(img, filled, c):
    n = len(img)
    rect(img, int(n * 0.3), int(n * 0.15), int(n * 0.7), int(n * 0.85), c)
    if not filled:
        rect(img, int(n * 0.3) + 1, int(n * 0.45), int(n * 0.7) - 1, int(n * 0.85) - 1, (0, 0, 0, 0))
    rect(img, int(n * 0.48), int(n * 0.15), int(n * 0.52) + 1, int(n * 0.42), (255, 255, 255, 255))


def write(name, images):
    by_size = {len(img): img for img in images}
    ico(name, [len(img) for img in images], lambda x, y, n: by_size[n][y][x])


WHITE = (255, 255, 255, 255)
RED = (220, 30, 30, 255)
BLUE = (40, 90, 200, 255)
GREEN = (30, 150, 60, 255)
GREY = (90, 90, 90, 255)
ORANGE = (255, 140, 0, 255)


def icon(draw, sizes=(16,)):
    images = []
    for n in sizes:
        img = canvas(n)
        draw(img, n)
        images.append(img)
    return images


write('key_down.ico', icon(lambda i, n: (rect(i, 1, 1, n - 1, n - 1, BLUE), arrow(i, False, WHITE)), (20,)))
write('key_up.ico', icon(lambda i, n: (rect(i, 1, 1, n - 1, n - 1, GREEN), arrow(i, True, WHITE)), (20,)))
write('mouse_down.ico', icon(lambda i, n: mouse(i, True, BLUE), (20,)))
write('mouse_up.ico', icon(lambda i, n: mouse(i, False, GREEN), (20,)))
write('wheel.ico', icon(lambda i, n: (mouse(i, False, GREY), rect(i, n // 2 - 2, n // 4, n // 2 + 2, n // 2, ORANGE)), (20,)))
write('delay.ico', icon(lambda i, n: (ring(i, n / 2, n / 2, n / 2 - 1, 2, GREY),
                                      line(i, n / 2, n / 2, n / 2, n * 0.22, 1.5, GREY),
                                      line(i, n / 2, n / 2, n * 0.72, n / 2, 1.5, GREY)), (20,)))
write('record.ico', icon(lambda i, n: disc(i, n / 2, n / 2, n / 2 - 2, RED)))
write('stop.ico', icon(lambda i, n: rect(i, 3, 3, n - 3, n - 3, RED)))
write('save.ico', icon(lambda i, n: (rect(i, 2, 2, n - 2, n - 2, BLUE), rect(i, 4, 2, n - 4, 7, WHITE),
                                     rect(i, 5, 10, n - 5, n - 3, WHITE))))
write('exit.ico', icon(lambda i, n: (line(i, 3, 3, n - 3, n - 3, 2.5, RED), line(i, n - 3, 3, 3, n - 3, 2.5, RED))))
write('new.ico', icon(lambda i, n: (line(i, n / 2, 2, n / 2, n - 2, 3, GREEN), line(i, 2, n / 2, n - 2, n / 2, 3, GREEN))))
write('delete.ico', icon(lambda i, n: line(i, 2, n / 2, n - 2, n / 2, 3, RED)))
write('help.ico', icon(lambda i, n: (ring(i, n / 2, n / 2, n / 2 - 1, 2, BLUE), rect(i, n // 2 - 1, 4, n // 2 + 1, 10, BLUE),
                                     rect(i, n // 2 - 1, 11, n // 2 + 1, 13, BLUE))))
write('editor.ico', icon(lambda i, n: (rect(i, 0, 0, n, n, (127, 29, 33, 255)),
                                       disc(i, n / 2, n / 2, n / 3, WHITE), disc(i, n / 2, n / 2, n / 5, RED)),
                         (32, 16)))
