#!/usr/bin/env python3
"""Makes the program's pictures: flat colours that differ by state, so that
a pixel read tells the states apart. Run from this folder; writes Images/,
the three 18 x 13 breadcrumb bitmaps (top-left pixel: the key colour) and
the landing page's three device icons."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'scripts'))
from flatimages import bmp, ico, png  # noqa: E402


def flat(rgb):
    return lambda x, y: (*rgb, 255)


STATES = ['normal', 'pressed', 'over', 'disabled']

# Square buttons: the ends and the tile differ, and so does each state.
square = {'left': [(0x20, 0x40, 0x90), (0x10, 0x20, 0x50), (0x30, 0x60, 0xC0), (0x70, 0x70, 0x70)],
          'mid': [(0x28, 0x50, 0xA0), (0x18, 0x30, 0x60), (0x40, 0x70, 0xD0), (0x80, 0x80, 0x80)],
          'right': [(0x30, 0x48, 0x98), (0x14, 0x28, 0x58), (0x38, 0x68, 0xC8), (0x78, 0x78, 0x78)]}
for part, colours in square.items():
    width = 4 if part == 'mid' else 6
    for state, colour in zip(STATES, colours):
        png(f'Images/btn_main_{part}_{state}.png', width, 24, flat(colour))

# Navigation buttons: a square of the state's colour with a white dot.
nav = {'back': [(0x00, 0x80, 0x00), (0x00, 0x40, 0x00), (0x00, 0xC0, 0x00), (0x90, 0x90, 0x90)],
       'forward': [(0x00, 0x80, 0x80), (0x00, 0x40, 0x40), (0x00, 0xC0, 0xC0), (0x98, 0x98, 0x98)],
       'home': [(0x80, 0x00, 0x80), (0x40, 0x00, 0x40), (0xC0, 0x00, 0xC0), (0xA0, 0xA0, 0xA0)]}
for button, colours in nav.items():
    for state, colour in zip(STATES, colours):
        png(f'Images/btn_nav_{button}_{state}.png', 30, 30,
            lambda x, y, c=colour: (255, 255, 255, 255) if 12 <= x < 16 and 12 <= y < 16 else (*c, 255))

png('Images/header_tile.png', 8, 60, lambda x, y: (0x30, 0x30, 0x38 + y, 255))
# As wide as the band right of the breadcrumb (79 pixels) and taller than the bar.
png('Images/logo_enu_white.png', 79, 60, lambda x, y: (0xE0, 0x20, 0x20, 255) if 10 <= y < 40 else (255, 255, 255, 255))
png('Images/background_texture1.png', 200, 500,
    lambda x, y: (0x50, 0x18, 0x18, 255) if (x // 20 + y // 20) % 2 else (0x58, 0x1C, 0x1C, 255))

icons = {'overview': (0xFF, 0xC0, 0x00), 'basics': (0x00, 0xC0, 0xFF), 'buttons': (0xFF, 0x60, 0x60),
         'pointer': (0x60, 0xFF, 0x60), 'scrolling': (0xC0, 0x60, 0xFF), 'battery': (0xFF, 0xFF, 0x60),
         'profilevault': (0x60, 0xFF, 0xFF), 'macromanager': (0xFF, 0x60, 0xFF)}
for name, colour in icons.items():
    png(f'Images/icon_{name}.png', 16, 16, flat(colour))

battery = {'low': (0xFF, 0x80, 0x00), 'ok': (0xC0, 0xFF, 0x00), 'good': (0x80, 0xFF, 0x00),
           'full': (0x00, 0xFF, 0x00), 'critical_small': (0xFF, 0x00, 0x00), 'unknown': (0x80, 0x80, 0x80),
           'charging': (0x00, 0x80, 0xFF)}
for name, colour in battery.items():
    png(f'Images/battery_{name}.png', 18, 18, flat(colour))
for name, colour in {'Corded': (0x40, 0x40, 0x40), 'DisConnected': (0xFF, 0x40, 0x40),
                     'Connected': (0x40, 0xFF, 0x40)}.items():
    png(f'Images/LinkLoss{name}Icon.png', 18, 18, flat(colour))

KEY = (0xFF, 0x00, 0xFF)
bmp('arrow_closed.bmp', 18, 13, lambda x, y: (0, 0, 0) if 6 <= x <= 11 and abs(y - 6) <= 11 - x else KEY)
bmp('arrow_open.bmp', 18, 13, lambda x, y: (0, 0, 0) if 4 <= y <= 9 and abs(x - 9) <= 9 - y else KEY)
bmp('chevron.bmp', 18, 13,
    lambda x, y: (0, 0, 0) if any(abs(x - (s + abs(y - 6))) <= 1 for s in (4, 10)) and 2 <= y <= 10 else KEY)

# Slider: track pieces 5 pixels high (left and right ends darker than the
# tile); thumbs 15 x 13, a block with a point down whose tip (7, 12) is the
# anchor on the track, one colour per state, transparent around the point.
png('Images/slider_track_X_left.png', 6, 5, flat((0x40, 0x40, 0x40)))
png('Images/slider_track_X_mid.png', 4, 5, flat((0x90, 0x90, 0x90)))
png('Images/slider_track_X_right.png', 6, 5, flat((0x40, 0x40, 0x40)))
thumb = {'normal': (0x20, 0x50, 0xC0), 'pressed': (0x10, 0x28, 0x60), 'over': (0x40, 0x90, 0xFF),
         'disabled': (0xB0, 0xB0, 0xB0)}
for state, colour in thumb.items():
    png(f'Images/slider_X_down_{state}.png', 15, 13,
        lambda x, y, c=colour: (*c, 255) if y < 7 or abs(x - 7) <= 12 - y else (0, 0, 0, 0))

# The landing page's header icon, and its list's device icons (generic, the
# 0x100009d mouse, the gaming mouse): a ring of the colour on transparency.
ico('Images/Tarvello.ico', [16], lambda x, y, s: (0xFF, 0xD0, 0x40, 255) if 2 <= x < 14 and 2 <= y < 14 else (0, 0, 0, 0))
for name, colour in {'device_generic': (0x40, 0x80, 0xFF), 'device_9d': (0x40, 0xC0, 0x40),
                     'device_gaming': (0xE0, 0x40, 0x40)}.items():
    ico(f'{name}.ico', [32], lambda x, y, s, c=colour: (*c, 255) if 4 <= x < 28 and 4 <= y < 28 else (0, 0, 0, 0))

# The battery page's state icons 211 to 217: a battery outline of the
# state's colour, filled from the left as far as the level goes.
for number, (colour, fill) in {211: ((0x40, 0xC0, 0x40), 24), 212: ((0xC0, 0xC0, 0x20), 16),
                               213: ((0xFF, 0x80, 0x00), 9), 214: ((0xFF, 0x00, 0x00), 4),
                               215: ((0x00, 0x80, 0xFF), 24), 216: ((0x00, 0xE0, 0x00), 26),
                               217: ((0x80, 0x80, 0x80), 0)}.items():
    ico(f'battery_{number}.ico', [32],
        lambda x, y, s, c=colour, f=fill: (*c, 255) if (2 <= x < 29 and y in (9, 10, 21, 22)) or
        (x in (2, 3, 27, 28) and 9 <= y <= 22) or (29 <= x < 31 and 13 <= y <= 18) or
        (4 <= x < 4 + f and 11 <= y <= 20) else (0, 0, 0, 0))

# The LED highlights drawn over a profile's colour: a dark ring with a soft
# white glint, transparent inside so that the colour shows.
def led_hilite(size):
    def pixel(x, y):
        if x < 2 or y < 2 or x >= size - 2 or y >= size - 2:
            return (0x30, 0x30, 0x30, 255)
        if 3 <= x < 6 and 3 <= y < 6:
            return (255, 255, 255, 160)
        return (0, 0, 0, 0)
    return pixel


png('Images/LED_hilite_overview.png', 20, 20, led_hilite(20))
png('Images/LED_hilite_16.png', 16, 16, led_hilite(16))

# The onboard slots' LED positions: n lit bars of five on the plain mouse's
# grey or the battery mouse's blue.
for n in range(1, 6):
    for name, base in {f'LED_position_{n}': (0x50, 0x50, 0x50), f'marbeck_LED_pos{n}': (0x20, 0x40, 0x80)}.items():
        png(f'Images/{name}.png', 16, 16,
            lambda x, y, b=base, n=n: (0xFF, 0xE0, 0x20, 255) if 2 <= y < 14 and x % 3 == 1 and x // 3 < n else (*b, 255))

# The memory manager's arrows: a white arrow on the state's colour.
manage = [(0x20, 0x60, 0x20), (0x10, 0x30, 0x10), (0x30, 0x90, 0x30), (0x90, 0x90, 0x90)]
arrows = {'right': lambda x, y: abs(y - 12) <= 18 - x and x > 6, 'left': lambda x, y: abs(y - 12) <= x - 6 and x < 18,
          'up': lambda x, y: abs(x - 12) <= y - 6 and y < 18, 'down': lambda x, y: abs(x - 12) <= 18 - y and y > 6}
for direction, inside in arrows.items():
    for state, colour in zip(STATES, manage):
        png(f'Images/btn_manage_{direction}_{state}.png', 24, 24,
            lambda x, y, c=colour, f=inside: (255, 255, 255, 255) if f(x, y) else (*c, 255))

# The profile list's onboard-memory mark (icon 1154): a chip on transparency.
ico('onboard_mark.ico', [16], lambda x, y, s: (0x20, 0x20, 0x20, 255) if 3 <= x < 13 and 4 <= y < 12 else
    ((0xC0, 0xA0, 0x20, 255) if (x in (1, 2, 13, 14) and y % 2 == 0 and 4 <= y < 12) else (0, 0, 0, 0)))
