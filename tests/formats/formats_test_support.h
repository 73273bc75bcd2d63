// Shared by the formats tests: where the oracle fixtures are, reading the pixels PIL
// decoded from a file (.expect, written by make_fixtures.py), asking PIL to decode a
// file the program wrote, and comparing an Image with such pixels.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "display/display_view.h"
#include "image/image.h"

namespace quillet::test {

inline std::string FixturePath(const std::string& name) {
  return std::string(QUILLET_BINARY_DIR) + "/formats_fixtures/" + name;
}

// A scratch file in the build tree, unique to the test process.
inline std::string ScratchPath(const std::string& name) {
  return std::string(QUILLET_BINARY_DIR) + "/formats_scratch_" + std::to_string(getpid()) + "_" + name;
}

struct Pixels {
  int32_t width = 0, height = 0, planes = 0;
  std::vector<float> samples;  // plane by plane, rows from the top
  float At(int plane, int row, int column) const {
    return samples[(static_cast<std::size_t>(plane) * height + row) * width + column];
  }
};

inline bool LoadExpect(const std::string& path, Pixels* pixels) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) return false;
  int32_t head[3];
  bool read = std::fread(head, sizeof head, 1, stream) == 1;
  if (read) {
    pixels->width = head[0];
    pixels->height = head[1];
    pixels->planes = head[2];
    pixels->samples.resize(static_cast<std::size_t>(head[0]) * head[1] * head[2]);
    read = std::fread(pixels->samples.data(), sizeof(float), pixels->samples.size(), stream) ==
           pixels->samples.size();
  }
  std::fclose(stream);
  return read;
}

// What PIL decodes from `path` (see make_fixtures.py --decode).
inline bool DecodeWithPIL(const std::string& path, Pixels* pixels) {
  std::string expect = path + ".expect";
  std::string command = "/usr/bin/python3 " + std::string(QUILLET_SOURCE_DIR) +
                        "/tests/formats/make_fixtures.py --decode '" + path + "' '" + expect + "'";
  if (std::system(command.c_str()) != 0) return false;
  bool loaded = LoadExpect(expect, pixels);
  std::remove(expect.c_str());
  return loaded;
}

// Where the Image first differs from the pixels by more than `tolerance`, for failure
// messages; empty when it nowhere does.
inline std::string FirstDifference(const Image* image, const Pixels& pixels, float tolerance) {
  for (int p = 0; p < pixels.planes && p < GetImagePlaneCount(image); ++p)
    for (int r = 0; r < pixels.height && r < GetImageHeight(image); ++r)
      for (int c = 0; c < pixels.width && c < GetImageWidth(image); ++c) {
        float got = GetImageSample(image, static_cast<int16_t>(p), static_cast<int16_t>(r), static_cast<int16_t>(c));
        if (std::fabs(got - pixels.At(p, r, c)) > tolerance)
          return "plane " + std::to_string(p) + " row " + std::to_string(r) + " column " + std::to_string(c) +
                 ": " + std::to_string(got) + " instead of " + std::to_string(pixels.At(p, r, c));
      }
  return "";
}

// Largest difference between the Image's samples and the pixels; infinity when
// their shapes differ.
inline float LargestDifference(const Image* image, const Pixels& pixels) {
  if (GetImageWidth(image) != pixels.width || GetImageHeight(image) != pixels.height ||
      GetImagePlaneCount(image) != pixels.planes)
    return INFINITY;
  float largest = 0;
  for (int p = 0; p < pixels.planes; ++p)
    for (int r = 0; r < pixels.height; ++r)
      for (int c = 0; c < pixels.width; ++c)
        largest = std::fmax(largest, std::fabs(GetImageSample(image, static_cast<int16_t>(p), static_cast<int16_t>(r),
                                                              static_cast<int16_t>(c)) -
                                               pixels.At(p, r, c)));
  return largest;
}

// A display view that owns its Image and bitmap, rendered as a new window shows it.
struct RenderedView {
  DisplayView view{};
  explicit RenderedView(Image* image) {
    view.image = image;
    InitDisplaySettings(&view.settings);
    RecreateDisplayBitmap(&view);
    UpdateDisplayScaling(&view);
    RenderDisplayBitmap(&view);
  }
  ~RenderedView() {
    FreeDisplayBitmap(view.bitmap);
    DestroyImage(view.image);
  }
  RenderedView(const RenderedView&) = delete;
  RenderedView& operator=(const RenderedView&) = delete;
};

// An image whose samples differ along rows, columns and planes.
inline Image* MakePatternImage(ImageType type, int16_t planes, int16_t rows, int16_t columns) {
  Image* image = CreateImage("pattern", type, planes, rows, columns);
  for (int16_t p = 0; p < planes; ++p)
    for (int16_t r = 0; r < rows; ++r)
      for (int16_t c = 0; c < columns; ++c)
        GetImageRow(image, p, r)[c] = static_cast<float>((c * 97 + r * 331 + p * 1009) % 4096);
  return image;
}

}  // namespace quillet::test
