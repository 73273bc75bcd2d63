"""The peer of bench_star_match: astroalign.register on the same frame pair.

Usage: align_astroalign.py SOURCE.raw TARGET.raw SIDE
Reads two SIDE x SIDE float32 frames and times astroalign.register(source,
target) — its own detection, matching and warping of source onto target —
best of three.  Prints the time in seconds and the number of matched stars.
"""
import sys
import time

import astroalign
import numpy as np

source_path, target_path, side = sys.argv[1], sys.argv[2], int(sys.argv[3])
source = np.fromfile(source_path, dtype=np.float32).reshape(side, side)
target = np.fromfile(target_path, dtype=np.float32).reshape(side, side)
best = None
for _ in range(3):
    start = time.perf_counter()
    registered, footprint = astroalign.register(source, target)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
transform, (matched, _) = astroalign.find_transform(source, target)
print(best, len(matched))
