// The FITS checksum convention: DATASUM, the 32-bit ones' complement sum of a
// unit's data records, and CHECKSUM, 16 characters that make the sum of the
// whole unit (header and data) come to minus zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillet {

// Adds `size` bytes (a multiple of 4) as big-endian 32-bit words to `sum` in
// ones' complement arithmetic.
uint32_t AddChecksumWords(uint32_t sum, const unsigned char* bytes, std::size_t size);

// The 16 characters (and a terminator) of CHECKSUM for a unit whose bytes,
// with CHECKSUM = '0000000000000000', sum to `sum`.
void EncodeChecksum(uint32_t sum, char text[17]);

}  // namespace quillet
