// The FITS checksum convention (see fits_checksum.h).  The encoding spreads each
// byte of the complemented sum over four characters from '0' upward, nudging
// pairs apart so that no punctuation between the digits and the letters appears,
// and rotates the result one place so that it starts on a word boundary.
#include "image/fits_checksum.h"

namespace quillet {

uint32_t AddChecksumWords(uint32_t sum, const unsigned char* bytes, std::size_t size) {
  // The high and low halves are summed apart and their carries folded back in.
  uint64_t high = sum >> 16, low = sum & 0xFFFF;
  for (std::size_t i = 0; i + 4 <= size; i += 4) {
    high += static_cast<uint64_t>(bytes[i]) << 8 | bytes[i + 1];
    low += static_cast<uint64_t>(bytes[i + 2]) << 8 | bytes[i + 3];
  }
  while ((high >> 16) || (low >> 16)) {
    const uint64_t highCarry = high >> 16, lowCarry = low >> 16;
    high = (high & 0xFFFF) + lowCarry;
    low = (low & 0xFFFF) + highCarry;
  }
  return static_cast<uint32_t>(high << 16 | low);
}

void EncodeChecksum(uint32_t sum, char text[17]) {
  static const int kExcluded[] = {0x3a, 0x3b, 0x3c, 0x3d, 0x3e, 0x3f, 0x40, 0x5b, 0x5c, 0x5d, 0x5e, 0x5f, 0x60};
  const uint32_t value = ~sum;
  char spread[16];
  for (int i = 0; i < 4; ++i) {
    const int byte = static_cast<int>((value >> (8 * (3 - i))) & 0xFF);
    int ch[4];
    for (int& c : ch) c = byte / 4 + '0';
    ch[0] += byte % 4;
    for (bool moved = true; moved;) {
      moved = false;
      for (int excluded : kExcluded)
        for (int j = 0; j < 4; j += 2)
          if (ch[j] == excluded || ch[j + 1] == excluded) {
            ++ch[j];
            --ch[j + 1];
            moved = true;
          }
    }
    for (int j = 0; j < 4; ++j) spread[4 * j + i] = static_cast<char>(ch[j]);
  }
  for (int i = 0; i < 16; ++i) text[i] = spread[(i + 15) % 16];
  text[16] = '\0';
}

}  // namespace quillet
