// The Image record: creation, destruction, accessors, title and path.
#include "image/image.h"

#include <cstdio>
#include <cstring>

#include "base/file_paths.h"
#include "base/memory.h"
#include "image/image_object.h"

namespace quillet {

namespace {

// Installed by the window layer; the image module itself knows no windows.
WindowTitleProcedure windowTitleProcedure = nullptr;

void CopyTitle(char* title, const char* text) {
  std::size_t length = strnlen(text, kImageTitleCapacity - 1);
  std::memcpy(title, text, length);
  title[length] = '\0';
}

void RetitleWindow(Window* window, const char* title, const char* suffix) {
  if (!window || !windowTitleProcedure) return;
  char text[kImageTitleCapacity + 16];
  std::strcpy(text, title);
  std::strcat(text, suffix);
  windowTitleProcedure(window, text);
}

}  // namespace

Image* CreateImage(const char* title, ImageType type, int16_t planes, int16_t rows, int16_t columns) {
  Image* image = AllocateRecord<Image>();
  if (!image) return nullptr;
  // The sample array comes zero-filled, so every sample starts at 0.0.  A single
  // plane is written as a two-axis image: other programs (Siril among them) take
  // a third axis, even of length 1, for colour.
  image->fits = CreateFITSImage(-32, planes == 1 ? 2 : 3, columns, rows, planes, 0.0, 1.0);
  if (!image->fits) {
    FreeMemory(image);
    return nullptr;
  }
  CopyTitle(image->title, title);
  image->type = type;
  image->fileFormat = FMT_FITS;
  return image;
}

void DestroyImage(Image* image) {
  if (!image) return;
  ClearImageObjects(image);
  FreeFITSImage(image->fits);
  FreeMemory(image->path);
  FreeMemory(image);
}

int16_t GetImageWidth(const Image* image) { return static_cast<int16_t>(image->fits->naxis1); }
int16_t GetImageHeight(const Image* image) { return static_cast<int16_t>(image->fits->naxis2); }
int16_t GetImagePlaneCount(const Image* image) { return static_cast<int16_t>(image->fits->naxis3); }

SamplePlane GetImagePlane(const Image* image, int16_t plane) { return image->fits->data[plane]; }
SampleRow GetImageRow(const Image* image, int16_t plane, int16_t row) { return image->fits->data[plane][row]; }
float GetImageSample(const Image* image, int16_t plane, int16_t row, int16_t column) {
  return image->fits->data[plane][row][column];
}

FITSImage* GetImageFITS(const Image* image) { return image->fits; }
void SetImageFITS(Image* image, FITSImage* fits) { image->fits = fits; }

ImageType GetImageType(const Image* image) { return image->type; }
FileFormat GetImageFileFormat(const Image* image) { return image->fileFormat; }
void SetImageFileFormat(Image* image, FileFormat format) { image->fileFormat = format; }
const char* GetImageTitle(const Image* image) { return image->title; }
const char* GetImagePath(const Image* image) { return image->path; }

void SetImageTitle(Image* image, const char* text) {
  // Copy first: `text` may be the title itself or a window's own title text.
  char title[kImageTitleCapacity];
  CopyTitle(title, text);
  std::memcpy(image->title, title, sizeof title);
  RetitleWindow(image->imageWindow, image->title, "");
  RetitleWindow(image->headerWindow, image->title, " (header)");
  RetitleWindow(image->histogramWindow, image->title, " (histogram)");
}

bool SetImagePath(Image* image, const char* path) {
  if (path == image->path) return true;
  if (!path) {
    FreeMemory(image->path);
    image->path = nullptr;
    return true;
  }
  // Linux paths are kept whole; there is no fixed-size path buffer to cut them to.
  char* copy = CopyString(path);
  if (!copy) return false;
  FreeMemory(image->path);
  image->path = copy;
  char title[kImageTitleCapacity];
  FileTitleOf(copy, title, sizeof title);
  if (image->source.hdu > 0) {
    char extension[kFITSExtensionNameCapacity + 4];
    if (image->source.name[0])
      std::snprintf(extension, sizeof extension, " [%s]", image->source.name);
    else
      std::snprintf(extension, sizeof extension, " [%d]", static_cast<int>(image->source.hdu));
    const std::size_t length = std::strlen(title);
    std::snprintf(title + length, sizeof title - length, "%s", extension);
  }
  SetImageTitle(image, title);
  return true;
}

Window* GetImageWindow(const Image* image) { return image->imageWindow; }
Window* GetHeaderWindow(const Image* image) { return image->headerWindow; }
Window* GetHistogramWindow(const Image* image) { return image->histogramWindow; }
void SetHeaderWindow(Image* image, Window* window) { image->headerWindow = window; }
void SetHistogramWindow(Image* image, Window* window) { image->histogramWindow = window; }

float GetImageMinimum(const Image* image) { return image->minimum; }
float GetImageMaximum(const Image* image) { return image->maximum; }
int32_t* GetImageHistogram(Image* image, int16_t* binCount) {
  if (binCount) *binCount = kHistogramBins;
  return image->histogram;
}

void SetWindowTitleProcedure(WindowTitleProcedure procedure) { windowTitleProcedure = procedure; }

}  // namespace quillet
