// The sky the simulated cameras look at: the first plane of a FITS file, read
// by the simulated library itself so that it stands alone like the vendor's.
//
// Invariants:
// - A picture that can't be read is empty (no samples); the library then looks at
//   the project's star field (StarFieldSky) instead, never at a black sky.
// - SkyAt wraps rows and columns, so every sensor size sees the whole picture tiled.
#pragma once

#include <cstdint>
#include <vector>

namespace quillet::simulated_sbig {

struct SkyPicture {
  int width = 0;
  int height = 0;
  std::vector<float> samples;  // row-major, physical values (BZERO and BSCALE applied)
};

// Reads the picture from `path`; empty when the file is missing or not a FITS
// image of 8, 16 or 32-bit integers or 32 or 64-bit floats.
SkyPicture ReadSkyPicture(const char* path);

// The project's star field (camera/simulators/sky/star_field.h).
SkyPicture StarFieldSky();

// The sample at (row, column), wrapping; 0 for an empty picture.
float SkyAt(const SkyPicture& sky, int row, int column);

}  // namespace quillet::simulated_sbig
