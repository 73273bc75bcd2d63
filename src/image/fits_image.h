// The in-memory FITS primary array: the numbers that describe it, its header cards
// and its samples.
//
// Invariants:
// - Samples are always 32-bit floats addressed [plane][row][column], whatever BITPIX
//   says; BITPIX, BZERO and BSCALE only govern conversion when a file is read or
//   written (fits_file.h).
// - A sample array is three levels, each owned by the level above: an array of plane
//   references ending with nullptr, per plane an array of row references ending with
//   nullptr, and per row one separate allocation of NAXIS1 floats, zero-filled
//   unless a reader is about to fill it.  Code may hand a row to file or display
//   code as one run of floats, but never assumes that rows are adjacent in memory.
// - A FITSHeader is an array of card slots ending with nullptr.  Each card is 80
//   characters and a terminator; a new card holds 80 blanks.  Headers built, grown or
//   read by the program hold a whole number of 36-card (2880-byte) records; a copy
//   holds exactly its source's count.  Cards stay text exactly as read or built, so a
//   file read and saved again keeps its cards.
// - Every operation that allocates gives nullptr/false when memory runs out and
//   leaves nothing half-built behind.
#pragma once

#include <cstdint>

#include "image/valid_area.h"

namespace quillet {

constexpr int kFITSCardLength = 80;     // characters of one header card
constexpr int kFITSCardsPerRecord = 36; // cards of one 2880-byte record
constexpr int kFITSRecordLength = 2880; // bytes of one header or data record
constexpr int32_t kMaxAxisLength = 32767; // every axis is handled as a signed 16-bit count

using FITSCard = char*;            // 80 characters and a terminator
using FITSHeader = FITSCard*;      // card slots, ending with nullptr
using SampleRow = float*;          // NAXIS1 samples
using SamplePlane = SampleRow*;    // NAXIS2 rows, ending with nullptr
using SampleArray = SamplePlane*;  // NAXIS3 planes, ending with nullptr

struct FITSImage {
  int32_t bitpix;  // 8, 16, 32, 64, -32 or -64 in a valid file
  int32_t naxis;
  int32_t naxis1;  // columns (samples per row)
  int32_t naxis2;  // rows per plane
  int32_t naxis3;  // planes
  double bzero;
  double bscale;
  int32_t hasBlank;   // nonzero when the header has a BLANK card (integer types only)
  int64_t blank;      // BLANK: the file value that stands for an undefined (NaN) sample
  FITSHeader header;  // owned
  SampleArray data;   // owned; nullptr only while a file is being read
  ValidArea valid;    // where the samples show the sky (the whole picture unless a step filled some)
};

// --- FITSImage operations -------------------------------------------------------

// A FITSImage with the given fields and a standard header, without samples.
FITSImage* NewFITSImage(int32_t bitpix, int32_t naxis, int32_t naxis1, int32_t naxis2,
                        int32_t naxis3, double bzero, double bscale);
// As NewFITSImage, plus a zero-filled sample array naxis1 x naxis2 x naxis3.
FITSImage* CreateFITSImage(int32_t bitpix, int32_t naxis, int32_t naxis1, int32_t naxis2,
                           int32_t naxis3, double bzero, double bscale);
// Frees the cards, the samples and the record; nullptr is allowed.
void FreeFITSImage(FITSImage* image);

// A zero-filled sample array; nullptr when memory runs out or when columns or rows
// are not 1..32767 or planes is not 0..32767.  Planes 0 gives an array of no planes.
SampleArray AllocateSampleArray(int32_t columns, int32_t rows, int32_t planes);
// As AllocateSampleArray, but the rows' samples are left unset: for a reader that
// writes every sample before anything reads one.
SampleArray AllocateSampleArrayForOverwrite(int32_t columns, int32_t rows, int32_t planes);
// Frees every row, every plane array and the top array; nullptr is allowed.
void FreeSampleArray(SampleArray data);

// A new FITSImage of the new size with the source's fields and a copy of its header
// whose NAXIS1/2/3 cards (where present) show the new counts.  With `copy`, samples
// that exist in both arrays are carried over; the rest are 0.0.  The source is not
// changed.  nullptr when memory runs out.
FITSImage* ResizeFITSImage(const FITSImage* source, int32_t columns, int32_t rows,
                           int32_t planes, bool copy);

// --- FITSHeader operations ------------------------------------------------------

// Replaces *header (nullptr for an empty header) by an array with 36 more blank
// cards after the old ones.  False when memory runs out; *header is then unchanged.
bool GrowFITSHeader(FITSHeader* header);
// Frees every card and the array; nullptr is allowed.
void FreeFITSHeader(FITSHeader header);
// A new header with a copy of every card, or nullptr when memory runs out.
FITSHeader CopyFITSHeader(FITSHeader header);
// Number of card slots (0 for nullptr).
int32_t CountFITSCards(FITSHeader header);
// Card `index`, or nullptr when the index is negative or at or beyond the end.
FITSCard GetFITSCard(FITSHeader header, int32_t index);
// True when `card` begins with exactly the characters of `keyword` (only as many as
// the keyword has are compared: "NAXIS" matches a NAXIS1 card, "NAXIS   " does not).
bool MatchFITSKeyword(const char* card, const char* keyword);
// Scans from *index for the first card matching `keyword`; on success stores its
// index and gives true, otherwise gives false and leaves *index unchanged.
bool FindFITSCard(FITSHeader header, const char* keyword, int32_t* index);
// Grows *header by whole records until card `index` exists, then copies the text
// over the start of that card (at most 80 characters, stopping at the text's end);
// the rest of the card stays as it was.  False when growing fails or index < 0.
bool SetFITSCard(FITSHeader* header, int32_t index, const char* text);

// The decimal integer that the card's text from column 11 on begins with (leading
// blanks, optional sign, digits; 0 without digits).  Values beyond 32 bits saturate.
int32_t GetCardInteger(const char* card);
// The same integer in 64 bits (BLANK of BITPIX 64, PCOUNT of large tables).
int64_t GetCardLongInteger(const char* card);
// The decimal real number that the card's text from column 11 on begins with
// (leading blanks, optional sign, digits, optional point and exponent; 0.0 without).
double GetCardReal(const char* card);

// The string value that the card's text from column 11 on holds between quotes
// (a doubled quote stands for one, trailing blanks are dropped), copied into `text`
// (`capacity` characters including the terminator, cut short if need be).  False,
// with `text` empty, when the card holds no quoted value.
bool GetCardString(const char* card, char* text, int32_t capacity);

// Card builders.  Each writes columns 1-8 (the keyword, "%-8s", first 8 characters)
// and, for value cards, columns 9-32 ("= ", the value right-justified in columns
// 11-30, " /"); a real that needs more columns extends to the right.  Columns after
// those written keep their old text.  False when the header can't grow.
bool PutKeywordCard(FITSHeader* header, int32_t index, const char* keyword);
bool PutLogicalCard(FITSHeader* header, int32_t index, const char* keyword, int value);
bool PutIntegerCard(FITSHeader* header, int32_t index, const char* keyword, int32_t value);
bool PutRealCard(FITSHeader* header, int32_t index, const char* keyword, double value);
// An integer card of 64 bits (BLANK of BITPIX 64).
bool PutLongIntegerCard(FITSHeader* header, int32_t index, const char* keyword, int64_t value);

// A string value: the text between quotes from column 11 (quotes inside doubled,
// blank-padded to at least 8 characters as FITS readers expect), then " /"; a text
// too long for the card is cut short.  False when the header can't grow.
bool PutStringCard(FITSHeader* header, int32_t index, const char* keyword, const char* value);

// --- Editing a header by keyword (fits_header_edit.cpp) ----------------------------

// Index of the last card that is not all blanks, or -1.
int32_t LastUsedFITSCard(FITSHeader header);
// Puts a blank card at `index`, moving the cards from there to the last used one
// down by one.  False when the header can't grow.
bool InsertBlankFITSCard(FITSHeader* header, int32_t index);
// Removes every card of `keyword` (compared blank-filled to 8 columns, so "NAXIS"
// removes no NAXIS1 card); later cards move up and blank cards fill the end.
void RemoveFITSKeyword(FITSHeader header, const char* keyword);
// The index where the card of `keyword` is to be written: its first card, blanked
// (an old value or comment must not show through), or else a new blank card just
// before END (after the last used card when there is no END).  -1 when the header
// can't grow.
int32_t PrepareFITSKeywordCard(FITSHeader* header, const char* keyword);

// Writes SIMPLE, BITPIX, NAXIS, NAXIS1..3 (as many as naxis asks for), BZERO, BSCALE
// and END at consecutive indices from 0.  False when the header can't grow.
bool BuildStandardHeader(FITSHeader* header, int32_t bitpix, int32_t naxis, int32_t naxis1,
                         int32_t naxis2, int32_t naxis3, double bzero, double bscale);

// Sets BITPIX, NAXIS, NAXIS1..3, BZERO, BSCALE and BLANK of `image` from every card of the
// header in order (cards after END included; a later card wins; a field whose
// keyword is missing keeps its value, except BLANK, which a header without the
// card does not have).
void ParseFITSKeywords(FITSHeader header, FITSImage* image);

}  // namespace quillet
