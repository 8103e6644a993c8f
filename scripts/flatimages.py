"""Writes small pictures pixel by pixel, for the scripts that make the
products' plain test-friendly images: PNG with alpha, 24-bit and 8-bit
(palette) BMP and 32-bit ICO."""
import struct
import zlib


def png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a)."""
    rows = b''.join(b'\0' + b''.join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))
    open(path, 'wb').write(data)


def bmp(path, width, height, pixel):
    """24 bits, bottom-up; pixel(x, y) -> (r, g, b)."""
    stride = (width * 3 + 3) & ~3
    rows = b''
    for y in reversed(range(height)):
        row = b''.join(bytes(reversed(pixel(x, y))) for x in range(width))
        rows += row + b'\0' * (stride - len(row))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(rows), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    open(path, 'wb').write(header + info + rows)


def bmp8(path, width, height, palette, index):
    """8 bits with a palette of up to 256 (r, g, b), bottom-up;
    index(x, y) -> the pixel's palette entry."""
    stride = (width + 3) & ~3
    rows = b''
    for y in reversed(range(height)):
        row = bytes(index(x, y) for x in range(width))
        rows += row + b'\0' * (stride - len(row))
    table = b''.join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    offset = 54 + len(table)
    header = struct.pack('<2sIHHI', b'BM', offset + len(rows), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 0, len(rows), 2835, 2835, len(palette), 0)
    open(path, 'wb').write(header + info + table + rows)


def ico(path, sizes, pixel):
    """32-bit images with alpha, one per size, the mask set where alpha is 0;
    pixel(x, y, size) -> (r, g, b, a)."""
    images = []
    for size in sizes:
        rows = [[pixel(x, y, size) for x in range(size)] for y in reversed(range(size))]
        colour = b''.join(bytes((b, g, r, a)) for row in rows for (r, g, b, a) in row)
        mask_stride = ((size + 31) // 32) * 4
        mask = bytearray()
        for row in rows:
            bits = bytearray(mask_stride)
            for x, p in enumerate(row):
                if p[3] == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
        images.append((size, header + colour + bytes(mask)))
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    open(path, 'wb').write(out + b''.join(data for _, data in images))


# A 5 by 7 font for the few letters the pictures carry: a row of "1" dots
# and "0" gaps per line, from the top.
FONT_5X7 = {
    'A': ['01110', '10001', '10001', '11111', '10001', '10001', '10001'],
    'B': ['11110', '10001', '10001', '11110', '10001', '10001', '11110'],
    'C': ['01110', '10001', '10000', '10000', '10000', '10001', '01110'],
    'D': ['11110', '10001', '10001', '10001', '10001', '10001', '11110'],
    'E': ['11111', '10000', '10000', '11110', '10000', '10000', '11111'],
    'L': ['10000', '10000', '10000', '10000', '10000', '10000', '11111'],
    'O': ['01110', '10001', '10001', '10001', '10001', '10001', '01110'],
    'R': ['11110', '10001', '10001', '11110', '10100', '10010', '10001'],
    'T': ['11111', '00100', '00100', '00100', '00100', '00100', '00100'],
    'V': ['10001', '10001', '10001', '10001', '01010', '01010', '00100'],
    '?': ['01110', '10001', '00001', '00110', '00100', '00000', '00100'],
    '%': ['11000', '11001', '00010', '00100', '01000', '10011', '00011'],
}
