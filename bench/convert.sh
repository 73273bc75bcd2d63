#!/usr/bin/env bash
# Whole-process conversion speed of quillet-cli against ImageMagick's convert doing
# the same work in the same run: a 4096 x 4096 16-bit TIFF to FITS, and a FITS to
# an 8-bit JPEG (quality 75).  Prints each mean time and the ratio
# quillet / ImageMagick (below 1 means quillet is faster).
# Usage: bench/convert.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
cli=$build/src/cli/quillet-cli
[[ -x $cli ]] || { echo "convert.sh: $cli not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A star-field-like 16-bit picture: smooth background, noise and bright points.
/usr/bin/python3 - "$work/in16.tif" <<'PY'
import sys
import numpy as np
from PIL import Image
rng = np.random.default_rng(7)
y, x = np.mgrid[0:4096, 0:4096]
picture = 1000 + 0.05 * x + 0.03 * y + rng.normal(0, 30, (4096, 4096))
for cy, cx in rng.integers(0, 4096, (400, 2)):
    picture[max(cy - 2, 0):cy + 3, max(cx - 2, 0):cx + 3] += 20000
Image.fromarray(np.clip(picture, 0, 65535).astype('<u2')).save(sys.argv[1])
PY
"$cli" convert "$work/in16.tif" "$work/in.fits" --format fits

hyperfine --style basic --warmup 1 --runs 5 --export-json "$work/times.json" \
  -n "quillet tiff16->fits" "$cli convert $work/in16.tif $work/q.fits --format fits" \
  -n "magick tiff16->fits" "convert $work/in16.tif $work/m.fits" \
  -n "quillet fits->jpeg" "$cli convert $work/in.fits $work/q.jpg --format jpeg" \
  -n "magick fits->jpeg" "convert $work/in.fits -quality 75 $work/m.jpg"

/usr/bin/python3 - "$work/times.json" <<'PY'
import json, sys
results = {r['command']: r['mean'] for r in json.load(open(sys.argv[1]))['results']}
for task in ('tiff16->fits', 'fits->jpeg'):
    quillet, magick = results['quillet ' + task], results['magick ' + task]
    print(f'convert {task}: quillet {quillet:.3f} s, ImageMagick {magick:.3f} s, ratio {quillet / magick:.2f}')
PY
