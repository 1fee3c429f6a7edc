#!/usr/bin/env python3
"""Draws the demo game's pictures and renders its sounds, voices and movie into demo/content/.

Everything is made here from shapes, gradients, synthesised tones and speech, so the demo carries nothing of anyone
else's. Pictures need only Python 3; sounds need sox, voices espeak-ng and the movie the ffmpeg command (Debian:
`apt-get install sox espeak-ng ffmpeg`). Run from anywhere: `python3 tools/demo-assets/make_assets.py [--no-media]`.
The scenes' key colours are listed in tools/demo-assets/README.md: the playthrough test checks them.
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CONTENT = os.path.join(ROOT, "demo", "content")
W, H = 1280, 720


# ---------------------------------------------------------------------------------------------------------- canvas

class Canvas:
    """An RGBA picture kept as one bytearray per row."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        row = bytes(fill) * w
        self.rows = [bytearray(row) for _ in range(h)]

    def span(self, y, x0, x1, c):
        """Paints pixels x0..x1-1 of row y with c, blending by c's alpha."""
        if y < 0 or y >= self.h:
            return
        x0, x1 = max(0, int(x0)), min(self.w, int(x1))
        if x1 <= x0:
            return
        r, g, b, a = c
        row = self.rows[y]
        if a >= 255:
            row[x0 * 4:x1 * 4] = bytes((r, g, b, 255)) * (x1 - x0)
            return
        for x in range(x0, x1):
            i = x * 4
            da = row[i + 3]
            oa = a + da * (255 - a) // 255
            if oa == 0:
                continue
            for k, s in enumerate((r, g, b)):
                row[i + k] = (s * a + row[i + k] * da * (255 - a) // 255) // oa
            row[i + 3] = oa

    def rect(self, x, y, w, h, c):
        for yy in range(int(y), int(y + h)):
            self.span(yy, x, x + w, c)

    def vgradient(self, y0, y1, top, bottom):
        for y in range(int(y0), int(y1)):
            t = (y - y0) / max(1, (y1 - y0 - 1))
            c = tuple(round(top[k] + (bottom[k] - top[k]) * t) for k in range(3)) + (255,)
            self.span(y, 0, self.w, c)

    def ellipse(self, cx, cy, rx, ry, c):
        for y in range(int(cy - ry), int(cy + ry) + 1):
            d = (y + 0.5 - cy) / ry
            if abs(d) > 1:
                continue
            half = rx * math.sqrt(1 - d * d)
            self.span(y, round(cx - half), round(cx + half), c)

    def polygon(self, points, c):
        """Fills a polygon by its even-odd crossings, one row at a time."""
        ys = [p[1] for p in points]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            yc = y + 0.5
            xs = []
            n = len(points)
            for i in range(n):
                (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                self.span(y, round(xs[i]), round(xs[i + 1]), c)

    def round_rect(self, x, y, w, h, r, c):
        for yy in range(int(y), int(y + h)):
            dy = 0
            if yy < y + r:
                dy = y + r - yy - 0.5
            elif yy >= y + h - r:
                dy = yy + 0.5 - (y + h - r)
            inset = r - math.sqrt(max(0, r * r - dy * dy)) if dy > 0 else 0
            self.span(yy, round(x + inset), round(x + w - inset), c)

    def text(self, s, x, y, scale, c):
        """Block capitals of the 5 x 7 font below, `scale` pixels a dot."""
        for ch in s:
            glyph = FONT.get(ch.upper(), FONT["?"])
            for gy, bits in enumerate(glyph):
                for gx in range(5):
                    if bits & (0x10 >> gx):
                        self.rect(x + gx * scale, y + gy * scale, scale, scale, c)
            x += 6 * scale

    def save(self, path):
        raw = b"".join(b"\x00" + bytes(r) for r in self.rows)
        chunk = lambda tag, data: (struct.pack(">I", len(data)) + tag + data
                                   + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png)


def text_width(s, scale):
    return len(s) * 6 * scale - scale


FONT = {
    "A": (0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11), "B": (0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E),
    "C": (0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E), "D": (0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E),
    "E": (0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F), "F": (0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10),
    "G": (0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F), "H": (0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11),
    "I": (0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E), "J": (0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C),
    "K": (0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11), "L": (0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F),
    "M": (0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11), "N": (0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11),
    "O": (0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E), "P": (0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10),
    "Q": (0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D), "R": (0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11),
    "S": (0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E), "T": (0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04),
    "U": (0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E), "V": (0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04),
    "W": (0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A), "X": (0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11),
    "Y": (0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04), "Z": (0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F),
    "0": (0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E), "1": (0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E),
    "2": (0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F), "3": (0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E),
    "4": (0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02), "5": (0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E),
    "6": (0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E), "7": (0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08),
    "8": (0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E), "9": (0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C),
    " ": (0, 0, 0, 0, 0, 0, 0), "-": (0, 0, 0, 0x1F, 0, 0, 0), ".": (0, 0, 0, 0, 0, 0x0C, 0x0C),
    "?": (0x0E, 0x11, 0x01, 0x02, 0x04, 0, 0x04), "!": (0x04, 0x04, 0x04, 0x04, 0x04, 0, 0x04),
    "'": (0x04, 0x04, 0x08, 0, 0, 0, 0),
}


# ------------------------------------------------------------------------------------------------------- pictures
# Key colours (the playthrough test samples these): keep them in step with README.md.
HARBOR_SKY, HARBOR_SEA = (240, 160, 80), (30, 74, 90)
LIBRARY_WALL = (107, 74, 47)
LAMP_GLOW = (245, 215, 110)
SHORE_SKY, SHORE_SAND = (156, 200, 232), (232, 213, 160)
NIGHT_TOP, NIGHT_BOTTOM = (16, 24, 56), (40, 48, 96)
TITLE_TOP, TITLE_BOTTOM = (12, 16, 40), (60, 36, 88)


def background_title():
    c = Canvas(W, H)
    c.vgradient(0, H, TITLE_TOP, TITLE_BOTTOM)
    for i in range(60):  # stars from a fixed pattern
        x, y = (i * 733) % W, (i * 397) % 420
        c.rect(x, y, 2, 2, (230, 230, 255, 200))
    c.polygon([(900, 720), (930, 330), (990, 330), (1020, 720)], (20, 20, 30, 255))  # the lighthouse
    c.rect(915, 300, 90, 40, (30, 30, 40, 255))
    c.ellipse(960, 320, 22, 16, (255, 230, 140, 255))
    c.polygon([(960, 312), (0, 180), (0, 300), (960, 328)], (255, 230, 140, 60))  # its beam
    c.rect(0, 620, W, 100, (10, 14, 30, 255))
    return c


def background_harbor():
    c = Canvas(W, H)
    c.vgradient(0, 430, HARBOR_SKY, (230, 120, 110))
    c.rect(0, 430, W, H - 430, HARBOR_SEA + (255,))
    c.ellipse(300, 400, 70, 70, (255, 220, 150, 255))  # the setting sun behind the sea line
    c.rect(0, 430, W, H - 430, HARBOR_SEA + (255,))
    for y in range(450, H, 24):
        c.rect((y * 37) % 900 + 100, y, 160, 3, (70, 120, 140, 255))
    c.rect(820, 470, 460, 40, (90, 60, 40, 255))  # the pier
    for x in range(840, 1280, 90):
        c.rect(x, 510, 14, 210, (70, 46, 30, 255))
    return c


def background_library():
    c = Canvas(W, H)
    c.rect(0, 0, W, H, LIBRARY_WALL + (255,))
    colours = [(150, 40, 40), (40, 90, 140), (200, 160, 60), (60, 110, 60), (120, 70, 130)]
    for shelf in range(3):
        y = 120 + shelf * 160
        c.rect(760, y + 120, 460, 16, (70, 46, 28, 255))
        for i in range(18):
            col = colours[(i * 7 + shelf) % len(colours)]
            c.rect(770 + i * 25, y + 30 + (i % 3) * 10, 20, 90 - (i % 3) * 10, col + (255,))
    c.rect(0, 600, W, 120, (70, 46, 28, 255))  # the floor
    c.rect(80, 160, 260, 300, (200, 210, 230, 255))  # a window on the night
    c.rect(205, 160, 10, 300, (70, 46, 28, 255))
    return c


def background_lamp():
    c = Canvas(W, H)
    c.vgradient(0, H, (120, 90, 40), (60, 40, 20))
    for r, a in ((420, 90), (320, 140), (220, 200), (140, 255)):
        c.ellipse(640, 330, r, r * 0.8, LAMP_GLOW + (a,))
    for x in range(60, W, 240):
        c.rect(x, 40, 12, 640, (50, 36, 20, 255))  # window frames of the lamp room
    return c


def background_shore():
    c = Canvas(W, H)
    c.vgradient(0, 380, SHORE_SKY, (200, 225, 240))
    c.rect(0, 380, W, 180, (58, 124, 165, 255))
    c.rect(0, 560, W, 160, SHORE_SAND + (255,))
    for x in range(0, W, 64):
        c.ellipse(x + 32, 562, 40, 8, (240, 240, 240, 255))  # surf
    return c


def background_night():
    c = Canvas(W, H)
    c.vgradient(0, H, NIGHT_TOP, NIGHT_BOTTOM)
    for i in range(90):
        x, y = (i * 577) % W, (i * 251) % 500
        c.rect(x, y, 2, 2, (240, 240, 255, 220))
    c.ellipse(1000, 150, 60, 60, (240, 240, 216, 255))
    c.ellipse(1020, 140, 54, 54, NIGHT_TOP + (255,))  # a crescent
    c.rect(0, 640, W, 80, (8, 10, 24, 255))
    return c


def character(coat, hair, smile):
    c = Canvas(360, 600)
    skin = (242, 210, 182, 255)
    c.polygon([(90, 600), (120, 260), (240, 260), (270, 600)], coat + (255,))  # body
    c.rect(160, 220, 40, 50, skin)  # neck
    c.ellipse(180, 160, 80, 92, hair + (255,))  # hair behind the face
    c.ellipse(180, 172, 64, 74, skin)  # face
    c.ellipse(180, 112, 66, 30, hair + (255,))  # fringe
    for ex in (150, 210):
        c.ellipse(ex, 170, 8, 11 if not smile else 4, (40, 30, 40, 255))
    if smile:
        c.polygon([(155, 205), (205, 205), (180, 222)], (190, 80, 90, 255))
        for cx in (132, 228):
            c.ellipse(cx, 195, 12, 6, (240, 150, 150, 160))
    else:
        c.rect(165, 210, 30, 4, (150, 70, 80, 255))
    c.polygon([(120, 260), (60, 440), (90, 450), (140, 300)], coat + (255,))  # arms
    c.polygon([(240, 260), (300, 440), (270, 450), (220, 300)], coat + (255,))
    return c


def mask_wipe():
    c = Canvas(W, H)
    for y in range(H):
        row = c.rows[y]
        for x in range(W):
            v = x * 255 // (W - 1)
            row[x * 4:x * 4 + 4] = bytes((v, v, v, 255))
    return c


def mask_radial():
    c = Canvas(W, H)
    rmax = math.hypot(W / 2, H / 2)
    for y in range(H):
        row = c.rows[y]
        for x in range(W):
            v = min(255, int(math.hypot(x - W / 2, y - H / 2) * 255 / rmax))
            row[x * 4:x * 4 + 4] = bytes((v, v, v, 255))
    return c


def cube_face(n):
    """The walls, ceiling and floor of the lamp room, seen from inside: the cube turns the view around."""
    size = 512
    wood, dark = (92, 62, 36), (60, 40, 22)
    c = Canvas(size, size, wood + (255,))
    if n <= 4:  # a wall with a window on the sea at dusk
        c.rect(64, 80, 384, 300, (30, 20, 12, 255))
        c.vgradient(88, 300, (240, 160, 80), (230, 120, 110))
        for y in range(300, 372):
            c.span(y, 72, 440, (30, 74, 90, 255))
        c.rect(72, 88, 368, 0, (0, 0, 0, 0))
        for x in (72, 250, 432):
            c.rect(x, 88, 8, 284, (30, 20, 12, 255))
        if n == 2:  # the far harbour's lights
            for x in range(120, 420, 40):
                c.rect(x, 296, 6, 6, (255, 230, 140, 255))
        if n == 3:  # the moon rising
            c.ellipse(340, 170, 26, 26, (240, 240, 216, 255))
        c.rect(0, 420, size, 92, dark + (255,))
    elif n == 5:  # the ceiling, lit by the lamp below
        for r, a in ((250, 80), (170, 140), (90, 220)):
            c.ellipse(256, 256, r, r, (245, 215, 110, a))
    else:  # the floor's boards
        for x in range(0, size, 64):
            c.rect(x, 0, 4, size, dark + (255,))
    return c


def button(label, over):
    c = Canvas(420, 64)
    fill = (250, 230, 170, 235) if over else (20, 24, 48, 200)
    ink = (30, 24, 16, 255) if over else (235, 235, 245, 255)
    c.round_rect(0, 0, 420, 64, 16, (255, 255, 255, 255) if over else (180, 190, 220, 255))
    c.round_rect(3, 3, 414, 58, 13, fill)
    scale = 4 if text_width(label, 4) <= 380 else 3
    c.text(label, (420 - text_width(label, scale)) // 2, (64 - 7 * scale) // 2, scale, ink)
    return c


def text_box():
    c = Canvas(1160, 200)
    c.round_rect(0, 0, 1160, 200, 20, (200, 210, 240, 230))
    c.round_rect(4, 4, 1152, 192, 17, (14, 18, 40, 210))
    return c


def name_plate():
    c = Canvas(220, 44)
    c.round_rect(0, 0, 220, 44, 12, (250, 230, 170, 240))
    return c


def icon(n, frames, kind):
    c = Canvas(24, 24)
    phase = n / frames
    if kind == "line":  # a bouncing caret
        dy = round(4 * math.sin(phase * 2 * math.pi))
        c.polygon([(4, 8 + dy), (20, 8 + dy), (12, 18 + dy)], (250, 230, 170, 255))
    elif kind == "page":  # a pulsing square
        s = 6 + round(3 * math.sin(phase * 2 * math.pi))
        c.rect(12 - s, 12 - s, 2 * s, 2 * s, (250, 230, 170, 255))
    elif kind == "auto":  # a turning dot
        a = phase * 2 * math.pi
        c.ellipse(12 + 7 * math.cos(a), 12 + 7 * math.sin(a), 4, 4, (170, 230, 250, 255))
    else:  # the voice replay mark
        c.polygon([(4, 9), (9, 9), (15, 4), (15, 20), (9, 15), (4, 15)], (250, 230, 170, 255))
    return c


def pictures():
    img = lambda name: os.path.join(CONTENT, "image", name)
    for name, make in (("bg_title.png", background_title), ("bg_harbor.png", background_harbor),
                       ("bg_library.png", background_library), ("bg_lamp.png", background_lamp),
                       ("bg_shore.png", background_shore), ("bg_night.png", background_night),
                       ("mask_wipe.png", mask_wipe), ("mask_radial.png", mask_radial)):
        make().save(img(name))
    character((58, 110, 165), (42, 32, 48), False).save(img("aoi_normal.png"))
    character((58, 110, 165), (42, 32, 48), True).save(img("aoi_smile.png"))
    character((217, 130, 43), (90, 58, 34), False).save(img("ren_normal.png"))
    text_box().save(img("textbox.png"))
    name_plate().save(img("nameplate.png"))
    for i in range(1, 7):
        cube_face(i).save(img("cube_%d.png" % i))
    labels = {"start": "START", "load": "LOAD", "quit": "QUIT", "climb": "CLIMB THE LIGHTHOUSE",
              "shore": "WALK THE SHORE", "save": "SAVE", "backlog": "BACKLOG", "back": "RETURN",
              "title": "TITLE", "auto": "AUTO", "slot1": "SLOT 1", "slot2": "SLOT 2", "slot3": "SLOT 3"}
    for key, label in labels.items():
        button(label, False).save(img("btn_%s_usual.png" % key))
        button(label, True).save(img("btn_%s_over.png" % key))
    knob = Canvas(24, 48)
    knob.round_rect(0, 0, 24, 48, 8, (250, 230, 170, 255))
    knob.save(img("knob.png"))
    for kind, frames in (("line", 8), ("page", 8), ("auto", 8), ("voice", 1)):
        prefix = "backlog_voice" if kind == "voice" else "wait_" + kind
        for n in range(1, frames + 1):
            icon(n - 1, frames, kind).save(os.path.join(CONTENT, "icon", "%s%02d.png" % (prefix, n)))


# ---------------------------------------------------------------------------------------------------------- media
VOICES = {  # file: (espeak voice, text)
    "aoi_001": ("en-gb+f3", "The lamp has to be lit before the tide turns."),
    "aoi_002": ("en-gb+f3", "You came all this way for a light you have never seen?"),
    "ren_001": ("en-us+m3", "I followed it across three harbours."),
    "aoi_003": ("ja+f3", "灯りは、海の道しるべです。"),
    "ren_002": ("en-us+m3", "Then show me where it begins."),
    "aoi_004": ("en-gb+f3", "Thank you for staying until the morning."),
}


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def media():
    for tool in ("sox", "espeak-ng", "ffmpeg"):
        if shutil.which(tool) is None:
            sys.exit("make_assets: %s is missing (apt-get install sox espeak-ng ffmpeg)" % tool)
    sound = lambda *p: os.path.join(CONTENT, "sound", *p)
    os.makedirs(sound(), exist_ok=True)
    os.makedirs(os.path.join(CONTENT, "voice"), exist_ok=True)
    os.makedirs(os.path.join(CONTENT, "movie"), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        # Music: slow chords of sine and triangle tones, eight seconds that loop.
        chords = {"bgm_title": ("A3", "C4", "E4", "F3", "A3", "C4", "G3", "B3", "D4", "E3", "G3", "B3"),
                  "bgm_harbor": ("D3", "F#3", "A3", "G3", "B3", "D4", "A3", "C#4", "E4", "D3", "F#3", "A3")}
        for name, notes in chords.items():
            parts = []
            for i in range(0, len(notes), 3):
                part = os.path.join(tmp, "%s_%d.wav" % (name, i))
                run("sox", "-n", "-r", "44100", "-c", "2", part, "synth", "2", "sine", notes[i],
                    "triangle", notes[i + 1], "sine", notes[i + 2], "fade", "q", "0.3", "2", "0.5", "vol", "0.4")
                parts.append(part)
            wav = os.path.join(tmp, name + ".wav")
            run("sox", *parts, wav)
            run("ffmpeg", "-y", "-i", wav, "-c:a", "libvorbis", "-q:a", "2", sound(name + ".ogg"))
        # Sound effects: a chime and the wash of a wave.
        chime = os.path.join(tmp, "chime.wav")
        run("sox", "-n", "-r", "44100", "-c", "2", chime, "synth", "1.2", "pluck", "E5", "fade", "0", "1.2", "1")
        run("ffmpeg", "-y", "-i", chime, "-c:a", "libvorbis", "-q:a", "2", sound("se_chime.ogg"))
        wave = os.path.join(tmp, "wave.wav")
        run("sox", "-n", "-r", "44100", "-c", "2", wave, "synth", "2.5", "brownnoise", "fade", "h", "0.8", "2.5",
            "1.2", "vol", "0.5")
        run("ffmpeg", "-y", "-i", wave, "-c:a", "libvorbis", "-q:a", "2", sound("se_wave.ogg"))
        # Voices.
        for name, (voice, line) in VOICES.items():
            wav = os.path.join(tmp, name + ".wav")
            run("espeak-ng", "-v", voice, "-s", "150", "-w", wav, line)
            run("ffmpeg", "-y", "-i", wav, "-ac", "1", "-c:a", "libvorbis", "-q:a", "2",
                os.path.join(CONTENT, "voice", name + ".ogg"))
        # The interlude: three seconds of a lamp flaring up, 640 x 360 at 24 frames a second, with a rising tone.
        # Each second has its own backdrop colour (red, green, blue) so a capture tells which part plays.
        tone = os.path.join(tmp, "tone.wav")
        run("sox", "-n", "-r", "44100", "-c", "2", tone, "synth", "3", "sine", "220-660", "fade", "0.2", "3", "0.5",
            "vol", "0.5")
        run("ffmpeg", "-y", "-f", "lavfi", "-i",
            "color=c=0x501010:s=640x360:r=24:d=1[a];color=c=0x105010:s=640x360:r=24:d=1[b];"
            "color=c=0x101050:s=640x360:r=24:d=1[c];[a][b][c]concat=n=3:v=1:a=0,"
            "drawbox=x='320-20*t-10':y='180-20*t-10':w='40*t+20':h='40*t+20':color=0xF5D76E:t=fill",
            "-i", tone, "-c:v", "libvpx", "-b:v", "400k", "-pix_fmt", "yuv420p", "-c:a", "libvorbis", "-q:a", "1",
            "-shortest", os.path.join(CONTENT, "movie", "interlude.webm"))


if __name__ == "__main__":
    pictures()
    if "--no-media" not in sys.argv:
        media()
    print("make_assets: wrote the demo's content under", CONTENT)
