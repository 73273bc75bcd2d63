// Little-endian 16- and 32-bit fields in byte buffers, for the file formats and
// device records whose layout is fixed byte by byte, whatever the host's order.
//
// Invariants: each function touches exactly 2 or 4 bytes at the address given;
// stores keep the low bits of the value.
#pragma once

#include <cstdint>

namespace quillet {

inline uint16_t LoadLE16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

inline uint32_t LoadLE32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline void StoreLE16(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
}

inline void StoreLE32(uint8_t* bytes, uint32_t value) {
  StoreLE16(bytes, static_cast<uint16_t>(value));
  StoreLE16(bytes + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace quillet
