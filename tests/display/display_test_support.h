// Small fixtures shared by the display tests: images built from sample lists and
// an owning wrapper for a DisplayView.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "display/display_view.h"
#include "image/image.h"

namespace quillet::test {

// An image of `planes` x `rows` x `columns` whose samples are taken from `values`
// in plane, row, column order (the list must hold exactly that many).
inline Image* MakeImage(ImageType type, int16_t planes, int16_t rows, int16_t columns,
                        std::initializer_list<float> values) {
  Image* image = CreateImage("test", type, planes, rows, columns);
  const float* v = values.begin();
  for (int16_t p = 0; p < planes; ++p)
    for (int16_t r = 0; r < rows; ++r)
      for (int16_t c = 0; c < columns; ++c) image->fits->data[p][r][c] = *v++;
  return image;
}

// A view over an image with default settings and a fresh bitmap, as a new image
// window has it; frees both on destruction.
struct OwnedView {
  DisplayView view{};
  int invalidations = 0;
  int alerts = 0;

  explicit OwnedView(Image* image) {
    view.image = image;
    InitDisplaySettings(&view.settings);
    view.owner = this;
    view.invalidate = [](void* owner) { ++static_cast<OwnedView*>(owner)->invalidations; };
    view.alertNoMemory = [](void* owner) { ++static_cast<OwnedView*>(owner)->alerts; };
    RecreateDisplayBitmap(&view);
  }
  ~OwnedView() {
    FreeDisplayBitmap(view.bitmap);
    DestroyImage(view.image);
  }
  OwnedView(const OwnedView&) = delete;
  OwnedView& operator=(const OwnedView&) = delete;

  uint32_t Pixel(int row, int column) const {
    return ReadDisplayBitmapPixel(view.bitmap, GetDisplayBitmapRow(view.bitmap, row), column);
  }
};

}  // namespace quillet::test
