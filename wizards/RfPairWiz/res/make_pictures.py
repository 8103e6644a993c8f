#!/usr/bin/env python3
"""Makes the radio-link wizard's pictures of our own: the 256-colour
background (header band, white page area, information panel with its title
band), the logos, the close button's two images, the step and finish
pictures and the program icon. Run from this folder."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'scripts'))
from flatimages import bmp, bmp8, ico  # noqa: E402

BLUE, DARK, LIGHT, PANEL, WHITE, GREY, GREEN, RED = (
    (0x1F, 0x5F, 0xB8), (0x14, 0x2E, 0x5C), (0xE4, 0xEB, 0xF5), (0xD3, 0xDE, 0xEE), (0xFF, 0xFF, 0xFF),
    (0x9A, 0xA6, 0xB8), (0x2E, 0x9E, 0x4F), (0xC8, 0x3A, 0x3A))

# Background: 64 shades of the header gradient, then the flat colours.
SHADES = [tuple(int(LIGHT[i] + (BLUE[i] - LIGHT[i]) * k / 63) for i in range(3)) for k in range(64)]
PALETTE = SHADES + [LIGHT, PANEL, DARK, WHITE, GREY]
I_LIGHT, I_PANEL, I_DARK, I_WHITE, I_GREY = range(64, 69)


def background(x, y):
    if y < 96:
        return min(63, max(0, int((x / 700) ** 2 * 40)))  # light at the caption, blue to the right
    if y < 100:
        return I_DARK
    if 510 <= x < 690 and 108 <= y < 480:
        if 112 <= y < 140:
            return I_DARK
        return I_PANEL
    if 11 <= x < 497 and 106 <= y < 478:
        return I_GREY if x in (11, 496) or y in (106, 477) else I_WHITE
    return I_LIGHT


bmp8('background.bmp', 700, 500, PALETTE, background)


def logo(colour_a, colour_b):
    def pixel(x, y):
        u, v = x / 53, y / 46
        if abs(u - 0.5) > 0.46 or abs(v - 0.5) > 0.46:
            return LIGHT
        w = math.hypot(u - 0.30, v - 0.78)
        if 0.22 <= w <= 0.30 or 0.42 <= w <= 0.50:
            return WHITE if u > 0.30 and v < 0.78 else colour_a
        return colour_b if v > 0.62 and u < 0.30 else colour_a
    return pixel


bmp('logo.bmp', 53, 46, logo(BLUE, WHITE))
bmp('logo_ja.bmp', 53, 46, logo(DARK, WHITE))


def close(pressed):
    def pixel(x, y):
        base = (0x90, 0x22, 0x22) if pressed else RED
        if abs(x - y) <= 1 and 6 <= x <= 17 or abs(x + y - 23) <= 1 and 6 <= x <= 17:
            return WHITE
        if x in (0, 23) or y in (0, 23):
            return DARK
        return base
    return pixel


bmp('close.bmp', 24, 24, close(False))
bmp('close_down.bmp', 24, 24, close(True))


def scene(done):
    """A keyboard on the left, the receiver on the right, waves between
    them; finished: a padlock closed and a tick above the waves."""
    def pixel(x, y):
        if 20 <= x < 250 and 30 <= y < 86:
            if (x - 20) % 18 < 3 or (y - 30) % 14 < 3 or x >= 247 or y >= 83:
                return DARK
            return WHITE if not (y > 70 and 70 <= x < 200) else PANEL
        if 330 <= x < 370 and 50 <= y < 86:
            return BLUE if x > 333 and y < 83 else DARK
        w = math.hypot(x - 350, y - 50)
        if y < 50 and any(abs(w - r) < 2 for r in (14, 24, 34)):
            return GREEN if done else BLUE
        if done and 270 <= x < 310 and 10 <= y < 40:
            if abs(y - 30 - (x - 280)) < 2 and x < 285 or abs(y - 35 + (x - 285) * 0.8) < 2 and x >= 284:
                return GREEN
        if 270 <= x < 300 and 60 <= y < 84:
            return GREY if done else LIGHT
        if 274 <= x < 296 and 46 <= y < 60 and (x < 277 or x >= 293 or y < 49):
            return GREY
        return WHITE
    return pixel


bmp('step.bmp', 400, 90, scene(False))
bmp('finished.bmp', 400, 90, scene(True))


def icon(x, y, size):
    u, v = (x + 0.5) / size, (y + 0.5) / size
    if math.hypot(u - 0.5, v - 0.5) > 0.48:
        return (0, 0, 0, 0)
    if 0.22 <= u <= 0.78 and 0.55 <= v <= 0.75:
        return (*WHITE, 255)
    w = math.hypot(u - 0.5, v - 0.55)
    if v < 0.5 and (0.12 <= w <= 0.18 or 0.26 <= w <= 0.32):
        return (*WHITE, 255)
    return (*BLUE, 255)


ico('RfPairWiz.ico', (16, 32, 48), icon)
