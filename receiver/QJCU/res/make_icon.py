#!/usr/bin/env python3
"""Makes the utility's icon of our own: a blue disc with a white receiver
and two waves above it. Run from this folder; writes utility.ico."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'scripts'))
from flatimages import ico  # noqa: E402

BLUE, WHITE = (0x1F, 0x5F, 0xB8), (0xFF, 0xFF, 0xFF)


def pixel(x, y, size):
    u, v = (x + 0.5) / size, (y + 0.5) / size
    r = math.hypot(u - 0.5, v - 0.5)
    if r > 0.48:
        return (0, 0, 0, 0)
    # The receiver: a rounded block at the bottom centre.
    if 0.40 <= u <= 0.60 and 0.60 <= v <= 0.80:
        return (*WHITE, 255)
    # Two arcs centred on the receiver's top.
    w = math.hypot(u - 0.5, v - 0.58)
    if v < 0.55 and abs(u - 0.5) < (0.58 - v) * 1.1 and (0.14 <= w <= 0.20 or 0.27 <= w <= 0.33):
        return (*WHITE, 255)
    return (*BLUE, 255)


ico('utility.ico', (16, 32, 48), pixel)
