// DisplayBitmap to Image conversion (see bitmap_image.h).
#include "formats/bitmap_image.h"

#include "base/file_paths.h"

namespace quillet {

Image* ImageFromBitmap(const char* title, const DisplayBitmap* bitmap) {
  if (!bitmap) return nullptr;
  int16_t width = GetDisplayBitmapWidth(bitmap);
  int16_t height = GetDisplayBitmapHeight(bitmap);
  Image* image = CreateImage(title, IMAGE_RGB, 3, height, width);
  if (!image) return nullptr;
  for (int16_t row = 0; row < height; ++row) {
    const uint8_t* pixels = GetDisplayBitmapRow(bitmap, row);
    SampleRow red = GetImageRow(image, 0, row);
    SampleRow green = GetImageRow(image, 1, row);
    SampleRow blue = GetImageRow(image, 2, row);
    for (int16_t column = 0; column < width; ++column) {
      int r = 0, g = 0, b = 0;
      DisplayPixelToColor(bitmap, ReadDisplayBitmapPixel(bitmap, pixels, column), &r, &g, &b);
      red[column] = static_cast<float>(r);
      green[column] = static_cast<float>(g);
      blue[column] = static_cast<float>(b);
    }
  }
  return image;
}

Image* OpenImageThroughBitmap(const char* path, BitmapReader reader, FileFormat format) {
  std::FILE* stream = OpenFileStream(path, "rb");
  if (!stream) return nullptr;
  DisplayBitmap* bitmap = reader(stream);
  std::fclose(stream);
  if (!bitmap) return nullptr;
  char title[kMaxFileTitle + 1];
  Image* image = ImageFromBitmap(FileTitleOf(path, title, sizeof title), bitmap);
  FreeDisplayBitmap(bitmap);
  if (!image) return nullptr;
  if (!SetImagePath(image, path)) {
    DestroyImage(image);
    return nullptr;
  }
  SetImageFileFormat(image, format);
  return image;
}

}  // namespace quillet
