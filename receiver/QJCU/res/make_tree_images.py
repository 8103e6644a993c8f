#!/usr/bin/env python3
"""Makes the advanced view's tree images of our own, 16 x 16 pixels on
black (the image list's mask colour): a receiver, a mouse, a keyboard, a
number pad and an unknown device, each plain (grey-blue) and highlighted
(orange, for a device in use). Run from this folder; writes tree_*.bmp."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'scripts'))
from flatimages import bmp  # noqa: E402

BLACK = (0, 0, 0)
PLAIN = ((0x3C, 0x64, 0xA0), (0xC8, 0xD8, 0xF0))
LIT = ((0xE0, 0x78, 0x10), (0xFF, 0xE0, 0x90))


def receiver(x, y):
    # A plug on the left, the body on the right.
    if 1 <= x <= 5 and 6 <= y <= 9:
        return 1
    if 6 <= x <= 14 and 4 <= y <= 11:
        return 2 if (x == 6 or x == 14 or y == 4 or y == 11) else 1
    return 0


def mouse(x, y):
    dx, dy = (x - 7.5) / 5.5, (y - 8.5) / 6.5
    if dx * dx + dy * dy > 1:
        return 0
    return 2 if (x in (7, 8) and y < 8) or y == 7 else 1


def keyboard(x, y):
    if not (1 <= x <= 14 and 4 <= y <= 11):
        return 0
    if x in (1, 14) or y in (4, 11):
        return 1
    return 2 if (x % 2 == 1 and y % 2 == 0 and y < 10) or (y == 10 and 4 <= x <= 11) else 1


def number_pad(x, y):
    if not (3 <= x <= 12 and 1 <= y <= 14):
        return 0
    if x in (3, 12) or y in (1, 14):
        return 1
    return 2 if (x % 3 == 2 and y % 3 == 1) else 1


def unknown(x, y):
    question = ["..####..", ".##..##.", ".....##.", "....##..", "...##...", "...##...", "........", "...##..."]
    if not (2 <= x <= 13 and 2 <= y <= 13):
        return 0
    gx, gy = x - 4, y - 4
    if 0 <= gx < 8 and 0 <= gy < 8 and question[gy][gx] == '#':
        return 2
    return 1


SHAPES = {'receiver': receiver, 'mouse': mouse, 'keyboard': keyboard, 'numpad': number_pad, 'unknown': unknown}

for name, shape in SHAPES.items():
    for suffix, colours in (('', PLAIN), ('_lit', LIT)):
        def pixel(x, y, shape=shape, colours=colours):
            part = shape(x, y)
            return BLACK if part == 0 else colours[part - 1]
        bmp('tree_%s%s.bmp' % (name, suffix), 16, 16, pixel)
