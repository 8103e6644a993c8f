#!/usr/bin/env python3
"""Makes the test wizard's plain pictures: a background with a dark title
band, a logo and the close button's two images. Run from this folder."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..', 'scripts'))
from flatimages import bmp, bmp8, ico  # noqa: E402

PALETTE = [(0xE8, 0xEE, 0xF6), (0x1F, 0x3F, 0x7F), (0xFF, 0xFF, 0xFF)]
bmp8("background.bmp", 700, 500, PALETTE, lambda x, y: 1 if y < 100 else 0)
bmp('logo.bmp', 53, 46, lambda x, y: (0x1F, 0x5F, 0xB8))
bmp('close.bmp', 24, 24, lambda x, y: (0xC0, 0x30, 0x30))
bmp('close_down.bmp', 24, 24, lambda x, y: (0x80, 0x10, 0x10))
ico('wizard.ico', (16, 32), lambda x, y, size: (0x1F, 0x5F, 0xB8, 255))
