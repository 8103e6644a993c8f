#!/usr/bin/env python3
"""Writes the cruise pictures as 4-bit bitmaps (the drawing of the newer
line's 24-bit pictures: a black-edged blue arrow on white):
    make_pictures.py SOURCE.bmp TARGET.bmp"""
import struct
import sys

source, target = sys.argv[1], sys.argv[2]
data = open(source, 'rb').read()
offset = struct.unpack('<I', data[10:14])[0]
width, height, _, bits = struct.unpack('<iiHH', data[18:30])
assert bits == 24
stride = (width * 3 + 3) & ~3
rows = []
palette = [(255, 255, 255)]
for y in range(height):  # bottom-up as stored
    row = []
    for x in range(width):
        b, g, r = data[offset + y * stride + 3 * x:offset + y * stride + 3 * x + 3]
        if (r, g, b) not in palette:
            palette.append((r, g, b))
        row.append(palette.index((r, g, b)))
    rows.append(row)
assert len(palette) <= 16
palette += [(0, 0, 0)] * (16 - len(palette))
out_stride = ((width * 4 + 31) // 32) * 4
pixels = b''
for row in rows:
    packed = bytearray(out_stride)
    for x, index in enumerate(row):
        packed[x // 2] |= index << (4 if x % 2 == 0 else 0)
    pixels += bytes(packed)
header_size = 14 + 40 + 16 * 4
info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 4, 0, len(pixels), 2835, 2835, 16, 16)
colours = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
file_header = struct.pack('<2sIHHI', b'BM', header_size + len(pixels), 0, 0, header_size)
open(target, 'wb').write(file_header + info + colours + pixels)
