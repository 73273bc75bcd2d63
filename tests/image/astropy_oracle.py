#!/usr/bin/python3
"""Independent FITS oracle for the image tests, built on astropy.

  astropy_oracle.py make DIR
      Writes FITS files with astropy into DIR, and for each NAME.fits a
      NAME.expect (one line: bitpix naxis naxis1 naxis2 naxis3 bzero bscale
      header_records) and NAME.f32 (the samples as little-endian float32 in plane,
      row, column order: BZERO + BSCALE x raw value in double, rounded to float32,
      or the raw value itself when there is no scaling).

  astropy_oracle.py check FILE SAMPLES.f32
      Reads FILE with astropy's own scaling and compares with the float32 samples
      bit for bit; prints what differs and exits 1 on any difference.
"""
import sys

import numpy as np
from astropy.io import fits


def expected_samples(path):
    with fits.open(path, do_not_scale_image_data=True) as hdus:
        header, raw = hdus[0].header, hdus[0].data
        bzero, bscale = header.get('BZERO', 0.0), header.get('BSCALE', 1.0)
        if bzero != 0.0 or bscale != 1.0:
            return (bzero + bscale * raw.astype(np.float64)).astype(np.float32), header
        return raw.astype(np.float32), header


def make(directory):
    rng = np.random.default_rng(20250101)
    files = {}

    def put(name, hdu):
        files[name] = hdu

    put('u8', fits.PrimaryHDU(rng.integers(0, 256, (5, 7)).astype(np.uint8)))
    put('u16_bzero', fits.PrimaryHDU(np.array([[0, 1, 2], [65535, 32768, 32767]], dtype=np.uint16)))
    put('i16', fits.PrimaryHDU(rng.integers(-32768, 32768, (6, 9)).astype(np.int16)))
    i32 = rng.integers(-2**31, 2**31, (3, 4, 5)).astype(np.int32)
    i32[0, 0, :3] = [16777217, -16777217, 2**31 - 1]  # beyond float precision
    put('i32_3d', fits.PrimaryHDU(i32))
    f32 = rng.normal(0.0, 1e3, (4, 6)).astype(np.float32)
    f32[0, :4] = [np.nan, -0.0, np.float32(1e-45), np.inf]
    put('f32', fits.PrimaryHDU(f32))
    put('f64_3d', fits.PrimaryHDU(rng.normal(0.0, 1.0, (2, 3, 4)) * 10.0 ** rng.integers(-30, 30, (2, 3, 4))))

    scaled16 = fits.PrimaryHDU(rng.normal(100.0, 30.0, (5, 5)).astype(np.float32))
    scaled16.scale('int16', bscale=0.37, bzero=-12.5)
    put('i16_scaled', scaled16)
    scaled8 = fits.PrimaryHDU(rng.uniform(-100.0, 400.0, (3, 4)))
    scaled8.scale('uint8', bscale=2.0, bzero=-100.0)
    put('u8_scaled', scaled8)
    scaled32 = fits.PrimaryHDU(rng.uniform(-1e6, 1e6, (2, 4, 3)))
    scaled32.scale('int32', bscale=1e-3, bzero=5.0)
    put('i32_scaled_3d', scaled32)

    long_header = fits.PrimaryHDU(rng.integers(0, 65536, (4, 3)).astype(np.uint16))
    for i in range(60):
        long_header.header.add_history('processing step %d of a long history' % i)
        long_header.header.add_comment('comment card %d' % i)
    long_header.header['OBJECT'] = 'M 51'
    put('u16_long_header', long_header)

    for name, hdu in files.items():
        path = '%s/%s.fits' % (directory, name)
        hdu.writeto(path, overwrite=True)
        samples, header = expected_samples(path)
        shape = list(reversed(samples.shape)) + [1] * (3 - samples.ndim)
        with open(path, 'rb') as stream:
            content = stream.read()
        records = (content.index(b'END' + b' ' * 77) // 80) // 36 + 1
        with open('%s/%s.expect' % (directory, name), 'w') as out:
            out.write('%d %d %d %d %d %r %r %d\n' % (
                header['BITPIX'], header['NAXIS'], shape[0], shape[1], shape[2],
                float(header.get('BZERO', 0.0)), float(header.get('BSCALE', 1.0)), records))
        samples.astype('<f4').tofile('%s/%s.f32' % (directory, name))
        print(name)


def check(path, samples_path):
    data = fits.getdata(path)  # astropy's own scaling
    theirs = np.ascontiguousarray(data.astype(np.float32)).ravel()
    ours = np.fromfile(samples_path, dtype='<f4')
    if theirs.shape != ours.shape:
        print('%s: %d samples, expected %d' % (path, theirs.size, ours.size))
        return 1
    differ = np.flatnonzero(theirs.view(np.uint32) != ours.view(np.uint32))
    for index in differ[:10]:
        print('%s: sample %d is %r, expected %r' % (path, index, theirs[index], ours[index]))
    return 1 if differ.size else 0


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == 'make':
        make(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == 'check':
        sys.exit(check(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(__doc__)
