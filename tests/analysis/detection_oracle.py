"""Independent answers for the source detection and star measurement tests.

  detect RAW COLUMNS ROWS TRUTH OURS SIGMAS AREA
      Runs SEP (sep.Background, sep.extract at SIGMAS times the background
      noise map with minarea AREA) and photutils (DAOStarFinder and
      IRAFStarFinder at SIGMAS times the sky noise) on the frame, and scores
      them and the program's detections (OURS, "x y" lines) against the
      injected stars (TRUTH, "x y snr isolated" lines): one line per finder,
      "NAME detections precision recall median_offset", the offset being the
      median distance from the truth of the isolated stars of SNR >= 50.
  measure RAW COLUMNS ROWS STARS SKY
      STARS holds "x y rmax" lines, SKY the sky under each pixel (a RAW file of
      the same size).  For each star: sep.flux_radius(data - sky, x, y, rmax,
      0.5), and the FWHM of an elliptical Gaussian
      fitted with scipy.optimize.least_squares to the box of half-side rmax
      (rounded up) around (x, y), clipped to the frame: "hfr fwhm" per line.
RAW files hold float32 samples row by row.
"""
import sys

import numpy as np

MATCH_RADIUS = 1.5


def load(path, columns, rows):
    return np.fromfile(path, dtype=np.float32).reshape(int(rows), int(columns))


def score(name, found, truth):
    """Pairs detections with injected stars one to one, nearest first."""
    pairs = []
    for i, (x, y) in enumerate(found):
        d = np.hypot(truth[:, 0] - x, truth[:, 1] - y)
        for j in np.nonzero(d <= MATCH_RADIUS)[0]:
            pairs.append((d[j], i, j))
    pairs.sort()
    used_found, used_truth, offsets = set(), set(), []
    for d, i, j in pairs:
        if i in used_found or j in used_truth:
            continue
        used_found.add(i)
        used_truth.add(j)
        if truth[j, 2] >= 50 and truth[j, 3] > 0:
            offsets.append(d)
    precision = len(used_found) / len(found) if len(found) else 0.0
    recall = len(used_truth) / len(truth)
    median = float(np.median(offsets)) if offsets else float("nan")
    print(name, len(found), repr(precision), repr(recall), repr(median))


def detect(args):
    import sep
    from photutils.detection import DAOStarFinder, IRAFStarFinder
    data = load(*args[:3]).astype(np.float64)
    truth = np.loadtxt(args[3], ndmin=2)
    ours = np.loadtxt(args[4], ndmin=2).reshape(-1, 2)
    sigmas, area = float(args[5]), int(args[6])
    background = sep.Background(data)
    subtracted = data - background.back()
    objects = sep.extract(subtracted, sigmas, err=background.rms(), minarea=area)
    score("ours", ours, truth)
    score("sep", np.column_stack([objects["x"], objects["y"]]), truth)
    noise = background.globalrms
    for name, finder in (("daofind", DAOStarFinder(threshold=sigmas * noise, fwhm=4.0)),
                         ("irafstarfind", IRAFStarFinder(threshold=sigmas * noise, fwhm=4.0))):
        table = finder(subtracted)
        found = np.zeros((0, 2)) if table is None else np.column_stack([table["xcentroid"], table["ycentroid"]])
        score(name, found, truth)


def measure(args):
    import sep
    from scipy.optimize import least_squares
    data = load(*args[:3]).astype(np.float64)
    stars = np.loadtxt(args[3], ndmin=2)
    subtracted = data - load(args[4], *args[1:3]).astype(np.float64)
    hfr, _ = sep.flux_radius(subtracted, stars[:, 0], stars[:, 1], stars[:, 2], 0.5, subpix=5)
    for (x, y, rmax), radius in zip(stars, hfr):
        c0, r0, reach = int(round(x)), int(round(y)), int(np.ceil(rmax))
        rows, columns = subtracted.shape
        ys, xs = np.mgrid[max(r0 - reach, 0):min(r0 + reach, rows - 1) + 1,
                          max(c0 - reach, 0):min(c0 + reach, columns - 1) + 1]
        values = subtracted[ys, xs].ravel()
        xs, ys = xs.ravel().astype(np.float64), ys.ravel().astype(np.float64)

        def residuals(p):
            b, a, x0, y0, sx, sy, theta = p
            c, s = np.cos(theta), np.sin(theta)
            u = c * (xs - x0) + s * (ys - y0)
            v = -s * (xs - x0) + c * (ys - y0)
            return b + a * np.exp(-0.5 * ((u / sx) ** 2 + (v / sy) ** 2)) - values

        start = [0.0, values.max(), x, y, 1.5, 1.5, 0.0]
        fit = least_squares(residuals, start, method="lm", xtol=1e-10, ftol=1e-10)
        sx, sy = abs(fit.x[4]), abs(fit.x[5])
        print(repr(float(radius)), repr(float(2.0 * np.sqrt(2.0 * np.log(2.0)) * np.sqrt(sx * sy))))


if __name__ == "__main__":
    {"detect": detect, "measure": measure}[sys.argv[1]](sys.argv[2:])
