"""Oracle for the sky coordinates that quillet-cli's geometric steps write:
astropy's all_pix2world on the header before and after each step must give
every star the same R.A. and Dec. within 0.01 arc second.

Each step's geometry is written here from the program's description of it, as
a map of image points (column, row from 0) before the step to points after it:
flip, trim, shift, scale, quarter turns, a turn by any angle, align to a frame
moved by known whole pixels, and a mosaic of two frames a known number of
columns apart.  Headers: TAN, TAN with SIP distortion (forward and inverse
polynomials), SIN with a PC matrix and CDELT, TAN with CDELT and CROTA2.

usage: wcs_oracle.py QUILLET_CLI FOLDER   (exit 0 when every star stays put)
"""
import math
import os
import subprocess
import sys

import numpy as np
from astropy.io import fits
from astropy.wcs import WCS

COLUMNS, ROWS = 60, 40
TOLERANCE_ARCSEC = 0.01
DEGREE_FACTOR = 0.017453292520882225  # the program's degrees to radians


def headers():
    common = {'CRVAL1': 83.82, 'CRVAL2': -5.39, 'CRPIX1': 25.3, 'CRPIX2': 17.8}
    tan = dict(common, CTYPE1='RA---TAN', CTYPE2='DEC--TAN', CD1_1=-2.8e-4, CD1_2=3.1e-5, CD2_1=2.9e-5,
               CD2_2=2.8e-4)
    sip = dict(tan, CTYPE1='RA---TAN-SIP', CTYPE2='DEC--TAN-SIP', A_ORDER=2, A_2_0=2.1e-5, A_1_1=-1.3e-5,
               A_0_2=6.0e-6, B_ORDER=2, B_2_0=-4.0e-6, B_1_1=1.7e-5, B_0_2=-2.2e-5, AP_ORDER=2, AP_2_0=-2.1e-5,
               AP_1_1=1.3e-5, AP_0_2=-6.0e-6, BP_ORDER=2, BP_2_0=4.0e-6, BP_1_1=-1.7e-5, BP_0_2=2.2e-5)
    sin = dict(common, CTYPE1='RA---SIN', CTYPE2='DEC--SIN', CDELT1=-2.7e-4, CDELT2=2.7e-4, PC1_1=0.96,
               PC1_2=-0.28, PC2_1=0.28, PC2_2=0.96)
    crota = dict(common, CTYPE1='RA---TAN', CTYPE2='DEC--TAN', CDELT1=-2.7e-4, CDELT2=2.6e-4, CROTA2=17.0)
    return {'TAN': tan, 'TAN-SIP': sip, 'SIN': sin, 'CROTA2': crota}


def rotation(degrees, columns, rows):
    """Turn by any angle: result point (i, j) reads the picture at the point
    (minX + i, maxY - j) turned back by the angle, (u, -v), y pointing up."""
    t = degrees * DEGREE_FACTOR
    c, s = math.cos(t), math.sin(t)
    corners = [(0, 0), (columns, 0), (columns, -rows), (0, -rows)]
    xs = [x * c - y * s for x, y in corners] + [0.0]
    ys = [x * s + y * c for x, y in corners] + [0.0]
    min_x, max_y = min(xs), max(ys)

    def after(x, y):
        # (x, y) = (u, -v); turning (u, v) forward by the angle gives (minX + i, maxY - j).
        u, v = x, -y
        px, py = u * c - v * s, u * s + v * c
        return px - min_x, max_y - py
    return after


def steps():
    """(name, quillet-cli process options, map from before to after)."""
    w, h = COLUMNS, ROWS
    return [
        ('flip h', ['--flip', 'h'], lambda x, y: (w - 1 - x, y)),
        ('flip v', ['--flip', 'v'], lambda x, y: (x, h - 1 - y)),
        ('trim', ['--trim', '10,3,4,6'], lambda x, y: (x - 10, y - 4)),
        ('shift', ['--shift', '7,-3'], lambda x, y: (x + 7, y - 3)),
        ('scale', ['--scale', '1.5,0.5'], lambda x, y: (x * 1.5, y * 0.5)),
        ('rotate 90', ['--rotate', '90'], lambda x, y: (y, w - 1 - x)),
        ('rotate 180', ['--rotate', '180'], lambda x, y: (w - 1 - x, h - 1 - y)),
        ('rotate 270', ['--rotate', '270'], lambda x, y: (h - 1 - y, x)),
        ('rotate 30', ['--rotate', '30'], rotation(30.0, w, h)),
        ('rotate -12.5', ['--rotate', '-12.5'], rotation(-12.5, w, h)),
    ]


def stars(rng, count=20):
    return rng.uniform(2, COLUMNS - 3, count), rng.uniform(2, ROWS - 3, count)


def separation_arcsec(a, b):
    ra1, dec1 = np.radians(a[0]), np.radians(a[1])
    ra2, dec2 = np.radians(b[0]), np.radians(b[1])
    s = np.sin((dec2 - dec1) / 2) ** 2 + np.cos(dec1) * np.cos(dec2) * np.sin((ra2 - ra1) / 2) ** 2
    return np.degrees(2 * np.arcsin(np.sqrt(s))) * 3600


def sky(header, x, y):
    return WCS(header).all_pix2world(x, y, 0)


def compare(name, before, after, x, y, nx, ny):
    if 'CTYPE1' not in after:
        return ['%s: the coordinates were removed' % name]
    off = separation_arcsec(sky(before, x, y), sky(after, nx, ny))
    print('%-22s largest error %.2e arcsec' % (name, off.max()))
    return [] if off.max() <= TOLERANCE_ARCSEC else ['%s: a star moved %.4f arcsec' % (name, off.max())]


def write(path, data, cards):
    header = fits.Header()
    for key, value in cards.items():
        header[key] = value
    fits.PrimaryHDU(data.astype(np.float32), header=header).writeto(path, overwrite=True)


def process_steps(cli, folder, rng):
    failures = []
    data = rng.normal(100, 5, (ROWS, COLUMNS))
    for kind, cards in headers().items():
        source = os.path.join(folder, 'wcs-%s.fits' % kind)
        write(source, data, cards)
        before = fits.getheader(source)
        x, y = stars(rng)
        for name, options, after_map in steps():
            out = os.path.join(folder, 'wcs-%s-%s.fits' % (kind, name.replace(' ', '')))
            result = subprocess.run([cli, 'process', source, out] + options, capture_output=True, text=True)
            if result.returncode != 0:
                failures.append('%s %s: quillet-cli failed: %s' % (kind, name, result.stderr.strip()))
                continue
            nx, ny = after_map(x, y)
            failures += compare('%s %s' % (kind, name), before, fits.getheader(out), x, y, nx, ny)
        # A shift that wraps around has no single map: the coordinates go, with a note.
        out = os.path.join(folder, 'wcs-%s-wrap.fits' % kind)
        subprocess.run([cli, 'process', source, out, '--shift', '5,0,wrap'], check=True)
        wrapped = fits.getheader(out)
        if any(key in wrapped for key in ('CTYPE1', 'CRPIX1', 'CD1_1', 'PC1_1', 'A_ORDER', 'CROTA2')):
            failures.append('%s wrap: celestial keywords kept' % kind)
        if not any('Sky coordinates removed' in str(card) for card in wrapped.get('HISTORY', [])):
            failures.append('%s wrap: no HISTORY note' % kind)
    return failures


def star_frame(rng, x, y, flux, columns, rows):
    ys, xs = np.mgrid[0:rows, 0:columns].astype(np.float64)
    image = np.full((rows, columns), 100.0) + rng.normal(0, 2, (rows, columns))
    for sx, sy, sf in zip(x, y, flux):
        image += sf * np.exp(-((xs - sx) ** 2 + (ys - sy) ** 2) / (2 * 1.5 ** 2))
    return image


def registration_steps(cli, folder, rng):
    """align REF IN OUT with IN's stars 4 columns right of and 3 rows above the
    reference's; mosaic A B OUT with B showing the sky 30 columns further left."""
    failures = []
    count = 40
    sx, sy, flux = rng.uniform(6, 154, count), rng.uniform(6, 114, count), rng.uniform(800, 3000, count)
    cards = headers()['TAN-SIP']
    ref = os.path.join(folder, 'reg-ref.fits')
    moved = os.path.join(folder, 'reg-in.fits')
    write(ref, star_frame(rng, sx, sy, flux, 160, 120), {})
    write(moved, star_frame(rng, sx + 4, sy - 3, flux, 160, 120), cards)
    out = os.path.join(folder, 'reg-aligned.fits')
    subprocess.run([cli, 'align', ref, moved, out], check=True, capture_output=True)
    x, y = stars(rng)
    x, y = x + 20, y + 20
    failures += compare('align', fits.getheader(moved), fits.getheader(out), x, y, x - 4, y + 3)
    a = os.path.join(folder, 'reg-a.fits')
    b = os.path.join(folder, 'reg-b.fits')
    write(a, star_frame(rng, sx, sy, flux, 160, 120), cards)
    write(b, star_frame(rng, sx + 30, sy, flux, 160, 120), {})
    out = os.path.join(folder, 'reg-mosaic.fits')
    subprocess.run([cli, 'mosaic', a, b, out], check=True, capture_output=True)
    # B reaches 30 columns beyond A's left edge, so A lies 30 columns into the canvas.
    failures += compare('mosaic', fits.getheader(a), fits.getheader(out), x, y, x + 30, y)
    return failures


def main():
    cli, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(24)
    failures = process_steps(cli, folder, rng) + registration_steps(cli, folder, rng)
    for failure in failures:
        print('FAIL', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
