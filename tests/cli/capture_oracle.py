#!/usr/bin/python3
"""Reads exposures written by quillet-cli capture with astropy, for the capture tests.

  capture_oracle.py DEMO_IMAGE FILE...
      For each FILE prints, one per line and tab-separated:
        FILE <path>
        KEY <keyword> <python type of the value> <value>   for every exposure keyword present
        DATE_MS <DATE-OBS as UTC milliseconds since 1970, parsed by astropy.time>
        DATA <equal|different|shape>   the first plane against DEMO_IMAGE's samples as the
                                       demonstration camera delivers them (truncated, 16 bits)
      The header must pass astropy's verification; a failure is printed as ERROR and exits 1.
"""
import sys

import numpy as np
from astropy.io import fits
from astropy.time import Time

KEYWORDS = ['EXPTIME', 'DATE-OBS', 'IMAGETYP', 'INSTRUME', 'CCD-TEMP', 'SET-TEMP', 'FILTER',
            'XBINNING', 'YBINNING', 'NCOMBINE']


def main(demo, paths):
    with fits.open(demo) as hdus:
        reference = np.trunc(hdus[0].data.astype(np.float64)) % 65536
    status = 0
    for path in paths:
        print('FILE\t' + path)
        try:
            with fits.open(path) as hdus:
                hdus.verify('exception')
                header, data = hdus[0].header, hdus[0].data
        except Exception as error:  # noqa: BLE001 - any failure is the finding
            print('ERROR\t%s' % error)
            status = 1
            continue
        for key in KEYWORDS:
            if key in header:
                print('KEY\t%s\t%s\t%r' % (key, type(header[key]).__name__, header[key]))
        if 'DATE-OBS' in header:
            when = Time(header['DATE-OBS'], format='isot', scale='utc')
            print('DATE_MS\t%d' % round(when.unix * 1000))
        plane = data[0] if data.ndim == 3 else data
        if plane.shape != reference.shape:
            print('DATA\tshape')
        else:
            print('DATA\t' + ('equal' if np.array_equal(plane, reference) else 'different'))
    return status


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2:]))
