// FITS files: the primary header and data unit as the program reads and writes it,
// the conversion between big-endian file values and float samples, the recognition
// of a FITS file and the opening of one as an Image.
//
// Invariants:
// - Bytes on disk follow the FITS layout exactly: 2880-byte header records of 36
//   80-byte cards up to the record holding END, the data big-endian in plane, row,
//   column order, and zero fill up to the next 2880-byte boundary.
// - Reading keeps every card; writing writes the header cards as they stand and
//   never rebuilds them, and converts samples with the FITSImage's own BITPIX, BZERO
//   and BSCALE (integer types take the nearest integer, clamped to the type: never wrapped).
// - Nothing here shows a message; a failed read leaves nothing allocated.  Reading
//   refuses axis counts outside 1..32767 and data sizes the file can't hold before
//   allocating anything for the samples.
#pragma once

#include <cstdio>

#include "image/fits_image.h"
#include "image/fits_units.h"
#include "image/image.h"

namespace quillet {

// Reads 2880-byte records into *header (grown by 36 cards each) until the record
// holding the END card; the stream then stands at the first data byte.  On a short
// read or a missing END the whole header is freed (*header = nullptr) and false.
bool ReadFITSHeader(std::FILE* stream, FITSHeader* header);
// Writes the header's records up to the one holding END (or to the end of the card
// list at a record boundary).  True when every write succeeded.
bool WriteFITSHeader(std::FILE* stream, FITSHeader header);

// A FITSImage with header and fields but no samples; nullptr on failure.
FITSImage* ReadFITSKeywords(std::FILE* stream);
// A FITSImage with header, fields and samples, the stream left after the data fill;
// nullptr on failure.
FITSImage* ReadFITSFile(std::FILE* stream);
// Writes header, data and data fill.  A header with CHECKSUM or DATASUM cards has
// both brought up to date in the file (the FITSImage's own cards are left as they
// are).  True when every write succeeded; the first failure ends the operation.
bool WriteFITSFile(std::FILE* stream, const FITSImage* image);

// True when `path` opens for reading ("rb") and its header reads (inflated first
// when the file is gzip-compressed).
bool IsFITSFile(const char* path);
// A new Image read from the file at `path`: its primary array, or the first image
// extension when the primary array is empty (fits_units.h); titled with its file
// title and the extension shown, format FITS, type from NAXIS3.  nullptr on
// failure, with the reason in *outcome when given.
Image* OpenFITSImage(const char* path, FITSReadOutcome* outcome = nullptr);

}  // namespace quillet
