// The program's pictures, carried inside the program as PNG files: the splash and
// About picture (bitmap 256, 480 x 440, 24-bit RGB) and one icon per window kind
// (256 frame, 257 image, 258 FITS header, 259 histogram) at 16, 24, 32, 48, 64,
// 128 and 256 pixels, each a square RGBA PNG.
//
// Plain data with no user-interface code: whoever shows a picture decodes the
// bytes.  The bytes are static and live for the whole run; never free them.
#pragma once

#include <cstddef>

namespace quillet {

struct EmbeddedFile {
  const unsigned char* bytes;
  std::size_t size;
};

// The PNG of bitmap resource `id`, or nullptr when there is none.
const EmbeddedFile* FindEmbeddedBitmap(int id);

// The PNG icon of window kind `kind` best suited to draw `pixels` wide: the
// smallest one at least that large (so that it is only ever scaled down), else
// the largest.  nullptr when the kind has no icon.
const EmbeddedFile* FindEmbeddedIcon(int kind, int pixels);

}  // namespace quillet
