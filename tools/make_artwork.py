#!/usr/bin/python3
"""Draws Quillet's artwork: the splash/About picture (bitmap 256, 480 x 440, RGB)
and the window-kind icons (256 frame, 257 image, 258 FITS header, 259 histogram)
at 16, 24, 32, 48, 64, 128 and 256 pixels, plus a scalable SVG of the program icon.

The committed files in src/resources/art/ are this script's output; the build only
embeds them, so building never needs Python.  Everything is deterministic: the
random streams are numpy's legacy RandomState (whose output is frozen across numpy
releases) with fixed seeds, and the fonts are DejaVu from fonts-dejavu-core.

    tools/make_artwork.py [output-folder]      (default: src/resources/art)
"""
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
ICON_KINDS = (256, 257, 258, 259)
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
SPLASH_SIZE = (480, 440)

# The house palette, shared by the splash and the icons so that they read as a set.
NIGHT = (10, 16, 32)          # deepest sky
NAVY = (24, 40, 74)           # tile and picture backgrounds
STEEL = (92, 116, 156)        # lines and frames on dark grounds
STARLIGHT = (255, 244, 222)   # warm white of a bright star
PAPER = (246, 247, 250)
PAPER_EDGE = (118, 128, 146)
INK = (54, 66, 92)
ACCENT = (198, 150, 74)       # muted brass, used sparingly


def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


# ---------------------------------------------------------------- sky rendering

def fbm(rng, shape, base, octaves, persistence=0.5):
    """Fractal noise in 0..1: random grids of growing resolution, smoothly enlarged."""
    h, w = shape
    total = np.zeros(shape, np.float64)
    amplitude, norm = 1.0, 0.0
    for octave in range(octaves):
        cells = base * 2 ** octave
        grid = rng.rand(cells + 1, cells + 1).astype(np.float32)
        layer = Image.fromarray(grid, "F").resize((w, h), Image.BICUBIC)
        total += amplitude * np.asarray(layer, np.float64)
        norm += amplitude
        amplitude *= persistence
    total /= norm
    return np.clip((total - total.min()) / (total.max() - total.min()), 0.0, 1.0)


def star_colour(rng):
    """A star tint between cool orange and hot blue-white, mostly near white."""
    t = rng.beta(2.0, 2.0)
    cool = np.array([1.00, 0.78, 0.56])
    hot = np.array([0.72, 0.84, 1.00])
    return cool * (1 - t) + hot * t


def add_star(light, x, y, flux, sigma, colour, spikes=0.0):
    """Adds a star with a Gaussian core, a faint wide halo and optional diffraction spikes."""
    h, w = light.shape[:2]
    reach = int(max(4 * sigma + 3, 12 * sigma * min(1.0, flux) ** 0.5, spikes * 45 + 2))
    x0, x1 = max(0, int(x) - reach), min(w, int(x) + reach + 1)
    y0, y1 = max(0, int(y) - reach), min(h, int(y) + reach + 1)
    if x0 >= x1 or y0 >= y1:
        return
    yy, xx = np.mgrid[y0:y1, x0:x1]
    dx, dy = xx + 0.5 - x, yy + 0.5 - y
    r2 = dx * dx + dy * dy
    profile = np.exp(-r2 / (2 * sigma * sigma)) + 0.04 * np.exp(-r2 / (2 * (4 * sigma) ** 2))
    if spikes > 0:
        length = spikes * 45
        for ax, ay in ((dx, dy), (dy, dx)):
            along = np.exp(-np.abs(ax) / length)
            across = np.exp(-(ay * ay) / (2 * 0.35 ** 2))
            profile += 0.05 * along * across
    light[y0:y1, x0:x1] += flux * profile[..., None] * colour


def render_galaxy(light, rng, centre, radius, tilt, incline):
    """A two-armed spiral galaxy in linear light: bulge, disk, arms, dust lanes, HII knots."""
    h, w = light.shape[:2]
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
    dx, dy = xx + 0.5 - centre[0], yy + 0.5 - centre[1]
    c, s = math.cos(tilt), math.sin(tilt)
    u = (dx * c + dy * s) / radius
    v = (-dx * s + dy * c) / (radius * math.cos(incline))
    r = np.sqrt(u * u + v * v) + 1e-6
    theta = np.arctan2(v, u)

    pitch = math.radians(24)
    phase = 2 * (theta - np.log(r / 0.12) / math.tan(pitch))
    texture = fbm(rng, (h, w), 6, 5)
    arms = (0.5 + 0.5 * np.cos(phase + 1.2 * (texture - 0.5))) ** 2
    lanes = (0.5 + 0.5 * np.cos(phase - 0.9)) ** 8

    disk = np.exp(-r / 0.26) * (r < 1.6)
    bulge = np.exp(-7.7 * ((r / 0.09) ** 0.5 - 1)) * 0.004
    core = np.exp(-(r / 0.025) ** 2) * 1.4
    inner = np.clip((r - 0.05) / 0.12, 0, 1) ** 2
    arm_light = disk * (0.35 + 0.9 * arms * inner) * (0.5 + 1.0 * texture)
    dust = 1 - 0.72 * lanes * np.clip((r - 0.07) / 0.1, 0, 1) * np.exp(-r / 0.7)

    warm = np.array([1.00, 0.84, 0.64])
    blue = np.array([0.62, 0.76, 1.00])
    mix = np.clip(r / 0.35, 0, 1)[..., None]
    tint = warm * (1 - mix) + blue * mix
    light += (0.40 * arm_light[..., None] * tint + 0.5 * (bulge + core)[..., None] * warm) * dust[..., None]

    # Star-forming knots strung along the arms, pink from hydrogen-alpha.
    knots = 0
    while knots < 40:
        kr = 0.18 + 0.75 * rng.rand()
        kt = rng.rand() * 2 * math.pi
        kp = 2 * (kt - math.log(kr / 0.12) / math.tan(pitch))
        if (0.5 + 0.5 * math.cos(kp)) ** 3 < 0.55:
            continue
        ku, kv = kr * math.cos(kt), kr * math.sin(kt) * math.cos(incline)
        kx = centre[0] + radius * (ku * c - kv * s)
        ky = centre[1] + radius * (ku * s + kv * c)
        colour = np.array([1.0, 0.42, 0.55]) if rng.rand() < 0.6 else np.array([0.7, 0.82, 1.0])
        add_star(light, kx, ky, 0.02 + 0.04 * rng.rand(), 0.7 + 0.5 * rng.rand(), colour)
        knots += 1


def render_sky(size, seed):
    """Linear-light RGB of a deep exposure: background, faint nebulosity, galaxy and stars."""
    w, h = size
    rng = np.random.RandomState(seed)
    light = np.zeros((h, w, 3), np.float64)

    # Sky glow, a touch brighter towards the horizon, with faint hydrogen clouds.
    ramp = np.linspace(0.0, 1.0, h)[:, None, None]
    light += 0.0015 + 0.0015 * ramp * np.array([0.55, 0.65, 1.0])
    clouds = fbm(rng, (h, w), 3, 6) ** 4
    light += 0.014 * clouds[..., None] * np.array([0.85, 0.28, 0.40])
    light += 0.010 * fbm(rng, (h, w), 4, 5)[..., None] ** 5 * np.array([0.30, 0.55, 0.80])

    render_galaxy(light, rng, (w * 0.61, h * 0.33), 150.0, math.radians(-28), math.radians(58))

    for _ in range(900):
        x, y = rng.rand() * w, rng.rand() * h
        flux = 0.006 * (1.0 / (1e-3 + rng.rand())) ** 0.9
        flux = min(flux, 3.0)
        sigma = 0.55 + 0.25 * min(flux, 1.0)
        add_star(light, x, y, flux, sigma, star_colour(rng))
    # A few bright foreground stars, placed clear of the type and the galaxy.
    bright = ((0.13, 0.14, 0.55), (0.90, 0.76, 0.35), (0.20, 0.52, 0.25))
    for fx, fy, spikes in bright:
        add_star(light, fx * w, fy * h, 6.0 * spikes + 1.0, 0.9 + 0.5 * spikes,
                 np.array([1.0, 0.95, 0.88]), spikes)

    # Read noise, as in a real frame.
    light += rng.normal(0.0, 0.0004, light.shape)
    return light


def stretch(light, black=0.0008, softening=40.0):
    """An arcsinh stretch above a black point that keeps star colours, then sRGB."""
    light = np.maximum(light - black, 0.0)
    lum = np.maximum(light.mean(axis=2, keepdims=True), 1e-9)
    scaled = light * (np.arcsinh(softening * lum) / np.arcsinh(softening)) / lum
    scaled = np.clip(scaled, 0.0, None)
    peak = np.maximum(scaled.max(axis=2, keepdims=True), 1.0)
    scaled = scaled / peak
    srgb = np.where(scaled <= 0.0031308, 12.92 * scaled, 1.055 * scaled ** (1 / 2.4) - 0.055)
    return (np.clip(srgb, 0, 1) * 255 + 0.5).astype(np.uint8)


# ---------------------------------------------------------------- splash

def draw_tracked(draw, xy, text, typeface, fill, tracking):
    """Draws text with extra space between letters."""
    x, y = xy
    for ch in text:
        draw.text((x, y), ch, font=typeface, fill=fill)
        x += typeface.getlength(ch) + tracking


def make_splash():
    h = SPLASH_SIZE[1]
    pixels = stretch(render_sky(SPLASH_SIZE, 1994))

    # Darken the lower band smoothly so the type sits on calm sky.
    fade = np.clip((np.arange(h) - 250) / 130.0, 0, 1) ** 1.5
    shade = (1 - 0.78 * fade)[:, None, None]
    base = pixels.astype(np.float64) * shade + (1 - shade) * np.array(NIGHT)
    image = Image.fromarray(base.round().astype(np.uint8), "RGB")
    draw = ImageDraw.Draw(image)

    # Focus-frame brackets around the galaxy, as the program marks a selection.
    bx0, by0, bx1, by1 = 158, 30, 428, 262
    arm = 14
    for (x, y, sx, sy) in ((bx0, by0, 1, 1), (bx1, by0, -1, 1), (bx0, by1, 1, -1), (bx1, by1, -1, -1)):
        draw.line([(x, y), (x + sx * arm, y)], fill=(120, 138, 170), width=1)
        draw.line([(x, y), (x, y + sy * arm)], fill=(120, 138, 170), width=1)

    mono = font("DejaVuSansMono.ttf", 10)
    readout = "ST-7   -15.0\u00b0C   600 s   1\u00d71"
    draw.text((bx1 - mono.getlength(readout), by1 + 5), readout, font=mono, fill=(112, 128, 156))

    title = font("DejaVuSans-ExtraLight.ttf", 58)
    subtitle = font("DejaVuSans.ttf", 13)
    caption = font("DejaVuSans.ttf", 11)
    left = 36
    draw_tracked(draw, (left - 3, 306), "Quillet", title, (236, 232, 222), 3)
    draw.line([(left, 380), (left + 64, 380)], fill=ACCENT, width=1)
    draw_tracked(draw, (left, 388), "public beta release 1.0b1", subtitle, (184, 192, 208), 1.0)
    draw.text((left, 408), "CCD camera control and image processing", font=caption,
              fill=(120, 132, 152))
    return image


# ---------------------------------------------------------------- icons
#
# Each icon is drawn for its own pixel size: geometry is rounded to whole target
# pixels so that edges stay crisp at 16 and 24, and detail (the sensor grid, real
# header text, more histogram bars) appears only where there is room for it.
# Flat shapes are drawn eight or four times larger and box-filtered down in
# premultiplied alpha; stars are evaluated analytically at the target size.

class Canvas:
    def __init__(self, size):
        self.size = size
        self.ss = 8 if size <= 64 else 4
        self.image = Image.new("RGBA", (size * self.ss, size * self.ss), (0, 0, 0, 0))

    def layer(self):
        return Image.new("RGBA", self.image.size, (0, 0, 0, 0))

    def box(self, x0, y0, x1, y1):
        return [x0 * self.ss, y0 * self.ss, x1 * self.ss - 1, y1 * self.ss - 1]

    def paste(self, layer):
        self.image = Image.alpha_composite(self.image, layer)

    def polygon(self, points, fill):
        """Fills the samples whose centres lie inside; unlike PIL's own polygon fill this
        never spills past the right and bottom edges, so pages stay exactly their size."""
        n = self.image.size[0]
        centres = (np.arange(n) + 0.5) / self.ss
        px, py = centres[None, :], centres[:, None]
        inside = np.zeros((n, n), bool)
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if ay == by:
                continue
            crosses = (py >= min(ay, by)) & (py < max(ay, by))
            at = ax + (py - ay) * (bx - ax) / (by - ay)
            inside ^= crosses & (px < at)
        layer = Image.new("RGBA", self.image.size, fill)
        layer.putalpha(Image.fromarray((inside * fill[3]).astype(np.uint8), "L"))
        self.paste(layer)

    def rect(self, x0, y0, x1, y1, fill):
        self.polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], fill)

    def rounded(self, x0, y0, x1, y1, radius, fill):
        layer = self.layer()
        ImageDraw.Draw(layer).rounded_rectangle(self.box(x0, y0, x1, y1), radius * self.ss, fill=fill)
        self.paste(layer)

    def mask_rounded(self, x0, y0, x1, y1, radius):
        mask = Image.new("L", self.image.size, 0)
        ImageDraw.Draw(mask).rounded_rectangle(self.box(x0, y0, x1, y1), radius * self.ss, fill=255)
        return mask

    def gradient(self, x0, y0, x1, y1, radius, top, bottom):
        """A vertical gradient filling a rounded rectangle."""
        h = self.image.size[1]
        t = np.clip((np.arange(h) / self.ss - y0) / max(1, y1 - y0), 0, 1)[:, None, None]
        rgb = np.array(top) * (1 - t) + np.array(bottom) * t
        rgb = np.broadcast_to(rgb, (h, self.image.size[0], 3))
        layer = Image.fromarray(rgb.round().astype(np.uint8), "RGB").convert("RGBA")
        layer.putalpha(self.mask_rounded(x0, y0, x1, y1, radius))
        self.paste(layer)

    def text(self, xy, text, typeface_name, pixels, fill):
        layer = self.layer()
        typeface = font(typeface_name, int(round(pixels * self.ss)))
        ImageDraw.Draw(layer).text((xy[0] * self.ss, xy[1] * self.ss), text, font=typeface, fill=fill)
        self.paste(layer)

    def finish(self):
        small = self.image.convert("RGBa").reduce(self.ss)
        return small.convert("RGBA")


def add_light(image, light, clip=None):
    """Adds linear star light (h x w x 3, 0..) over an RGBA icon, inside `clip` (alpha 0..1)."""
    rgba = np.asarray(image, np.float64) / 255.0
    glow = np.clip(light, 0, 1)
    if clip is not None:
        glow = glow * clip[..., None]
    rgb = rgba[..., :3]
    rgba[..., :3] = 1 - (1 - rgb) * (1 - glow)   # screen blend keeps highlights soft
    coverage = glow.max(axis=2)
    rgba[..., 3] = np.maximum(rgba[..., 3], coverage)
    return Image.fromarray((rgba * 255 + 0.5).astype(np.uint8), "RGBA")


def star_light(size, cx, cy, core, spike, spike_width, colour=STARLIGHT):
    """A star with four diffraction spikes, averaged over 4 x 4 samples per pixel."""
    n = 4
    offsets = (np.arange(n) + 0.5) / n
    yy, xx = np.mgrid[0:size, 0:size].astype(np.float64)
    total = np.zeros((size, size))
    for oy in offsets:
        for ox in offsets:
            dx, dy = xx + ox - cx, yy + oy - cy
            r2 = dx * dx + dy * dy
            value = np.exp(-r2 / (2 * core * core)) + 0.35 * np.exp(-r2 / (2 * (2.6 * core) ** 2))
            for a, b in ((dx, dy), (dy, dx)):
                value += (np.clip(1 - np.abs(a) / spike, 0, 1) ** 1.6) * (np.abs(b) <= spike_width / 2)
            total += np.minimum(value, 1.0)
    total /= n * n
    return total[..., None] * (np.array(colour) / 255.0)


def draw_application_icon(size):
    """Kind 256: a night-blue tile with a sensor grid and a bright star."""
    c = Canvas(size)
    inset = max(1, round(size * 0.06))
    x0, y0, x1, y1 = inset, inset, size - inset, size - inset
    radius = max(2.0, size * 0.19)
    c.rounded(x0, y0, x1, y1, radius, (*STEEL, 255) if size >= 32 else (46, 66, 104, 255))
    edge = max(1, round(size / 64))
    c.gradient(x0 + edge, y0 + edge, x1 - edge, y1 - edge, radius - edge, (34, 56, 100), NIGHT)

    if size >= 48:
        # The sensor: a square of pixels framed in brass, lines faint enough to stay a texture.
        cells = 8
        pitch = max(2, round(size * 0.6 / cells))
        span = pitch * cells
        sx0 = (size - span) // 2
        grid = c.layer()
        g = ImageDraw.Draw(grid)
        line = max(1, round(size / 128)) * c.ss
        for i in range(cells + 1):
            p = (sx0 + i * pitch) * c.ss
            g.rectangle([p, sx0 * c.ss, p + line - 1, (sx0 + span) * c.ss + line - 1], fill=(110, 140, 190, 60))
            g.rectangle([sx0 * c.ss, p, (sx0 + span) * c.ss + line - 1, p + line - 1], fill=(110, 140, 190, 60))
        c.paste(grid)
        frame = max(1, round(size / 96))
        f0, f1 = sx0 - frame * 2, sx0 + span + frame * 2 + 1
        ring = c.layer()
        ImageDraw.Draw(ring).rectangle(c.box(f0, f0, f1, f1), outline=(*ACCENT, 200), width=frame * c.ss)
        c.paste(ring)

    image = c.finish()
    clip = np.asarray(c.mask_rounded(x0 + edge, y0 + edge, x1 - edge, y1 - edge, radius - edge)
                      .reduce(c.ss), np.float64) / 255.0
    centre = size / 2 if size >= 48 else math.floor(size / 2) - 0.5
    light = star_light(size, centre, centre, max(0.55, size * 0.035), size * 0.40,
                       max(1.0, size / 48) if size < 48 else max(1.0, round(size / 64)))
    if size >= 32:
        for fx, fy, scale in ((0.30, 0.70, 0.5), (0.72, 0.28, 0.4), (0.74, 0.74, 0.3)):
            light += star_light(size, fx * size, fy * size, max(0.5, size * 0.014 * scale / 0.4),
                                1e-6, 0, (200, 214, 255)) * scale
    return add_light(image, light, clip)


def page_geometry(size):
    left = max(2, round(size * 0.14))
    top = max(1, round(size * 0.04))
    right, bottom = size - left + (1 if size <= 24 else 0), size - top
    fold = max(4, round(size * 0.24))
    edge = max(1, round(size / 64))
    return left, top, right, bottom, fold, edge


def draw_page(c):
    """A sheet with a turned-down corner; returns its inner content box."""
    left, top, right, bottom, fold, edge = page_geometry(c.size)
    outline = [(left, top), (right - fold, top), (right, top + fold), (right, bottom), (left, bottom)]
    c.polygon(outline, (*PAPER_EDGE, 255))
    inner = [(left + edge, top + edge), (right - fold - edge * 0.4, top + edge),
             (right - edge, top + fold + edge * 0.4), (right - edge, bottom - edge), (left + edge, bottom - edge)]
    c.polygon(inner, (*PAPER, 255))
    corner = [(right - fold, top), (right - fold, top + fold), (right, top + fold)]
    c.polygon(corner, (*PAPER_EDGE, 255))
    c.polygon([(right - fold + edge, top + edge * 2.4), (right - fold + edge, top + fold - edge),
               (right - edge * 2.4, top + fold - edge)], (214, 219, 228, 255))
    pad = max(1, round(c.size * 0.07))
    return left + edge + pad, top + fold + (0 if c.size <= 24 else edge), right - edge - pad, bottom - edge - pad


def draw_image_icon(size):
    """Kind 257: a page holding a frame of night sky with a star."""
    c = Canvas(size)
    left, top, right, bottom, fold, edge = page_geometry(size)
    pad = max(1, round(size * 0.07))
    x0, x1 = left + edge + pad, right - edge - pad
    y1 = bottom - edge - pad
    y0 = max(top + fold + edge, y1 - (x1 - x0))
    draw_page(c)
    c.gradient(x0, y0, x1, y1, 0, (34, 56, 100), NIGHT)
    image = c.finish()
    clip = np.zeros((size, size))
    clip[y0:y1, x0:x1] = 1
    w = x1 - x0
    cx = x0 + (w / 2 if w % 2 == 0 and size >= 48 else math.floor(w / 2) + 0.5)
    cy = y0 + (y1 - y0) / 2 if size >= 48 else y0 + math.floor((y1 - y0) / 2) + 0.5
    light = star_light(size, cx, cy, max(0.5, size * 0.03), w * 0.42, max(1.0, round(size / 64)))
    if size >= 32:
        for fx, fy, scale in ((0.22, 0.76, 0.6), (0.80, 0.22, 0.45)):
            light += star_light(size, x0 + fx * w, y0 + fy * (y1 - y0),
                                max(0.5, size * 0.014), 1e-6, 0, (200, 214, 255)) * scale
    return add_light(image, light, clip)


HEADER_CARDS = (("SIMPLE", "T"), ("BITPIX", "-32"), ("NAXIS", "2"), ("NAXIS1", "765"),
                ("NAXIS2", "510"), ("EXPTIME", "600.0"), ("CCD-TEMP", "-15.0"), ("END", None))


def draw_header_icon(size):
    """Kind 258: a page of FITS header cards, keyword in ink and value in grey."""
    c = Canvas(size)
    x0, y0, x1, y1 = draw_page(c)
    key_colour, value_colour = (*INK, 255), (150, 158, 172, 255)
    if size >= 128:
        pixels = (y1 - y0) / (len(HEADER_CARDS) * 1.30)
        mono = font("DejaVuSansMono.ttf", int(round(pixels * c.ss)))
        columns = (x1 - x0) / (mono.getlength("M") / c.ss)
        for row, (key, value) in enumerate(HEADER_CARDS):
            y = y0 + row * pixels * 1.30
            c.text((x0, y), key, "DejaVuSansMono-Bold.ttf", pixels, key_colour)
            if value is not None:
                c.text((x0 + (mono.getlength("M") / c.ss) * 9, y), "=", "DejaVuSansMono.ttf", pixels, value_colour)
                c.text((x0 + (mono.getlength("M") / c.ss) * (columns - len(value)), y), value,
                       "DejaVuSansMono.ttf", pixels, value_colour)
        return c.finish()
    # Too small for letters: cards become bars, every other pixel row at the smallest sizes.
    thick = max(1, round(size / 32))
    step = thick * 2 + (1 if size >= 48 else 0)
    rows = (y1 - y0 + step - thick) // step
    widths = (0.45, 0.45, 0.38, 0.45, 0.45, 0.5, 0.55, 0.25)
    values = (0.15, 0.3, 0.15, 0.3, 0.3, 0.4, 0.35, 0)
    span = x1 - x0
    for row in range(rows):
        y = y0 + row * step
        k = max(1, round(span * widths[row % len(widths)]))
        c.rect(x0, y, x0 + k, y + thick, key_colour)
        v = round(span * values[row % len(values)]) if row < rows - 1 else 0
        if v and k + 1 < span:
            c.rect(x1 - v, y, x1, y + thick, value_colour)
    return c.finish()


def sky_histogram(t):
    """The shape of a deep-sky frame's histogram: a sharp sky peak and a long tail."""
    peak = math.exp(-((t - 0.22) / 0.07) ** 2)
    tail = 0.28 * math.exp(-max(0.0, t - 0.22) / 0.22) * (t > 0.18)
    return min(1.0, peak + tail)


def draw_histogram_icon(size):
    """Kind 259: a page with a histogram over a baseline."""
    c = Canvas(size)
    x0, y0, x1, y1 = draw_page(c)
    axis = max(1, round(size / 48))
    bar_colour = (66, 110, 178, 255)
    c.rect(x0, y1 - axis, x1, y1, (*INK, 255))
    c.rect(x0, y0, x0 + axis, y1, (*INK, 255))
    inner0, base = x0 + axis + (1 if size >= 32 else 0), y1 - axis
    height = base - y0
    if size >= 48:
        bars = 12
        pitch = (x1 - inner0) / bars
        gap = max(1, round(pitch * 0.2))
        for i in range(bars):
            bx0 = round(inner0 + i * pitch)
            bx1 = round(inner0 + (i + 1) * pitch) - gap
            h = sky_histogram((i + 0.5) / bars) * height * 0.95
            c.rect(bx0, base - h, bx1, base, bar_colour)
    else:
        for x in range(inner0, x1):
            h = sky_histogram((x - inner0 + 0.5) / (x1 - inner0)) * height
            c.rect(x, base - h, x + 1, base, bar_colour)
    return c.finish()


def application_icon_svg():
    """The program icon as SVG, drawn on the same 256-unit geometry as the 256-pixel PNG."""
    size = 256
    inset, edge = round(size * 0.06), round(size / 64)
    radius = size * 0.19
    cells, pitch = 8, round(size * 0.6 / 8)
    span = cells * pitch
    sx0 = (size - span) // 2
    frame = round(size / 96)
    f0, f1 = sx0 - frame * 2, sx0 + span + frame * 2 + 1
    hexc = lambda rgb: "#%02x%02x%02x" % tuple(rgb)
    grid = []
    for i in range(cells + 1):
        p = sx0 + i * pitch
        grid.append('<rect x="%d" y="%d" width="2" height="%d"/>' % (p, sx0, span + 2))
        grid.append('<rect x="%d" y="%d" width="%d" height="2"/>' % (sx0, p, span + 2))
    c, length, half = size / 2, size * 0.40, 2.0
    spike = ('<path d="M%g %gL%g %gL%g %gL%g %gZ"/>'
             % (c - length, c, c, c - half, c + length, c, c, c + half))
    faint = "".join('<circle cx="%g" cy="%g" r="%g" fill="url(#faint)" opacity="%g"/>'
                    % (fx * size, fy * size, 9 * scale / 0.4, scale)
                    for fx, fy, scale in ((0.30, 0.70, 0.5), (0.72, 0.28, 0.4), (0.74, 0.74, 0.3)))
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">
  <title>Quillet</title>
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#223864"/>
      <stop offset="1" stop-color="{hexc(NIGHT)}"/>
    </linearGradient>
    <radialGradient id="glow">
      <stop offset="0" stop-color="{hexc(STARLIGHT)}" stop-opacity="1"/>
      <stop offset="0.12" stop-color="{hexc(STARLIGHT)}" stop-opacity="0.95"/>
      <stop offset="0.35" stop-color="{hexc(STARLIGHT)}" stop-opacity="0.3"/>
      <stop offset="1" stop-color="{hexc(STARLIGHT)}" stop-opacity="0"/>
    </radialGradient>
    <radialGradient id="faint">
      <stop offset="0" stop-color="#c8d6ff" stop-opacity="0.9"/>
      <stop offset="1" stop-color="#c8d6ff" stop-opacity="0"/>
    </radialGradient>
    <linearGradient id="spike" gradientUnits="userSpaceOnUse" x1="{c - length:g}" y1="0" x2="{c + length:g}" y2="0">
      <stop offset="0" stop-color="{hexc(STARLIGHT)}" stop-opacity="0"/>
      <stop offset="0.5" stop-color="{hexc(STARLIGHT)}" stop-opacity="1"/>
      <stop offset="1" stop-color="{hexc(STARLIGHT)}" stop-opacity="0"/>
    </linearGradient>
  </defs>
  <rect x="{inset}" y="{inset}" width="{size - 2 * inset}" height="{size - 2 * inset}" rx="{radius:g}" fill="{hexc(STEEL)}"/>
  <rect x="{inset + edge}" y="{inset + edge}" width="{size - 2 * (inset + edge)}" height="{size - 2 * (inset + edge)}" rx="{radius - edge:g}" fill="url(#sky)"/>
  <g fill="#6e8cbe" fill-opacity="0.235">{"".join(grid)}</g>
  <rect x="{f0 + frame / 2:g}" y="{f0 + frame / 2:g}" width="{f1 - f0 - frame:g}" height="{f1 - f0 - frame:g}" fill="none" stroke="{hexc(ACCENT)}" stroke-opacity="0.78" stroke-width="{frame}"/>
  {faint}
  <g fill="url(#spike)">{spike}</g>
  <g fill="url(#spike)" transform="rotate(90 {c:g} {c:g})">{spike}</g>
  <circle cx="{c:g}" cy="{c:g}" r="{size * 0.16:g}" fill="url(#glow)"/>
</svg>
"""


ICON_PAINTERS = {256: draw_application_icon, 257: draw_image_icon,
                 258: draw_header_icon, 259: draw_histogram_icon}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources", "art")
    os.makedirs(out, exist_ok=True)
    make_splash().save(os.path.join(out, "bitmap_256.png"), optimize=True)
    for kind, paint in ICON_PAINTERS.items():
        for size in ICON_SIZES:
            paint(size).save(os.path.join(out, "icon_%d_%d.png" % (kind, size)), optimize=True)
    with open(os.path.join(out, "quillet.svg"), "w", encoding="utf-8") as svg:
        svg.write(application_icon_svg())


if __name__ == "__main__":
    main()
