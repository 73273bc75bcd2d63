// Image windows made from sample lists for the Process menu tests, and the
// snapshot of everything Undo must put back.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "app_test_support.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"

namespace quillet {

using Plane = std::vector<std::vector<float>>;

// A shown, unmodified image window for the image, in front.
inline Window* OpenTestWindow(Image* image) {
  Window* window = CreateImageWindow(image);
  ImageChanged(image);
  SetImageWindowModified(window, 0);
  SelectWindow(window);
  CropImageWindow(window);
  Pump();
  return window;
}

// A shown image window holding the planes (mono for one, RGB for three).
inline Window* OpenSamples(const std::vector<Plane>& planes, const char* title = "Test") {
  const int16_t rows = static_cast<int16_t>(planes[0].size()), columns = static_cast<int16_t>(planes[0][0].size());
  Image* image = CreateImage(title, planes.size() == 3 ? IMAGE_RGB : IMAGE_MONO,
                             static_cast<int16_t>(planes.size()), rows, columns);
  for (std::size_t p = 0; p < planes.size(); ++p)
    for (int16_t r = 0; r < rows; ++r)
      std::memcpy(GetImageFITS(image)->data[p][r], planes[p][r].data(), sizeof(float) * columns);
  return OpenTestWindow(image);
}

// A ramp of rows x columns: value = row * columns + column + 1.
inline Plane Ramp(int16_t rows, int16_t columns) {
  Plane plane(rows, std::vector<float>(columns));
  for (int16_t r = 0; r < rows; ++r)
    for (int16_t c = 0; c < columns; ++c) plane[r][c] = static_cast<float>(r * columns + c + 1);
  return plane;
}

// Everything Undo must put back: size, sample bits, selection bounds, modified flag.
struct Snapshot {
  int16_t columns, rows, planes;
  std::vector<uint32_t> bits;
  bool hasSelection;
  int16_t left, top, right, bottom;
  int modified;
  bool operator==(const Snapshot&) const = default;
};

inline Snapshot Take(Window* window) {
  Snapshot shot{};
  Image* image = GetImageWindowImage(window);
  shot.columns = GetImageWidth(image);
  shot.rows = GetImageHeight(image);
  shot.planes = GetImagePlaneCount(image);
  for (int16_t p = 0; p < shot.planes; ++p)
    for (int16_t r = 0; r < shot.rows; ++r)
      for (int16_t c = 0; c < shot.columns; ++c) {
        uint32_t word;
        const float value = GetImageSample(image, p, r, c);
        std::memcpy(&word, &value, 4);
        shot.bits.push_back(word);
      }
  const ImageObject* selection = GetImageWindowRecord(window)->selection;
  shot.hasSelection = selection != nullptr;
  if (selection) GetObjectBounds(selection, &shot.left, &shot.top, &shot.right, &shot.bottom);
  shot.modified = GetImageWindowModified(window);
  return shot;
}

}  // namespace quillet
