#!/usr/bin/python3
"""Draws and synthesises every picture and sound of the game from code.

Nothing here is hand-painted or sampled: backgrounds, characters, puzzle illustrations and their
answer pictures, title pictures, UI parts, sound effects and music are all made by this script,
so anyone can regenerate them (Debian: python3-pil, python3-numpy; vorbis-tools for .ogg music,
otherwise the music is written as .wav).

It also makes a plain but tidy picture for every "sprite" named in assets/scenes/**/*.json and for
every image and sound named in content/nazotoki.json that it does not draw on purpose, so a name
that another screen starts to use resolves after the next run. Rerunnable; output is the same on
every run.

Usage: python3 tools/make_assets.py [--only ui,sound,...] [--list]
"""
import argparse
import glob
import io
import json
import math
import os
import random
import shutil
import subprocess
import sys
import wave
import zlib

try:
    import numpy as np
    from PIL import Image, ImageDraw, ImageFilter, ImageFont
except ImportError:
    # A python3 of its own (pyenv, a venv) may lack the Debian packages: use the system's.
    if (os.path.exists("/usr/bin/python3") and not os.environ.get("NZ_ASSETS_REEXEC")
            and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3")):
        os.environ["NZ_ASSETS_REEXEC"] = "1"
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("make_assets.py needs numpy and PIL (apt-get install python3-numpy python3-pil)")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")
CONTENT = os.path.join(ROOT, "content", "nazotoki.json")
SS = 2  # supersampling factor for smooth edges

FONT_SANS = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
FONT_SANS_R = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
FONT_SERIF = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc"

made = set()  # resource paths written on purpose by this run


def font(size, serif=False, regular=False):
    path = FONT_SERIF if serif else (FONT_SANS_R if regular else FONT_SANS)
    for p in (path, FONT_SANS, FONT_SANS_R):
        if os.path.exists(p):
            # index 0 of the collection is the Japanese face
            return ImageFont.truetype(p, size, index=0)
    return ImageFont.load_default()


# ------------------------------------------------------------------------------------------------
# Drawing helpers
# ------------------------------------------------------------------------------------------------
class Pic:
    """An RGBA picture drawn at SS times its size; coordinates are in final pixels."""

    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS, h * SS), bg)
        self.d = ImageDraw.Draw(self.img)

    def _s(self, pts):
        return [v * SS for v in pts]

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, width=1, r=0):
        box = self._s([x0, y0, x1, y1])
        if r:
            self.d.rounded_rectangle(box, radius=r * SS, fill=fill, outline=outline,
                                     width=int(width * SS))
        else:
            self.d.rectangle(box, fill=fill, outline=outline, width=int(width * SS))

    def ellipse(self, x0, y0, x1, y1, fill=None, outline=None, width=1):
        self.d.ellipse(self._s([x0, y0, x1, y1]), fill=fill, outline=outline, width=int(width * SS))

    def circle(self, cx, cy, r, **kw):
        self.ellipse(cx - r, cy - r, cx + r, cy + r, **kw)

    def poly(self, pts, fill=None, outline=None, width=1):
        flat = [v * SS for p in pts for v in p]
        self.d.polygon(flat, fill=fill, outline=outline)
        if outline and width > 1:
            self.d.line(flat + flat[:2], fill=outline, width=int(width * SS), joint="curve")

    def line(self, pts, fill, width=1):
        flat = [v * SS for p in pts for v in p]
        self.d.line(flat, fill=fill, width=max(1, int(width * SS)), joint="curve")

    def arc(self, x0, y0, x1, y1, start, end, fill, width=1):
        self.d.arc(self._s([x0, y0, x1, y1]), start, end, fill=fill, width=int(width * SS))

    def chord(self, x0, y0, x1, y1, start, end, fill):
        self.d.chord(self._s([x0, y0, x1, y1]), start, end, fill=fill)

    def pieslice(self, x0, y0, x1, y1, start, end, fill):
        self.d.pieslice(self._s([x0, y0, x1, y1]), start, end, fill=fill)

    def text(self, x, y, s, size, fill, serif=False, anchor="mm", stroke=0, stroke_fill=None,
             regular=False):
        self.d.text((x * SS, y * SS), s, font=font(size * SS, serif, regular), fill=fill,
                    anchor=anchor, stroke_width=int(stroke * SS), stroke_fill=stroke_fill)

    def paste(self, other, x, y):
        """Composites another Pic (or RGBA image at final scale) with its top-left at (x, y)."""
        im = other.img if isinstance(other, Pic) else other.resize(
            (other.width * SS, other.height * SS), Image.LANCZOS)
        self.img.alpha_composite(im, (int(x * SS), int(y * SS)))

    def vgrad(self, x0, y0, x1, y1, top, bottom):
        h = max(1, int((y1 - y0) * SS))
        w = max(1, int((x1 - x0) * SS))
        t = np.linspace(0, 1, h)[:, None, None]
        a = np.array(top + (255,) if len(top) == 3 else top, float)
        b = np.array(bottom + (255,) if len(bottom) == 3 else bottom, float)
        arr = (a * (1 - t) + b * t).repeat(w, axis=1).astype(np.uint8)
        self.img.alpha_composite(Image.fromarray(arr, "RGBA"), (int(x0 * SS), int(y0 * SS)))

    def overlay(self, color, alpha):
        layer = Image.new("RGBA", self.img.size, color + (alpha,))
        self.img.alpha_composite(layer)

    def blur_layer(self, draw_fn, radius):
        """Draws with draw_fn onto a separate layer, blurs it and composites it (glows, shadows)."""
        layer = Pic(self.w, self.h)
        draw_fn(layer)
        self.img.alpha_composite(layer.img.filter(ImageFilter.GaussianBlur(radius * SS)))

    def final(self):
        return self.img.resize((self.w, self.h), Image.LANCZOS)


def vivid_colour(img, box):
    """The most saturated colour inside box (x0, y0, x1, y1) of a final-size picture."""
    a = np.asarray(img.convert("RGB").crop(box)).reshape(-1, 3).astype(int)
    return tuple(int(v) for v in a[np.argmax(a.max(1) - a.min(1))])


def keep_colours(q, img, boxes):
    """The palette picture q of img with, for each box, img's most vivid colour there given an
    entry of its own (the least used one, whose few pixels move to their next nearest entry) and
    the box's pixels mapped to their nearest entry again. Only those pixels change."""
    pal = np.array(q.getpalette()[:768] + [0] * max(0, 768 - len(q.getpalette())), int).reshape(256, 3)
    counts = np.array(q.histogram()[:256], float)
    idx = np.array(q)
    src = np.asarray(img).astype(int)

    def nearest(rgb, allowed):
        d = ((rgb[:, None, :] - pal[None, allowed, :]) ** 2).sum(2)
        return np.array(allowed)[d.argmin(1)]

    for box in boxes:
        k = int(counts.argmin())
        counts[k] = np.inf
        pal[k] = vivid_colour(img, box)
        others = [i for i in range(256) if i != k]
        moved = idx == k
        if moved.any():
            idx[moved] = nearest(src[moved], others)
        x0, y0, x1, y1 = box
        sub = src[y0:y1, x0:x1].reshape(-1, 3)
        idx[y0:y1, x0:x1] = nearest(sub, list(range(256))).reshape(y1 - y0, x1 - x0)
    out = Image.fromarray(idx.astype(np.uint8), "P")
    out.putpalette([int(v) for v in pal.reshape(-1)])
    return out


def save_png(path, pic_or_img, border=None, opaque=False, keep=(), solid=False):
    """Saves assets/<path>.png; border (l, b, r, t) writes the nine-slice file beside it. keep
    lists boxes of an opaque picture whose most vivid colour its palette must hold: a small bright
    detail (the oven's green display) is too few pixels to earn a palette entry of its own and
    comes out grey. solid: a picture with alpha whose near-opaque pixels must be wholly opaque
    (the palette rounds 255 down)."""
    img = pic_or_img.final() if isinstance(pic_or_img, Pic) else pic_or_img
    if opaque:
        img = img.convert("RGB")
    full = os.path.join(ASSETS, path + ".png")
    os.makedirs(os.path.dirname(full), exist_ok=True)
    if img.mode == "RGBA":
        # Fewer colours keep the files small; alpha stays smooth.
        img = img.quantize(256, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE)
        if solid:
            pal = img.getpalette("RGBA")
            img.putpalette([255 if k % 4 == 3 and v >= 250 else v for k, v in enumerate(pal)], "RGBA")
    elif not opaque:
        pass
    else:
        q = img.quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.FLOYDSTEINBERG)
        img = keep_colours(q, img, keep) if keep else q
    img.save(full, optimize=True)
    bfile = os.path.join(ASSETS, path + ".border.json")
    if border:
        with open(bfile, "w") as f:
            json.dump({"border": list(border)}, f)
            f.write("\n")
    elif os.path.exists(bfile):
        os.remove(bfile)  # left by an earlier picture of that name that stretched
    made.add(path)


def shade(c, k):
    """Lighter (k > 1) or darker (k < 1) version of an RGB colour."""
    if k >= 1:
        return tuple(int(v + (255 - v) * (k - 1)) for v in c[:3])
    return tuple(int(v * k) for v in c[:3])


def crescent(p, cx, cy, r, fill, dx, dy, br):
    """A crescent: a disc of radius r with a disc of radius br at (cx+dx, cy+dy) bitten out, so
    whatever lies behind shows through the bite."""
    pad = 2
    x0, y0 = math.floor(cx - r - pad), math.floor(cy - r - pad)
    size = int(math.ceil(2 * r + 2 * pad)) + 1
    q = Pic(size, size)
    q.circle(cx - x0, cy - y0, r, fill=fill)
    bx, by = cx + dx - x0, cy + dy - y0
    q.d.ellipse(q._s([bx - br, by - br, bx + br, by + br]), fill=(0, 0, 0, 0))
    p.paste(q, x0, y0)


def rgba(c, a=255):
    return tuple(c[:3]) + (a,)


# ------------------------------------------------------------------------------------------------
# Room furniture shared by backgrounds and puzzles
# ------------------------------------------------------------------------------------------------
def room(p, wall=(120, 84, 70), floor=(90, 56, 40), horizon=None, wainscot=True, pattern=True):
    w, h = p.w, p.h
    hz = horizon if horizon is not None else int(h * 0.68)
    p.vgrad(0, 0, w, hz, shade(wall, 0.75), shade(wall, 1.05))
    if pattern:  # damask-like stripes
        for x in range(0, w, 50):
            p.rect(x + 22, 0, x + 28, hz, fill=rgba(shade(wall, 0.9), 90))
            for y in range(30, hz - 40, 90):
                p.ellipse(x - 6, y, x + 6, y + 16, fill=rgba(shade(wall, 1.15), 80))
    if wainscot:
        top = hz - int(h * 0.12)
        p.rect(0, top, w, hz, fill=shade(wall, 0.55))
        p.rect(0, top, w, top + 8, fill=shade(wall, 0.4))
        for x in range(20, w, 120):
            p.rect(x, top + 22, x + 90, hz - 16, outline=shade(wall, 0.42), width=3)
    p.vgrad(0, hz, w, h, shade(floor, 1.05), shade(floor, 0.6))
    for i in range(-8, 9):  # floorboards in perspective
        x0 = w / 2 + i * 60
        x1 = w / 2 + i * 200
        p.line([(x0, hz), (x1, h)], fill=rgba(shade(floor, 0.7), 160), width=2)
    p.rect(0, hz - 4, w, hz + 4, fill=shade(floor, 0.5))
    return hz


def window(p, x0, y0, x1, y1, night=True, rain=True, dawn=False, curtain=(150, 30, 40), seed=1):
    frame = (70, 45, 30)
    p.rect(x0 - 14, y0 - 14, x1 + 14, y1 + 14, fill=frame)
    if dawn:
        p.vgrad(x0, y0, x1, y1, (250, 190, 150), (250, 235, 200))
    elif night:
        p.vgrad(x0, y0, x1, y1, (16, 22, 48), (40, 52, 86))
    else:
        p.vgrad(x0, y0, x1, y1, (140, 190, 230), (210, 230, 245))
    if rain and not dawn:
        r = random.Random(seed)
        for _ in range(int((x1 - x0) * (y1 - y0) / 900)):
            x = r.uniform(x0, x1)
            y = r.uniform(y0, y1 - 20)
            p.line([(x, y), (x - 4, y + 18)], fill=(150, 170, 210, 150), width=1.5)
    mx, my = (x0 + x1) / 2, (y0 + y1) / 2
    p.rect(mx - 5, y0, mx + 5, y1, fill=frame)
    p.rect(x0, my - 5, x1, my + 5, fill=frame)
    if curtain:
        cw = (x1 - x0) * 0.22
        for side in (0, 1):
            cx = x0 - 20 if side == 0 else x1 + 20 - cw
            p.rect(cx, y0 - 30, cx + cw, y1 + 40, fill=curtain)
            for k in range(4):
                xx = cx + cw * (k + 0.5) / 4
                p.line([(xx, y0 - 30), (xx, y1 + 40)], fill=shade(curtain, 0.7), width=3)
        p.rect(x0 - 40, y0 - 44, x1 + 40, y0 - 26, fill=(120, 90, 40), r=6)


def bookshelf(p, x0, y0, x1, y1, rows=4, seed=3, wood=(92, 56, 32)):
    r = random.Random(seed)
    p.rect(x0, y0, x1, y1, fill=wood)
    inner = shade(wood, 0.45)
    rh = (y1 - y0 - 20) / rows
    for k in range(rows):
        ry0 = y0 + 10 + k * rh
        ry1 = ry0 + rh - 12
        p.rect(x0 + 10, ry0, x1 - 10, ry1, fill=inner)
        x = x0 + 14
        while x < x1 - 30:
            bw = r.randint(14, 30)
            bh = r.uniform(0.65, 0.95) * (ry1 - ry0)
            col = r.choice([(140, 40, 40), (40, 70, 120), (50, 100, 60), (150, 120, 60),
                            (90, 50, 90), (170, 150, 120), (60, 60, 70)])
            if x + bw > x1 - 12:
                break
            if r.random() < 0.08:  # a leaning book
                p.poly([(x, ry1), (x + bw, ry1), (x + bw + 12, ry1 - bh), (x + 12, ry1 - bh)],
                       fill=col)
                x += bw + 14
                continue
            p.rect(x, ry1 - bh, x + bw, ry1, fill=col)
            p.rect(x + 2, ry1 - bh + 8, x + bw - 2, ry1 - bh + 12, fill=shade(col, 1.5))
            x += bw + 1
        p.rect(x0 + 6, ry1, x1 - 6, ry1 + 12, fill=shade(wood, 1.15))


def clock_face(p, cx, cy, r, hour, minute, rim=(180, 140, 60), face=(245, 238, 220), cracked=False):
    p.circle(cx, cy, r + r * 0.14, fill=rim)
    p.circle(cx, cy, r, fill=face, outline=shade(rim, 0.6), width=2)
    for k in range(12):
        a = math.radians(k * 30)
        l0 = r * (0.78 if k % 3 else 0.68)
        p.line([(cx + math.sin(a) * l0, cy - math.cos(a) * l0),
                (cx + math.sin(a) * r * 0.9, cy - math.cos(a) * r * 0.9)],
               fill=(40, 30, 20), width=max(1.5, r * (0.05 if k % 3 else 0.08)))
    ha = math.radians((hour % 12 + minute / 60) * 30)
    ma = math.radians(minute * 6)
    p.line([(cx, cy), (cx + math.sin(ha) * r * 0.5, cy - math.cos(ha) * r * 0.5)],
           fill=(20, 20, 20), width=max(2, r * 0.09))
    p.line([(cx, cy), (cx + math.sin(ma) * r * 0.8, cy - math.cos(ma) * r * 0.8)],
           fill=(20, 20, 20), width=max(1.5, r * 0.05))
    p.circle(cx, cy, max(2, r * 0.07), fill=(20, 20, 20))
    if cracked:
        for a, l in ((20, 0.9), (150, 0.8), (250, 0.95), (310, 0.6)):
            ang = math.radians(a)
            mid = (cx + math.cos(ang) * r * l * 0.5 + 6, cy + math.sin(ang) * r * l * 0.5 - 4)
            p.line([(cx + 8, cy - 10), mid, (cx + math.cos(ang) * r * l, cy + math.sin(ang) * r * l)],
                   fill=(255, 255, 255, 230), width=2.5)


def portrait(p, x0, y0, x1, y1, kind, frame=(190, 150, 60)):
    """A framed painting: kind is 'man', 'woman' (the grandmother) or 'landscape'."""
    p.rect(x0 - 16, y0 - 16, x1 + 16, y1 + 16, fill=frame)
    p.rect(x0 - 6, y0 - 6, x1 + 6, y1 + 6, fill=shade(frame, 0.6))
    # The painting is drawn on a canvas of its own and laid into the frame, so nothing painted
    # spills over the frame.
    canvas = Pic(int(round(x1 - x0)), int(round(y1 - y0)))
    paint_portrait(canvas, kind)
    p.paste(canvas, x0, y0)


def paint_portrait(p, kind):
    x0, y0, x1, y1 = 0, 0, p.w, p.h
    cx = (x0 + x1) / 2
    w, h = x1 - x0, y1 - y0
    if kind == "landscape":
        p.vgrad(x0, y0, x1, y1, (90, 120, 160), (200, 190, 150))
        p.poly([(x0, y1 - h * 0.3), (x0 + w * 0.4, y0 + h * 0.35), (x0 + w * 0.7, y1 - h * 0.35),
                (x1, y0 + h * 0.5), (x1, y1), (x0, y1)], fill=(60, 90, 60))
        return
    bgc = (40, 50, 45) if kind == "man" else (70, 40, 50)
    p.vgrad(x0, y0, x1, y1, shade(bgc, 1.3), bgc)
    skin = (236, 200, 170)
    p.ellipse(cx - w * 0.42, y0 + h * 0.6, cx + w * 0.42, y1 + h * 0.3,
              fill=(30, 30, 40) if kind == "man" else (120, 60, 90))
    p.rect(cx - w * 0.07, y0 + h * 0.45, cx + w * 0.07, y0 + h * 0.65, fill=skin)
    p.ellipse(cx - w * 0.2, y0 + h * 0.18, cx + w * 0.2, y0 + h * 0.52, fill=skin)
    if kind == "man":
        p.chord(cx - w * 0.22, y0 + h * 0.14, cx + w * 0.22, y0 + h * 0.4, 180, 360, fill=(200, 200, 200))
        p.line([(cx - w * 0.1, y0 + h * 0.42), (cx + w * 0.1, y0 + h * 0.42)], fill=(200, 200, 200), width=5)
    else:
        p.ellipse(cx - w * 0.25, y0 + h * 0.1, cx + w * 0.25, y0 + h * 0.34, fill=(50, 40, 40))
        p.circle(cx, y0 + h * 0.1, w * 0.12, fill=(50, 40, 40))
        p.circle(cx, y0 + h * 0.72, w * 0.04, fill=(220, 220, 230))  # a brooch
    for ex in (-0.08, 0.08):
        p.circle(cx + w * ex, y0 + h * 0.35, w * 0.022, fill=(40, 30, 30))
    p.arc(cx - w * 0.06, y0 + h * 0.38, cx + w * 0.06, y0 + h * 0.45, 20, 160, fill=(150, 80, 80), width=2)


def umbrella(p, cx, top, bottom, color=(60, 60, 70), wet=False, r=None):
    r = r or random.Random(7)
    w = (bottom - top) * 0.32
    p.line([(cx, top), (cx, bottom - 20)], fill=(60, 40, 30), width=5)
    p.arc(cx, bottom - 40, cx + 30, bottom, 0, 180, fill=(60, 40, 30), width=6)
    p.poly([(cx, top + 10), (cx - w / 2, bottom - 70), (cx - w / 4, bottom - 60), (cx, bottom - 75),
            (cx + w / 4, bottom - 60), (cx + w / 2, bottom - 70)], fill=color)
    p.line([(cx, top + 10), (cx, bottom - 75)], fill=shade(color, 0.6), width=2)
    p.line([(cx, top + 10), (cx - w / 4, bottom - 60)], fill=shade(color, 0.7), width=2)
    p.line([(cx, top + 10), (cx + w / 4, bottom - 60)], fill=shade(color, 0.7), width=2)
    if wet:
        for _ in range(14):
            x = cx + r.uniform(-w / 2.2, w / 2.2)
            y = r.uniform(top + 60, bottom - 60)
            p.ellipse(x - 3, y - 5, x + 3, y + 5, fill=(190, 220, 255, 230))
        p.ellipse(cx - w * 0.7, bottom - 12, cx + w * 0.8, bottom + 14, fill=(120, 160, 210, 170))
        p.ellipse(cx - w * 0.4, bottom - 6, cx + w * 0.2, bottom + 6, fill=(200, 225, 255, 190))
        for k in range(3):
            y = bottom - 50 + k * 16
            p.ellipse(cx + w / 2 - 4, y, cx + w / 2 + 4, y + 10, fill=(190, 220, 255, 240))


def chandelier(p, cx, cy, s=1.0):
    p.line([(cx, 0), (cx, cy - 30 * s)], fill=(150, 120, 50), width=4)
    p.ellipse(cx - 110 * s, cy - 30 * s, cx + 110 * s, cy + 20 * s, outline=(200, 170, 70), width=6)
    p.blur_layer(lambda q: [q.circle(cx + dx * s, cy - 40 * s, 26 * s, fill=(255, 220, 140, 200))
                            for dx in (-90, -45, 0, 45, 90)], 12)
    for dx in (-90, -45, 0, 45, 90):
        p.rect(cx + dx * s - 5, cy - 50 * s, cx + dx * s + 5, cy - 20 * s, fill=(250, 245, 230))
        p.ellipse(cx + dx * s - 5, cy - 66 * s, cx + dx * s + 5, cy - 48 * s, fill=(255, 210, 110))


def vignette(p, strength=150):
    w, h = p.img.size
    y, x = np.ogrid[0:h, 0:w]
    d = np.sqrt(((x - w / 2) / (w / 2)) ** 2 + ((y - h / 2) / (h / 2)) ** 2)
    a = np.clip((d - 0.65) / 0.6, 0, 1) * strength
    arr = np.zeros((h, w, 4), np.uint8)
    arr[..., 3] = a.astype(np.uint8)
    p.img.alpha_composite(Image.fromarray(arr, "RGBA"))


# ------------------------------------------------------------------------------------------------
# Backgrounds (illust/stage/bg_*), 750 x 1334
# ------------------------------------------------------------------------------------------------
BW, BH = 750, 1334


def mansion_silhouette(p, cx, base, s, color, lit=(255, 210, 120), unlit=None):
    w = 420 * s
    p.rect(cx - w / 2, base - 190 * s, cx + w / 2, base, fill=color)
    p.poly([(cx - w / 2 - 20 * s, base - 190 * s), (cx, base - 290 * s), (cx + w / 2 + 20 * s, base - 190 * s)],
           fill=color)
    p.rect(cx - 40 * s, base - 380 * s, cx + 40 * s, base - 190 * s, fill=color)
    p.poly([(cx - 55 * s, base - 380 * s), (cx, base - 450 * s), (cx + 55 * s, base - 380 * s)], fill=color)
    for sx in (-1, 1):
        tx = cx + sx * (w / 2 - 30 * s)
        p.rect(tx - 34 * s, base - 300 * s, tx + 34 * s, base - 150 * s, fill=color)
        p.poly([(tx - 44 * s, base - 300 * s), (tx, base - 360 * s), (tx + 44 * s, base - 300 * s)], fill=color)
    r = random.Random(5)
    for row in range(2):
        for k in range(7):
            x = cx - w / 2 + 40 * s + k * (w - 80 * s) / 6
            y = base - 160 * s + row * 80 * s
            on = r.random() < 0.6
            p.rect(x - 10 * s, y, x + 10 * s, y + 34 * s,
                   fill=lit if on else (unlit if unlit is not None else shade(color, 1.4)))
    p.circle(cx, base - 330 * s, 14 * s, fill=lit)


def bg_road_night():
    p = Pic(BW, BH)
    p.vgrad(0, 0, BW, 900, (8, 10, 28), (40, 44, 80))
    r = random.Random(11)
    for _ in range(8):  # heavy clouds
        x, y = r.uniform(-100, BW), r.uniform(40, 450)
        p.blur_layer(lambda q, x=x, y=y: q.ellipse(x - 220, y - 60, x + 220, y + 60, fill=(60, 62, 90, 160)), 30)
    p.poly([(0, 820), (200, 700), (420, 760), (750, 640), (750, 1334), (0, 1334)], fill=(18, 24, 30))
    mansion_silhouette(p, 520, 700, 0.55, (14, 16, 24))
    p.poly([(330, 1334), (420, 820), (460, 820), (700, 1334)], fill=(38, 40, 46))
    for k in range(8):
        y = 860 + k * 60
        x = 440 + (y - 820) * 0.18
        p.rect(x - 2 - k, y, x + 2 + k, y + 24 + k * 4, fill=(200, 190, 120))
    # The bus stop: a dim sign on its pole, with its timetable, part of the night road (bright and
    # round, it read as a button).
    p.rect(100, 700, 112, 960, fill=(40, 40, 40))
    p.rect(84, 770, 128, 830, fill=(70, 72, 80), outline=(40, 40, 40), width=2)
    p.circle(106, 700, 26, fill=(120, 112, 52), outline=(40, 40, 40), width=3)
    p.text(106, 700, "停", 24, (36, 34, 30))
    for _ in range(700):
        x, y = r.uniform(0, BW), r.uniform(0, BH)
        p.line([(x, y), (x - 8, y + 34)], fill=(170, 180, 220, 120), width=1.5)
    vignette(p, 170)
    return p


def bg_entrance():
    p = Pic(BW, BH)
    hz = room(p, wall=(150, 110, 80), floor=(110, 70, 45))
    p.rect(235, 300, 515, hz, fill=(80, 45, 25))  # double door
    p.rect(250, 315, 370, hz, fill=(110, 65, 35))
    p.rect(380, 315, 500, hz, fill=(110, 65, 35))
    for x in (260, 390):
        p.rect(x + 10, 340, x + 100, 520, outline=(70, 40, 20), width=5)
        p.rect(x + 10, 560, x + 100, hz - 40, outline=(70, 40, 20), width=5)
    p.circle(360, 610, 10, fill=(220, 190, 80))
    p.circle(390, 610, 10, fill=(220, 190, 80))
    p.chord(235, 180, 515, 420, 180, 360, fill=(80, 45, 25))
    p.chord(255, 200, 495, 420, 180, 360, fill=(60, 80, 130))
    chandelier(p, 375, 150, 0.8)
    # umbrella stand with a dry red umbrella and a black one
    p.rect(590, hz - 170, 680, hz + 10, fill=(60, 50, 40), r=8)
    umbrella(p, 620, hz - 420, hz - 60, color=(200, 30, 40))
    umbrella(p, 655, hz - 380, hz - 60, color=(40, 40, 50))
    p.rect(585, hz - 180, 685, hz - 150, fill=(90, 75, 60), r=6)
    p.ellipse(110, hz + 120, 640, hz + 360, fill=(140, 30, 40))
    p.ellipse(140, hz + 140, 610, hz + 340, outline=(210, 170, 80), width=6)
    vignette(p, 120)
    return p


def bg_dining():
    p = Pic(BW, BH)
    hz = room(p, wall=(110, 60, 55), floor=(80, 50, 35))
    p.rect(250, hz - 330, 500, hz, fill=(150, 140, 130))  # fireplace
    p.rect(280, hz - 260, 470, hz, fill=(30, 20, 18))
    p.blur_layer(lambda q: q.ellipse(300, hz - 150, 450, hz + 10, fill=(255, 140, 40, 230)), 14)
    p.poly([(320, hz), (345, hz - 110), (370, hz - 40), (390, hz - 130), (420, hz - 30), (440, hz)], fill=(255, 200, 80))
    p.rect(230, hz - 350, 520, hz - 320, fill=(120, 110, 100))
    clock_face(p, 375, hz - 400, 40, 8, 30)  # dinner is over at half past eight
    window(p, 40, 260, 190, 620, seed=2)
    window(p, 560, 260, 710, 620, seed=3)
    chandelier(p, 375, 160)
    p.poly([(60, 1334), (180, hz + 100), (570, hz + 100), (690, 1334)], fill=(240, 235, 225))
    p.poly([(80, 1334), (190, hz + 115), (560, hz + 115), (670, 1334)], fill=(250, 248, 240))
    for x, y in ((300, hz + 200), (450, hz + 200), (260, hz + 380), (490, hz + 380)):
        p.ellipse(x - 50, y - 20, x + 50, y + 20, fill=(255, 255, 255), outline=(200, 190, 170), width=3)
    for x in (250, 375, 500):
        p.rect(x - 6, hz + 250, x + 6, hz + 330, fill=(230, 220, 200))
        p.ellipse(x - 8, hz + 230, x + 8, hz + 252, fill=(255, 210, 110))
    vignette(p, 130)
    return p


def bg_corridor():
    p = Pic(BW, BH)
    vx, vy = 375, 560
    p.vgrad(0, 0, BW, BH, (70, 50, 45), (40, 28, 24))
    p.poly([(0, 0), (BW, 0), (vx + 90, vy - 120), (vx - 90, vy - 120)], fill=(60, 45, 40))
    p.poly([(0, BH), (BW, BH), (vx + 90, vy + 120), (vx - 90, vy + 120)], fill=(100, 30, 35))
    p.poly([(0, 0), (vx - 90, vy - 120), (vx - 90, vy + 120), (0, BH)], fill=(120, 85, 65))
    p.poly([(BW, 0), (vx + 90, vy - 120), (vx + 90, vy + 120), (BW, BH)], fill=(110, 78, 60))
    p.rect(vx - 90, vy - 120, vx + 90, vy + 120, fill=(30, 22, 20))
    p.rect(vx - 30, vy - 70, vx + 30, vy + 120, fill=(70, 45, 30))
    for k, t in enumerate((0.15, 0.45, 0.7)):
        for side in (-1, 1):
            x_out = vx + side * (375 - 375 * t) + side * 0
            x0 = vx + side * 90 + (side * 375 - side * 90) * (1 - t) * 0.9
            x1 = vx + side * 90 + (side * 375 - side * 90) * (1 - t) * 0.6
            top0 = vy - 120 - (vy - 120) * (1 - t) * 0.55
            bot0 = vy + 120 + (BH - vy - 120) * (1 - t) * 0.45
            top1 = vy - 120 - (vy - 120) * (1 - t) * 0.4
            bot1 = vy + 120 + (BH - vy - 120) * (1 - t) * 0.33
            p.poly([(x0, top0), (x1, top1), (x1, bot1), (x0, bot0)], fill=(75, 45, 28))
            del x_out
        p.blur_layer(lambda q, t=t: q.circle(vx, 120 + t * 300, 40 - t * 25, fill=(255, 220, 150, 200)), 16)
    p.poly([(250, BH), (vx - 30, vy + 120), (vx + 30, vy + 120), (500, BH)], fill=(150, 40, 45))
    vignette(p, 170)
    return p


def study(p, with_clue=False, region=None):
    """The study; shared by the story background and the footprint puzzle."""
    hz = room(p, wall=(70, 85, 70), floor=(95, 62, 40), horizon=int(p.h * 0.6))
    bookshelf(p, 20, 120, 250, hz + 10, rows=5, seed=21)
    window(p, 470, 110, 690, hz - 150, seed=4, curtain=(60, 90, 60))
    # the window stands ajar: a darker wedge and a wet sill
    p.poly([(580, 110), (650, 130), (650, hz - 170), (580, hz - 150)], fill=(30, 38, 60, 200))
    p.rect(455, hz - 140, 705, hz - 125, fill=(120, 90, 60))
    # display cabinet, empty velvet cushion
    p.rect(290, hz - 250, 430, hz + 20, fill=(90, 55, 30))
    p.rect(305, hz - 235, 415, hz - 90, fill=(170, 200, 210, 120), outline=(200, 170, 80), width=3)
    p.ellipse(330, hz - 130, 390, hz - 100, fill=(120, 20, 40))
    # desk and chair
    dy = hz + (p.h - hz) * 0.25
    p.rect(60, dy, 360, dy + 30, fill=(110, 70, 40))
    p.rect(75, dy + 30, 110, dy + 190, fill=(90, 55, 30))
    p.rect(310, dy + 30, 345, dy + 190, fill=(90, 55, 30))
    p.rect(130, dy - 50, 190, dy, fill=(240, 235, 220))
    p.circle(280, dy - 22, 22, fill=(60, 140, 90))
    p.rect(276, dy - 22, 284, dy, fill=(80, 60, 40))
    # rug
    ry = hz + (p.h - hz) * 0.55
    p.ellipse(120, ry, 520, ry + (p.h - ry) * 0.8, fill=(130, 40, 50))
    p.ellipse(150, ry + 15, 490, ry + (p.h - ry) * 0.8 - 15, outline=(210, 170, 90), width=5)
    if with_clue:
        x, y, w, h = region
        foot = (60, 80, 110, 220)
        for k, (dx, dy2, rot) in enumerate(((-30, 20, -12), (32, -18, 10))):
            fx, fy = x + dx, y + dy2
            fp = Pic(60, 90)
            fp.ellipse(10, 5, 50, 55, fill=foot)
            fp.ellipse(14, 58, 46, 86, fill=foot)
            im = fp.final().rotate(rot, expand=True, resample=Image.BICUBIC)
            p.paste(im, fx - im.width / 2, fy - im.height / 2)
        # drips from the window down to the prints
        for k in range(6):
            px = 600 - k * 4
            py = hz - 110 + k * ((y - 50 - (hz - 110)) / 6)
            p.ellipse(px - 5, py - 4, px + 5, py + 4, fill=(120, 150, 190, 200))
    return hz


def bg_study():
    p = Pic(BW, BH)
    study(p)
    vignette(p, 140)
    return p


def wall_clocks(p, odd_region=None, hz=None):
    """Clocks all showing 9:15; with odd_region, a pendulum clock stopped at 8:40 is drawn there."""
    clocks = [(130, 200, 60, "round"), (375, 170, 80, "sun"), (620, 210, 60, "round"),
              (160, 470, 50, "square"), (390, 470, 70, "round"), (620, 440, 48, "oct")]
    for cx, cy, r, kind in clocks:
        if kind == "sun":
            for k in range(16):
                a = math.radians(k * 22.5)
                p.line([(cx + math.cos(a) * r, cy + math.sin(a) * r),
                        (cx + math.cos(a) * r * 1.5, cy + math.sin(a) * r * 1.5)],
                       fill=(210, 170, 70), width=6)
        if kind == "square":
            p.rect(cx - r * 1.3, cy - r * 1.3, cx + r * 1.3, cy + r * 1.3, fill=(70, 40, 25), r=10)
        if kind == "oct":
            pts = [(cx + math.cos(math.radians(22.5 + 45 * k)) * r * 1.35,
                    cy + math.sin(math.radians(22.5 + 45 * k)) * r * 1.35) for k in range(8)]
            p.poly(pts, fill=(40, 60, 90))
        clock_face(p, cx, cy, r, 9, 15, rim=(170, 130, 60) if kind != "oct" else (60, 80, 120))
    # tall grandfather clock on the left, running (pendulum centred)
    gx = 150
    p.rect(gx - 70, 640, gx + 70, 900, fill=(80, 45, 25))
    p.rect(gx - 45, 760, gx + 45, 890, fill=(40, 25, 15))
    p.line([(gx, 760), (gx, 860)], fill=(210, 180, 80), width=3)
    p.circle(gx, 860, 16, fill=(230, 200, 90))
    clock_face(p, gx, 700, 45, 9, 15)
    if odd_region:
        x, y, w, h = odd_region
        x0, y0, x1, y1 = x - w / 2, y - h / 2, x + w / 2, y + h / 2
        p.rect(x0 + 10, y0, x1 - 10, y1, fill=(90, 50, 28), r=12)
        p.poly([(x0, y0 + 10), (x, y0 - 20), (x1, y0 + 10)], fill=(90, 50, 28))
        clock_face(p, x, y0 + 70, 52, 8, 40, cracked=True)
        p.rect(x - 45, y0 + 135, x + 45, y1 - 12, fill=(40, 25, 15))
        # pendulum stuck against the side, not hanging straight
        p.line([(x, y0 + 135), (x + 32, y1 - 40)], fill=(210, 180, 80), width=3)
        p.circle(x + 32, y1 - 40, 14, fill=(230, 200, 90))
        for k in range(5):  # glass shards below
            sx = x - 60 + k * 28
            p.poly([(sx, y1 + 18), (sx + 10, y1 + 6), (sx + 18, y1 + 20)], fill=(220, 235, 245, 220))


def bg_hall():
    p = Pic(BW, BH)
    hz = room(p, wall=(130, 100, 70), floor=(100, 60, 40))
    sub = Pic(750, 935)
    sub.img = Image.new("RGBA", sub.img.size, (0, 0, 0, 0))
    sub.d = ImageDraw.Draw(sub.img)
    wall_clocks(sub, (560, 700, 190, 250))
    p.paste(sub, 0, 40)
    p.ellipse(90, hz + 150, 660, hz + 420, fill=(30, 60, 90))
    p.ellipse(120, hz + 170, 630, hz + 400, outline=(200, 170, 80), width=5)
    vignette(p, 140)
    return p


def studio(p, region=None):
    hz = room(p, wall=(200, 190, 170), floor=(140, 110, 80), horizon=int(p.h * 0.62), pattern=False)
    window(p, 420, 90, 700, hz - 160, seed=9, curtain=None)
    # door on the left
    p.rect(20, 160, 200, hz + 6, fill=(120, 80, 50))
    p.rect(36, 180, 184, hz, fill=(150, 100, 60))
    p.circle(170, (160 + hz) / 2, 9, fill=(220, 190, 80))
    # easel with the portrait of Ayane
    ex = 430
    p.line([(ex - 120, p.h - 60), (ex, hz - 250)], fill=(120, 80, 40), width=10)
    p.line([(ex + 120, p.h - 60), (ex, hz - 250)], fill=(120, 80, 40), width=10)
    p.line([(ex, hz - 200), (ex + 10, p.h - 90)], fill=(110, 70, 35), width=8)
    p.rect(ex - 130, hz - 200, ex + 130, hz + 120, fill=(245, 240, 225), outline=(150, 120, 80), width=4)
    portrait(p, ex - 110, hz - 180, ex + 110, hz + 100, "woman", frame=(245, 240, 225))
    p.rect(ex - 140, hz + 120, ex + 140, hz + 136, fill=(120, 80, 40))
    # stacked canvases, palette, paint
    for k, c in enumerate(((90, 120, 160), (180, 140, 90), (140, 70, 70))):
        p.rect(560 + k * 28, hz + 10 + k * 12, 730 - k * 10, hz + 230, fill=c, outline=(90, 70, 50), width=3)
    p.ellipse(220, p.h - 130, 360, p.h - 60, fill=(210, 170, 120))
    for k, c in enumerate(((200, 40, 40), (40, 80, 200), (240, 200, 40), (40, 160, 80), (250, 250, 250))):
        p.circle(240 + k * 24, p.h - 100 + (k % 2) * 12, 9, fill=c)
    for x, y, c in ((260, hz + 200, (200, 40, 40)), (620, p.h - 90, (40, 80, 200)), (350, p.h - 40, (240, 200, 40))):
        p.ellipse(x - 14, y - 8, x + 14, y + 8, fill=c)
    if region:
        x, y, w, h = region
        umbrella(p, x, y - h / 2, y + h / 2, color=(50, 55, 70), wet=True)
    return hz


def bg_studio():
    p = Pic(BW, BH)
    studio(p)
    vignette(p, 120)
    return p


# The oven's timer digits (8:35, when it was started), green wherever the kitchen is drawn: the
# story's background, the puzzle and its answer.
OVEN_DISPLAY = (120, 255, 120)
OVEN_DISPLAY_BOX = (626, 320, 674, 340)


def kitchen(p, region=None):
    hz = room(p, wall=(225, 220, 205), floor=(120, 110, 100), horizon=int(p.h * 0.58), pattern=False,
              wainscot=False)
    for y in range(0, hz, 40):  # tiles
        p.line([(0, y), (p.w, y)], fill=(205, 200, 185), width=2)
    for x in range(0, p.w, 40):
        p.line([(x, 0), (x, hz)], fill=(205, 200, 185), width=2)
    # shelf with pots
    p.rect(40, 120, 710, 140, fill=(130, 90, 60))
    for k, c in enumerate(((180, 80, 50), (90, 90, 100), (200, 170, 90), (70, 110, 140), (170, 60, 60))):
        x = 90 + k * 130
        p.rect(x - 40, 60, x + 40, 120, fill=c, r=10)
        p.rect(x - 48, 52, x + 48, 64, fill=shade(c, 0.7), r=4)
    # counter
    cy = 560
    p.rect(0, cy, p.w, cy + 26, fill=(190, 185, 175))
    p.rect(0, cy + 26, p.w, hz + 120, fill=(150, 110, 80))
    for x in range(0, p.w, 150):
        p.rect(x + 10, cy + 46, x + 140, hz + 100, outline=(120, 85, 60), width=4)
        p.circle(x + 75, cy + 70, 6, fill=(220, 200, 120))
    p.rect(20, 220, 300, 360, fill=(170, 200, 220), outline=(130, 90, 60), width=8)
    p.rect(600, 300, 700, cy, fill=(60, 60, 70), r=8)  # oven
    p.rect(612, 360, 688, 470, fill=(255, 150, 60, 180), r=6)
    p.text(650, 330, "8:35", 18, OVEN_DISPLAY)
    # five cups on a tray; index 3 (the fourth) is untouched
    p.rect(60, 520, 690, 566, fill=(180, 150, 100), r=12)
    for k in range(5):
        x = 130 + k * 116
        full = region is not None and abs(x - region[0]) < 2
        y = 500
        p.ellipse(x - 50, y + 40, x + 50, y + 66, fill=(235, 235, 230))  # saucer
        p.poly([(x - 46, y - 40), (x + 46, y - 40), (x + 36, y + 50), (x - 36, y + 50)], fill=(250, 250, 248))
        p.arc(x + 30, y - 20, x + 70, y + 30, 270, 90, fill=(240, 240, 235), width=8)
        p.ellipse(x - 46, y - 58, x + 46, y - 24, fill=(230, 230, 225))
        if full:
            p.ellipse(x - 42, y - 54, x + 42, y - 28, fill=(170, 90, 40))
            p.ellipse(x - 20, y - 48, x + 5, y - 38, fill=(210, 140, 80))
            p.arc(x - 42, y - 54, x + 42, y - 28, 200, 340, fill=(140, 70, 30), width=2)  # cold, filmed
        else:
            # drunk to the bottom: a white inside with a faint ring where the tea stood
            p.ellipse(x - 40, y - 52, x + 40, y - 30, fill=(236, 234, 230))
            p.arc(x - 34, y - 50, x + 34, y - 32, 200, 340, fill=(200, 160, 120, 110), width=2)
        p.ellipse(x - 46, y - 58, x + 46, y - 24, outline=(200, 200, 195), width=3)
    return hz


def bg_kitchen():
    p = Pic(BW, BH)
    kitchen(p)
    vignette(p, 100)
    return p


def bg_ayane_room():
    p = Pic(BW, BH)
    hz = room(p, wall=(190, 170, 200), floor=(150, 110, 90))
    window(p, 80, 240, 330, 620, seed=12, curtain=(230, 220, 240))
    p.rect(380, hz - 80, 720, hz + 160, fill=(250, 245, 250), r=20)  # bed
    p.rect(370, hz - 260, 400, hz + 180, fill=(140, 100, 80))
    p.rect(400, hz - 60, 720, hz + 40, fill=(200, 170, 220), r=16)
    p.ellipse(420, hz - 110, 560, hz - 40, fill=(255, 255, 255))
    p.rect(60, hz + 140, 250, hz + 160, fill=(140, 100, 80))  # small table with the tray
    p.rect(80, hz + 160, 95, hz + 330, fill=(120, 85, 65))
    p.rect(215, hz + 160, 230, hz + 330, fill=(120, 85, 65))
    p.ellipse(120, hz + 110, 200, hz + 145, fill=(250, 250, 248))
    p.ellipse(130, hz + 116, 190, hz + 136, fill=(170, 90, 40))
    # wet shoes by the bed
    for dx in (0, 50):
        p.ellipse(470 + dx, hz + 250, 510 + dx, hz + 320, fill=(150, 50, 70))
        p.ellipse(466 + dx, hz + 300, 516 + dx, hz + 334, fill=(110, 150, 200, 150))
    vignette(p, 120)
    return p


def library(p, region=None):
    hz = room(p, wall=(90, 60, 45), floor=(80, 50, 35), horizon=int(p.h * 0.84), wainscot=False)
    bookshelf(p, 0, 40, 250, hz, rows=4, seed=31)
    bookshelf(p, 500, 40, 750, hz, rows=4, seed=32)
    # the central shelf: three rows of books with symbols on their spines
    x0, x1 = 250, 500
    p.rect(x0, 40, x1, hz, fill=(110, 70, 40))
    rows = [(90, 270), (380, 560), (640, 790)]
    r = random.Random(41)
    symbols = ["star", "sun", "flower", "diamond", "heart", "none", "star", "sun", "key", "flower"]
    for ri, (ry0, ry1) in enumerate(rows):
        p.rect(x0 + 8, ry0 - 20, x1 - 8, ry1, fill=(45, 28, 18))
        p.rect(x0 + 4, ry1, x1 - 4, ry1 + 16, fill=(130, 90, 55))
        x = x0 + 12
        k = 0
        while x < x1 - 40:
            bw = 52 if ri != 1 else 56
            if region and ri == 1 and abs((x + bw / 2) - region[0]) < 30:
                # The book itself stays a book's width; its answer region reaches past it.
                bw = 56
                x = region[0] - bw / 2
                sym = "moon"
            else:
                sym = symbols[(k + ri * 3) % len(symbols)]
            if x + bw > x1 - 10:
                break
            col = [(120, 40, 40), (40, 60, 110), (50, 90, 55), (130, 100, 50), (80, 45, 80)][(k + ri) % 5]
            top = ry0 + (0 if sym == "moon" else r.randint(0, 14))
            p.rect(x, top, x + bw - 3, ry1, fill=col)
            p.rect(x + 4, top + 14, x + bw - 7, top + 20, fill=(220, 190, 90))
            p.rect(x + 4, ry1 - 26, x + bw - 7, ry1 - 20, fill=(220, 190, 90))
            cx, cy = x + (bw - 3) / 2, (top + ry1) / 2
            gold = (235, 205, 100)
            if sym == "moon":
                crescent(p, cx, cy, 17, gold, 8, -5, 15)
            elif sym == "star":
                pts = []
                for j in range(10):
                    a = math.radians(-90 + j * 36)
                    rr = 16 if j % 2 == 0 else 7
                    pts.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
                p.poly(pts, fill=gold)
            elif sym == "sun":
                p.circle(cx, cy, 9, fill=gold)
                for j in range(8):
                    a = math.radians(j * 45)
                    p.line([(cx + math.cos(a) * 12, cy + math.sin(a) * 12),
                            (cx + math.cos(a) * 18, cy + math.sin(a) * 18)], fill=gold, width=3)
            elif sym == "flower":
                for j in range(5):
                    a = math.radians(j * 72)
                    p.circle(cx + math.cos(a) * 8, cy + math.sin(a) * 8, 6, fill=gold)
                p.circle(cx, cy, 4, fill=col)
            elif sym == "diamond":
                p.poly([(cx, cy - 16), (cx + 11, cy), (cx, cy + 16), (cx - 11, cy)], fill=gold)
            elif sym == "heart":
                p.circle(cx - 6, cy - 4, 7, fill=gold)
                p.circle(cx + 6, cy - 4, 7, fill=gold)
                p.poly([(cx - 13, cy - 1), (cx + 13, cy - 1), (cx, cy + 14)], fill=gold)
            elif sym == "key":
                p.circle(cx, cy - 8, 6, outline=gold, width=3)
                p.line([(cx, cy - 2), (cx, cy + 14)], fill=gold, width=3)
                p.line([(cx, cy + 10), (cx + 6, cy + 10)], fill=gold, width=3)
            x += bw
            k += 1
    return hz


def bg_library():
    p = Pic(BW, BH)
    library(p)
    chandelier(p, 375, 110, 0.7)
    vignette(p, 150)
    return p


def portrait_wall(p, region=None):
    hz = room(p, wall=(110, 40, 45), floor=(70, 45, 30), horizon=int(p.h * 0.8))
    for x in (260, 490):  # wall lamps, behind the frames
        p.rect(x - 6, 380, x + 6, 440, fill=(200, 170, 70))
        p.blur_layer(lambda q, x=x: q.circle(x, 370, 26, fill=(255, 220, 140, 220)), 10)
    portrait(p, 50, 280, 230, 560, "man")
    portrait(p, 520, 280, 700, 560, "man", frame=(170, 130, 50))
    if region:
        x, y, w, h = region
        fw, fh = 180, 280
        q = Pic(int(fw + 60), int(fh + 60))
        portrait(q, 30, 30, 30 + fw, 30 + fh, "woman", frame=(210, 180, 90))
        # The frame hangs where the painting always hung (centred at 375, 420); the answer region
        # around it is larger, so the chain below it is inside the region too.
        fx, fy = 375, 420
        im = q.final().rotate(-8, expand=True, resample=Image.BICUBIC)
        p.paste(im, fx - im.width / 2, fy - im.height / 2)
        # silver chain slipping out under the frame's lower edge
        pts = [(fx + 30, fy + fh / 2 + 6)]
        for k in range(1, 7):
            pts.append((fx + 30 - k * 5 + (k % 2) * 6, fy + fh / 2 + 6 + k * 9))
        for a, b in zip(pts, pts[1:]):
            p.ellipse(min(a[0], b[0]) - 3, min(a[1], b[1]) - 2, max(a[0], b[0]) + 3, max(a[1], b[1]) + 2,
                      outline=(225, 230, 240), width=2.5)
        p.blur_layer(lambda q2: q2.circle(pts[-1][0], pts[-1][1], 10, fill=(255, 255, 255, 200)), 4)
    else:
        portrait(p, 285, 270, 465, 550, "woman", frame=(210, 180, 90))
    p.rect(0, hz - 70, p.w, hz, fill=(60, 30, 30))
    return hz


def bg_portrait_hall():
    p = Pic(BW, BH)
    portrait_wall(p)
    chandelier(p, 375, 150, 0.8)
    vignette(p, 150)
    return p


def bg_garden_dawn():
    p = Pic(BW, BH)
    p.vgrad(0, 0, BW, 760, (120, 140, 200), (255, 200, 160))
    p.blur_layer(lambda q: q.circle(560, 700, 120, fill=(255, 240, 200, 255)), 30)
    p.circle(560, 700, 60, fill=(255, 250, 230))
    p.poly([(0, 760), (180, 690), (400, 730), (750, 670), (750, 1334), (0, 1334)], fill=(70, 110, 70))
    mansion_silhouette(p, 240, 760, 0.6, (90, 70, 80), lit=(255, 230, 170))
    p.vgrad(0, 900, BW, BH, (90, 140, 80), (50, 90, 50))
    r = random.Random(77)
    for _ in range(70):  # flowers with dew
        x, y = r.uniform(0, BW), r.uniform(950, 1320)
        c = r.choice([(240, 120, 150), (250, 230, 120), (255, 255, 255), (200, 150, 240)])
        p.circle(x, y, r.uniform(5, 10), fill=c)
    p.poly([(300, 1334), (360, 900), (400, 900), (520, 1334)], fill=(200, 180, 150))
    return p


def bg_black():
    p = Pic(BW, BH, (0, 0, 0, 255))
    return p


BACKGROUNDS = {
    "bg_road_night": bg_road_night, "bg_entrance": bg_entrance, "bg_dining": bg_dining,
    "bg_corridor": bg_corridor, "bg_study": bg_study, "bg_hall": bg_hall, "bg_studio": bg_studio,
    "bg_kitchen": bg_kitchen, "bg_ayane_room": bg_ayane_room, "bg_library": bg_library,
    "bg_portrait_hall": bg_portrait_hall, "bg_garden_dawn": bg_garden_dawn, "bg_black": bg_black,
}


# ------------------------------------------------------------------------------------------------
# Puzzles (illust/stage/puzzle_*, 750 x 935) and their answers (illust/answer/answer_*)
# ------------------------------------------------------------------------------------------------
PW, PH = 750, 935


def pz_footprint(region):
    p = Pic(PW, PH)
    study(p, with_clue=True, region=region)
    return p


def pz_clocks(region):
    p = Pic(PW, PH)
    room(p, wall=(130, 100, 70), floor=(100, 60, 40), horizon=860)
    wall_clocks(p, region)
    return p


def pz_umbrella(region):
    p = Pic(PW, PH)
    studio(p, region)
    return p


def pz_cups(region):
    p = Pic(PW, PH)
    kitchen(p, region)
    return p


def pz_books(region):
    p = Pic(PW, PH)
    library(p, region)
    return p


def pz_portrait(region):
    p = Pic(PW, PH)
    portrait_wall(p, region)
    return p


PUZZLES = {"footprint": pz_footprint, "clocks": pz_clocks, "umbrella": pz_umbrella,
           "cups": pz_cups, "books": pz_books, "portrait": pz_portrait}


# Small details whose colour the story speaks of, kept through the palette of their picture.
KEEP_COLOURS = {"cups": [OVEN_DISPLAY_BOX], "bg_kitchen": [OVEN_DISPLAY_BOX]}


def answer_picture(p, region, caption):
    x, y, w, h = region
    p.overlay((0, 0, 0), 70)
    m = 18
    p.blur_layer(lambda q: q.ellipse(x - w / 2 - m, y - h / 2 - m, x + w / 2 + m, y + h / 2 + m,
                                     outline=(255, 255, 255, 255), width=16), 6)
    p.ellipse(x - w / 2 - m, y - h / 2 - m, x + w / 2 + m, y + h / 2 + m, outline=(230, 30, 40), width=9)
    ty = y + h / 2 + 70 if y + h / 2 + 110 < PH else y - h / 2 - 70
    tx = min(max(x, 150), PW - 150)
    p.rect(tx - 130, ty - 40, tx + 130, ty + 40, fill=(230, 30, 40), r=20)
    p.text(tx, ty, caption, 40, (255, 255, 255))


# ------------------------------------------------------------------------------------------------
# Characters (illust/character/*, 600 x 1000)
# ------------------------------------------------------------------------------------------------
CW, CH = 600, 1000
SKIN = (250, 222, 200)

PEOPLE = {
    "hayato": dict(hair=(30, 30, 40), style="spiky", eyes=(40, 50, 90), outfit=(35, 45, 80),
                   inner=(250, 250, 250), tie=(170, 30, 40), kind="uniform_boy"),
    "mio": dict(hair=(130, 80, 50), style="bob_pony", eyes=(120, 70, 40), outfit=(40, 50, 90),
                inner=(250, 250, 250), tie=(210, 50, 70), kind="uniform_girl"),
    "genzo": dict(hair=(215, 215, 215), style="old", eyes=(60, 50, 40), outfit=(90, 60, 40),
                  inner=(240, 235, 220), tie=(120, 30, 40), kind="suit", age=True),
    "ayane": dict(hair=(25, 20, 30), style="long", eyes=(90, 50, 90), outfit=(180, 160, 210),
                  inner=(250, 245, 250), tie=(120, 90, 160), kind="dress"),
    "ren": dict(hair=(80, 55, 40), style="messy", eyes=(60, 90, 70), outfit=(210, 195, 160),
                inner=(60, 80, 70), tie=(200, 120, 40), kind="smock", beret=(130, 30, 40)),
    "koyuki": dict(hair=(20, 20, 30), style="short_maid", eyes=(50, 40, 40), outfit=(30, 30, 40),
                   inner=(255, 255, 255), tie=(200, 40, 60), kind="maid"),
}


def character(who, expr):
    c = PEOPLE[who]
    p = Pic(CW, CH)
    hx, hy = 300, 330  # head centre
    hair = c["hair"]
    outfit = c["outfit"]
    # long hair behind
    if c["style"] == "long":
        p.poly([(hx - 150, hy - 60), (hx + 150, hy - 60), (hx + 190, hy + 480), (hx - 190, hy + 480)], fill=hair)
    if c["style"] == "bob_pony":
        p.ellipse(hx + 90, hy - 150, hx + 190, hy + 40, fill=hair)
        p.poly([(hx + 120, hy - 40), (hx + 200, hy + 10), (hx + 170, hy + 200), (hx + 120, hy + 80)], fill=hair)
    # body
    p.poly([(hx - 230, CH), (hx - 210, 640), (hx - 120, 560), (hx + 120, 560), (hx + 210, 640), (hx + 230, CH)],
           fill=outfit)
    p.rect(hx - 36, hy + 120, hx + 36, 590, fill=shade(SKIN, 0.9))
    kind = c["kind"]
    if kind in ("uniform_boy", "uniform_girl", "suit"):
        p.poly([(hx - 70, 560), (hx, 760), (hx + 70, 560)], fill=c["inner"])
        p.line([(hx - 70, 560), (hx - 10, 780), (hx - 90, 1000)], fill=shade(outfit, 0.6), width=5)
        p.line([(hx + 70, 560), (hx + 10, 780), (hx + 90, 1000)], fill=shade(outfit, 0.6), width=5)
        if kind == "uniform_girl":
            p.poly([(hx - 60, 600), (hx, 630), (hx - 50, 680)], fill=c["tie"])
            p.poly([(hx + 60, 600), (hx, 630), (hx + 50, 680)], fill=c["tie"])
            p.circle(hx, 630, 14, fill=shade(c["tie"], 0.8))
        else:
            p.poly([(hx - 16, 580), (hx + 16, 580), (hx + 24, 740), (hx, 770), (hx - 24, 740)], fill=c["tie"])
        if kind == "suit":
            p.poly([(hx - 90, 580), (hx - 20, 700), (hx - 40, 900), (hx - 150, 900)], fill=(70, 50, 35))
            p.poly([(hx + 90, 580), (hx + 20, 700), (hx + 40, 900), (hx + 150, 900)], fill=(70, 50, 35))
            p.circle(hx + 100, 760, 8, fill=(220, 190, 80))
    elif kind == "dress":
        p.ellipse(hx - 80, 540, hx + 80, 620, fill=c["inner"])
        p.poly([(hx - 120, 600), (hx + 120, 600), (hx + 90, 660), (hx - 90, 660)], fill=shade(outfit, 1.2))
        p.circle(hx, 640, 16, fill=(235, 235, 245))
    elif kind == "smock":
        p.poly([(hx - 60, 560), (hx + 60, 560), (hx + 30, 640), (hx - 30, 640)], fill=c["inner"])
        p.poly([(hx - 120, 570), (hx + 40, 600), (hx + 120, 570), (hx + 60, 660), (hx - 60, 660)], fill=c["tie"])
        for x, y, col in ((hx - 120, 760, (200, 40, 40)), (hx + 90, 840, (40, 80, 200)), (hx - 40, 900, (240, 200, 40))):
            p.circle(x, y, 14, fill=col)
    elif kind == "maid":
        p.poly([(hx - 110, 620), (hx + 110, 620), (hx + 150, CH), (hx - 150, CH)], fill=c["inner"])
        p.ellipse(hx - 70, 540, hx + 70, 610, fill=c["inner"])
        p.poly([(hx - 40, 590), (hx, 615), (hx - 30, 640)], fill=c["tie"])
        p.poly([(hx + 40, 590), (hx, 615), (hx + 30, 640)], fill=c["tie"])
    # head
    p.ellipse(hx - 135, hy - 160, hx + 135, hy + 160, fill=SKIN)
    p.ellipse(hx - 150, hy - 10, hx - 110, hy + 60, fill=SKIN)
    p.ellipse(hx + 110, hy - 10, hx + 150, hy + 60, fill=SKIN)
    if c.get("age"):
        p.arc(hx - 90, hy + 40, hx - 30, hy + 90, 200, 290, fill=(210, 170, 150), width=3)
        p.arc(hx + 30, hy + 40, hx + 90, hy + 90, 250, 340, fill=(210, 170, 150), width=3)
    # eyes
    ey = hy + 10
    for sx in (-1, 1):
        ex = hx + sx * 58
        if expr == "smile":
            p.arc(ex - 30, ey - 18, ex + 30, ey + 22, 200, 340, fill=(40, 30, 30), width=7)
        else:
            big = 1.0 if not c.get("age") else 0.65
            open_h = 34 * big if expr != "angry" else 26 * big
            p.ellipse(ex - 26, ey - open_h, ex + 26, ey + open_h, fill=(255, 255, 255))
            p.ellipse(ex - 20, ey - open_h + 4, ex + 20, ey + open_h, fill=c["eyes"])
            p.ellipse(ex - 10, ey - open_h * 0.4, ex + 10, ey + open_h * 0.6, fill=shade(c["eyes"], 0.4))
            p.circle(ex - 8 * sx, ey - open_h * 0.45, 7, fill=(255, 255, 255))
            p.line([(ex - 30, ey - open_h - 2), (ex + 30, ey - open_h - 2)], fill=(40, 30, 30), width=6)
        # brows
        by = ey - 62
        if expr in ("worry", "sad"):
            p.line([(ex - 28, by + sx * 10 - 4), (ex + 28, by - sx * 10 - 4)], fill=shade(hair, 0.6), width=7)
        elif expr == "angry":
            p.line([(ex - 28, by - sx * 12 + 6), (ex + 28, by + sx * 12 + 6)], fill=shade(hair, 0.6), width=9)
        else:
            p.arc(ex - 30, by - 8, ex + 30, by + 16, 200, 340, fill=shade(hair, 0.6), width=7)
    if c.get("age"):  # glasses and moustache
        for sx in (-1, 1):
            p.circle(hx + sx * 58, ey, 40, outline=(150, 120, 60), width=4)
        p.line([(hx - 18, ey), (hx + 18, ey)], fill=(150, 120, 60), width=4)
        p.chord(hx - 60, hy + 70, hx + 60, hy + 120, 180, 360, fill=hair)
    # blush, nose, mouth
    if expr in ("smile", "normal") and not c.get("age"):
        for sx in (-1, 1):
            p.ellipse(hx + sx * 80 - 24, ey + 40, hx + sx * 80 + 24, ey + 56, fill=(255, 150, 150, 110))
    p.line([(hx + 4, hy + 40), (hx - 4, hy + 62)], fill=(220, 170, 150), width=3)
    my = hy + 100
    if expr == "smile":
        p.chord(hx - 34, my - 20, hx + 34, my + 26, 0, 180, fill=(190, 70, 80))
    elif expr == "angry":
        p.ellipse(hx - 26, my - 10, hx + 26, my + 30, fill=(150, 50, 60))
    elif expr in ("worry", "sad"):
        p.arc(hx - 24, my, hx + 24, my + 24, 200, 340, fill=(150, 70, 70), width=5)
    elif expr == "surprise":
        p.ellipse(hx - 14, my - 6, hx + 14, my + 24, fill=(150, 50, 60))
    else:
        p.line([(hx - 20, my + 6), (hx + 20, my + 6)], fill=(170, 80, 80), width=5)
    # hair front
    st = c["style"]
    if st in ("long", "bob_pony", "short_maid"):
        p.chord(hx - 150, hy - 190, hx + 150, hy + 60, 180, 360, fill=hair)
        for k in range(7):
            x = hx - 130 + k * 43
            p.poly([(x, hy - 90), (x + 50, hy - 90), (x + 22, hy - 20 + (k % 2) * 20)], fill=hair)
        if st == "bob_pony" or st == "short_maid":
            p.poly([(hx - 150, hy - 70), (hx - 120, hy - 70), (hx - 110, hy + 110), (hx - 158, hy + 90)], fill=hair)
            p.poly([(hx + 150, hy - 70), (hx + 120, hy - 70), (hx + 110, hy + 110), (hx + 158, hy + 90)], fill=hair)
        if st == "bob_pony":
            p.circle(hx + 120, hy - 130, 16, fill=(230, 60, 80))
        if st == "long":
            p.poly([(hx - 150, hy - 70), (hx - 115, hy - 70), (hx - 120, hy + 260), (hx - 170, hy + 240)], fill=hair)
            p.poly([(hx + 150, hy - 70), (hx + 115, hy - 70), (hx + 120, hy + 260), (hx + 170, hy + 240)], fill=hair)
        if st == "short_maid":
            p.rect(hx - 130, hy - 178, hx + 130, hy - 140, fill=(255, 255, 255), r=14)
            for k in range(6):
                p.circle(hx - 110 + k * 44, hy - 176, 16, fill=(255, 255, 255))
    elif st == "spiky":
        p.chord(hx - 145, hy - 185, hx + 145, hy + 40, 180, 360, fill=hair)
        for k in range(8):
            x = hx - 150 + k * 40
            p.poly([(x, hy - 60), (x + 46, hy - 80), (x + 10 + (k % 3) * 8, hy - 10)], fill=hair)
        for k in range(5):
            x = hx - 120 + k * 60
            p.poly([(x, hy - 150), (x + 60, hy - 150), (x + 20, hy - 230)], fill=hair)
    elif st == "messy":
        p.chord(hx - 148, hy - 185, hx + 148, hy + 40, 180, 360, fill=hair)
        for k in range(9):
            x = hx - 150 + k * 36
            p.poly([(x, hy - 70), (x + 40, hy - 70), (x + 30 - (k % 2) * 40, hy - 6)], fill=hair)
        p.poly([(hx - 150, hy - 60), (hx - 120, hy - 60), (hx - 130, hy + 60)], fill=hair)
        p.poly([(hx + 150, hy - 60), (hx + 120, hy - 60), (hx + 130, hy + 60)], fill=hair)
    elif st == "old":
        p.chord(hx - 140, hy - 170, hx + 140, hy - 20, 180, 360, fill=shade(SKIN, 0.95))
        p.poly([(hx - 142, hy - 80), (hx - 100, hy - 120), (hx - 100, hy + 20), (hx - 140, hy + 10)], fill=hair)
        p.poly([(hx + 142, hy - 80), (hx + 100, hy - 120), (hx + 100, hy + 20), (hx + 140, hy + 10)], fill=hair)
    if c.get("beret"):
        p.ellipse(hx - 160, hy - 230, hx + 130, hy - 120, fill=c["beret"])
        p.rect(hx - 8, hy - 250, hx + 8, hy - 225, fill=shade(c["beret"], 0.7))
    # soft outline for readability on any background
    img = p.img
    alpha = img.split()[3]
    edge = alpha.filter(ImageFilter.MaxFilter(7))
    outline = Image.new("RGBA", img.size, (40, 25, 25, 0))
    outline.putalpha(edge.point(lambda v: 200 if v > 20 else 0))
    outline.alpha_composite(img)
    p.img = outline
    return p


CHARACTERS = {
    "mio_normal": ("mio", "normal"), "mio_smile": ("mio", "smile"), "mio_worry": ("mio", "worry"),
    "genzo_normal": ("genzo", "normal"), "genzo_angry": ("genzo", "angry"),
    "ayane_normal": ("ayane", "normal"), "ayane_sad": ("ayane", "sad"),
    "ren_normal": ("ren", "normal"), "ren_smile": ("ren", "smile"),
    "koyuki_normal": ("koyuki", "normal"), "koyuki_worry": ("koyuki", "worry"),
    "hayato_normal": ("hayato", "normal"), "hayato_smile": ("hayato", "smile"),
}


# ------------------------------------------------------------------------------------------------
# Title and opening pictures (title/*)
# ------------------------------------------------------------------------------------------------
def title_logo():
    p = Pic(680, 300)
    def glow(q):
        q.text(340, 130, "月読の時計", 110, (255, 230, 160, 255), serif=True)
    p.blur_layer(glow, 10)
    p.text(340, 130, "月読の時計", 110, (250, 246, 235), serif=True, stroke=5, stroke_fill=(70, 40, 30))
    p.circle(84, 52, 40, fill=(250, 225, 140))
    p.circle(102, 40, 36, fill=(0, 0, 0, 0))
    cut = Pic(680, 300)
    cut.circle(102, 40, 36, fill=(255, 255, 255, 255))
    mask = cut.img.split()[3]
    base = p.img
    r, g, b, a = base.split()
    a = Image.fromarray(np.minimum(np.array(a), 255 - np.array(mask)).astype(np.uint8))
    # keep the text where it overlaps the cut circle
    p.img = Image.merge("RGBA", (r, g, b, a))
    p.d = ImageDraw.Draw(p.img)
    p.rect(150, 214, 530, 270, fill=(120, 20, 40, 220), r=28)
    p.text(340, 242, "謎解きノベル　嵐の洋館", 30, (255, 240, 220))
    return p


def splash():
    """The studio's mark, shown for a second at every launch before the title."""
    W, H = 750, 1334
    p = Pic(W, H)
    p.vgrad(0, 0, W, H, (22, 18, 40), (52, 30, 58))
    gold, cream = (214, 178, 98), (250, 240, 220)
    cx, cy = 375, 560
    p.blur_layer(lambda q: q.circle(cx, cy, 150, fill=(255, 220, 150, 70)), 40)
    p.circle(cx, cy, 132, outline=rgba(gold), width=6)
    p.circle(cx, cy, 116, outline=rgba(gold, 120), width=2)
    # a crescent, and a magnifying glass laid across it: the mark of the house's puzzles
    crescent(p, cx - 18, cy - 6, 78, rgba(cream), 34, -22, 70)
    lx, ly, lr = cx + 26, cy + 22, 44
    p.circle(lx, ly, lr, fill=(255, 255, 255, 40), outline=rgba(gold), width=9)
    ang = math.radians(45)
    hx0, hy0 = lx + math.cos(ang) * (lr + 2), ly + math.sin(ang) * (lr + 2)
    hx1, hy1 = lx + math.cos(ang) * (lr + 62), ly + math.sin(ang) * (lr + 62)
    p.line([(hx0, hy0), (hx1, hy1)], fill=rgba(gold), width=16)
    p.text(cx, 780, "なぞときプロジェクト", 46, cream, serif=True)
    p.line([(cx - 150, 826), (cx + 150, 826)], fill=rgba(gold, 200), width=2)
    p.text(cx, 860, "N A Z O T O K I   P R O J E C T", 22, gold, regular=True)
    return p


def title_bg():
    p = bg_road_night()
    p.overlay((20, 10, 40), 90)
    p.blur_layer(lambda q: crescent(q, 610, 430, 90, (255, 240, 190, 170), 40, -27, 82), 36)
    crescent(p, 610, 430, 66, (255, 246, 215), 30, -20, 60)
    return p


def card_bg():
    """The night road of the title without its big moon, for the chapter's end card: the card's
    logo stands where the moon hangs on the title, and carries a crescent of its own."""
    p = bg_road_night()
    p.overlay((20, 10, 40), 90)
    return p


def title_group():
    """The mansion and its household in silhouette, behind the three portraits."""
    p = Pic(750, 700)
    mansion_silhouette(p, 375, 620, 1.0, (30, 22, 40, 235), lit=(255, 210, 120), unlit=(40, 30, 52, 235))
    for x, hgt in ((120, 300), (230, 340), (520, 330), (630, 290)):
        p.ellipse(x - 40, 620 - hgt, x + 40, 620 - hgt + 90, fill=(20, 14, 26, 230))
        p.poly([(x - 70, 700), (x - 50, 620 - hgt + 80), (x + 50, 620 - hgt + 80), (x + 70, 700)],
               fill=(20, 14, 26, 230))
    return p


def opening_pictures():
    """The prologue: the story of the watch, told in six pictures (title/opening_1..6)."""
    pics = []
    # 1: the moon over the mansion, long ago (sepia)
    p = Pic(750, 1334)
    p.vgrad(0, 0, 750, 1334, (60, 45, 35), (150, 120, 90))
    crescent(p, 375, 360, 120, (250, 235, 200), 45, -30, 110)
    mansion_silhouette(p, 375, 1000, 1.1, (40, 28, 22), lit=(250, 210, 140))
    p.rect(0, 1000, 750, 1334, fill=(40, 28, 22))
    pics.append(p)
    # 2: the watch
    p = Pic(750, 1334)
    p.vgrad(0, 0, 750, 1334, (30, 25, 40), (80, 50, 60))
    p.blur_layer(lambda q: q.circle(375, 640, 230, fill=(255, 250, 230, 120)), 40)
    p.circle(375, 640, 200, fill=(200, 205, 215), outline=(120, 125, 140), width=10)
    p.circle(375, 640, 160, fill=(235, 238, 245))
    crescent(p, 355, 610, 70, (250, 225, 140), 30, -20, 62)
    p.circle(375, 420, 28, outline=(200, 205, 215), width=10)
    for k in range(12):
        p.ellipse(375 - 10 + k * 3, 300 - k * 12, 375 + 10 + k * 3, 316 - k * 12, outline=(200, 205, 215), width=3)
    pics.append(p)
    # 3: a young couple holding the watch
    p = Pic(750, 1334)
    p.vgrad(0, 0, 750, 1334, (140, 110, 80), (90, 70, 50))
    portrait(p, 140, 330, 360, 760, "man", frame=(120, 90, 50))
    portrait(p, 390, 330, 610, 760, "woman", frame=(120, 90, 50))
    p.circle(375, 900, 40, fill=(210, 210, 220))
    pics.append(p)
    # 4: storm
    p = bg_road_night()
    p.overlay((255, 255, 255), 40)
    p.line([(500, 0), (460, 200), (520, 260), (430, 520)], fill=(255, 255, 230), width=8)
    pics.append(p)
    # 5: the empty cushion
    p = Pic(750, 1334)
    p.vgrad(0, 0, 750, 1334, (40, 20, 25), (10, 5, 8))
    p.blur_layer(lambda q: q.circle(375, 660, 200, fill=(255, 240, 200, 90)), 40)
    p.ellipse(215, 600, 535, 760, fill=(140, 20, 40))
    p.ellipse(255, 620, 495, 720, fill=(110, 15, 30))
    p.text(375, 930, "?", 160, (255, 230, 160), serif=True)
    pics.append(p)
    # 6: the two heroes
    p = Pic(750, 1334)
    p.vgrad(0, 0, 750, 1334, (30, 30, 60), (90, 60, 90))
    mio = character("mio", "normal").final().resize((420, 700), Image.LANCZOS)
    hay = character("hayato", "normal").final().resize((480, 800), Image.LANCZOS)
    p.paste(mio, 340, 1334 - 700)  # standing on the bottom edge, as Hayato does
    p.paste(hay, -20, 534)
    pics.append(p)
    return pics


# ------------------------------------------------------------------------------------------------
# UI parts (ui/*)
# ------------------------------------------------------------------------------------------------
GOLD = (214, 178, 96)
WINE = (120, 24, 44)
NAVY = (28, 30, 58)


def panel(w, h, fill=(30, 22, 40, 235), edge=GOLD, r=24, inner=True):
    p = Pic(w, h)
    p.rect(2, 2, w - 2, h - 2, fill=fill, outline=rgba(edge), width=4, r=r)
    if inner:
        p.rect(12, 12, w - 12, h - 12, outline=rgba(edge, 120), width=2, r=max(4, r - 10))
    return p


def button(w, h, label, base=WINE, text_size=None, r=None, text_color=(255, 248, 235)):
    p = Pic(w, h)
    r = r if r is not None else h // 2
    p.rect(3, 6, w - 3, h - 1, fill=rgba(shade(base, 0.45)), r=r)
    p.rect(3, 2, w - 3, h - 6, fill=rgba(base), outline=rgba(GOLD), width=3, r=r)
    # The highlight is laid over the face, not cut into it: drawn straight onto the picture it
    # would replace the pixels with its translucent colour and leave a see-through band.
    shine = Pic(w, h)
    shine.rect(12, 8, w - 12, h * 0.42, fill=rgba(shade(base, 1.3), 55), r=max(2, r - 8))
    p.img.alpha_composite(shine.img)
    if label:
        p.text(w / 2, h / 2 - 2, label, text_size or int(h * 0.42), text_color, stroke=2,
               stroke_fill=rgba(shade(base, 0.4)))
    return p


def round_icon(size, draw_fn, base=NAVY):
    p = Pic(size, size)
    c = size / 2
    p.circle(c, c + 3, c - 3, fill=rgba(shade(base, 0.4)))
    p.circle(c, c, c - 4, fill=rgba(base), outline=rgba(GOLD), width=3)
    draw_fn(p, c, size)
    return p


def icon_back(p, c, s):
    p.poly([(c - s * 0.22, c), (c + s * 0.08, c - s * 0.24), (c + s * 0.08, c + s * 0.24)], fill=(255, 248, 235))
    p.rect(c, c - s * 0.08, c + s * 0.24, c + s * 0.08, fill=(255, 248, 235))


def icon_gear(p, c, s):
    for k in range(8):
        a = math.radians(k * 45)
        p.line([(c + math.cos(a) * s * 0.16, c + math.sin(a) * s * 0.16),
                (c + math.cos(a) * s * 0.3, c + math.sin(a) * s * 0.3)], fill=(255, 248, 235), width=s * 0.1)
    p.circle(c, c, s * 0.2, fill=(255, 248, 235))
    p.circle(c, c, s * 0.09, fill=rgba(NAVY))


def icon_log(p, c, s):
    p.rect(c - s * 0.2, c - s * 0.25, c + s * 0.2, c + s * 0.25, fill=(255, 248, 235), r=4)
    for k in range(3):
        y = c - s * 0.12 + k * s * 0.11
        p.line([(c - s * 0.12, y), (c + s * 0.12, y)], fill=rgba(NAVY), width=3)


def icon_list(p, c, s):
    for k in range(3):
        y = c - s * 0.14 + k * s * 0.14
        p.circle(c - s * 0.17, y, s * 0.035, fill=(255, 248, 235))
        p.rect(c - s * 0.1, y - s * 0.03, c + s * 0.22, y + s * 0.03, fill=(255, 248, 235), r=2)


def icon_info(p, c, s):
    p.circle(c, c - s * 0.17, s * 0.06, fill=(255, 248, 235))
    p.rect(c - s * 0.05, c - s * 0.06, c + s * 0.05, c + s * 0.24, fill=(255, 248, 235), r=3)


def icon_star(p, c, s):
    pts = []
    for j in range(10):
        a = math.radians(-90 + j * 36)
        rr = s * (0.28 if j % 2 == 0 else 0.12)
        pts.append((c + math.cos(a) * rr, c + math.sin(a) * rr))
    p.poly(pts, fill=(255, 220, 90))


def icon_note(p, c, s, off=False):
    col = (255, 248, 235) if not off else (150, 150, 160)
    p.ellipse(c - s * 0.2, c + s * 0.06, c - s * 0.04, c + s * 0.2, fill=col)
    p.ellipse(c + s * 0.04, c + s * 0.0, c + s * 0.2, c + s * 0.14, fill=col)
    p.rect(c - s * 0.07, c - s * 0.24, c - s * 0.03, c + s * 0.14, fill=col)
    p.rect(c + s * 0.16, c - s * 0.3, c + s * 0.2, c + s * 0.08, fill=col)
    p.poly([(c - s * 0.07, c - s * 0.24), (c + s * 0.2, c - s * 0.3), (c + s * 0.2, c - s * 0.2),
            (c - s * 0.07, c - s * 0.14)], fill=col)
    if off:
        p.line([(c - s * 0.3, c - s * 0.3), (c + s * 0.3, c + s * 0.3)], fill=(230, 60, 60), width=s * 0.07)


def icon_hint(p, c, s):
    p.circle(c, c - s * 0.06, s * 0.18, fill=(255, 230, 120))
    p.rect(c - s * 0.09, c + s * 0.1, c + s * 0.09, c + s * 0.24, fill=(230, 230, 230), r=3)


def icon_question(p, c, s):
    p.text(c, c, "?", int(s * 0.55), (255, 248, 235))


def icon_close(p, c, s):
    for a, b in (((-1, -1), (1, 1)), ((-1, 1), (1, -1))):
        p.line([(c + a[0] * s * 0.18, c + a[1] * s * 0.18), (c + b[0] * s * 0.18, c + b[1] * s * 0.18)],
               fill=(255, 248, 235), width=s * 0.09)


def icon_lock(p, c, s):
    p.arc(c - s * 0.14, c - s * 0.3, c + s * 0.14, c + s * 0.05, 180, 360, fill=(255, 248, 235), width=s * 0.06)
    p.rect(c - s * 0.2, c - s * 0.1, c + s * 0.2, c + s * 0.22, fill=(255, 248, 235), r=4)
    p.circle(c, c + s * 0.05, s * 0.04, fill=rgba(NAVY))


def icon_play(p, c, s):
    p.poly([(c - s * 0.1, c - s * 0.2), (c + s * 0.2, c), (c - s * 0.1, c + s * 0.2)], fill=(255, 248, 235))


def icon_clue(p, c, s):
    """The clue notebook: a small book with a magnifying glass over its corner."""
    cream = (255, 248, 235)
    p.rect(c - s * 0.22, c - s * 0.25, c + s * 0.14, c + s * 0.22, fill=cream, r=4)
    p.rect(c - s * 0.22, c - s * 0.25, c - s * 0.15, c + s * 0.22, fill=rgba(GOLD))
    for k in range(2):
        y = c - s * 0.1 + k * s * 0.1
        p.line([(c - s * 0.09, y), (c + s * 0.07, y)], fill=rgba(NAVY), width=3)
    p.circle(c + s * 0.1, c + s * 0.08, s * 0.12, fill=rgba(NAVY), outline=rgba(GOLD), width=4)
    p.line([(c + s * 0.18, c + s * 0.16), (c + s * 0.28, c + s * 0.27)], fill=rgba(GOLD), width=s * 0.07)


def clue_mark(on):
    """The backlog's mark: a hollow star to write the line down, a gold one once it is written."""
    s = 60
    p = Pic(s, s)
    c = s / 2
    p.circle(c, c, c - 3, fill=rgba(GOLD if on else NAVY), outline=rgba(GOLD), width=3)
    pts = []
    for j in range(10):
        a = math.radians(-90 + j * 36)
        rr = s * (0.3 if j % 2 == 0 else 0.13)
        pts.append((c + math.cos(a) * rr, c + 1 + math.sin(a) * rr))
    if on:
        p.poly(pts, fill=rgba(NAVY))
    else:
        p.poly(pts, outline=(255, 248, 235), width=3)
    return p


GRADE_NAMES = ["見習い", "新米探偵", "駆け出し探偵", "町の探偵", "腕利き探偵", "名探偵", "敏腕探偵",
               "熟練探偵", "大探偵", "伝説の探偵", "探偵王", "謎解きの達人", "謎解きの神"]


def grade_badge(k, name):
    """A detective's rank: a medal whose metal and stars rise with the grade."""
    p = Pic(240, 240)
    metals = [(150, 110, 80), (176, 141, 87), (190, 190, 200), (214, 178, 96), (240, 200, 90)]
    metal = metals[min(len(metals) - 1, k // 3)]
    p.poly([(80, 150), (120, 150), (95, 235), (70, 215)], fill=rgba(WINE))
    p.poly([(120, 150), (160, 150), (170, 215), (145, 235)], fill=rgba(NAVY))
    p.circle(120, 100, 86, fill=rgba(shade(metal, 0.6)))
    p.circle(120, 96, 82, fill=rgba(metal))
    p.circle(120, 96, 66, fill=rgba(shade(metal, 1.2)), outline=rgba(shade(metal, 0.7)), width=3)
    crescent(p, 104, 80, 24, rgba(shade(metal, 0.55)), 10, -6, 22)  # the house's crest
    stars = k % 3 + 1 if k < 12 else 5
    for j in range(stars):
        cx = 120 + (j - (stars - 1) / 2) * 22
        pts = []
        for q in range(10):
            a = math.radians(-90 + q * 36)
            rr = 10 if q % 2 == 0 else 4.5
            pts.append((cx + math.cos(a) * rr, 124 + math.sin(a) * rr))
        p.poly(pts, fill=(255, 250, 230))
    p.rect(20, 196, 220, 236, fill=rgba(WINE, 235), outline=rgba(GOLD), width=2, r=14)
    p.text(120, 215, name, 24 if len(name) <= 5 else 20, (255, 246, 230))
    return p


def make_ui():
    out = {}
    out["ui/btn_start"] = (button(460, 110, "タップしてはじめる", base=WINE, text_size=40), None)
    out["ui/btn_back"] = (round_icon(96, icon_back), None)
    out["ui/btn_setting"] = (round_icon(96, icon_gear), None)
    out["ui/btn_log"] = (round_icon(96, icon_log), None)
    out["ui/btn_clue"] = (round_icon(96, icon_clue), None)
    out["ui/clue_on"] = (clue_mark(True), None)
    out["ui/clue_off"] = (clue_mark(False), None)
    out["ui/btn_i"] = (round_icon(96, icon_info), None)
    out["ui/btn_review"] = (round_icon(96, icon_star), None)
    out["ui/btn_music_on"] = (round_icon(96, lambda p, c, s: icon_note(p, c, s)), None)
    out["ui/btn_music_off"] = (round_icon(96, lambda p, c, s: icon_note(p, c, s, True), base=(60, 60, 70)), None)
    out["ui/btn_hint"] = (round_icon(96, icon_hint), None)
    out["ui/btn_question"] = (round_icon(96, icon_question), None)
    out["ui/btn_close"] = (round_icon(80, icon_close, base=WINE), None)
    out["ui/icon_lock"] = (round_icon(64, icon_lock, base=(60, 60, 70)), None)
    out["ui/icon_play"] = (round_icon(64, icon_play, base=WINE), None)
    out["ui/btn_next"] = (button(360, 100, "つぎへ", base=WINE), None)
    out["ui/btn_ok"] = (button(300, 96, "OK", base=WINE), None)
    out["ui/btn_yes"] = (button(280, 96, "はい", base=WINE), None)
    out["ui/btn_no"] = (button(280, 96, "いいえ", base=(70, 70, 90)), None)
    out["ui/btn_retry"] = (button(360, 100, "もう一度", base=WINE), None)
    out["ui/btn_plain"] = (button(360, 100, "", base=WINE), (50, 0, 50, 0))
    out["ui/btn_plain_navy"] = (button(360, 100, "", base=NAVY), (50, 0, 50, 0))
    out["ui/btn_choice"] = (button(600, 110, "", base=(250, 246, 236), r=22), (40, 40, 40, 40))
    # Opaque: the backlog and the notebook are read over the story, which must not show through.
    out["ui/panel"] = (panel(200, 200, fill=(30, 22, 40, 255)), (40, 40, 40, 40))
    out["ui/panel_light"] = (panel(200, 200, fill=(250, 246, 236, 245), edge=GOLD), (40, 40, 40, 40))
    out["ui/chatbox"] = (panel(240, 200, fill=(18, 16, 34, 255), edge=GOLD, r=20), (44, 44, 44, 44))
    nb = Pic(320, 70)
    nb.rect(2, 2, 318, 68, fill=(150, 26, 46, 245), outline=rgba(GOLD), width=3, r=16)
    out["ui/namebox_main"] = (nb, (30, 20, 30, 20))
    nb = Pic(320, 70)
    nb.rect(2, 2, 318, 68, fill=(36, 58, 112, 245), outline=rgba(GOLD), width=3, r=16)
    out["ui/namebox_sub"] = (nb, (30, 20, 30, 20))
    na = Pic(48, 40)
    na.poly([(4, 6), (44, 6), (24, 36)], fill=(255, 230, 160))
    out["ui/next_arrow"] = (na, None)
    out["ui/white"] = (Pic(16, 16, (255, 255, 255, 255)), (4, 4, 4, 4))
    out["ui/black"] = (Pic(16, 16, (0, 0, 0, 255)), (4, 4, 4, 4))
    out["ui/dim"] = (Pic(16, 16, (0, 0, 0, 160)), (4, 4, 4, 4))
    hb = Pic(750, 120)
    hb.vgrad(0, 0, 750, 120, (40, 20, 40, 240), (20, 10, 24, 240))
    hb.rect(0, 112, 750, 120, fill=rgba(GOLD))
    out["ui/header_bar"] = (hb, (20, 20, 20, 20))
    out["ui/header_bg"] = (hb, (20, 20, 20, 20))
    out["ui/popup"] = (panel(200, 200, fill=(250, 246, 236, 255), edge=GOLD), (40, 40, 40, 40))
    out["ui/btn_config"] = (round_icon(96, icon_gear), None)
    out["ui/btn_q"] = (round_icon(96, icon_question), None)
    out["ui/btn_list"] = (round_icon(96, icon_list), None)
    out["ui/btn_special"] = (round_icon(96, icon_star, base=WINE), None)
    # chapter list items
    ch = Pic(680, 110)
    ch.vgrad(4, 4, 676, 106, (140, 30, 50), (90, 16, 32))
    ch.rect(4, 4, 676, 106, outline=rgba(GOLD), width=4, r=14)
    ch.circle(50, 55, 22, fill=rgba(GOLD))
    ch.circle(60, 48, 20, fill=(120, 24, 42))
    out["ui/list_chapter"] = (ch, (90, 30, 40, 30))
    sec = Pic(620, 96)
    sec.rect(3, 3, 617, 93, fill=(250, 246, 236, 250), outline=rgba(GOLD), width=3, r=16)
    sec.poly([(570, 34), (592, 48), (570, 62)], fill=(150, 40, 60))
    out["ui/list_section"] = (sec, (40, 30, 60, 30))
    sp = Pic(96, 96)  # loading spinner: a ring of dots fading round
    for k in range(12):
        a = math.radians(k * 30 - 90)
        sp.circle(48 + math.cos(a) * 34, 48 + math.sin(a) * 34, 7, fill=(255, 240, 210, int(40 + 215 * k / 11)))
    out["ui/loading"] = (sp, None)
    for k, name in enumerate(GRADE_NAMES):
        out["ui/grade_%02d" % k] = (grade_badge(k, name), None)
    mk = Pic(120, 120)  # the marker of a tap on a puzzle
    mk.circle(60, 60, 50, outline=(230, 30, 40, 255), width=10)
    out["ui/answer_marker"] = (mk, None)
    # The miss screen's picture: the detective's glass over a question still open.
    mm = Pic(180, 180)
    mm.circle(76, 76, 60, fill=(255, 252, 244, 255), outline=rgba(GOLD), width=16)
    mm.circle(76, 76, 60, outline=rgba(NAVY), width=9)
    mm.line([(122, 122), (166, 166)], fill=rgba(NAVY), width=22)
    mm.line([(124, 124), (162, 162)], fill=rgba(GOLD), width=8)
    mm.text(76, 80, "?", 74, NAVY)
    out["ui/miss_mark"] = (mm, None)
    # The panels that hold text are solid: the palette's near-opaque alpha would let the picture
    # behind ghost through their words.
    solid = {"ui/panel", "ui/chatbox", "ui/popup"}
    for name, (pic, border) in out.items():
        save_png(name, pic, border, solid=name in solid)


# ------------------------------------------------------------------------------------------------
# Diagnosis screens: the score marks, lit and put out
# ------------------------------------------------------------------------------------------------
def make_diagnosis():
    def star(fill, edge, glint):
        p = Pic(112, 112)
        pts = []
        for k in range(10):
            a = math.radians(-90 + k * 36)
            r = 50 if k % 2 == 0 else 21
            pts.append((56 + math.cos(a) * r, 58 + math.sin(a) * r))
        p.poly(pts, fill=fill, outline=edge, width=5)
        if glint:
            p.circle(47, 47, 5, fill=glint)
        return p
    save_png("ui/score_on", star((240, 196, 70, 255), (150, 92, 22, 255), (255, 246, 210, 230)))
    save_png("ui/score_off", star((214, 206, 194, 255), (168, 156, 142, 255), None))


# ------------------------------------------------------------------------------------------------
# Fallback pictures for names used by scene files that are not drawn above
# ------------------------------------------------------------------------------------------------
def label_from_name(name):
    base = name.split("/")[-1]
    for pre in ("btn_", "icon_", "img_", "ui_", "bg_"):
        if base.startswith(pre):
            base = base[len(pre):]
    return base.replace("_", " ").strip()


LABELS = {
    "start": "はじめる", "next": "つぎへ", "close": "とじる", "retry": "もう一度", "yes": "はい",
    "no": "いいえ", "ok": "OK", "hint": "ヒント", "answer": "答え", "share": "シェア",
    "review": "レビュー", "continue": "つづける", "title": "タイトルへ", "restart": "やりなおす",
    "video": "動画を見る", "movie": "動画を見る", "help": "ヘルプ", "menu": "メニュー",
}


def fallback_sprite(name):
    """A tidy generic picture chosen from words in the name."""
    base = name.split("/")[-1].lower()
    top = name.split("/")[0]
    if top in ("illust", "bg") and ("stage" in name or top == "bg"):
        p = Pic(BW, BH)
        room(p)
        vignette(p)
        return p, None, True
    if "answer" in name and top == "illust":
        p = Pic(PW, PH)
        room(p)
        return p, None, True
    if top in ("chara",) or "character" in name:
        return character("mio", "normal"), None, False
    if base in ("white", "black", "dim", "fade", "cover", "mask") or base.endswith("_mask"):
        col = {"white": (255, 255, 255, 255), "dim": (0, 0, 0, 160)}.get(base, (0, 0, 0, 255))
        return Pic(16, 16, col), (4, 4, 4, 4), False
    if "logo" in base:
        p = Pic(560, 200)
        words = {"clear": "CLEAR!", "good": "CLEAR!", "bad": "BAD END", "miss": "MISS...",
                 "end": "BAD END", "correct": "正解！", "seikai": "正解！"}
        txt = next((v for k, v in words.items() if k in base), label_from_name(name).upper())
        col = (230, 60, 70) if ("bad" in base or "miss" in base) else (255, 210, 90)
        p.blur_layer(lambda q: q.text(280, 100, txt, 96, rgba(col), serif=True), 8)
        p.text(280, 100, txt, 96, (255, 250, 240), serif=True, stroke=5, stroke_fill=rgba(shade(col, 0.4)))
        return p, None, False
    if "btn" in base or "button" in base:
        word = label_from_name(name)
        key = next((k for k in LABELS if k in base), None)
        if any(k in base for k in ("back", "setting", "config", "log", "close", "hint", "question", "info")):
            fn = (icon_back if "back" in base else icon_gear if ("setting" in base or "config" in base)
                  else icon_log if "log" in base else icon_close if "close" in base
                  else icon_hint if "hint" in base else icon_question if "question" in base else icon_info)
            return round_icon(96, fn), None, False
        label = LABELS[key] if key else ""
        if not key and not any(ch.isdigit() for ch in word) and len(word) <= 8:
            label = ""
        return button(360, 100, label), (50, 0, 50, 0), False
    if "icon" in base or "mark" in base:
        return round_icon(96, icon_star), None, False
    if "frame" in base or "panel" in base or "dialog" in base or "window" in base or "box" in base \
            or "bg" in base or "plate" in base or "base" in base:
        light = "light" in base or "white" in base
        return (panel(200, 200, fill=(250, 246, 236, 245)) if light else panel(200, 200)), (40, 40, 40, 40), False
    return panel(200, 200), (40, 40, 40, 40), False


def scene_sprite_names():
    names = set()

    def walk(v, key=""):
        if isinstance(v, dict):
            for k, x in v.items():
                walk(x, k)
        elif isinstance(v, list):
            for x in v:
                walk(x, key)
        elif isinstance(v, str) and "sprite" in key.lower() and v:
            names.add(v.replace(".png", ""))

    for f in glob.glob(os.path.join(ASSETS, "scenes", "**", "*.json"), recursive=True):
        try:
            with open(f, encoding="utf-8") as fh:
                walk(json.load(fh))
        except (OSError, ValueError) as e:
            print("skip %s: %s" % (f, e), file=sys.stderr)
    for f in glob.glob(os.path.join(ASSETS, "settings", "*.json")):
        try:
            with open(f, encoding="utf-8") as fh:
                walk(json.load(fh))
        except (OSError, ValueError):
            pass
    return names


def content_names():
    """Image and sound names the story uses, as resource paths."""
    sprites, ses, bgms, regions = set(), set(), set(), {}
    try:
        with open(CONTENT, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError):
        return sprites, ses, bgms, regions
    for block in ("data", "data_android"):
        for ch in doc.get(block) or []:
            for sec in ch.get("section") or []:
                for t in sec.get("talk") or []:
                    if t.get("back_image"):
                        sprites.add("illust/stage/" + t["back_image"].replace(".png", ""))
                    if t.get("character"):
                        sprites.add("illust/character/" + t["character"].replace(".png", ""))
                    if t.get("illust"):
                        key = t["illust"].replace(".png", "")
                        sprites.add("illust/stage/" + key)
                        regions[key] = (t.get("answer_x", 0), t.get("answer_y", 0),
                                        t.get("answer_w", 0), t.get("answer_h", 0))
                    if t.get("answer_image"):
                        sprites.add("illust/answer/" + t["answer_image"].replace(".png", ""))
                    if t.get("se"):
                        ses.add(t["se"].replace(".mp3", ""))
                    if t.get("bgm") and t["bgm"] != "stop":
                        bgms.add(t["bgm"].replace(".mp3", ""))
    return sprites, ses, bgms, regions


# ------------------------------------------------------------------------------------------------
# Sound
# ------------------------------------------------------------------------------------------------
SR = 22050


def env(n, a=0.005, r=0.1, sr=SR):
    e = np.ones(n)
    na = max(1, int(a * sr))
    nr = max(1, int(r * sr))
    e[:na] = np.linspace(0, 1, na)
    if nr < n:
        e[-nr:] *= np.linspace(1, 0, nr)
    return e


def tone(freq, dur, kind="sine", a=0.005, r=0.1, vol=0.5, decay=0.0):
    n = int(dur * SR)
    t = np.arange(n) / SR
    f = freq if np.isscalar(freq) else freq
    phase = 2 * np.pi * np.cumsum(np.full(n, f) if np.isscalar(f) else f) / SR
    if kind == "sine":
        w = np.sin(phase)
    elif kind == "tri":
        w = 2 / np.pi * np.arcsin(np.sin(phase))
    elif kind == "square":
        w = np.sign(np.sin(phase)) * 0.6
    elif kind == "saw":
        w = 2 * ((phase / (2 * np.pi)) % 1) - 1
    elif kind == "bell":
        w = np.sin(phase) + 0.5 * np.sin(2.76 * phase) * np.exp(-t * 6) + 0.25 * np.sin(5.4 * phase) * np.exp(-t * 9)
    elif kind == "pluck":
        w = np.sin(phase) + 0.4 * np.sin(2 * phase) + 0.2 * np.sin(3 * phase)
        w *= np.exp(-t * 5)
    else:
        w = np.sin(phase)
    if decay:
        w = w * np.exp(-t * decay)
    return w * env(n, a, r) * vol


def noise(dur, vol=0.5, seed=0, lowpass=None):
    n = int(dur * SR)
    rng = np.random.default_rng(seed)
    x = rng.uniform(-1, 1, n)
    if lowpass:  # one-pole low-pass, repeated for a steeper slope
        k = math.exp(-2 * math.pi * lowpass / SR)
        for _ in range(2):
            y = np.empty(n)
            acc = 0.0
            for i in range(n):
                acc = (1 - k) * x[i] + k * acc
                y[i] = acc
            x = y / (np.max(np.abs(y)) + 1e-9)
    return x * vol


def lowpass_fast(x, cutoff):
    """FFT low-pass (fast enough for long noise beds)."""
    X = np.fft.rfft(x)
    f = np.fft.rfftfreq(len(x), 1 / SR)
    X *= 1 / (1 + (f / cutoff) ** 4)
    y = np.fft.irfft(X, len(x))
    return y / (np.max(np.abs(y)) + 1e-9)


def mix(length, parts):
    out = np.zeros(int(length * SR))
    for start, sig in parts:
        i = int(start * SR)
        j = min(len(out), i + len(sig))
        if j > i:
            out[i:j] += sig[:j - i]
    return out


def write_wav(path, x):
    x = np.asarray(x, float)
    peak = np.max(np.abs(x)) if len(x) else 0
    if peak > 0.95:
        x = x * (0.95 / peak)
    data = (x * 32767).astype("<i2").tobytes()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(data)


def note(n):
    """MIDI note number to frequency."""
    return 440.0 * 2 ** ((n - 69) / 12)


def sfx():
    s = {}
    s["kettei"] = mix(0.25, [(0, tone(1046, 0.08, "tri", r=0.05, vol=0.5)), (0.06, tone(1568, 0.16, "tri", r=0.12, vol=0.5))])
    s["modoru"] = mix(0.25, [(0, tone(880, 0.08, "tri", r=0.05, vol=0.5)), (0.06, tone(587, 0.16, "tri", r=0.12, vol=0.5))])
    s["btn_click"] = tone(1400, 0.05, "sine", r=0.04, vol=0.5, decay=40)
    s["etoki_tap"] = mix(0.2, [(0, tone(np.linspace(600, 1200, int(0.12 * SR)), 0.12, "sine", r=0.08, vol=0.6))])
    s["etoki_question"] = mix(1.0, [(i * 0.09, tone(note(n), 0.5, "bell", r=0.4, vol=0.35, decay=3))
                                    for i, n in enumerate((72, 76, 79, 84))])
    s["result_clear"] = mix(1.2, [(i * 0.1, tone(note(n), 0.7, "bell", r=0.5, vol=0.35, decay=2.5))
                                  for i, n in enumerate((72, 76, 79, 84, 88))])
    s["result_miss"] = mix(1.0, [(0, tone(note(57), 0.35, "square", r=0.2, vol=0.25)),
                                 (0.3, tone(note(53), 0.6, "square", r=0.4, vol=0.25))])
    s["result_clear3"] = mix(2.2, [(0, tone(note(72), 0.25, "saw", r=0.1, vol=0.2)),
                                   (0.2, tone(note(72), 0.25, "saw", r=0.1, vol=0.2)),
                                   (0.4, tone(note(72), 0.2, "saw", r=0.1, vol=0.2))] +
                         [(0.6, tone(note(n), 1.5, "saw", r=1.0, vol=0.14)) for n in (72, 76, 79, 84)] +
                         [(0.6 + i * 0.08, tone(note(n), 1.2, "bell", r=0.9, vol=0.2, decay=2))
                          for i, n in enumerate((84, 88, 91, 96))])
    s["result_miss3"] = mix(2.2, [(i * 0.35, tone(note(n), 0.8 if i < 3 else 1.5, "saw", r=0.5, vol=0.18))
                                  for i, n in enumerate((64, 63, 62, 58))] +
                            [(1.05, tone(note(34), 1.1, "sine", r=0.8, vol=0.5))])
    s["stage_clear"] = mix(1.8, [(i * 0.12, tone(note(n), 0.9, "bell", r=0.7, vol=0.3, decay=2))
                                 for i, n in enumerate((67, 72, 76, 79, 84))])
    s["top_start"] = mix(1.0, [(0, tone(np.linspace(400, 1800, int(0.4 * SR)), 0.4, "tri", r=0.2, vol=0.3))] +
                         [(0.15 + i * 0.06, tone(note(n), 0.5, "bell", r=0.4, vol=0.2, decay=4))
                          for i, n in enumerate((84, 88, 91, 96))])
    s["top_anime"] = mix(1.4, [(0, lowpass_fast(noise(1.0, 1.0, seed=3), 2500) * env(int(SR), 0.4, 0.5) * 0.4),
                               (0.5, tone(note(88), 0.8, "bell", r=0.6, vol=0.3, decay=3)),
                               (0.58, tone(note(91), 0.8, "bell", r=0.6, vol=0.25, decay=3))])
    # story effects
    rain = lowpass_fast(noise(2.5, 1.0, seed=5), 3000) * 0.35
    s["se_rain"] = rain * env(len(rain), 0.4, 0.6)
    th = lowpass_fast(noise(2.2, 1.0, seed=6), 300)
    crack = noise(0.25, 1.0, seed=7) * np.exp(-np.arange(int(0.25 * SR)) / SR * 18)
    s["se_thunder"] = mix(2.4, [(0, crack * 0.8), (0.05, th * env(len(th), 0.02, 1.5) * 0.9)])
    knock = lambda: lowpass_fast(noise(0.09, 1.0, seed=8), 600) * np.exp(-np.arange(int(0.09 * SR)) / SR * 40)
    s["se_knock"] = mix(0.8, [(t, knock() * 0.9) for t in (0, 0.22, 0.44)])
    n = int(1.0 * SR)
    creak_f = 180 + 60 * np.sin(np.linspace(0, 7, n)) + np.linspace(0, 120, n)
    s["se_door"] = tone(creak_f, 1.0, "saw", a=0.05, r=0.3, vol=0.18) + mix(1.0, [(0.85, knock() * 0.6)])
    step = lambda k: lowpass_fast(noise(0.12, 1.0, seed=20 + k), 400) * np.exp(-np.arange(int(0.12 * SR)) / SR * 30)
    s["se_footsteps"] = mix(1.8, [(k * 0.4, step(k) * 0.8) for k in range(4)])
    s["se_surprise"] = mix(1.2, [(0, tone(note(n), 1.0, "saw", a=0.002, r=0.8, vol=0.16)) for n in (50, 53, 56, 62)] +
                       [(0, crack * 0.4)])
    tick = lambda f: tone(f, 0.03, "sine", r=0.02, vol=0.5, decay=80)
    s["se_clock"] = mix(2.0, [(k * 0.5, tick(2200 if k % 2 == 0 else 1700)) for k in range(4)])
    s["se_chime"] = mix(1.4, [(0, tone(note(88), 1.2, "bell", r=1.0, vol=0.35, decay=2.5)),
                              (0.12, tone(note(95), 1.1, "bell", r=0.9, vol=0.25, decay=2.5))])
    s["se_cup"] = mix(0.6, [(0, tone(3100, 0.4, "bell", r=0.3, vol=0.25, decay=9)), (0.12, tone(3400, 0.3, "bell", r=0.25, vol=0.18, decay=10))])
    s["se_book"] = mix(0.8, [(0, lowpass_fast(noise(0.15, 1.0, seed=30), 500) * np.exp(-np.arange(int(0.15 * SR)) / SR * 20)),
                             (0.1, lowpass_fast(noise(0.5, 1.0, seed=31), 5000) * env(int(0.5 * SR), 0.05, 0.3) * 0.15)])
    s["se_safe"] = mix(1.0, [(0, tone(140, 0.15, "square", r=0.1, vol=0.3, decay=20)), (0.25, knock() * 0.9),
                             (0.3, tone(90, 0.4, "sine", r=0.3, vol=0.5, decay=8))])
    chirp = lambda f: tone(np.linspace(f, f * 1.5, int(0.08 * SR)), 0.08, "sine", r=0.03, vol=0.3)
    s["se_bird"] = mix(1.6, [(t, chirp(f)) for t, f in ((0, 3000), (0.12, 3300), (0.5, 2800), (0.6, 3200), (0.7, 3500))])
    return s


# Music: chord loops rendered into a ring buffer so the end runs seamlessly into the start.
TRACKS = {
    # name: (bpm, beats per bar, chords as MIDI roots + quality, lead style, extra)
    "top": (88, 4, [(62, "m"), (58, "M"), (60, "M"), (57, "M")], "musicbox", "shimmer"),
    "arashi": (66, 4, [(57, "m"), (53, "M"), (55, "M"), (52, "m")], "pad", "rain"),
    "yakata": (104, 3, [(65, "M"), (62, "m"), (58, "M"), (60, "M")], "waltz", None),
    "kinpaku": (120, 4, [(52, "m"), (52, "m"), (48, "M"), (50, "d")], "ostinato", "pulse"),
    "suiri": (100, 4, [(60, "m"), (56, "M"), (55, "M"), (55, "M")], "pluck", "walk"),
    "yoake": (76, 4, [(55, "M"), (59, "m"), (60, "M"), (62, "M")], "melody", None),
}
QUAL = {"M": (0, 4, 7), "m": (0, 3, 7), "d": (0, 3, 6)}


def render_track(name):
    bpm, bpb, chords, style, extra = TRACKS[name]
    beat = 60.0 / bpm
    bars_per_chord = 2 if style in ("pad", "melody") else 1
    total_bars = len(chords) * bars_per_chord * (2 if bpm > 90 else 1)
    length = total_bars * bpb * beat
    n = int(length * SR)
    out = np.zeros(n)

    def add(t, sig):
        i = int(t * SR) % n
        j = i + len(sig)
        if j <= n:
            out[i:j] += sig
        else:
            out[i:] += sig[:n - i]
            out[:j - n] += sig[n - i:]

    rng = random.Random(zlib.crc32(name.encode()))  # str hash() changes between runs
    bar = 0
    for rep in range(total_bars // (len(chords) * bars_per_chord)):
        for root, q in chords:
            tri = [root + iv for iv in QUAL[q]]
            for b in range(bars_per_chord):
                t0 = bar * bpb * beat
                # pad
                for k, m in enumerate(tri):
                    add(t0, tone(note(m - 12), bpb * beat * 1.05, "tri", a=0.3, r=0.4, vol=0.07))
                # bass
                if extra == "walk":
                    for k in range(bpb):
                        add(t0 + k * beat, tone(note(root - 24 + (0, 3, 7, 10)[k % 4]), beat * 0.9, "tri", r=0.1, vol=0.22))
                elif extra == "pulse":
                    for k in range(bpb * 2):
                        add(t0 + k * beat / 2, tone(note(root - 24), beat * 0.4, "saw", r=0.08, vol=0.1))
                else:
                    add(t0, tone(note(root - 24), bpb * beat * 0.9, "sine", a=0.02, r=0.3, vol=0.25))
                # lead
                if style == "musicbox":
                    seq = [tri[0] + 12, tri[1] + 12, tri[2] + 12, tri[1] + 24, tri[2] + 12, tri[1] + 12, tri[0] + 24, tri[2] + 12]
                    for k, m in enumerate(seq):
                        add(t0 + k * beat / 2, tone(note(m), beat * 1.5, "bell", r=0.8, vol=0.12, decay=3))
                elif style == "waltz":
                    add(t0, tone(note(root - 12), beat * 0.9, "pluck", r=0.2, vol=0.22))
                    for k in (1, 2):
                        for m in tri:
                            add(t0 + k * beat, tone(note(m), beat * 0.6, "pluck", r=0.15, vol=0.07))
                    mel = [tri[2] + 12, tri[1] + 12, tri[0] + 12]
                    add(t0, tone(note(mel[bar % 3]), beat * 2.5, "bell", r=1.0, vol=0.1, decay=1.5))
                elif style == "ostinato":
                    for k in range(bpb * 2):
                        m = [tri[0] + 12, tri[2] + 12, tri[1] + 12, tri[2] + 12][k % 4]
                        add(t0 + k * beat / 2, tone(note(m), beat * 0.35, "pluck", r=0.1, vol=0.12))
                    add(t0, tone(note(tri[0] + 13), bpb * beat, "tri", a=0.5, r=0.5, vol=0.03))
                elif style == "pluck":
                    pat = [0, 2, 1, 2, 0, 2, 1, 3]
                    for k, idx in enumerate(pat):
                        m = (tri + [tri[0] + 12])[idx] + 12
                        add(t0 + k * beat / 2, tone(note(m), beat * 0.6, "pluck", r=0.2, vol=0.13))
                elif style == "melody":
                    scale = [0, 2, 4, 7, 9]
                    for k in range(bpb):
                        if rng.random() < 0.8:
                            m = root + 12 + scale[rng.randrange(5)]
                            add(t0 + k * beat, tone(note(m), beat * 1.6, "bell", r=1.0, vol=0.12, decay=1.2))
                elif style == "pad":
                    add(t0, tone(note(tri[2] + 12), bpb * beat, "sine", a=0.8, r=0.8, vol=0.06))
                if extra == "shimmer" and b == 0:
                    add(t0 + beat * 3.5, tone(note(tri[0] + 36), beat, "bell", r=0.8, vol=0.05, decay=4))
                bar += 1
    if extra == "rain":
        rn = lowpass_fast(np.random.default_rng(9).uniform(-1, 1, n), 2500) * 0.08
        out += rn
    return out


def write_music(name, x, use_ogg):
    d = os.path.join(ASSETS, "sound", "bgm")
    os.makedirs(d, exist_ok=True)
    wav = os.path.join(d, name + ".wav")
    write_wav(wav, x)
    ogg = os.path.join(d, name + ".ogg")
    if use_ogg:
        # A fixed stream serial keeps the file the same from run to run.
        subprocess.run(["oggenc", "-Q", "-q", "0", "--serial", "1", "-o", ogg, wav], check=True)
        os.remove(wav)
    elif os.path.exists(ogg):
        os.remove(ogg)


def make_sound(extra_se=(), extra_bgm=()):
    s = sfx()
    d = os.path.join(ASSETS, "sound", "se")
    for name, x in s.items():
        write_wav(os.path.join(d, name + ".wav"), x)
    for name in extra_se:
        if name not in s:  # a name the story uses that is not synthesised on purpose: a soft chime
            write_wav(os.path.join(d, name + ".wav"), tone(note(84), 0.4, "bell", r=0.3, vol=0.3, decay=5))
            print("  se (generic): " + name)
    use_ogg = shutil.which("oggenc") is not None
    if not use_ogg:
        print("  oggenc not found: music written as .wav (apt-get install vorbis-tools for .ogg)")
    for name in list(TRACKS) + [b for b in extra_bgm if b not in TRACKS]:
        if name not in TRACKS:
            TRACKS[name] = (90, 4, [(60, "M"), (57, "m"), (53, "M"), (55, "M")], "pluck", None)
            print("  bgm (generic): " + name)
        write_music(name, render_track(name), use_ogg)


# ------------------------------------------------------------------------------------------------
# The ending movie: a short sequence of frames with its timing (movie/ending/)
# ------------------------------------------------------------------------------------------------
def make_movie():
    """The ending plays as a slide film: frames plus a manifest that names them and their times."""
    d = "movie/ending"
    frames = []
    lines = ["月読の時計", "", "登場人物", "朝霧 ハヤト", "白石 ミオ", "桐生 源三", "桐生 アヤネ",
             "藤堂 レン", "小雪", "", "おわり"]
    bg = bg_garden_dawn()
    bg.overlay((0, 0, 0), 110)
    base = bg.final()
    for k in range(4):
        p = Pic(750, 1334)
        p.paste(base, 0, 0)
        if k == 0:
            p.text(375, 600, "月読の時計", 90, (255, 246, 230), serif=True, stroke=4, stroke_fill=(60, 30, 30))
            p.text(375, 720, "―おわり―", 48, (255, 230, 200), serif=True)
        elif k == 1:
            for i, s in enumerate(lines[3:6]):
                p.text(375, 520 + i * 110, s, 56, (255, 250, 240))
        elif k == 2:
            for i, s in enumerate(lines[6:9]):
                p.text(375, 520 + i * 110, s, 56, (255, 250, 240))
        else:
            p.text(375, 620, "ご愛読ありがとうございました", 46, (255, 250, 240))
        name = "%s/frame_%d" % (d, k + 1)
        save_png(name, p, opaque=True)
        frames.append({"sprite": name, "duration": 5.0})
    full = os.path.join(ASSETS, d, "movie.json")
    with open(full, "w", encoding="utf-8") as f:
        json.dump({"frames": frames, "fade": 0.8}, f, ensure_ascii=False, indent=1)
        f.write("\n")


# ------------------------------------------------------------------------------------------------
# Help pages of the settings dialog: how to read, how to solve a puzzle, how hints open
# ------------------------------------------------------------------------------------------------
def clear_corners(img, under):
    """An RGBA picture that is opaque but for its corners as a palette picture: dithered like an
    opaque one (the help pages' gradients do not band), its clear pixels one transparent entry.
    Edge pixels are composited over under, the colour of what it is drawn on."""
    a = np.asarray(img)[:, :, 3]
    base = Image.new("RGB", img.size, under[:3])
    base.paste(img.convert("RGB"), mask=img.split()[3])
    q = base.quantize(255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.FLOYDSTEINBERG)
    idx = np.array(q)
    idx[a < 128] = 255
    out = Image.fromarray(idx.astype(np.uint8), "P")
    pal = q.getpalette()[:765]
    out.putpalette(pal + [0] * (765 - len(pal)) + list(under[:3]))
    out.info["transparency"] = 255
    return out


def make_help():
    W, H = 600, 760
    ink, soft, wine, navy, gold = (58, 46, 42), (120, 104, 92), (122, 30, 48), (36, 58, 112), (214, 178, 98)
    paper = (250, 246, 236, 255)

    def page(num, title):
        # The paper is the rounded card alone: its corners stay clear so the dialog's own panel
        # shows there, not square bits of paper outside the gold frame.
        p = Pic(W, H)
        p.rect(6, 6, W - 6, H - 6, fill=paper, outline=rgba(gold), width=3, r=24)
        p.circle(58, 58, 30, fill=rgba(wine))
        p.text(58, 58, str(num), 34, (255, 250, 240))
        p.text(108, 58, title, 38, wine, anchor="lm")
        p.line([(40, 104), (W - 40, 104)], fill=rgba(gold, 160), width=2)
        return p

    def phone(p, x0, y0, x1, y1):
        p.rect(x0, y0, x1, y1, fill=(30, 28, 40, 255), r=26)
        p.rect(x0 + 12, y0 + 30, x1 - 12, y1 - 30, fill=(70, 52, 60, 255), r=8)
        return x0 + 12, y0 + 30, x1 - 12, y1 - 30

    def hand(p, x, y):
        # A fingertip pressing, with rings where it touches.
        for r, a in ((34, 70), (22, 120)):
            p.circle(x, y, r, outline=(255, 255, 255, a), width=3)
        p.ellipse(x - 13, y - 6, x + 13, y + 40, fill=(246, 214, 186, 255), outline=rgba(ink), width=2)
        p.rect(x - 14, y + 30, x + 14, y + 80, fill=(246, 214, 186, 255), outline=rgba(ink), width=2, r=8)

    def lines(p, y, rows, size=28):
        for i, row in enumerate(rows):
            p.text(W // 2, y + i * (size + 16), row, size, ink, regular=True)

    pages = []
    # 1: reading the story
    p = page(1, "物語を読む")
    sx0, sy0, sx1, sy1 = phone(p, 150, 130, 450, 520)
    p.vgrad(sx0, sy0, sx1, sy0 + 220, (92, 70, 84), (60, 44, 52))
    p.circle(300, sy0 + 150, 56, fill=(232, 206, 180, 255))
    p.rect(250, sy0 + 200, 350, sy1 - 70, fill=(60, 60, 90, 255), r=30)
    p.rect(sx0 + 10, sy1 - 120, sx1 - 10, sy1 - 10, fill=(18, 16, 34, 235), outline=rgba(gold), width=2, r=10)
    p.rect(sx0 + 20, sy1 - 138, sx0 + 120, sy1 - 108, fill=rgba(wine), r=8)
    p.text(sx0 + 70, sy1 - 123, "探偵", 18, (255, 250, 240))
    p.text(sx0 + 26, sy1 - 78, "……犯人はこの中に。", 20, (255, 250, 240), anchor="lm", regular=True)
    p.poly([(sx1 - 36, sy1 - 34), (sx1 - 20, sy1 - 34), (sx1 - 28, sy1 - 22)], fill=rgba(gold))
    hand(p, 408, 462)
    # What each keeps: the backlog this chapter's lines, the notebook the clues of the whole case.
    lines(p, 560, ["画面をタップすると会話が進みます。", "ログでこの章で読んだ会話を、", "手がかり帳で見つけた手がかりを", "読み返せます。"])
    pages.append(p)

    # 2: solving a puzzle
    p = page(2, "謎を解く")
    p.rect(70, 130, 530, 460, fill=(92, 60, 44, 255), r=12)
    p.rect(70, 130, 530, 330, fill=(128, 92, 74, 255), r=12)
    p.rect(380, 160, 500, 300, fill=(40, 52, 86, 255), outline=(220, 200, 160, 255), width=4)
    for k in range(4):
        x = 140 + k * 60
        p.ellipse(x, 380 - k * 12, x + 26, 420 - k * 12, fill=(50, 34, 26, 220))
    p.circle(300, 372, 62, outline=(255, 255, 255, 230), width=6)
    p.line([(344, 416), (392, 464)], fill=(255, 255, 255, 230), width=12)
    hand(p, 250, 380)
    p.rect(110, 486, 490, 536, fill=rgba(navy), r=14)
    p.text(300, 511, "答えだと思う場所をタップ！", 26, (255, 250, 240))
    lines(p, 578, ["問題を読んで、絵の中の答えの場所を", "指でタップします。", "2本の指で広げると拡大できます。"])
    pages.append(p)

    # 3: hints
    p = page(3, "ヒントを見る")
    p.rect(90, 140, 510, 420, fill=(255, 255, 255, 255), outline=rgba(gold), width=3, r=20)
    p.text(300, 180, "ヒント", 30, wine)
    p.rect(120, 214, 480, 396, fill=(60, 56, 84, 255), r=16)
    p.circle(300, 282, 34, fill=rgba(gold))
    p.text(300, 282, "?", 44, (60, 56, 84))
    p.text(300, 352, "タップでヒントを表示", 24, (255, 250, 240))
    hand(p, 440, 250)
    steps = [("1〜3回目", "無料で見られます", wine),
             ("4回目から", "動画などで見られます", navy)]
    for i, (a, b, c) in enumerate(steps):
        y = 456 + i * 74
        p.rect(60, y, 200, y + 56, fill=rgba(c), r=14)
        p.text(130, y + 28, a, 24, (255, 250, 240))
        p.text(216, y + 28, b, 25, ink, anchor="lm", regular=True)
    lines(p, 630, ["一度開いたヒントは、同じ問題で", "何度でも見られます。"])
    pages.append(p)

    for k, p in enumerate(pages):
        save_png("help/help_%d" % (k + 1), clear_corners(p.final(), paper))


# ------------------------------------------------------------------------------------------------
def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--only", default="", help="comma list of: bg,chara,puzzle,title,ui,diagnosis,help,sound,movie,scan")
    args = ap.parse_args()
    only = set(filter(None, args.only.split(",")))
    want = lambda k: not only or k in only
    sprites, ses, bgms, regions = content_names()

    if want("bg"):
        for name, fn in BACKGROUNDS.items():
            save_png("illust/stage/" + name, fn(), opaque=True, keep=KEEP_COLOURS.get(name, ()))
        print("backgrounds: %d" % len(BACKGROUNDS))
    if want("chara"):
        for name, (who, expr) in CHARACTERS.items():
            save_png("illust/character/" + name, character(who, expr))
        print("characters: %d" % len(CHARACTERS))
    if want("puzzle"):
        captions = {"footprint": "濡れた足跡", "clocks": "8時40分", "umbrella": "濡れた傘",
                    "cups": "手つかず", "books": "三日月の本", "portrait": "傾いた額"}
        for key, fn in PUZZLES.items():
            region = regions.get("puzzle_" + key)
            if not region:
                print("  puzzle_%s: not in the story, skipped" % key)
                continue
            p = fn(region)
            keep = KEEP_COLOURS.get(key, ())
            save_png("illust/stage/puzzle_" + key, p, opaque=True, keep=keep)
            answer_picture(p, region, captions[key])
            save_png("illust/answer/answer_" + key, p, opaque=True, keep=keep)
        print("puzzles: %d" % len(regions))
    if want("title"):
        save_png("title/bg", title_bg(), opaque=True)
        save_png("title/card_bg", card_bg(), opaque=True)
        save_png("title/splash", splash(), opaque=True)
        save_png("title/logo", title_logo())
        save_png("title/group", title_group())
        save_png("title/chara_center", character("hayato", "normal"))
        save_png("title/chara_left", character("mio", "smile"))
        save_png("title/chara_right", character("ayane", "normal"))
        for k, p in enumerate(opening_pictures()):
            save_png("title/opening_%d" % (k + 1), p, opaque=True)
        fade = Pic(16, 16, (0, 0, 0, 255))
        save_png("title/fade", fade, (4, 4, 4, 4))
        print("title pictures")
    if want("ui"):
        make_ui()
        print("ui parts")
    if want("diagnosis"):
        make_diagnosis()
        print("diagnosis marks")
    if want("help"):
        make_help()
        print("help pages")
    if want("movie"):
        make_movie()
        print("ending movie")
    if want("sound"):
        make_sound(ses, bgms)
        print("sounds")
    if want("scan") or not only:
        need = (scene_sprite_names() | sprites)
        extra = 0
        for name in sorted(need):
            if name in made:
                continue
            if only and os.path.exists(os.path.join(ASSETS, name + ".png")):
                continue  # a partial run keeps what a full run drew
            p, border, opaque = fallback_sprite(name)
            save_png(name, p, border, opaque=opaque)
            extra += 1
            print("  generic: " + name)
        print("names from scenes and story: %d, generic pictures: %d" % (len(need), extra))
    total = 0
    for dirpath, _, files in os.walk(ASSETS):
        if "/scenes" in dirpath or "/settings" in dirpath:
            continue
        total += sum(os.path.getsize(os.path.join(dirpath, f)) for f in files)
    print("generated assets: %.1f MB" % (total / 1e6))


if __name__ == "__main__":
    main()
