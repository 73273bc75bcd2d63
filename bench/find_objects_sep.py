"""The peer of bench_analysis: SEP's source extraction on the same star field.

Usage: find_objects_sep.py RAW SIDE OUT
Reads SIDE x SIDE float32 samples, estimates the background with sep.Background
(untimed), times sep.extract on the background-subtracted image at 3 times the
global background noise (the same 3-sigma test Find Objects makes against its
annulus), and writes the detections' centres to OUT, one "x y" per line.
Prints the best of three extract times in seconds on standard output.
"""
import sys
import time

import numpy as np
import sep

raw, side, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
data = np.fromfile(raw, dtype=np.float32).reshape(side, side)
background = sep.Background(data)
subtracted = data - background.back()
sep.set_extract_pixstack(10_000_000)
best = None
for _ in range(3):
    start = time.perf_counter()
    objects = sep.extract(subtracted, 3.0, err=background.globalrms)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
np.savetxt(out, np.column_stack([objects["x"], objects["y"]]), fmt="%.3f")
print(best)
