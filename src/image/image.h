// The Image record: one open image document — its title and path, its FITSImage
// (header cards and samples), its colour type, the format Save writes, the
// statistics that automatic display scaling fills in, and its list of objects.
//
// Invariants:
// - An Image owns its FITSImage, its path copy and its ImageObject list; it never
//   owns the windows it refers to.
// - Width, height and plane count are NAXIS1, NAXIS2 and NAXIS3 and are handed out
//   as signed 16-bit counts (every axis is at most 32767; the readers refuse more).
// - `title` always holds at most 255 characters and a terminator.
// - The image module does not depend on the toolkit: windows are only referred to,
//   and retitling them goes through a procedure the window layer installs.
#pragma once

#include <cstdint>

#include "image/fits_image.h"
#include "image/fits_units.h"

namespace quillet {

struct Window;       // the toolkit's window record
struct ImageObject;  // image/image_object.h

enum ImageType : int16_t {
  IMAGE_UNCLASSIFIED = 0,  // any plane count other than 1, 2 or 3
  IMAGE_MONO = 1,          // one plane
  IMAGE_RGB = 2,           // planes red, green, blue
  IMAGE_COMPLEX = 3,       // planes real, imaginary
};

// The format File > Save writes; also the order of the Save As filters.
enum FileFormat : int16_t {
  FMT_NONE = 0,  // Save does nothing
  FMT_FITS = 1,
  FMT_GIF = 2,
  FMT_JPEG = 3,
  FMT_TIFF = 4,
  FMT_TIFF16 = 5,
  FMT_BMP = 6,
  FMT_FITS_RICE = 7,  // tile-compressed FITS (.fz), RICE_1
  FMT_FITS_GZIP = 8,  // tile-compressed FITS, GZIP_2 (quillet-cli only; no Save As filter)
};

// The Save As filter index that starts out chosen for `format` (the first when the
// format is none of the filters), and the format a chosen filter index selects
// (`otherwise` when the index is none of them).
constexpr int16_t SaveFilterOfFormat(int16_t format) {
  return format >= FMT_FITS && format <= FMT_FITS_RICE ? format : int16_t{FMT_FITS};
}
constexpr int16_t FormatOfSaveFilter(int16_t filter, int16_t otherwise) {
  return filter >= FMT_FITS && filter <= FMT_FITS_RICE ? filter : otherwise;
}

constexpr int kImageTitleCapacity = 256;  // 255 characters and a terminator
constexpr int kHistogramBins = 100;

struct Image {
  char title[kImageTitleCapacity];
  char* path;  // owned full path of the file read from or last saved to, or nullptr
  Window* imageWindow;
  Window* headerWindow;
  Window* histogramWindow;
  FITSImage* fits;  // owned
  FITSSource source;  // where in its FITS file the image stands (all zero: the primary array)
  ImageType type;
  FileFormat fileFormat;
  int32_t histogram[kHistogramBins];  // filled by the display statistics
  float minimum;
  float maximum;
  ImageObject* objects;  // owned, newest first
  int32_t objectCount;
};

// A new Image of `planes` x `rows` x `columns` zero samples with a BITPIX -32
// FITSImage of NAXIS 2 for one plane (no NAXIS3 card) and NAXIS 3 otherwise, BZERO 0, BSCALE 1 and its standard header; file format FITS,
// no path, no windows, no objects.  nullptr when memory runs out or rows or columns
// are 0 (nothing is left allocated).
Image* CreateImage(const char* title, ImageType type, int16_t planes, int16_t rows, int16_t columns);
// Frees the FITSImage, the path copy, every object and the record; windows are not
// touched.  nullptr is allowed.
void DestroyImage(Image* image);

int16_t GetImageWidth(const Image* image);       // NAXIS1
int16_t GetImageHeight(const Image* image);      // NAXIS2
int16_t GetImagePlaneCount(const Image* image);  // NAXIS3
SamplePlane GetImagePlane(const Image* image, int16_t plane);
SampleRow GetImageRow(const Image* image, int16_t plane, int16_t row);
float GetImageSample(const Image* image, int16_t plane, int16_t row, int16_t column);

FITSImage* GetImageFITS(const Image* image);
// Replaces the reference only: the old FITSImage is neither freed nor copied.
void SetImageFITS(Image* image, FITSImage* fits);

ImageType GetImageType(const Image* image);
FileFormat GetImageFileFormat(const Image* image);
void SetImageFileFormat(Image* image, FileFormat format);
const char* GetImageTitle(const Image* image);
const char* GetImagePath(const Image* image);

// Copies at most 255 characters of `text` into the title, then retitles the image
// window (the title), the header window (title + " (header)") and the histogram
// window (title + " (histogram)") that the Image has.
void SetImageTitle(Image* image, const char* text);
// Replaces the path by a private copy of `path` and retitles the Image with the
// path's file title, followed by the extension shown when the image is not the
// file's primary array ("m31.fits [SCI]", or the extension's number); nullptr clears the path and keeps the title.  Passing the
// Image's own path text changes nothing.  False when the copy can't be allocated;
// path and title then stay as they were.
bool SetImagePath(Image* image, const char* path);

Window* GetImageWindow(const Image* image);
Window* GetHeaderWindow(const Image* image);
Window* GetHistogramWindow(const Image* image);
// Record the header or histogram window (nullptr clears it).
void SetHeaderWindow(Image* image, Window* window);
void SetHistogramWindow(Image* image, Window* window);

float GetImageMinimum(const Image* image);
float GetImageMaximum(const Image* image);
// The statistics histogram; its bin count (100) is stored in *binCount when given.
int32_t* GetImageHistogram(Image* image, int16_t* binCount);

// How the window layer sets a window's title; the image module calls it from
// SetImageTitle.  nullptr (the default) leaves windows alone.
using WindowTitleProcedure = void (*)(Window* window, const char* title);
void SetWindowTitleProcedure(WindowTitleProcedure procedure);

}  // namespace quillet
