"""The peer of bench_analysis: SEP's source extraction and half-flux radii on the
same star field.

Usage: find_objects_sep.py RAW SIDE OUT SIGMAS AREA
Reads SIDE x SIDE float32 samples and times, each the best of three runs:
sep.Background (the sky map), sep.extract on the background-subtracted image at
SIGMAS times the background noise map with minarea AREA, and sep.flux_radius
(frac 0.5, rmax 6 times each object's semi-major axis) on the detections.
Writes the detections' centres to OUT, one "x y" per line, and prints the three
times in seconds on one line.
"""
import sys
import time

import numpy as np
import sep


def best_of_three(work):
    best, result = None, None
    for _ in range(3):
        start = time.perf_counter()
        result = work()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


raw, side, out, sigmas, area = sys.argv[1], int(sys.argv[2]), sys.argv[3], float(sys.argv[4]), int(sys.argv[5])
data = np.fromfile(raw, dtype=np.float32).reshape(side, side)
sep.set_extract_pixstack(10_000_000)
background_time, background = best_of_three(lambda: sep.Background(data))
subtracted = data - background.back()
rms = background.rms()
extract_time, objects = best_of_three(lambda: sep.extract(subtracted, sigmas, err=rms, minarea=area))
radius_time, _ = best_of_three(
    lambda: sep.flux_radius(subtracted, objects["x"], objects["y"], 6.0 * objects["a"], 0.5, subpix=5))
np.savetxt(out, np.column_stack([objects["x"], objects["y"]]), fmt="%.3f")
print(background_time, extract_time, radius_time)
