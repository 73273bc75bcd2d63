"""Oracle for quillet-cli histogram: reads the FITS file with astropy, bins the
rectangle of plane 0 with numpy.bincount as the histogram window does, and
compares the text with what quillet-cli wrote.

Binning: bins 1.0 wide from the rectangle's smallest to its largest sample,
as many as (max - min) / 1 + 1 truncated, at most 65536 (then bins just wide
enough that the largest sample falls into the last one); a sample's bin is
(sample - min) / width truncated toward zero; NaN and infinities are not counted
and do not widen the range.

usage: histogram_oracle.py FILE L,T,R,B QUILLET_TEXT [FILE L,T,R,B QUILLET_TEXT ...]
(exit 0 when every text is equal)
"""
import sys

import numpy as np
from astropy.io import fits

MAX_BINS = 65536


def expected_text(path, rect):
    data = fits.getdata(path).astype(np.float32)
    plane = data if data.ndim == 2 else data[0]
    rows, columns = plane.shape
    left, top, right, bottom = rect
    region = plane[max(top, 0):min(bottom, rows - 1) + 1, max(left, 0):min(right, columns - 1) + 1]
    numbers = region[np.isfinite(region)]
    lower, upper = (np.float32(numbers.min()), np.float32(numbers.max())) if numbers.size else (np.float32(0), np.float32(255))
    span = float(upper) - float(lower)
    width = np.float32(1.0)
    if span / 1.0 + 1.0 > MAX_BINS:
        count = MAX_BINS
        width = np.float32(span / MAX_BINS)
        while span / float(width) >= MAX_BINS:
            width = np.nextafter(width, np.float32(np.inf))
    else:
        count = int(span / 1.0 + 1.0)
    position = (region.astype(np.float64).ravel() - float(lower)) / float(width)
    position = position[np.isfinite(position) & (position > -1.0) & (position < count)]
    counts = np.bincount(np.trunc(position).astype(np.int64), minlength=count)
    edges = (float(lower) + np.arange(count, dtype=np.float64) * float(width)).astype(np.float32)
    return ''.join('%f\t%d\n' % (float(edge), n) for edge, n in zip(edges, counts))


def compare(path, rect, written):
    expected = expected_text(path, tuple(int(v) for v in rect.split(',')))
    with open(written) as stream:
        actual = stream.read()
    if actual == expected:
        return True
    print('%s %s:' % (path, rect))
    for number, (want, got) in enumerate(zip(expected.splitlines(), actual.splitlines())):
        if want != got:
            print('  line %d: expected %r, quillet wrote %r' % (number + 1, want, got))
            break
    print('  lines: expected %d, quillet wrote %d' % (expected.count('\n'), actual.count('\n')))
    return False


def main():
    arguments = sys.argv[1:]
    results = [compare(*arguments[i:i + 3]) for i in range(0, len(arguments), 3)]
    return 0 if results and all(results) else 1


if __name__ == '__main__':
    sys.exit(main())
