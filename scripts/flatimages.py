"""Writes small pictures pixel by pixel, for the scripts that make the
products' plain test-friendly images: PNG with alpha and 24-bit BMP."""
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


def ico(path, sizes, pixel):
    """32-bit images with alpha, one per size; pixel(x, y, size) -> (r, g, b, a)."""
    images = []
    for size in sizes:
        colour = b''.join(bytes((b, g, r, a)) for y in reversed(range(size))
                          for (r, g, b, a) in (pixel(x, y, size) for x in range(size)))
        mask_stride = ((size + 31) // 32) * 4
        header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(colour) + mask_stride * size, 0, 0, 0, 0)
        images.append((size, header + colour + b'\0' * (mask_stride * size)))
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    open(path, 'wb').write(out + b''.join(data for _, data in images))
