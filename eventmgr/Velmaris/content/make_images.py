#!/usr/bin/env python3
"""Makes the recommendation dialogs' pictures (plain flat-coloured
rectangles of our own, each with a lighter band across its middle) and the
lock-key icons, so that a screenshot's pixels tell them apart. Run from
this folder; writes Images/."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'scripts'))
from flatimages import ico, png  # noqa: E402


def banded(colour, band):
    return lambda x, y: (*(band if 20 <= y < 28 else colour), 255)


png('Images/SkypeBig.png', 96, 48, banded((0x20, 0x80, 0xD0), (0xA0, 0xD0, 0xF0)))
png('Images/AIMBig.png', 64, 48, banded((0xE0, 0xA0, 0x20), (0xF0, 0xE0, 0xA0)))
png('Images/YahooBig.png', 64, 48, banded((0x70, 0x30, 0xA0), (0xC0, 0xA0, 0xE0)))


# The lock-key icons of the notification area (KeyLampAction): a solid
# square of each key's own colour in a dark frame, at 16 and 32 pixels.
def framed(colour):
    def pixel(x, y, size):
        edge = max(1, size // 16)
        if x < edge or y < edge or x >= size - edge or y >= size - edge:
            return (0x20, 0x20, 0x20, 255)
        return (*colour, 255)
    return pixel


ico('Images/TrayLockNum.ico', [16, 32], framed((0x20, 0xB0, 0x40)))
ico('Images/TrayLockCaps.ico', [16, 32], framed((0x20, 0x60, 0xE0)))
ico('Images/TrayLockScroll.ico', [16, 32], framed((0xE0, 0x80, 0x10)))
