#!/usr/bin/python3
"""Prints the exposure keywords of FITS files as astropy reads them.

Usage: indi_header_oracle.py FILE...
One line per file: NAXIS1 NAXIS2 EXPTIME IMAGETYP INSTRUME FILTER XBINNING
CCD-TEMP-present, text values with spaces replaced by underscores.
"""
import sys

from astropy.io import fits

for path in sys.argv[1:]:
    header = fits.getheader(path)
    words = [header["NAXIS1"], header["NAXIS2"], repr(float(header["EXPTIME"])), header["IMAGETYP"],
             header["INSTRUME"], header.get("FILTER", "-"), header["XBINNING"],
             "CCD-TEMP" in header and isinstance(header["CCD-TEMP"], float)]
    print(" ".join(str(word).replace(" ", "_") for word in words))
