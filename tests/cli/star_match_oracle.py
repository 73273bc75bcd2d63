"""Generated star fields with known transforms, for quillet-cli's align, match and stack.

  lists CLI DIR PAIRS SEED    star lists (noisy positions, missing and extra stars) related by a known
                              similarity, and as many pairs of unrelated lists: quillet-cli match and
                              astroalign.find_transform on the same lists; prints both tools' success
                              rate, accuracy and false transforms; fails when ours succeeds (a map
                              within 0.1 pixel rms) on fewer than 98 % or finds any false transform.
  images CLI DIR PAIRS SEED   rendered frames (noise, hot pixels, missing and extra stars): quillet-cli
                              align must recover the map within 0.1 pixel rms over the frame, and the
                              written samples must be the nearest lookup of a numpy model at that map.
  stack CLI DIR SEED          16 noisy frames with known offsets (one crossed by a satellite trail):
                              quillet-cli stack by mean reaches sigma/4 within 10 %, the trail is gone
                              with sigma clipping and median, and stars keep their width within 10 %.
Exits 1 with the failures listed when a check fails.

A map is (a, b, c, d, e, f): (x, y) goes to (a x + b y + c, d x + e y + f).
"""
import os
import subprocess
import sys

import numpy as np
from astropy.io import fits

FRAME = 512           # columns and rows of a generated frame
ACCURACY = 0.1        # pixels rms over the frame
PEER_UNRELATED = 6    # unrelated list pairs given to astroalign (see lists)


def true_map(rng, frame):
    """A similarity about the frame's centre: a few degrees, a few percent, tens of pixels."""
    angle = np.radians(rng.uniform(-5, 5))
    scale = rng.uniform(0.97, 1.03)
    shift = rng.uniform(-30, 30, size=2)
    a, b = scale * np.cos(angle), -scale * np.sin(angle)
    d, e = scale * np.sin(angle), scale * np.cos(angle)
    centre = frame / 2.0
    c = centre + shift[0] - a * centre - b * centre
    f = centre + shift[1] - d * centre - e * centre
    return np.array([a, b, c, d, e, f])


def apply_map(m, x, y):
    return m[0] * x + m[1] * y + m[2], m[3] * x + m[4] * y + m[5]


def map_error(found, truth, frame):
    """Root mean square distance between the two maps' images of a grid over the frame."""
    y, x = np.mgrid[0:frame:8, 0:frame:8].astype(np.float64)
    fx, fy = apply_map(found, x, y)
    tx, ty = apply_map(truth, x, y)
    return float(np.sqrt(np.mean((fx - tx) ** 2 + (fy - ty) ** 2)))


def star_pair(rng, frame, count):
    """Reference and mapped star lists with fluxes: 15 % of the stars missing from each side, 15 % extra
    stars on each side, and stars outside a frame dropped."""
    m = true_map(rng, frame)
    x = rng.uniform(0, frame, count)
    y = rng.uniform(0, frame, count)
    flux = 10 ** rng.uniform(3, 5, count)
    tx, ty = apply_map(m, x, y)
    sides = []
    for px, py in ((x, y), (tx, ty)):
        keep = rng.uniform(size=count) > 0.15
        keep &= (px >= 0) & (px < frame) & (py >= 0) & (py < frame)
        extra = int(0.15 * count)
        sx = np.concatenate([px[keep], rng.uniform(0, frame, extra)])
        sy = np.concatenate([py[keep], rng.uniform(0, frame, extra)])
        sf = np.concatenate([flux[keep], 10 ** rng.uniform(3, 5, extra)])
        # Measured fluxes scatter by 10 %, which reorders stars of similar brightness.
        sf = sf * rng.normal(1, 0.1, sf.size)
        sides.append((sx, sy, sf))
    return m, sides


def run(arguments):
    return subprocess.run(arguments, capture_output=True, text=True)


def parse_map(output):
    fields = dict(item.split("=") for item in output.split())
    return int(fields["pairs"]), float(fields["rms"]), np.array([float(v) for v in fields["map"].split(",")])


def lists(cli, folder, pairs, seed):
    import astroalign
    rng = np.random.default_rng(int(seed))
    rows = {"quillet-cli match": [], "astroalign.find_transform": []}
    failures = []
    for n in range(int(pairs)):
        truth, sides = star_pair(rng, FRAME, int(rng.integers(40, 200)))
        # Centres measured to 0.05 pixel.
        noisy = [(sx + rng.normal(0, 0.05, sx.size), sy + rng.normal(0, 0.05, sy.size), sf) for sx, sy, sf in sides]
        paths = []
        for side, (sx, sy, sf) in zip(("ref", "in"), noisy):
            paths.append(os.path.join(folder, "stars%d-%s.txt" % (n, side)))
            np.savetxt(paths[-1], np.column_stack([sx, sy, sf]), fmt="%.6f")
        result = run([cli, "match"] + paths)
        ours = parse_map(result.stdout)[2] if result.returncode == 0 else None
        rows["quillet-cli match"].append(map_error(ours, truth, FRAME) if ours is not None else None)
        if ours is None or rows["quillet-cli match"][-1] >= ACCURACY:
            failures.append("pair %d: %s %s" % (n, result.stderr.strip(), rows["quillet-cli match"][-1]))
        try:
            # astroalign takes the brightest first, as the lists come sorted.
            lists_sorted = [np.column_stack([sx, sy])[np.argsort(-sf)] for sx, sy, sf in noisy]
            transform, _ = astroalign.find_transform(*lists_sorted)
            p = transform.params
            peer = np.array([p[0, 0], p[0, 1], p[0, 2], p[1, 0], p[1, 1], p[1, 2]])
            rows["astroalign.find_transform"].append(map_error(peer, truth, FRAME))
        except Exception:  # astroalign reports failure by raising
            rows["astroalign.find_transform"].append(None)
    false = {"quillet-cli match": 0, "astroalign.find_transform": 0}
    # astroalign searches long before it gives up on unrelated lists: it gets the
    # first few of them only.
    tried = {"quillet-cli match": int(pairs), "astroalign.find_transform": min(int(pairs), PEER_UNRELATED)}
    for n in range(int(pairs)):
        # Unrelated fields: any transform found is false.
        count = int(rng.integers(8, 300))
        paths = []
        for side in ("a", "b"):
            paths.append(os.path.join(folder, "unrelated%d-%s.txt" % (n, side)))
            np.savetxt(paths[-1], np.column_stack([rng.uniform(0, FRAME, count), rng.uniform(0, FRAME, count),
                                                   10 ** rng.uniform(3, 5, count)]), fmt="%.6f")
        false["quillet-cli match"] += run([cli, "match"] + paths).returncode == 0
        if n >= tried["astroalign.find_transform"]:
            continue
        try:
            astroalign.find_transform(*[np.loadtxt(p)[:, :2] for p in paths])
            false["astroalign.find_transform"] += 1
        except Exception:
            pass
    print("%-28s %10s %14s %14s %16s" % ("tool (same star lists)", "success", "median rms px", "worst rms px",
                                         "false transforms"))
    for tool, errors in rows.items():
        good = [e for e in errors if e is not None and e < ACCURACY]
        found = [e for e in errors if e is not None]
        print("%-28s %5d/%-4d %14.4f %14.4f %11d/%-4d" % (tool, len(good), len(errors),
                                                         np.median(found) if found else np.nan,
                                                         max(found) if found else np.nan, false[tool], tried[tool]))
    if false["quillet-cli match"]:
        failures.append("%d false transforms on unrelated lists" % false["quillet-cli match"])
        return failures
    for failure in failures:
        print("miss", failure)
    if int(pairs) - len(failures) < 0.98 * int(pairs):
        return ["quillet-cli match succeeded on %d of %d pairs" % (int(pairs) - len(failures), int(pairs))]
    return []


def render(rng, frame, x, y, flux, sigma=1.5, background=100.0, noise=5.0):
    ys, xs = np.mgrid[0:frame, 0:frame].astype(np.float64)
    image = np.full((frame, frame), background)
    for sx, sy, sf in zip(x, y, flux):
        r = 8
        x0, x1 = max(int(sx) - r, 0), min(int(sx) + r + 1, frame)
        y0, y1 = max(int(sy) - r, 0), min(int(sy) + r + 1, frame)
        if x0 >= x1 or y0 >= y1:
            continue
        q = (xs[y0:y1, x0:x1] - sx) ** 2 + (ys[y0:y1, x0:x1] - sy) ** 2
        image[y0:y1, x0:x1] += sf / (2 * np.pi * sigma ** 2) * np.exp(-q / (2 * sigma ** 2))
    image += rng.normal(0, noise, image.shape)
    return image


def nearest_model(data, m):
    """Align to's lookup: each pixel (c, j) takes the sample at the truncated mapped position, 0 outside;
    a position within 0.01 pixel of a whole pixel is that pixel (the offset the user meant)."""
    rows, columns = data.shape
    j, c = np.mgrid[0:rows, 0:columns].astype(np.float64)
    x, y = (np.where(np.abs(p - np.rint(p)) <= 0.01, np.rint(p), p) for p in apply_map(m, c, j))
    inside = (x >= 0) & (y >= 0) & (x < columns) & (y < rows)
    out = np.zeros_like(data)
    out[inside] = data[y[inside].astype(np.int64), x[inside].astype(np.int64)]
    return out


def images(cli, folder, pairs, seed):
    rng = np.random.default_rng(int(seed))
    failures = []
    for n in range(int(pairs)):
        truth, sides = star_pair(rng, FRAME, 120)
        paths = []
        for side, (sx, sy, sf) in zip(("ref", "in"), sides):
            image = render(rng, FRAME, sx, sy, sf)
            # Hot pixels: single bright samples, some brighter than any star's peak.
            hot = rng.integers(0, FRAME, size=(30, 2))
            image[hot[:, 1], hot[:, 0]] += rng.uniform(200, 20000, 30)
            paths.append(os.path.join(folder, "field%d-%s.fits" % (n, side)))
            fits.PrimaryHDU(image.astype(np.float32)).writeto(paths[-1], overwrite=True)
        out = os.path.join(folder, "field%d-aligned.fits" % n)
        result = run([cli, "align", paths[0], paths[1], out])
        if result.returncode != 0:
            failures.append("field %d: align failed: %s" % (n, result.stderr.strip()))
            continue
        count, rms, found = parse_map(result.stdout)
        error = map_error(found, truth, FRAME)
        print("field %d: pairs=%d rms=%.3f map error %.4f px" % (n, count, rms, error))
        if error >= ACCURACY:
            failures.append("field %d: map off by %.4f px rms" % (n, error))
        source = fits.getdata(paths[1]).astype(np.float32)
        aligned = fits.getdata(out)
        expected = nearest_model(source, found)
        if aligned.shape != expected.shape or not np.array_equal(aligned, expected):
            failures.append("field %d: aligned samples differ from the nearest lookup at %d pixels" %
                            (n, int(np.sum(aligned != expected)) if aligned.shape == expected.shape else -1))
    return failures


def star_width(image, x, y):
    """Width (sigma) of a circular Gaussian fitted to the star at (x, y) within radius 6."""
    from scipy.optimize import least_squares
    ys, xs = np.mgrid[int(y) - 6:int(y) + 7, int(x) - 6:int(x) + 7].astype(np.float64)
    values = image[ys.astype(int), xs.astype(int)].astype(np.float64)

    def residuals(p):
        b, a, x0, y0, s = p
        return (b + a * np.exp(-((xs - x0) ** 2 + (ys - y0) ** 2) / (2 * s * s)) - values).ravel()

    start = [np.median(values), values.max() - np.median(values), x, y, 1.5]
    return float(abs(least_squares(residuals, start).x[4]))


def stack(cli, folder, seed):
    rng = np.random.default_rng(int(seed))
    frame, noise = 256, 5.0
    count = 60
    x = rng.uniform(20, frame - 20, count)
    y = rng.uniform(20, frame - 20, count)
    flux = 10 ** rng.uniform(3.3, 4.5, count)
    offsets = [(0, 0)] + [tuple(rng.integers(-6, 7, 2)) for _ in range(15)]
    paths = []
    truth = render(np.random.default_rng(0), frame, x, y, flux, noise=0.0)
    for n, (dx, dy) in enumerate(offsets):
        image = render(rng, frame, x + dx, y + dy, flux, noise=noise)
        if n == 5:
            # A satellite trail across the whole frame.
            for c in range(frame):
                r = int(40 + 0.6 * c)
                if r < frame:
                    image[r, c] += 3000.0
        paths.append(os.path.join(folder, "frame%d.fits" % n))
        fits.PrimaryHDU(image.astype(np.float32)).writeto(paths[-1], overwrite=True)
    failures = []
    # Widths are fitted on the brightest stars, where noise hardly moves the fit.
    bright = np.argsort(-flux)[:20]
    single = np.median([star_width(fits.getdata(paths[0]), x[i], y[i]) for i in bright])
    # The inner part, which every shifted frame covers.
    inner = (slice(8, frame - 8), slice(8, frame - 8))
    trail = np.zeros((frame, frame), bool)
    for c in range(frame):
        r = int(40 + 0.6 * c)
        if r < frame:
            trail[r, c] = True
    # The trail in the reference's coordinates: frame 5 was drawn shifted by its offset.
    dx, dy = offsets[5]
    trail = np.roll(np.roll(trail, -dy, axis=0), -dx, axis=1)
    # The interpolation kernel rings a few pixels beside the trail.
    from scipy.ndimage import binary_dilation
    near_trail = binary_dilation(trail, iterations=3)
    # Noise is measured on the sky: away from the trail and from the stars.
    sky = ~near_trail
    for sx, sy in zip(x, y):
        sky[max(int(sy) - 6, 0):int(sy) + 7, max(int(sx) - 6, 0):int(sx) + 7] = False
    for method in ("mean", "median", "sigma"):
        out = os.path.join(folder, "stack-%s.fits" % method)
        result = run([cli, "stack", "--method", method, out, paths[0]] + paths[1:])
        if result.returncode != 0:
            failures.append("stack %s failed: %s" % (method, result.stderr.strip()))
            continue
        stacked = fits.getdata(out).astype(np.float64).reshape(frame, frame)
        residual = (stacked - truth)[inner]
        on_trail = residual[trail[inner]]
        off_trail = residual[sky[inner]]
        level = float(np.std(off_trail))
        width = np.median([star_width(stacked, x[i], y[i]) for i in bright])
        print("%-6s noise %.3f (sigma/4 = %.3f)  trail residual %.1f  star width %.3f (single frame %.3f)" %
              (method, level, noise / 4, float(np.mean(on_trail)), width, single))
        if method == "mean" and abs(level - noise / 4) > 0.1 * noise / 4:
            failures.append("mean stack noise %.3f is not within 10 %% of %.3f" % (level, noise / 4))
        if method != "mean" and abs(float(np.mean(on_trail))) > 3 * noise / 4:
            failures.append("%s stack keeps the trail: %.1f" % (method, float(np.mean(on_trail))))
        if abs(width - single) > 0.1 * single:
            failures.append("%s stack star width %.3f vs single frame %.3f" % (method, width, single))
    return failures


def main(argv):
    command, cli, folder = argv[1], argv[2], argv[3]
    os.makedirs(folder, exist_ok=True)
    failures = {"lists": lists, "images": images, "stack": stack}[command](cli, folder, *argv[4:])
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
