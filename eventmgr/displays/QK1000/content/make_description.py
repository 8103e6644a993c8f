#!/usr/bin/env python3
"""Makes the binary files of the first display keyboard's description folder
(DeviceXML/Devices/Display/4000b17): the pictures under "hbmps" and the three
character tables that "QK1000.xml" names. Run from this folder.

Every file is a counted block (4 bytes little-endian n, then n bytes), which
the library sends to the keyboard unchanged. A picture is the keyboard's own
format: 0, width, height, then the rows in bands of eight, each band a byte
per column with the band's top row in the lowest bit; a set bit is dark.
The pictures are 24 by 40 dots (three fit a flash sector; drawn at (0, 1)
they leave the screen's right part from x 30 on to the texts). A character
table maps the 256 bytes of one code page to the keyboard's character set,
which is Latin-1 from 32 on: a character it has stays, a letter it lacks
becomes its base letter (Cyrillic its Latin transliteration), anything else
"?"."""
import math
import os
import struct
import sys
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..', 'scripts'))
from flatimages import FONT_5X7  # noqa: E402

FOLDER = os.path.join('DeviceXML', 'Devices', 'Display', '4000b17')
W, H = 24, 40


def counted(data):
    return struct.pack('<I', len(data)) + bytes(data)


def picture(dark):
    """dark(x, y) -> bool over W x H dots."""
    out = bytearray([0, W, H])
    for band in range((H + 7) // 8):
        for x in range(W):
            byte = 0
            for bit in range(8):
                y = band * 8 + bit
                if y < H and dark(x, y):
                    byte |= 1 << bit
            out.append(byte)
    return out


# --- shapes: predicates over a dot's centre ---

def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def frame(x0, y0, x1, y1, t=1):
    return minus(box(x0, y0, x1, y1), box(x0 + t, y0 + t, x1 - t, y1 - t))


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, t=1.5):
    return minus(disc(cx, cy, r), disc(cx, cy, r - t))


def arc(cx, cy, r, start, end, t=1.5):
    """The ring between two angles in degrees (0 to the right, counting
    clockwise on the screen)."""
    def on(x, y):
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return ring(cx, cy, r, t)(x, y) and (start <= a <= end if start <= end else a >= start or a <= end)
    return on


def line(x0, y0, x1, y1, t=1.0):
    def on(x, y):
        dx, dy = x1 - x0, y1 - y0
        k = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy or 1)))
        return math.hypot(x - x0 - k * dx, y - y0 - k * dy) <= t * 0.75
    return on


def triangle(a, b, c):
    def side(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    def on(x, y):
        s = (side(a, b, x, y), side(b, c, x, y), side(c, a, x, y))
        return all(v >= -0.5 for v in s) or all(v <= 0.5 for v in s)
    return on


# Letters of the shared 5 by 7 font, scaled by whole dots.
def letter(ch, x0, y0, scale=2):
    rows = FONT_5X7[ch]
    return lambda x, y: (0 <= (x - x0) // scale < 5 and 0 <= (y - y0) // scale < 7 and
                         rows[(y - y0) // scale][(x - x0) // scale] == '1')


# --- the pictures ---

def speaker(x0):
    return union(box(x0, 16, x0 + 3, 23), triangle((x0 + 3, 20), (x0 + 9, 12), (x0 + 9, 27)))


def double_triangle(right):
    if right:
        return union(triangle((2, 12), (11, 20), (2, 28)), triangle((12, 12), (21, 20), (12, 28)))
    return union(triangle((11, 12), (2, 20), (11, 28)), triangle((21, 12), (12, 20), (21, 28)))


def curved_arrow(left):
    bend = arc(12, 22, 8, 180, 360) if left else arc(11, 22, 8, 180, 360)
    if left:
        return union(bend, triangle((0, 22), (8, 22), (4, 28)))
    return union(bend, triangle((15, 22), (23, 22), (19, 28)))


def page(x0, y0, x1, y1):
    return union(frame(x0, y0, x1, y1), *(box(x0 + 3, yy, x1 - 3, yy) for yy in range(y0 + 4, y1 - 2, 3)))


PICTURES = {
    'logo.bmp': union(ring(12, 20, 11, 2), letter('T', 7, 13)),
    'noconnect.bmp': union(box(3, 17, 9, 23), box(0, 19, 3, 21), box(9, 18, 11, 18), box(9, 22, 11, 22),
                           box(14, 17, 20, 23), box(20, 19, 23, 21), line(6, 30, 18, 10, 1.5)),
    'calculator.bmp': union(frame(3, 6, 20, 34), frame(6, 9, 17, 14),
                            *(box(6 + 4 * i, 17 + 4 * j, 7 + 4 * i, 18 + 4 * j) for i in range(3) for j in range(4))),
    'hourglass.bmp': union(box(3, 4, 20, 5), box(3, 34, 20, 35), line(5, 6, 11, 19, 1.5), line(18, 6, 12, 19, 1.5),
                           line(11, 20, 5, 33, 1.5), line(12, 20, 18, 33, 1.5), triangle((7, 8), (16, 8), (11, 15)),
                           triangle((11, 27), (6, 33), (17, 33))),
    'videos.bmp': union(frame(1, 10, 22, 29), *(box(3 + 4 * i, 12, 4 + 4 * i, 13) for i in range(5)),
                        *(box(3 + 4 * i, 26, 4 + 4 * i, 27) for i in range(5)), triangle((9, 15), (15, 19), (9, 23))),
    'music.bmp': union(disc(7, 27, 3.5), disc(18, 24, 3.5), box(10, 10, 11, 27), box(21, 7, 22, 24),
                       line(10, 10, 22, 7, 2)),
    'pictures.bmp': union(frame(1, 9, 22, 30), triangle((3, 28), (10, 17), (16, 28)), triangle((11, 28), (16, 21), (20, 28)),
                          disc(17, 14, 2)),
    'status.bmp': union(box(3, 24, 6, 31), box(9, 18, 12, 31), box(15, 12, 18, 31), box(1, 32, 22, 32)),
    'webcam.bmp': union(ring(12, 17, 9, 2), disc(12, 17, 3), box(6, 29, 17, 31), box(11, 26, 12, 29)),
    'messenger.bmp': union(frame(1, 9, 22, 25), triangle((5, 25), (11, 25), (5, 31))),
    'email.bmp': union(frame(1, 11, 22, 28), line(2, 12, 11, 20), line(21, 12, 12, 20)),
    'standby.bmp': union(arc(12, 20, 9, 300, 240, 2), box(11, 8, 12, 20)),
    'media.bmp': union(ring(12, 20, 10), triangle((9, 14), (17, 20), (9, 26))),
    'percent.bmp': letter('%', 2, 13, 3),
    'mute.bmp': union(speaker(1), line(14, 15, 22, 25, 1.5), line(22, 15, 14, 25, 1.5)),
    'stop.bmp': box(4, 12, 19, 27),
    'playpause.bmp': union(triangle((1, 12), (10, 20), (1, 28)), box(14, 12, 16, 28), box(20, 12, 22, 28)),
    'previous.bmp': double_triangle(False),
    'next.bmp': double_triangle(True),
    'help.bmp': union(ring(12, 20, 11), letter('?', 7, 13)),
    'document.bmp': page(4, 6, 19, 33),
    'spreadsheet.bmp': union(frame(1, 9, 22, 30), *(box(1, yy, 22, yy) for yy in (14, 19, 24)),
                             *(box(xx, 9, xx, 30) for xx in (8, 15))),
    'presentation.bmp': union(frame(1, 7, 22, 25), box(5, 18, 7, 22), box(10, 14, 12, 22), box(15, 11, 17, 22),
                              line(11, 26, 6, 33), line(12, 26, 17, 33)),
    'undo.bmp': curved_arrow(True),
    'redo.bmp': curved_arrow(False),
    'print.bmp': union(frame(6, 6, 17, 15), frame(1, 15, 22, 27), box(5, 22, 18, 22), frame(6, 24, 17, 33)),
    'save.bmp': union(frame(2, 8, 21, 31), box(6, 8, 17, 14), frame(6, 21, 17, 31), box(14, 9, 15, 13)),
    'keenkeya.bmp': union(frame(2, 9, 21, 31, 2), letter('A', 7, 13)),
    'keenkeyb.bmp': union(frame(2, 9, 21, 31, 2), letter('B', 7, 13)),
    'keenkeyc.bmp': union(frame(2, 9, 21, 31, 2), letter('C', 7, 13)),
    'keenkeyd.bmp': union(frame(2, 9, 21, 31, 2), letter('D', 7, 13)),
    'clocksync.bmp': union(ring(12, 20, 10), box(11, 13, 12, 20), line(12, 20, 17, 23),
                           arc(12, 20, 12, 200, 250, 1.2), triangle((7, 6), (12, 9), (7, 12))),
}

# Code pages of the three tables; Cyrillic letters by their Latin forms.
CYRILLIC = dict(zip('абвгдежзийклмнопрстуфхцчшщъыьэюя',
                    ['a', 'b', 'v', 'g', 'd', 'e', 'z', 'z', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'r', 's', 't',
                     'u', 'f', 'h', 'c', 'c', 's', 's', '?', 'y', '?', 'e', 'u', 'a']))


def keyboard_char(ch):
    if ch.isprintable() and ord(ch) < 256 and ord(ch) >= 32:
        return ord(ch)
    low = ch.lower()
    if low in CYRILLIC:
        latin = CYRILLIC[low]
        return ord(latin.upper() if ch != low else latin)
    base = unicodedata.normalize('NFD', ch)[:1]
    if base and 32 <= ord(base) < 127:
        return ord(base)
    return ord('?')


def table(codepage):
    out = bytearray()
    for b in range(256):
        if b < 32:
            out.append(b)  # the keyboard's glyph codes
            continue
        try:
            out.append(keyboard_char(bytes([b]).decode('cp%d' % codepage)))
        except UnicodeDecodeError:
            out.append(ord('?'))
    return out


def write(name, data):
    with open(os.path.join(FOLDER, name), 'wb') as f:
        f.write(counted(data))


os.makedirs(os.path.join(FOLDER, 'hbmps'), exist_ok=True)
for name, dark in PICTURES.items():
    write(os.path.join('hbmps', name), picture(dark))
for codepage in (1252, 1250, 1251):
    write('chars%d.tbl' % codepage, table(codepage))
