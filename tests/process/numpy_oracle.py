#!/usr/bin/python3
"""Independent model of the processing kernels in numpy and scipy.

Usage: numpy_oracle.py DIR.  DIR/jobs.txt holds one job a line:
    OUTPUT OPERATION INPUT [INPUT...] [ARGUMENT...]
(stack-mean, stack-median and stack-sigma take every INPUT as a frame.)
Inputs and outputs are DIR/NAME.f32: three little-endian int32 (planes, rows,
columns) followed by the float32 samples, plane by plane, row by row.
"""
import math
import sys

import numpy as np
from scipy import ndimage


def read(directory, name):
    with open(f"{directory}/{name}.f32", "rb") as stream:
        planes, rows, columns = np.frombuffer(stream.read(12), dtype="<i4")
        return np.frombuffer(stream.read(), dtype="<f4").reshape(planes, rows, columns).copy()


def write(directory, name, samples):
    samples = np.ascontiguousarray(samples, dtype="<f4")
    with open(f"{directory}/{name}.f32", "wb") as stream:
        stream.write(np.array(samples.shape, dtype="<i4").tobytes())
        stream.write(samples.tobytes())


def constant_arithmetic(a, operation, constant):
    c = np.float32(constant)
    with np.errstate(all="ignore"):
        if operation == "add":
            return a + c
        if operation == "subtract":
            return a - c
        if operation == "multiply":
            return a * c
        return np.zeros_like(a) if c == 0 else a / c


def image_arithmetic(a, b, operation):
    out = a.copy()
    p, r, w = (min(x, y) for x, y in zip(a.shape, b.shape))
    x, y = a[:p, :r, :w], b[:p, :r, :w]
    with np.errstate(all="ignore"):
        if operation == "add":
            out[:p, :r, :w] = x + y
        elif operation == "subtract":
            out[:p, :r, :w] = x - y
        elif operation == "multiply":
            out[:p, :r, :w] = x * y
        else:
            out[:p, :r, :w] = np.where(y != 0, x / np.where(y != 0, y, 1), np.float32(0))
    return out


def sample_at(plane, x, y):
    rows, columns = plane.shape
    if x >= 0 and y >= 0 and x < columns and y < rows:
        return plane[int(y), int(x)]
    return np.float32(0)


def shift(a, right, down, wrap):
    planes, rows, columns = a.shape
    out = np.zeros_like(a)
    for i in range(rows):
        for k in range(columns):
            y, x = i - down, k - right
            if wrap:
                y = y + rows if y < 0 else y
                y = y - rows if y >= rows else y
                x = x + columns if x < 0 else x
                x = x - columns if x >= columns else x
            for p in range(planes):
                out[p, i, k] = sample_at(a[p], x, y)
    return out


def scale(a, fh, fv, columns, rows):
    out = np.zeros((a.shape[0], rows, columns), dtype=np.float32)
    for j in range(rows):
        for k in range(columns):
            for p in range(a.shape[0]):
                out[p, j, k] = sample_at(a[p], k / fh, j / fv)
    return out


def rotate(a, degrees):
    planes, rows, columns = a.shape
    theta = degrees * 0.017453292520882225
    c, s = math.cos(theta), math.sin(theta)
    corners = [(0.0, 0.0), (columns, 0.0), (columns, -rows), (0.0, -rows)]
    xs = [0.0] + [x * c - y * s for x, y in corners]
    ys = [0.0] + [x * s + y * c for x, y in corners]
    width, height = int(max(xs) - min(xs)), int(max(ys) - min(ys))
    out = np.zeros((planes, height, width), dtype=np.float32)
    for j in range(height):
        for i in range(width):
            x, y = min(xs) + i, max(ys) - j
            # The point turned back by the angle: (u, v); the lookup reads row -v.
            u, v = x * math.cos(-theta) - y * math.sin(-theta), x * math.sin(-theta) + y * math.cos(-theta)
            for p in range(planes):
                out[p, j, i] = sample_at(a[p], u, -v)
    return out


KERNELS = {
    "soft-smooth": np.full((3, 3), np.float32(1 / 9)),
    "hard-smooth": np.full((5, 5), np.float32(0.04)),
    "soft-sharpen": np.array([[-1, -1, -1], [-1, 10, -1], [-1, -1, -1]], dtype=np.float32),
    "hard-sharpen": np.where(np.arange(25).reshape(5, 5) == 12, 25, -1).astype(np.float32),
    "gradient": np.array([[0, 0, -1, 0, 0], [0, -1, -1, -1, 0], [-1, -1, 0, 1, 1], [0, 1, 1, 1, 0], [0, 0, 1, 0, 0]],
                         dtype=np.float32),
}


def convolve(a, name):
    kernel = KERNELS[name].astype(np.float64)
    half = kernel.shape[0] // 2
    out = a.copy()
    for p in range(a.shape[0]):
        with np.errstate(all="ignore"):
            full = ndimage.correlate(a[p].astype(np.float64), kernel, mode="constant").astype(np.float32)
        rows, columns = a[p].shape
        if rows > 2 * half and columns > 2 * half:
            out[p, half:rows - half, half:columns - half] = full[half:rows - half, half:columns - half]
    return out


def clip(a, upper, upper_to, lower, lower_to):
    f = np.float32
    return np.where(a > f(upper), f(upper_to), np.where(a < f(lower), f(lower_to), a))


def stack(frames, method):
    """Frames combined sample by sample, NaN ignored, 0 where no frame has a value; the sigma-clipped mean
    is astropy's sigma_clip (3 sigma about the median, two passes) followed by the mean."""
    data = np.stack(frames).astype(np.float64)
    with np.errstate(all="ignore"):
        if method == "mean":
            result = np.nanmean(data, axis=0)
        elif method == "median":
            result = np.nanmedian(data, axis=0)
        else:
            from astropy.stats import sigma_clip
            clipped = sigma_clip(np.ma.masked_invalid(data), sigma=3, maxiters=2, cenfunc="median", stdfunc="std",
                                 axis=0)
            result = clipped.mean(axis=0).filled(np.nan)
    return np.nan_to_num(result, nan=0.0).astype(np.float32)


def run(directory):
    for line in open(f"{directory}/jobs.txt"):
        words = line.split()
        if not words:
            continue
        output, operation, rest = words[0], words[1], words[2:]
        a = read(directory, rest[0])
        numbers = [float(w) for w in rest[1:] if w[0] in "-0123456789."]
        with np.errstate(all="ignore"):
            if operation in ("add", "subtract", "multiply", "divide"):
                result = constant_arithmetic(a, operation, numbers[0])
            elif operation.endswith("-image"):
                result = image_arithmetic(a, read(directory, rest[1]), operation[:-6])
            elif operation == "flip-h":
                result = np.flip(a, axis=2)
            elif operation == "flip-v":
                result = np.flip(a, axis=1)
            elif operation == "rot90":
                result = np.rot90(a, int(numbers[0]), axes=(1, 2))
            elif operation == "trim":
                left, right, top, bottom = (int(n) for n in numbers)
                planes, rows, columns = a.shape
                padded = np.zeros((planes, rows + 2 * 100, columns + 2 * 100), dtype=np.float32)
                padded[:, 100:100 + rows, 100:100 + columns] = a
                result = padded[:, 100 + top:100 + rows - bottom, 100 + left:100 + columns - right]
            elif operation == "shift":
                result = shift(a, numbers[0], numbers[1], numbers[2] != 0)
            elif operation == "scale":
                result = scale(a, numbers[0], numbers[1], int(numbers[2]), int(numbers[3]))
            elif operation == "rotate":
                result = rotate(a, numbers[0])
            elif operation == "convolve":
                result = convolve(a, rest[1])
            elif operation == "clip":
                result = clip(a, *numbers)
            elif operation == "invert":
                # Mirrors the finite range of all planes; NaN and infinities stay.
                finite = np.isfinite(a)
                if finite.any():
                    total = np.float64(a[finite].min()) + np.float64(a[finite].max())
                    result = np.where(finite, (total - a.astype(np.float64)).astype(np.float32), a)
                else:
                    result = a
            elif operation == "balance":
                weights = np.array([numbers[p % 3] for p in range(a.shape[0])]).reshape(-1, 1, 1)
                result = (a.astype(np.float64) * weights).astype(np.float32)
            elif operation == "combine":
                result = np.stack([read(directory, name)[0] for name in rest[:3]])
            elif operation.startswith("stack-"):
                result = stack([read(directory, name) for name in rest], operation[6:])
            elif operation == "separate":
                result = a[int(numbers[0]):int(numbers[0]) + 1]
            else:
                raise SystemExit(f"unknown operation {operation}")
        write(directory, output, result)


if __name__ == "__main__":
    run(sys.argv[1])
