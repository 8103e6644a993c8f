#!/usr/bin/env python3
"""Makes the settings window's pictures and the library's resource art:
flat colours of our own, and for the page tabs and the logo pictures of
what they stand for (pictograms.py), the selected and the deselected
picture of each tab apart (dark on a light shade of the tab's hue, light on
a dark one), so that a screenshot tells them apart. Run from this folder;
writes Images/ORNUI/ and res/."""
import colorsys
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'scripts'))
sys.path.insert(0, HERE)
from flatimages import bmp, ico, png  # noqa: E402
from pictograms import logo_layers, pictures, render  # noqa: E402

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
# The logo: the maker's name beside a mouse, white on a framed dark plate.
LOGO_W, LOGO_H = 132, 36
logo = render(logo_layers(), LOGO_W, LOGO_H, {'back': (0x1E, 0x3A, 0x5F), 'ink': (0xF4, 0xF6, 0xF9),
                                                'paper': (0x1E, 0x3A, 0x5F), 'accent': (0x60, 0xA0, 0xE0)})
png(OUT + 'logo_ENU.png', LOGO_W, LOGO_H,
    lambda x, y: (0x0E, 0x22, 0x3C, 255) if x in (0, LOGO_W - 1) or y in (0, LOGO_H - 1) else (*logo[x, y], 255))
png(OUT + 'device_selected.png', 121, 27, sized(121, 27, framed((0x3C, 0x78, 0xC8), (0xFF, 0xFF, 0xFF))))
png(OUT + 'device_deselected.png', 121, 27, sized(121, 27, framed((0x34, 0x4A, 0x66), (0x50, 0x66, 0x80))))
png(OUT + 'vertical_tabs_tileB.png', 53, 45, flat((0xB4, 0xC0, 0xCE)))
png(OUT + 'vertical_tabs_bkgnd_tile.png', 53, 45, flat((0xBC, 0xC8, 0xD6)))
png(OUT + 'vert_tab_patch_top.png', 51, 9, flat((0x8C, 0x9C, 0xB0)))
for name, colour in (('normal', (0x40, 0x80, 0xC0)), ('pressed', (0x20, 0x50, 0x90)), ('hover', (0x60, 0xA0, 0xE0))):
    bmp(OUT + 'icon_help_%s.bmp' % name, 16, 16, lambda x, y, c=colour: c)

# Page tabs: a picture of what the page is (pictograms.py), one hue each in
# the catalogue's order of names; the selected tab dark on light, the
# deselected light on dark, each framed.
PAGES = ['tools_info', 'tools_indicator', 'tools_bt_info', 'QJ', 'numpad_alertpref', 'Tablix_btn', 'numpad_connect',
         'device_battery', 'keyboard_hotkey', 'keyboard_fkey', 'keyboard_knav', 'keyboard_connect', 'mouse_button',
         'mouse_cursor', 'mouse_gaming', 'numpad_email', 'keyboard_musiclistmgmt', 'DalvoWheel', 'VesmiraWheel',
         'AdvancedZoom', 'mice_orientation', 'ToolsCommMgr', 'device_touchpad', 'keyboard_inactivekeys', 'mouse_adv',
         'Illumination', 'NewFeatures', 'lumera']
MOTIFS = pictures()


def shade(hue, saturation, value):
    return tuple(int(c * 255) for c in colorsys.hsv_to_rgb(hue, saturation, value))


for i, name in enumerate(PAGES):
    hue = (i * 0.61803) % 1.0
    for state, colours, edge in (
            ('selected', {'back': shade(hue, 0.30, 0.98), 'ink': shade(hue, 0.80, 0.38), 'paper': shade(hue, 0.08, 1.0),
                          'accent': shade(hue, 0.90, 0.80)}, (0xFF, 0xFF, 0xFF)),
            ('deselected', {'back': shade(hue, 0.55, 0.58), 'ink': shade(hue, 0.12, 0.96), 'paper': shade(hue, 0.60, 0.42),
                            'accent': shade(hue, 0.45, 1.0)}, (0x80, 0x90, 0xA0))):
        drawn = render(MOTIFS[name], 42, 45, colours)
        png(OUT + '%s_%s.png' % (name, state), 42, 45,
            lambda x, y, d=drawn, e=edge: (*e, 255) if x in (0, 41) or y in (0, 44) else (*d[x, y], 255))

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

# The game page's picture button and the two advanced gaming windows (in
# the images folder itself, the X/Y window's under "AdvancedXY"). Every
# digit, segment, mark and light has a colour of its own, so that a
# screenshot tells which picture is drawn where: the family of a picture
# is in one channel, its number in another.
GAME = 'Images/'
XY = GAME + 'AdvancedXY/'
for folder in (XY, XY + 'dial_frames/active/', XY + 'dial_frames/normal/'):
    os.makedirs(folder, exist_ok=True)
CLEAR = (0, 0, 0, 0)


def band(x0, y0, x1, y1, colour):
    """Transparent but for the rectangle x0..x1, y0..y1 (ends excluded)."""
    return lambda x, y: (*colour, 255) if x0 <= x < x1 and y0 <= y < y1 else CLEAR


def outline(w, h, colour, width=2):
    return lambda x, y: (*colour, 255) if x < width or y < width or x >= w - width or y >= h - width else CLEAR


png(GAME + 'background_ripped.png', 316, 68, flat((0x30, 0x30, 0x48)))
png(GAME + 'button_settings.png', 233, 40, flat((0x50, 0x18, 0x18)))
png(GAME + 'button_settings_press.png', 233, 40, flat((0x18, 0x50, 0x18)))
for i, colour in enumerate(((0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0x00, 0x00, 0xFF))):
    png(GAME + 'LEDs%d.png' % (i + 1), 31, 17, flat(colour))

# Both windows: the logo's frames (its hue turning), the check boxes, the
# skinned buttons and the dial's thumb.
for n in range(1, 16):
    png(GAME + 'frame%02d.png' % n, 90, 90, flat((0x80, n * 16, 0x20)))
    png(GAME + 'frame%02d_jpn.png' % n, 90, 90, flat((0x20, n * 16, 0x80)))
png(GAME + 'checked.png', 11, 11, flat((0x00, 0xE0, 0xE0)))
png(GAME + 'Unchecked.png', 11, 11, flat((0xE0, 0x00, 0xE0)))
for name, size, colour in (('button_medium', (84, 21), (0x44, 0x44, 0x60)),
                           ('button_medium_press', (84, 21), (0x60, 0x44, 0x44)),
                           ('button_xlarge', (125, 21), (0x44, 0x60, 0x44)),
                           ('button_xlarge_press', (125, 21), (0x60, 0x60, 0x44))):
    png(GAME + name + '.png', size[0], size[1], flat(colour))

# The one-resolution window (dialog 6223): the dial panel at (20, 160), its
# 25 segments drawn over it at (219, 160) (number 1 at the top, step 24),
# each a 5-pixel band level with the thumb at that step.
png(GAME + 'background.png', 760, 480, flat((0x14, 0x14, 0x1C)))
png(GAME + 'Label_dial.png', 180, 30, flat((0x28, 0x3C, 0x50)))
png(GAME + 'Controlset_dial.png', 380, 190, flat((0x22, 0x26, 0x2E)))
png(GAME + 'Label_field.png', 200, 30, flat((0x50, 0x3C, 0x28)))
png(GAME + 'Controlset_field.png', 280, 180, flat((0x2E, 0x26, 0x22)))
png(GAME + 'thumb_dial.png', 40, 5, flat((0xFF, 0xFF, 0x00)))
for n in range(1, 26):
    top = 31 + 5 * (n - 1)
    png(GAME + 'seg%d.png' % n, 40, 190, band(0, top, 40, top + 5, (n * 8, 0x30, 0x70)))
    png(GAME + 'seg%d_act.png' % n, 40, 190, band(0, top, 40, top + 5, (n * 8, 0x90, 0x70)))
for d in range(10):
    png(GAME + 'digit_dial_%d.png' % d, 20, 30, flat((0xF0, d * 20, 0x10)))
    png(GAME + 'digit_preset_%d.png' % d, 7, 10, flat((0x10, d * 20, 0xF0)))
for r in range(1, 6):
    png(GAME + 'preset%d_on.png' % r, 24, 24, flat((0xA0, 0xA0, r * 40)))
png(GAME + 'glass_hilite_dial.png', 96, 70, band(0, 0, 96, 2, (0xD0, 0xD0, 0xD0)))
png(GAME + 'glass_hilite_presets.png', 100, 155, band(0, 0, 100, 2, (0xC0, 0xC0, 0xC8)))
png(GAME + 'selection_outline.png', 104, 29, outline(104, 29, (0xFF, 0x80, 0x00)))

# The X/Y window (dialog 6225): the dial's 33 pictures per axis and state,
# numbered by resolution: X on the left half, Y on the right, each a
# 5-pixel band.
png(XY + 'background.png', 760, 480, flat((0x16, 0x1A, 0x14)))
png(XY + 'backgroundNoReport.png', 760, 480, flat((0x1A, 0x14, 0x16)))
# The window draws the picture numbered 2000 - 50 s for step s: its band
# lies level with the thumb at that step.
for i, number in enumerate(range(400, 2001, 50)):
    top = 168 - 5 * ((2000 - number) // 50)
    for state, axis, x0, green in (('normal', 'x', 0, 0x20), ('active', 'x', 0, 0x60), ('normal', 'y', 60, 0xA0),
                                   ('active', 'y', 60, 0xE0)):
        png(XY + 'dial_frames/%s/%s%d.png' % (state, axis, number), 120, 200,
            band(x0, top, x0 + 55, top + 5, (i * 7, green, 0x50)))
for d in range(10):
    png(XY + 'digit_dial_%d.png' % d, 18, 28, flat((0xF0, d * 20, 0x30)))
    png(XY + 'digit_preset_%d.png' % d, 7, 10, flat((0x30, d * 20, 0xF0)))
for r in range(1, 6):
    png(XY + 'preset%d_on.png' % r, 24, 24, flat((0xA0, 0xB0, r * 40)))
png(XY + 'presetx_on.png', 23, 22, flat((0x70, 0x00, 0x30)))
png(XY + 'presety_on.png', 23, 22, flat((0x30, 0x00, 0x70)))
png(XY + 'glass_hilite_dial.png', 90, 70, band(0, 0, 90, 2, (0xD0, 0xD0, 0xD8)))
png(XY + 'glass_hilite_presets.png', 110, 140, band(0, 0, 110, 2, (0xC0, 0xC8, 0xC0)))
png(XY + 'selection_outline.png', 49, 22, outline(49, 22, (0xFF, 0x90, 0x10)))
png(XY + 'radio_hilite.png', 60, 20, outline(60, 20, (0x00, 0xFF, 0x80), 3))
png(XY + 'radio_1000.png', 70, 30, flat((0x80, 0xFF, 0x00)))
png(XY + 'pointer.png', 50, 5, flat((0xFF, 0xE0, 0x40)))

# The tools pages: the Bluetooth word mark (a blue bar on the magenta key
# colour, 130 by 35), the communication manager's installed tick and
# missing mark (28 by 27), the receiver's logo (in the images folder
# itself, 240 by 90: a teal band over a dark one).
bmp(RES + 'bluetooth.bmp', 130, 35,
    lambda x, y: (0x00, 0x5F, 0xB8) if 10 <= x < 120 and 8 <= y < 27 else (0xFF, 0x00, 0xFF))
bmp(RES + 'installed.bmp', 28, 27,
    lambda x, y: (0x2E, 0x9D, 0x32) if abs(y - (20 - abs(x - 10))) <= 2 and 4 <= x < 26 and y >= 4 else (0xFF, 0xFF, 0xFF))
bmp(RES + 'missing.bmp', 28, 27,
    lambda x, y: (0xD0, 0x20, 0x20) if 12 <= x < 16 and (3 <= y < 17 or 20 <= y < 24) else (0xFF, 0xFF, 0xFF))
png('Images/quenmkLogo.png', 240, 90, lambda x, y: (0x00, 0x96, 0x88, 255) if y < 45 else (0x26, 0x32, 0x38, 255))
# The new-feature popup's picture (drawn at half size) and the unsupported
# device's (at 0.8), in the images folder itself: two bands each, so that
# a screenshot tells the drawn size.
png('Images/NewFeatures_large.png', 300, 120, lambda x, y: (0xE0, 0x60, 0x10, 255) if x < 150 else (0x10, 0x60, 0xE0, 255))
png('Images/image_unsupported_device.png', 200, 100,
    lambda x, y: (0xA0, 0x10, 0xA0, 255) if y < 50 else (0x10, 0xA0, 0x30, 255))
