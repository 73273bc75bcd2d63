// Small sample sets for the kernel tests: built from row lists, read back as row
// lists, and compared bit for bit (NaN included).
#pragma once

#include <cstring>
#include <vector>

#include "image/fits_image.h"

namespace quillet {

using Rows = std::vector<std::vector<float>>;

// A FITSImage of the given planes, each a list of equal rows (freed by the caller).
inline FITSImage* MakeSamples(const std::vector<Rows>& planes) {
  const int32_t rows = static_cast<int32_t>(planes[0].size()), columns = static_cast<int32_t>(planes[0][0].size());
  FITSImage* image = CreateFITSImage(-32, 3, columns, rows, static_cast<int32_t>(planes.size()), 0.0, 1.0);
  for (std::size_t p = 0; p < planes.size(); ++p)
    for (int32_t r = 0; r < rows; ++r) std::memcpy(image->data[p][r], planes[p][r].data(), sizeof(float) * columns);
  return image;
}

inline FITSImage* MakeEmpty(int32_t columns, int32_t rows, int32_t planes) {
  return CreateFITSImage(-32, 3, columns, rows, planes, 0.0, 1.0);
}

inline Rows PlaneRows(const FITSImage* image, int32_t plane) {
  Rows rows(image->naxis2, std::vector<float>(image->naxis1));
  for (int32_t r = 0; r < image->naxis2; ++r)
    std::memcpy(rows[r].data(), image->data[plane][r], sizeof(float) * image->naxis1);
  return rows;
}

// Bit patterns, so that NaN compares equal to NaN and -0 differs from +0.
inline std::vector<uint32_t> SampleBits(const FITSImage* image) {
  std::vector<uint32_t> bits;
  for (int32_t p = 0; p < image->naxis3; ++p)
    for (int32_t r = 0; r < image->naxis2; ++r)
      for (int32_t c = 0; c < image->naxis1; ++c) {
        uint32_t word;
        std::memcpy(&word, &image->data[p][r][c], 4);
        bits.push_back(word);
      }
  return bits;
}

}  // namespace quillet
