#!/usr/bin/python3
"""Rejection of a pixel's outlying values by astropy's sigma_clip.

Usage: rejection_oracle.py STACKS.f32 METHOD OUT [STACKS.f32 METHOD OUT ...]
STACKS.f32: two little-endian int32 (stacks, values per stack) and the float32
values.  METHOD: sigma, winsor or linear.  OUT gets, per stack, the kept flags
(uint8, 1 kept) and then the means of the kept values (float64).

Sigma clipping is sigma_clip(sigma 3, maxiters 5, median, std).  Winsorized
clipping gives sigma_clip a spread of its own: the standard deviation of the
values winsorized at median -/+ 1.5 spread, times 1.134, repeated from the plain
standard deviation until it changes by less than 0.05 % (10 times at most).
Linear-fit clipping gives it a centre of its own: the least-squares line through
the sorted values against their rank, taken at each value's rank (a repeated
value takes its first rank), and the residuals' standard deviation as spread.
"""
import sys

import numpy as np
from astropy.stats import sigma_clip


def winsorized_std(data, axis=None):
    data = np.asarray(data, np.float64)
    centre = np.median(data)
    spread = np.std(data)
    for _ in range(10):
        if spread <= 0:
            break
        following = 1.134 * np.std(np.clip(data, centre - 1.5 * spread, centre + 1.5 * spread))
        settled = abs(following - spread) < 0.0005 * spread
        spread = following
        if settled:
            break
    return spread


def line_at_ranks(data):
    data = np.asarray(data, np.float64)
    ordered = np.sort(data)
    ranks = np.arange(len(ordered), dtype=np.float64)
    slope, intercept = np.polyfit(ranks, ordered, 1) if len(ordered) > 1 else (0.0, ordered[0])
    first_rank = np.searchsorted(ordered, data, side="left")
    return intercept + slope * first_rank, np.std(ordered - (intercept + slope * ranks))


def clip_linear(values):
    """sigma_clip's passes with the line as centre; astropy's final mask can't take a centre per value, so the
    passes are run one at a time, each as sigma_clip with maxiters 1 on the values still kept."""
    keep = np.ones(len(values), bool)
    for _ in range(5):
        kept = values[keep]
        centres, spread = line_at_ranks(kept)
        residual = kept - centres
        clipped = sigma_clip(residual, sigma=3, maxiters=1, cenfunc=lambda d, axis=None: 0.0,
                             stdfunc=lambda d, axis=None: spread)
        if not clipped.mask.any() or clipped.mask.all():
            break
        keep[np.flatnonzero(keep)[clipped.mask]] = False
    return keep


def run(path, method, out):
    with open(path, "rb") as stream:
        stacks, count = np.frombuffer(stream.read(8), dtype="<i4")
        values = np.frombuffer(stream.read(), dtype="<f4").reshape(stacks, count).astype(np.float64)
    keeps, means = [], []
    for stack in values:
        if method == "linear":
            keep = clip_linear(stack)
        else:
            stdfunc = winsorized_std if method == "winsor" else "std"
            keep = ~sigma_clip(stack, sigma=3, maxiters=5, cenfunc="median", stdfunc=stdfunc).mask
        keeps.append(keep.astype(np.uint8))
        means.append(stack[keep].mean())
    with open(out, "wb") as stream:
        stream.write(np.array(keeps, np.uint8).tobytes())
        stream.write(np.array(means, "<f8").tobytes())


for job in range(1, len(sys.argv), 3):
    run(*sys.argv[job:job + 3])
