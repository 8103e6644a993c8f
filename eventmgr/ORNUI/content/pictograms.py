"""The page tabs' pictures and the logo, drawn here from simple shapes: a
picture is a list of layers (a shape and the role of its colour: ink, paper
or accent), the last layer on top, each pixel the mean of 4 x 4 samples so
that slants and rounds come out smooth."""
import math

from flatimages import FONT_5X7

SAMPLES = 4


# Shapes: functions of a point (x, y) in pixels, true inside.
def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def box(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        dx = max(x0 + radius - x, 0, x - (x1 - radius))
        dy = max(y0 + radius - y, 0, y - (y1 - radius))
        return dx * dx + dy * dy <= radius * radius
    return inside


def frame(x0, y0, x1, y1, width, radius=0.0):
    outer, inner = box(x0, y0, x1, y1, radius), box(x0 + width, y0 + width, x1 - width, y1 - width,
                                                    max(radius - width, 0))
    return lambda x, y: outer(x, y) and not inner(x, y)


def line(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1.0

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= (width / 2) ** 2
    return inside


def polyline(points, width):
    return union(*(line(*a, *b, width) for a, b in zip(points, points[1:])))


def polygon(points):
    def inside(x, y):
        hit = False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit
    return inside


def arc(cx, cy, r, width, start, end):
    """Degrees, counter-clockwise from the right, y upwards on screen."""
    band = ring(cx, cy, r + width / 2, width)

    def inside(x, y):
        if not band(x, y):
            return False
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return (angle - start) % 360 <= (end - start) % 360
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def minus(shape, *cut):
    return lambda x, y: shape(x, y) and not any(c(x, y) for c in cut)


# The pictures, on the tab's 42 x 45 pixels, the motif in the middle.
def mouse_body(cx=21, top=8, w=18, h=28):
    return box(cx - w / 2, top, cx + w / 2, top + h, w / 2)


def pictures():
    ink, paper, accent = 'ink', 'paper', 'accent'
    mouse = mouse_body()
    split = union(line(21, 8, 21, 19, 1.4), line(12, 19, 30, 19, 1.4))
    key = lambda x0, y0, x1, y1: [(box(x0, y0, x1, y1, 2.5), ink), (box(x0 + 1.6, y0 + 1.6, x1 - 1.6, y1 - 3.2, 1.5), paper)]
    p = {}
    # The buttons: a mouse, its left button lit.
    inner = box(13.3, 9.3, 28.7, 34.7, 7.7)
    p['mouse_button'] = [(mouse, ink), (inner, paper), (both(inner, box(0, 0, 21, 19)), accent), (split, ink)]
    # The pointer: an arrow.
    arrow = [(11, 7), (11, 35), (18, 28), (23, 38), (27, 36), (22, 26), (32, 26)]
    p['mouse_cursor'] = [(polygon(arrow), ink), (polygon([(13, 12), (13, 30), (18.5, 24.5), (23.5, 34.5), (24.5, 34),
                                                          (19.5, 24), (27, 24)]), paper)]
    # The wheels: a wheel between arrows up and down; the air mouse's with
    # arrows to the sides as well.
    wheel = [(box(15, 12, 27, 33, 6), ink), (box(17, 14, 25, 31, 4), paper)] + \
        [(line(16.5, y, 25.5, y, 1.2), ink) for y in (18, 22.5, 27)]
    up = polygon([(21, 3), (16, 9), (26, 9)])
    down = polygon([(21, 42), (16, 36), (26, 36)])
    p['DalvoWheel'] = wheel + [(up, accent), (down, accent)]
    p['VesmiraWheel'] = wheel + [(up, accent), (down, accent), (polygon([(4, 22.5), (10, 17.5), (10, 27.5)]), accent),
                                 (polygon([(38, 22.5), (32, 17.5), (32, 27.5)]), accent)]
    # The battery: a cell three quarters full.
    p['device_battery'] = [(box(9, 13, 31, 32, 2), ink), (box(31, 18, 34, 27, 1), ink), (box(11, 15, 29, 30, 1), paper),
                           (box(12.5, 16.5, 24, 28.5, 0.5), accent)]
    # The game pad.
    pad = union(box(6, 15, 36, 29, 7), circle(12, 29, 6), circle(30, 29, 6))
    p['mouse_gaming'] = [(pad, ink), (union(box(10, 20.5, 17, 23.5), box(12, 18.5, 15, 25.5)), paper),
                         (circle(27, 20.5, 1.9), accent), (circle(31, 23.5, 1.9), accent), (circle(24, 24, 1.5), paper)]
    # The keys: a key with a star (hot keys), with an F (F keys), with a
    # cross (inactive keys), with rays (illumination); a keypad.
    star = polygon([(21 + r * math.sin(math.radians(36 * i)), 21 - r * math.cos(math.radians(36 * i)))
                    for i, r in zip(range(10), [8, 3.4] * 5)])
    p['keyboard_hotkey'] = key(7, 8, 35, 36) + [(star, accent)]
    letter_f = union(box(16, 13, 19, 29), box(16, 13, 27, 16), box(16, 19.5, 25, 22.5))
    p['keyboard_fkey'] = key(7, 8, 35, 36) + [(letter_f, ink)]
    cross = union(line(15, 15, 27, 27, 3), line(27, 15, 15, 27, 3))
    p['keyboard_inactivekeys'] = key(7, 8, 35, 36) + [(cross, accent)]
    rays = union(*(line(21 + 10 * math.cos(a), 14 - 10 * math.sin(a), 21 + 14 * math.cos(a), 14 - 14 * math.sin(a), 1.8)
                   for a in (math.radians(d) for d in (15, 55, 90, 125, 165))))
    p['Illumination'] = key(10, 17, 32, 39) + [(rays, accent), (circle(21, 27, 4), accent)]
    grid = []
    for r in range(3):
        for c in range(3):
            x, y = 9 + c * 8.5, 9 + r * 9
            grid.append((box(x, y, x + 7, y + 7.5, 1.5), accent if (r, c) == (1, 1) else ink))
    p['Tablix_btn'] = grid
    # Key navigation: a wheel with four arrows.
    p['keyboard_knav'] = [(ring(21, 22.5, 9, 3), ink), (circle(21, 22.5, 3), accent),
                          (polygon([(21, 4), (17, 9), (25, 9)]), ink), (polygon([(21, 41), (17, 36), (25, 36)]), ink),
                          (polygon([(3, 22.5), (8, 18.5), (8, 26.5)]), ink), (polygon([(39, 22.5), (34, 18.5), (34, 26.5)]), ink)]
    # Connection: a device sending waves.
    waves = [(arc(14, 29, r, 2.2, 0, 90), accent) for r in (7, 13, 19)]
    p['keyboard_connect'] = [(circle(14, 29, 3.5), ink)] + waves
    p['numpad_connect'] = [(box(8, 24, 20, 36, 2), ink), (box(10, 26, 18, 34, 1), paper)] + \
        [(arc(14, 30, r, 2.2, 10, 80), accent) for r in (12, 18)]
    # The receiver: a plug with its stick.
    p['QJ'] = [(box(17, 6, 25, 16, 1), ink), (box(18.5, 8, 23.5, 12, 0), paper), (box(14, 16, 28, 38, 3), ink),
               (circle(21, 31, 2.5), accent)]
    # Notifications: a letter; the keypad's display preferences: a screen.
    p['numpad_email'] = [(box(6, 12, 36, 33, 2), ink), (box(8, 14, 34, 31, 1), paper),
                         (polyline([(8.5, 15), (21, 25), (33.5, 15)], 2), ink)]
    p['numpad_alertpref'] = [(box(6, 9, 36, 31, 2), ink), (box(8.5, 11.5, 33.5, 28.5, 1), paper),
                             (box(11, 15, 25, 17), accent), (box(11, 20, 30, 22), accent), (box(17, 31, 25, 36), ink),
                             (box(12, 36, 30, 38, 1), ink)]
    # The music list: a note.
    p['keyboard_musiclistmgmt'] = [(circle(15, 32, 5), ink), (circle(29, 29, 5), ink), (box(18.2, 9, 20.5, 32), ink),
                                   (box(32.2, 6, 34.5, 29), ink), (polygon([(18.2, 9), (34.5, 6), (34.5, 11), (18.2, 14)]),
                                                                   accent)]
    # Zoom: a magnifier with a plus.
    p['AdvancedZoom'] = [(ring(18, 19, 10, 3), ink), (line(25, 26, 34, 35, 4.5), ink),
                         (union(box(13, 17.8, 23, 20.2), box(16.8, 14, 19.2, 24)), accent)]
    # Orientation: a mouse with an arrow turning round it.
    p['mice_orientation'] = [(mouse_body(21, 13, 12, 19), ink), (line(21, 13, 21, 20, 1.3), paper),
                             (arc(21, 22.5, 15, 2.4, 110, 70), accent), (polygon([(25, 4), (31, 8.5), (24.5, 12)]), accent)]
    # The communication manager: two speech bubbles.
    p['ToolsCommMgr'] = [(box(5, 8, 27, 24, 5), ink), (polygon([(9, 22), (9, 30), (16, 22)]), ink),
                         (box(17, 18, 37, 33, 5), accent), (polygon([(32, 31), (33, 38), (26, 31)]), accent)]
    # Touch pads: a pad with a finger's touch.
    p['device_touchpad'] = [(box(7, 8, 35, 37, 4), ink), (box(9.5, 10.5, 32.5, 29, 2), paper),
                            (line(9.5, 32.5, 32.5, 32.5, 1.4), paper), (circle(24, 19, 3.5), accent)]
    # The advanced page: a mouse and a gear.
    teeth = union(*(line(28 + 5 * math.cos(math.radians(a)), 29 + 5 * math.sin(math.radians(a)),
                         28 + 9 * math.cos(math.radians(a)), 29 + 9 * math.sin(math.radians(a)), 3.2) for a in range(0, 360, 45)))
    p['mouse_adv'] = [(mouse_body(15, 5, 15, 24), ink), (line(15, 5, 15, 14, 1.3), paper), (teeth, accent),
                      (ring(28, 29, 6.5, 3), accent)]
    # New features: a star; the solar keyboard: a sun.
    p['NewFeatures'] = [(polygon([(21 + r * math.sin(math.radians(36 * i)), 23 - r * math.cos(math.radians(36 * i)))
                                  for i, r in zip(range(10), [15, 6] * 5)]), accent)]
    sun_rays = union(*(line(21 + 10 * math.cos(math.radians(a)), 22.5 + 10 * math.sin(math.radians(a)),
                            21 + 15 * math.cos(math.radians(a)), 22.5 + 15 * math.sin(math.radians(a)), 2.2)
                       for a in range(0, 360, 45)))
    p['lumera'] = [(sun_rays, accent), (circle(21, 22.5, 7.5), accent)]
    # The tools: information (an i in a circle), the indicators (three lights
    # of the lock keys), Bluetooth (its rune).
    p['tools_info'] = [(circle(21, 22.5, 14), ink), (circle(21, 14.5, 2.4), paper), (box(18.8, 19, 23.2, 31, 1), paper)]
    p['tools_indicator'] = [(box(5, 15, 37, 30, 3), ink)] + \
        [(circle(x, 22.5, 3.5), accent if x != 31 else paper) for x in (11, 21, 31)]
    p['tools_bt_info'] = [(box(11, 5, 31, 40, 10), ink),
                          (polyline([(15, 16), (27, 28), (21, 34), (21, 11), (27, 17), (15, 29)], 2.2), paper)]
    return p


def render(layers, width, height, colours):
    """colours: role -> (r, g, b); 'back' for the ground."""
    pixels = {}
    for y in range(height):
        for x in range(width):
            total = [0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    px, py = x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES
                    colour = colours['back']
                    for shape, role in reversed(layers):
                        if shape(px, py):
                            colour = colours[role]
                            break
                    for i in range(3):
                        total[i] += colour[i]
            pixels[x, y] = tuple(int(t / SAMPLES ** 2 + 0.5) for t in total)
    return pixels


# The logo: a mouse's outline beside the maker's name in the shared letters
# of 5 x 7 squares.
def logo_layers(word='TARVELLO', left=34, top=11, cell=2):
    layers = [(mouse_body(14, 4, 16, 28), 'ink'), (box(7.5, 5.5, 20.5, 30.5, 6.5), 'paper'),
              (union(line(14, 5, 14, 15, 1.3), line(7, 15, 21, 15, 1.3)), 'ink'), (box(12.5, 8, 15.5, 13, 1.5), 'accent')]
    squares = []
    for i, letter in enumerate(word):
        for row, text in enumerate(FONT_5X7[letter]):
            for col, mark in enumerate(text):
                if mark == '1':
                    x, y = left + i * 6 * cell + col * cell, top + row * cell
                    squares.append(box(x, y, x + cell, y + cell))
    layers.append((union(*squares), 'ink'))
    return layers
