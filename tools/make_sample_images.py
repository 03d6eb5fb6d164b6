#!/usr/bin/env python3
"""Writes the sample game's pictures into sample/Data/Images/: three backgrounds drawn at the game's size, 1280 x 720
(an evening sky over a meadow with a path, also with the sky left open, lanterns on a river at dusk with the bank
the characters stand on, a hilltop under the stars), the evening sky with
clouds that scrolls behind the open meadow (its left and right edges meet), two standing characters on transparent ground with three mouths for
Tomas (closed, half open, open) and a sprite sheet of Mira blinking, the pointer's arrow, a blossom petal that falls over the scene, the ring of waves around the floating 3D lantern, the dialogue box's frame (a small panel drawn stretched as a nine-patch), and the
pieces of its screens (button faces, the backlog's voice-replay button, panels, a slider's track and knob, an empty save slot). The starter game's pictures (examples/starter/Data/Images/) are
the same, written there too. Plain Python (zlib, struct), so the pictures can be made again anywhere:
python3 tools/make_sample_images.py"""
import math
import random
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "sample", "Data", "Images")
# The starter game (examples/starter) uses some of the sample's pictures: they are written there too, the same.
STARTER_OUT = os.path.join(HERE, "..", "examples", "starter", "Data", "Images")
STARTER_PICTURES = ("choice_hover.png", "choice_idle.png", "choice_press.png", "dialogue_frame.png", "hill.png",
                    "hud_hover.png", "hud_idle.png", "hud_press.png", "knob.png", "knob_lit.png", "log_panel.png",
                    "meadow.png", "mira.png", "panel.png", "river.png", "tomas.png", "track.png")


def png_bytes(width, height, pixel):
    """A PNG of pixel(x, y) -> (r, g, b, a); 8-bit RGBA. Each row is filtered by the one of "none", "sub" and "up"
    that leaves the smallest values (smooth pictures then pack small)."""
    raw = bytearray()
    previous = bytes(width * 4)
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += bytes(pixel(x, y))
        row = bytes(row)
        sub = bytes((row[i] - (row[i - 4] if i >= 4 else 0)) & 0xFF for i in range(len(row)))
        up = bytes((row[i] - previous[i]) & 0xFF for i in range(len(row)))

        def cost(data):
            return sum(v if v < 128 else 256 - v for v in data)
        kind, data = min(((0, row), (1, sub), (2, up)), key=lambda c: cost(c[1]))
        raw.append(kind)
        raw += data
        previous = row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def write_png(name, width, height, pixel):
    """sample/Data/Images/<name> of pixel(x, y) -> (r, g, b, a), and the starter's copy when it uses the picture."""
    data = png_bytes(width, height, pixel)
    for folder, wanted in ((OUT, True), (STARTER_OUT, name in STARTER_PICTURES)):
        if not wanted:
            continue
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def evening(y, horizon):
    return mix((40, 60, 140), (240, 170, 120), y / horizon)


# The backgrounds are drawn at the game's size, 1280 x 720, each pixel the mean of four samples of the scene, so
# that edges are smooth rather than stepped.
GAME_W, GAME_H = 1280, 720


def smooth(scene):
    """pixel(x, y) of a scene(u, v) -> (r, g, b, a) in game pixels: the mean of four samples inside the pixel,
    each colour weighed by its alpha."""
    def pixel(x, y):
        r = g = b = a = 0.0
        for du, dv in ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)):
            c = scene(x + du, y + dv)
            r, g, b, a = r + c[0] * c[3], g + c[1] * c[3], b + c[2] * c[3], a + c[3]
        if a == 0:
            return (0, 0, 0, 0)
        return (int(round(r / a)), int(round(g / a)), int(round(b / a)), int(round(a / 4)))
    return pixel


MEADOW_HORIZON = GAME_H * 0.62


def meadow(u, v, open_sky=False):
    """The meadow at u v (game pixels): an evening sky with a pale sun low on the left, far hills, and a path that
    widens toward the viewer through the grass (meadow_pixel lays its flowers over it)."""
    horizon = MEADOW_HORIZON
    if v < horizon:
        # Far hills, in front of the sun: their colour is the evening light's on them, whatever lies behind. With
        # an open sky the meadow is transparent above them, and the scrolling sky shows through.
        if v > horizon - 48 - 32 * math.sin(u / 92.0):
            return mix(evening(v, horizon), (70, 90, 110), 0.7) + (255,)
        if open_sky:
            return (0, 0, 0, 0)
        if (u - 280) ** 2 + (v - horizon + 72) ** 2 <= 56 ** 2:
            return (255, 236, 190, 255)
        return evening(v, horizon) + (255,)
    t = (v - horizon) / (GAME_H - horizon)
    ground = mix((90, 150, 70), (50, 100, 45), t)
    if abs(u - GAME_W * 0.55) < 24 + 240 * t:
        ground = mix((200, 180, 140), (170, 150, 110), t)
    return ground + (255,)


def flower_field(count=420, seed=11):
    """The meadow's flowers: pixel -> (colour, coverage), small pale dots that grow toward the viewer, none on the
    path."""
    rng = random.Random(seed)
    flowers = {}
    for _ in range(count):
        t = rng.random() ** 0.8
        fy = MEADOW_HORIZON + 6 + t * (GAME_H - MEADOW_HORIZON - 6)
        fx = rng.uniform(0, GAME_W)
        size = 0.9 + 2.6 * t
        colour = (250, 240, 200) if rng.random() < 0.6 else (240, 170, 200)
        if abs(fx - GAME_W * 0.55) < 24 + 240 * t + size + 6:
            continue
        for x in range(int(fx - size - 2), int(fx + size + 3)):
            for y in range(int(fy - size - 2), int(fy + size + 3)):
                cover = min(1.0, size + 0.5 - math.hypot(x + 0.5 - fx, y + 0.5 - fy))
                if cover > 0 and cover > flowers.get((x, y), (None, 0.0))[1]:
                    flowers[(x, y)] = (colour, cover)
    return flowers


FLOWERS = flower_field()


def meadow_pixel(open_sky=False):
    base = smooth(lambda u, v: meadow(u, v, open_sky))

    def pixel(x, y):
        c = base(x, y)
        flower = FLOWERS.get((x, y))
        if flower:
            return mix(c, flower[0], flower[1]) + (255,)
        return c
    return pixel


def character(body, accent, hair):
    """A standing figure, 96 x 192, on transparent ground."""
    w, h = 96, 192
    cx = w / 2

    def pixel(x, y):
        dx = x - cx
        head_cy, head_r = h * 0.17, h * 0.11
        if (dx * dx + (y - head_cy) ** 2) <= head_r ** 2:
            # Hair on the upper half of the head.
            return (hair if y < head_cy - head_r * 0.2 else (250, 220, 190)) + (255,)
        if h * 0.29 <= y <= h * 0.97 and abs(dx) <= w * 0.17 * (0.7 + (y / h) * 0.6):
            return (body if y < h * 0.62 else accent) + (255,)
        if h * 0.31 <= y <= h * 0.6 and w * 0.2 <= abs(dx) <= w * 0.27:
            return accent + (255,)
        return (0, 0, 0, 0)

    return w, h, pixel


# Mira's eyes in her blinking sprite sheet: open for most cells, half shut, shut, half shut again.
BLINK_CELLS = 30
BLINK_EYES = ["open"] * 27 + ["half", "shut", "half"]


def blinking(body, accent, hair):
    """Mira's sprite sheet: BLINK_CELLS cells of her 96 x 192 figure side by side, each with her eyes as
    BLINK_EYES has them (dark when open, a thin lash line when shut)."""
    w, h, figure = character(body, accent, hair)

    def pixel(x, y):
        cell, cx = divmod(x, w)
        eyes = BLINK_EYES[cell]
        for ex in (40, 56):
            dx, dy = abs(cx + 0.5 - ex), y + 0.5 - 37
            if eyes == "open" and (dx / 2.5) ** 2 + (dy / 3.5) ** 2 <= 1:
                return (40, 30, 50, 255)
            if eyes == "half" and dx <= 2.5 and 0 <= dy <= 2.5:
                return (40, 30, 50, 255)
            if eyes == "shut" and dx <= 3 and 2 <= dy <= 3:
                return (40, 30, 50, 255)
        return figure(cx, y)

    return w * BLINK_CELLS, h, pixel


def cursor(x, y, w=40, h=48):
    """The pointer: a pale gold arrow with a dark rim on transparent ground. The game draws the picture's middle at
    the pointer, so the arrow's tip is there and the arrow fills the lower right quarter."""
    x, y = x - w // 2, y - h // 2

    def inside(px, py):
        return 0 <= px and 0 <= py < 20 and px <= 0.72 * py and py <= 19 - 0.3 * px
    if not inside(x, y):
        return (0, 0, 0, 0)
    if not all(inside(x + dx, y + dy) for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1))):
        return (50, 30, 40, 255)
    return (255, 222, 130, 255)


SKY_W, SKY_H = 1280, 448  # the meadow's open sky at the game's 1280 x 720


def sky(x, y):
    """The evening sky down to the meadow's horizon, with a pale sun and soft clouds; x wraps around."""
    colour = evening(y, SKY_H)
    if (x - 280) ** 2 + (y - SKY_H + 72) ** 2 <= 56 ** 2:
        colour = (255, 236, 190)
    # Clouds: a sum of waves whose periods divide the width, so the picture tiles without a seam.
    phase = 2 * math.pi * x / SKY_W
    puff = (math.sin(3 * phase + y / 40.0) + 0.6 * math.sin(7 * phase - y / 25.0) + 0.4 * math.sin(13 * phase))
    band = math.exp(-((y - 150) / 60.0) ** 2) + 0.7 * math.exp(-((y - 300) / 40.0) ** 2)
    cover = max(0.0, min(1.0, (puff * band - 0.45) * 1.6))
    return mix(colour, (225, 220, 240), cover * 0.75) + (255,)


def ripple(x, y, w=128, h=24):
    """The ring of small waves around the 3D lantern where it sits on the water: two thin pale ellipses on
    transparent ground (solid, so nothing of them mixes with the water into grey)."""
    u, v = (x + 0.5 - w / 2) / (w / 2), (y + 0.5 - h / 2) / (h / 2)
    d = math.hypot(u, v)
    if 0.86 <= d <= 1.0:
        return (170, 200, 240, 255)
    if 0.62 <= d <= 0.72:
        return (120, 150, 210, 255)
    return (0, 0, 0, 0)


def mouth(opening):
    """Tomas's mouth, 12 x 8 on transparent ground: a dark line when closed, a rounder dark red opening when open."""
    def pixel(x, y):
        dx, dy = (x + 0.5 - 6) / 5.0, (y + 0.5 - 4)
        if opening == 0:
            return (90, 40, 40, 255) if abs(dy) <= 1 and abs(dx) <= 1 else (0, 0, 0, 0)
        if dx * dx + (dy / opening) ** 2 <= 1:
            return (120, 30, 40, 255) if dx * dx + (dy / opening) ** 2 <= 0.5 else (90, 40, 40, 255)
        return (0, 0, 0, 0)
    return pixel


def petal(x, y, w=14, h=10):
    """A blossom petal, 14 x 10 on transparent ground: a pale pink oval, lighter toward its tip, with a soft rim."""
    dx, dy = (x + 0.5 - w / 2) / (w / 2), (y + 0.5 - h / 2) / (h / 2)
    d = dx * dx + dy * dy
    if d > 1:
        return (0, 0, 0, 0)
    colour = mix((240, 170, 200), (255, 225, 238), (dx + 1) / 2)
    return colour + (255 if d < 0.7 else 150,)


def frame(x, y, w=48, h=48, radius=18):
    """The dialogue box's frame: the corners, rim and fill of a translucent dark blue panel; drawn as a nine-patch
    cut at 20 and 28 on both axes, so the rounded corners keep their size at any box size."""
    dx = max(radius - x, 0, x - (w - 1 - radius))
    dy = max(radius - y, 0, y - (h - 1 - radius))
    d = (dx * dx + dy * dy) ** 0.5
    if d > radius:
        return (0, 0, 0, 0)
    if d > radius - 2 or x < 2 or y < 2 or x >= w - 2 or y >= h - 2:
        return (200, 210, 240, 230)
    return (16, 24, 48, 190)


# The river runs across the picture well above the dialogue box, between a far bank and the near bank where the
# characters stand; its top and bottom edge in game pixels.
def water_top(u):
    return 330 + 8 * math.sin(u / 150.0)


def water_bottom(u):
    return 448 + 10 * math.sin(u / 210.0 + 1.3)


# The lanterns painted on the water, each a little way out from the far bank; none where the sample's 3D lantern
# floats (at 700 across) or a figure stands.
RIVER_LANTERNS = tuple((lx, water_top(lx) + 40) for lx in (110, 250, 1070, 1210))
LANTERN_LIGHT = (255, 200, 90)


def river_pixel():
    """The river's pixels with its lanterns laid over the water: small warm squares, each in a warm glow that ends
    at its rim. A faint glow would mix the blue water and the orange light into grey, so the glow stays mostly light
    out to its rim, and its rim is not smoothed (each pixel is the glow's or the water's, by its middle)."""
    base = smooth(river)

    def pixel(x, y):
        c = base(x, y)
        u, v = x + 0.5, y + 0.5
        for lx, ly in RIVER_LANTERNS:
            if abs(u - lx) <= 10 and abs(v - ly) <= 10:
                return LANTERN_LIGHT + (255,)
            d = math.hypot(u - lx, v - ly)
            if d <= 26:
                return mix(c, (255, 170, 70), 0.9 - 0.3 * d / 26) + (255,)
        return c
    return pixel


def river(u, v):
    """Dusk over a river (river_pixel lays its floating lanterns over it); the near bank, where the characters
    stand, runs along the bottom of the picture, with a sandy rim at the water."""
    horizon = 300
    if v < horizon:
        sky = mix((30, 30, 80), (200, 110, 110), v / horizon)
        if v > horizon - 40 - 24 * math.sin(u / 68.0):
            sky = mix(sky, (40, 50, 70), 0.8)
        return sky + (255,)
    top, bottom = water_top(u), water_bottom(u)
    if v < top:
        return mix((40, 80, 50), (35, 70, 45), (v - horizon) / (top - horizon)) + (255,)
    if v < bottom:
        t = (v - top) / (bottom - top)
        return mix((40, 60, 120), (28, 48, 104), t) + (255,)
    if v < bottom + 10:
        return (150, 140, 105, 255)
    t = (v - bottom) / (GAME_H - bottom)
    return mix((60, 105, 60), (35, 70, 40), t) + (255,)


def star_field(count=260, seed=7):
    """The hill's stars: pixel -> brightness, small soft dots at fixed pseudo-random places."""
    rng = random.Random(seed)
    stars = {}
    for _ in range(count):
        sx, sy, size = rng.uniform(0, GAME_W), rng.uniform(0, 520), rng.choice((0.8, 1.0, 1.2, 1.8))
        for x in range(int(sx - 3), int(sx + 4)):
            for y in range(int(sy - 3), int(sy + 4)):
                d = math.hypot(x + 0.5 - sx, y + 0.5 - sy)
                if d < size + 1:
                    stars[(x, y)] = max(stars.get((x, y), 0.0), min(1.0, size + 1 - d))
    return stars


STARS = star_field()


def hill_ridge(u):
    return GAME_H * 0.7 - 120 * math.exp(-((u - GAME_W * 0.6) / 280.0) ** 2)


def hill(u, v):
    """A hilltop under a night sky with a crescent moon (the stars are laid over it by hill_pixel)."""
    ridge = hill_ridge(u)
    if v < ridge:
        sky = mix((8, 10, 35), (40, 40, 90), v / ridge)
        if (u - 1060) ** 2 + (v - 110) ** 2 <= 30 ** 2 and (u - 1074) ** 2 + (v - 100) ** 2 > 27 ** 2:
            sky = (245, 240, 210)
        return sky + (255,)
    return mix((30, 50, 40), (15, 30, 25), (v - ridge) / (GAME_H - ridge + 1)) + (255,)


def hill_pixel():
    base = smooth(hill)

    def pixel(x, y):
        c = base(x, y)
        light = STARS.get((x, y))
        if light and y < hill_ridge(x + 0.5) - 2 and (x - 1060) ** 2 + (y - 110) ** 2 > 36 ** 2:
            return mix(c, (250, 250, 230), light) + (255,)
        return c
    return pixel


def panel(x, y, w=760, h=520, radius=20):
    """The screens' panel: opaque dark blue (nothing behind it shows through), with a light rim and rounded
    corners."""
    dx = max(radius - x, 0, x - (w - 1 - radius))
    dy = max(radius - y, 0, y - (h - 1 - radius))
    d = (dx * dx + dy * dy) ** 0.5
    if d > radius:
        return (0, 0, 0, 0)
    if d > radius - 2 or x < 2 or y < 2 or x >= w - 2 or y >= h - 2:
        return (200, 210, 240, 255)
    return (16, 24, 48, 255)


def track(x, y, w=400, h=8):
    return (120, 130, 170, 255) if 1 <= y <= h - 2 else (200, 210, 240, 255)


def knob(x, y, r=14):
    d = ((x - r + 0.5) ** 2 + (y - r + 0.5) ** 2) ** 0.5
    if d > r:
        return (0, 0, 0, 0)
    return (240, 230, 200, 255) if d < r - 2 else (90, 70, 40, 255)


def knob_lit(x, y, r=14):
    d = ((x - r + 0.5) ** 2 + (y - r + 0.5) ** 2) ** 0.5
    if d > r:
        return (0, 0, 0, 0)
    return (255, 220, 140, 255) if d < r - 2 else (90, 70, 40, 255)


def empty_slot(x, y, w=320, h=180):
    """An empty save slot's picture: a dim frame, shown at half size."""
    if x < 4 or y < 4 or x >= w - 4 or y >= h - 4:
        return (200, 210, 240, 200)
    return (40, 48, 72, 200)


def button(fill, rim, w, h, radius=10):
    """A rounded button face: the fill with a rim, transparent outside the corners."""
    def pixel(x, y):
        dx = max(radius - x, 0, x - (w - 1 - radius))
        dy = max(radius - y, 0, y - (h - 1 - radius))
        d = (dx * dx + dy * dy) ** 0.5
        if d > radius:
            return (0, 0, 0, 0)
        if d > radius - 2 or x < 2 or y < 2 or x >= w - 2 or y >= h - 2:
            return rim + (255,)
        return mix(fill, tuple(c * 0.8 for c in fill), y / h) + (235,)
    return pixel


def voice_button(fill, rim, size=32):
    """The backlog's voice-replay button: a round face with a light play triangle, transparent around it."""
    r = size / 2

    def pixel(x, y):
        d = ((x + 0.5 - r) ** 2 + (y + 0.5 - r) ** 2) ** 0.5
        if d > r:
            return (0, 0, 0, 0)
        if d > r - 2:
            return rim + (255,)
        # The triangle points right: its left edge at 0.38 of the face, its tip at 0.72.
        u = (x + 0.5) / size
        v = abs((y + 0.5) / size - 0.5)
        if 0.38 <= u <= 0.72 and v <= (0.72 - u) * 0.6:
            return (250, 245, 235, 255)
        return fill + (235,)
    return pixel


# Button faces: idle, under the pointer, pressed.
BUTTON_STATES = (("idle", (40, 56, 100), (170, 185, 225)), ("hover", (70, 100, 170), (255, 225, 150)),
                 ("press", (110, 80, 40), (255, 225, 150)))


def main():
    write_png("meadow.png", GAME_W, GAME_H, meadow_pixel())
    write_png("meadow_open.png", GAME_W, GAME_H, meadow_pixel(open_sky=True))
    write_png("sky.png", SKY_W, SKY_H, sky)
    for name, opening in (("closed", 0), ("half", 1.6), ("open", 3.4)):
        write_png(f"tomas_mouth_{name}.png", 12, 8, mouth(opening))
    write_png("dialogue_frame.png", 48, 48, frame)
    write_png("petal.png", 14, 10, petal)
    write_png("river.png", GAME_W, GAME_H, river_pixel())
    write_png("ripple.png", 128, 24, ripple)
    write_png("hill.png", GAME_W, GAME_H, hill_pixel())
    write_png("panel.png", 760, 420, lambda x, y: panel(x, y, 760, 420))
    write_png("log_panel.png", 1100, 444, lambda x, y: panel(x, y, 1100, 444))
    write_png("track.png", 400, 8, track)
    write_png("knob.png", 28, 28, knob)
    write_png("knob_lit.png", 28, 28, knob_lit)
    write_png("slot_empty.png", 320, 180, empty_slot)
    for state, fill, rim in BUTTON_STATES:
        write_png(f"choice_{state}.png", 240, 60, button(fill, rim, 240, 60))
        write_png(f"hud_{state}.png", 110, 40, button(fill, rim, 110, 40, 8))
        write_png(f"voice_{state}.png", 32, 32, voice_button(fill, rim))
    for name, colours in (("mira.png", ((200, 60, 70), (90, 40, 60), (60, 40, 30))),
                          ("tomas.png", ((60, 110, 190), (40, 50, 80), (200, 170, 60)))):
        w, h, pixel = character(*colours)
        write_png(name, w, h, pixel)
    w, h, pixel = blinking((200, 60, 70), (90, 40, 60), (60, 40, 30))
    write_png("mira_blink.png", w, h, pixel)
    write_png("cursor.png", 40, 48, cursor)


if __name__ == "__main__":
    main()
