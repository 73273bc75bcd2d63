// The header of a frame on its way through calibration: reading the keywords that
// describe how it was taken, recording what was done to it, and starting the
// header of a float result from its source's.
//
// Invariant: a result header carries every card of its source except those that
// describe the data unit's layout or its encoding in the file (SIMPLE, BITPIX,
// NAXISn, BZERO, BSCALE, BLANK, EXTEND, CHECKSUM, DATASUM, END), which the new
// standard header states afresh for 32-bit float samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/fits_image.h"

namespace quillet {

// The value of the keyword's first card; false (value untouched) when there is
// no such card or it holds no number (a real) or no quoted text (a string).
bool FindHeaderReal(FITSHeader header, const char* keyword, double* value);
bool FindHeaderString(FITSHeader header, const char* keyword, char* text, std::size_t capacity);

// Writes the keyword's one card (replacing an old one).  False when the header
// can't grow.
bool SetHeaderInteger(FITSHeader* header, const char* keyword, int32_t value);
bool SetHeaderReal(FITSHeader* header, const char* keyword, double value);
bool SetHeaderString(FITSHeader* header, const char* keyword, const char* value);
// Adds HISTORY cards before END with `text`, split over as many cards as it needs.
bool AddHeaderHistory(FITSHeader* header, const char* text);

// Makes the frame say that its samples are 32-bit floats: BITPIX -32, BZERO 0 and
// BSCALE 1, in its fields and its cards.  False when the header can't grow.
bool MarkFloatSamples(FITSImage* frame);

// A zero-filled BITPIX -32 frame of the source's columns and rows with `planes`
// planes and the source's descriptive cards; nullptr when memory runs out.
FITSImage* NewFloatFrameFrom(const FITSImage* source, int32_t planes);

}  // namespace quillet
