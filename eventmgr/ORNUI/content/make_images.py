#!/usr/bin/env python3
"""Makes the settings window's pictures and the library's resource art:
flat colours of our own, the selected and the deselected picture of each tab
apart (a lighter and a darker shade of the tab's hue), so that a screenshot
tells them apart. Run from this folder; writes Images/ORNUI/ and res/."""
import colorsys
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'scripts'))
from flatimages import bmp, ico, png  # noqa: E402

OUT = 'Images/ORNUI/'
RES = 'res/'
os.makedirs(OUT, exist_ok=True)
os.makedirs(RES, exist_ok=True)


def flat(colour, alpha=255):
    return lambda x, y: (*colour, alpha)


def framed(colour, frame):
    def pixel(x, y, w, h):
        edge = x == 0 or y == 0 or x == w - 1 or y == h - 1
        return (*(frame if edge else colour), 255)
    return pixel


def sized(w, h, pixel):
    return lambda x, y: pixel(x, y, w, h)


# The window: a dark band for the device tabs, the page strip's column, the
# page area and the buttons' band.
def background(x, y):
    if y < 40:
        return (0x1E, 0x3A, 0x5F, 255)
    if y >= 520:
        return (0xD8, 0xDE, 0xE6, 255)
    if x < 55:
        return (0xC4, 0xCE, 0xDA, 255)
    return (0xF4, 0xF6, 0xF9, 255)


png(OUT + 'uibackground.png', 810, 610, background)
png(OUT + 'logo_ENU.png', 120, 36, sized(120, 36, framed((0x2E, 0x7D, 0x32), (0x1B, 0x5E, 0x20))))
png(OUT + 'device_selected.png', 121, 27, sized(121, 27, framed((0x3C, 0x78, 0xC8), (0xFF, 0xFF, 0xFF))))
png(OUT + 'device_deselected.png', 121, 27, sized(121, 27, framed((0x34, 0x4A, 0x66), (0x50, 0x66, 0x80))))
png(OUT + 'vertical_tabs_tileB.png', 53, 45, flat((0xB4, 0xC0, 0xCE)))
png(OUT + 'vertical_tabs_bkgnd_tile.png', 53, 45, flat((0xBC, 0xC8, 0xD6)))
png(OUT + 'vert_tab_patch_top.png', 51, 9, flat((0x8C, 0x9C, 0xB0)))
for name, colour in (('normal', (0x40, 0x80, 0xC0)), ('pressed', (0x20, 0x50, 0x90)), ('hover', (0x60, 0xA0, 0xE0))):
    bmp(OUT + 'icon_help_%s.bmp' % name, 16, 16, lambda x, y, c=colour: c)

# Page tabs: one hue each, in the catalogue's order of names.
PAGES = ['tools_info', 'tools_indicator', 'tools_bt_info', 'QJ', 'numpad_alertpref', 'Tablix_btn', 'numpad_connect',
         'device_battery', 'keyboard_hotkey', 'keyboard_fkey', 'keyboard_knav', 'keyboard_connect', 'mouse_button',
         'mouse_cursor', 'mouse_gaming', 'numpad_email', 'keyboard_musiclistmgmt', 'DalvoWheel', 'VesmiraWheel',
         'AdvancedZoom', 'mice_orientation', 'ToolsCommMgr', 'device_touchpad', 'keyboard_inactivekeys', 'mouse_adv',
         'Illumination', 'NewFeatures', 'lumera']
for i, name in enumerate(PAGES):
    hue = (i * 0.61803) % 1.0
    light = tuple(int(c * 255) for c in colorsys.hsv_to_rgb(hue, 0.35, 0.98))
    dark = tuple(int(c * 255) for c in colorsys.hsv_to_rgb(hue, 0.55, 0.62))
    png(OUT + name + '_selected.png', 42, 45, sized(42, 45, framed(light, (0xFF, 0xFF, 0xFF))))
    png(OUT + name + '_deselected.png', 42, 45, sized(42, 45, framed(dark, (0x80, 0x90, 0xA0))))

# Resource art: the window icon, the device button's two arrows, the
# orientation animation's layers.
ico(RES + 'frame.ico', (16, 32, 48), lambda x, y, s: (0x3C, 0x78, 0xC8, 255) if 1 <= x < s - 1 and 1 <= y < s - 1
    else (0, 0, 0, 0))


def arrow(colour):
    return lambda x, y, s: (*colour, 255) if y >= s // 3 and abs(x - s // 2) <= (2 * s // 3 - y) else (0, 0, 0, 0)


ico(RES + 'arrow_hover.ico', (16,), arrow((0x20, 0x50, 0x90)))
ico(RES + 'arrow.ico', (16,), arrow((0x40, 0x40, 0x40)))
bmp(RES + 'sky_layer.bmp', 48, 51, lambda x, y: (0x90, 0xC8, 0xF0))
bmp(RES + 'sky_layer_lit.bmp', 48, 51, lambda x, y: (0xF0, 0xD0, 0x40))
bmp(RES + 'sky_top.bmp', 48, 48, lambda x, y: (0x00, 0xDF, 0xFF) if y < 24 else (0x30, 0x60, 0x90))
bmp(RES + 'sky_top_mark.bmp', 48, 48, lambda x, y: (0xFF, 0xFF, 0xFF) if 20 <= x < 28 else (0x00, 0xDF, 0xFF))

# The button pages: the per-program marker beside a button, the notices'
# warning (a yellow triangle on the magenta key colour), the notice icon and
# the vertical separator.
ico(OUT + 'AppOverrideExists.ico', (16,), lambda x, y, s: (0x20, 0x90, 0x30, 255) if (x - 8) ** 2 + (y - 8) ** 2 <= 36
    else (0, 0, 0, 0))


def warning(x, y):
    return (0xF0, 0xC0, 0x10) if y >= 2 and abs(x - 11) <= (y - 2) * 11 // 14 else (0xFF, 0x00, 0xFF)


bmp(RES + 'warning.bmp', 23, 17, warning)
ico(RES + 'warning.ico', (16, 32), lambda x, y, s: (0xF0, 0xC0, 0x10, 255) if abs(x - s // 2) <= y // 2 else (0, 0, 0, 0))
bmp(RES + 'separator.bmp', 5, 197, lambda x, y: (0xC0, 0xC8, 0xD0) if x == 2 else (0xFF, 0xFF, 0xFF))

# The connection page's secure-link icons: a closed green padlock (secured)
# and an open red one (unsecured).


def padlock(body, closed):
    def pixel(x, y, s):
        u = s // 8
        if 4 * u <= y < 7 * u and u <= x < 7 * u:
            return (*body, 255)
        ring = 2 * u <= x < 6 * u and u <= y < 4 * u and not (3 * u <= x < 5 * u and 2 * u <= y)
        if ring and (closed or x < 4 * u or y >= 3 * u):
            return (0x60, 0x60, 0x60, 255) if closed or x < 4 * u else (0, 0, 0, 0)
        return (0, 0, 0, 0)
    return pixel


ico(RES + 'secured.ico', (16, 32), padlock((0x2E, 0x9D, 0x32), True))
ico(RES + 'unsecured.ico', (16, 32), padlock((0xC6, 0x28, 0x28), False))

# The solar keyboard's page picture (in the images folder itself): a sun
# over a keyboard, 200 by 100.
def solar(x, y):
    if (x - 100) ** 2 + (y - 30) ** 2 <= 20 ** 2:
        return (0xF8, 0xC0, 0x20, 255)
    if 55 <= y < 95 and 20 <= x < 180:
        return (0x40, 0x48, 0x58, 255)
    return (0xE8, 0xF0, 0xF8, 255)


png('Images/icon_lumera_pos.png', 200, 100, solar)
