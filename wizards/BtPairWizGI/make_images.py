#!/usr/bin/env python3
"""Makes the wizard's pictures: flat colours of our own, each picture in a
hue of its own with a frame, so that a screenshot tells them apart. Run from
this folder; writes res/ and content/BTWizard/Pictures/."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
from flatimages import bmp, bmp8, ico  # noqa: E402

RES = 'res/'
PICTURES = 'content/BTWizard/Pictures/'
os.makedirs(RES, exist_ok=True)
os.makedirs(PICTURES, exist_ok=True)


def framed(w, h, colour, frame):
    def pixel(x, y):
        return frame if x in (0, w - 1) or y in (0, h - 1) else colour
    return pixel


def picture(path, w, h, colour, frame=(0x30, 0x30, 0x30)):
    bmp(path, w, h, framed(w, h, colour, frame))


# The window, 256 colours with its palette: a blue band for the caption and
# logo, a grey column for the information panel, white where the pages sit.
PALETTE = [(0x1E, 0x4E, 0x8C), (0xE4, 0xEA, 0xF2), (0xFF, 0xFF, 0xFF)]


def background(x, y):
    if y < 100:
        return 0
    if 520 <= x < 680 and 110 <= y < 415:
        return 1
    return 2


bmp8(RES + 'background.bmp', 700, 500, PALETTE, background)
picture(RES + 'logo.bmp', 53, 46, (0x2E, 0x7D, 0x32))
picture(RES + 'logo_japanese.bmp', 53, 46, (0xC6, 0x28, 0x28))
picture(RES + 'logo_oem.bmp', 48, 48, (0x6A, 0x1B, 0x9A))


def cross(w, pressed):
    def pixel(x, y):
        if x in (0, w - 1) or y in (0, w - 1):
            return (0x20, 0x20, 0x20)
        if abs(x - y) <= 1 or abs(x + y - (w - 1)) <= 1:
            return (0xFF, 0xFF, 0xFF)
        return (0x90, 0x10, 0x10) if pressed else (0xD0, 0x30, 0x30)
    return pixel


bmp(RES + 'close.bmp', 24, 24, cross(24, False))
bmp(RES + 'close_pressed.bmp', 24, 24, cross(24, True))


# The progress overlay: black (left out when drawn) where the bar shows,
# a dark frame around it.
def overlay(x, y):
    if 8 <= x < 340 and 4 <= y < 31:
        return (0, 0, 0)
    return (0x40, 0x40, 0x40)


bmp(RES + 'progress_overlay.bmp', 348, 35, overlay)

for name, colour in (('bullet1', (0xF5, 0x7F, 0x17)), ('bullet2', (0x00, 0x89, 0x7B)),
                     ('bullet3', (0x5E, 0x35, 0xB1)), ('bullet4', (0x79, 0x55, 0x48)),
                     ('bullet_footer', (0x43, 0xA0, 0x47))):
    picture(RES + name + '.bmp', 16, 16, colour)
for name, colour in (('batt_mouse', (0xFF, 0xCC, 0x80)), ('batt_keyboard', (0xB3, 0xE5, 0xFC)),
                     ('batt_numpad', (0xC8, 0xE6, 0xC9)), ('mouse_click', (0xFF, 0xAB, 0x91)),
                     ('done', (0xA5, 0xD6, 0xA7)), ('check_conn', (0x90, 0xCA, 0xF9)),
                     ('welcome', (0xCE, 0x93, 0xD8))):
    picture(RES + name + '.bmp', 150, 130, colour)
picture(RES + 'keyboard.bmp', 150, 97, (0x80, 0xDE, 0xEA))
picture(RES + 'numpad.bmp', 150, 97, (0xE6, 0xEE, 0x9C))

# The battery pictures the customisation file names, in the pictures folder.
for name, colour in (('batt_mouse_default', (0xFF, 0xE0, 0x82)),
                     ('batt_kbd_default', (0x81, 0xD4, 0xFA)), ('batt_pad_default', (0xA5, 0xD6, 0xA7))):
    picture(PICTURES + name + '.bmp', 150, 130, colour)


def disc(colour):
    def pixel(x, y, size):
        c = (size - 1) / 2
        inside = (x - c) ** 2 + (y - c) ** 2 <= (size / 2 - 1) ** 2
        return (*colour, 255) if inside else (0, 0, 0, 0)
    return pixel


ico(RES + 'connected.ico', [16], disc((0x2E, 0x9D, 0x32)))
ico(RES + 'notconnected.ico', [16], disc((0xC6, 0x28, 0x28)))
ico(RES + 'wizard.ico', [16, 32], disc((0x1E, 0x4E, 0x8C)))
