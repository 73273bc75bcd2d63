// TIFF reading and writing over libtiff (see tiff_format.h).
#include "formats/tiff_format.h"

#include <cmath>
#include <cstring>

#include <tiffio.h>

#include "base/file_paths.h"
#include "base/memory.h"
#include "formats/bitmap_image.h"
#include "formats/tiff_stream.h"

namespace quillet {
namespace {

// The fields both readers decide by.
struct TIFFLayout {
  uint32_t width;
  uint32_t length;
  uint16_t samplesPerPixel;
  uint16_t bitsPerSample;
  uint16_t planarConfiguration;
  uint16_t photometric;
  uint16_t sampleFormat;
};

TIFFLayout ReadTIFFLayout(TIFF* tif) {
  TIFFLayout layout{};
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.length);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout.photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &layout.planarConfiguration);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
  return layout;
}

bool HasImageAxes(const TIFFLayout& layout) {
  return layout.width >= 1 && layout.length >= 1 && layout.width <= kMaxAxisLength &&
         layout.length <= kMaxAxisLength;
}

bool IsDirectSampleLayout(TIFF* tif, const TIFFLayout& layout) {
  bool mono = layout.photometric == PHOTOMETRIC_MINISWHITE || layout.photometric == PHOTOMETRIC_MINISBLACK;
  bool rgb = layout.photometric == PHOTOMETRIC_RGB && layout.samplesPerPixel == 3;
  bool integers = (layout.sampleFormat == SAMPLEFORMAT_UINT || layout.sampleFormat == SAMPLEFORMAT_INT) &&
                  layout.bitsPerSample == 16;
  bool floats = layout.sampleFormat == SAMPLEFORMAT_IEEEFP && layout.bitsPerSample == 32;
  return (mono || rgb) && layout.samplesPerPixel >= 1 &&
         layout.planarConfiguration == PLANARCONFIG_CONTIG && (integers || floats) &&
         !TIFFIsTiled(tif) && HasImageAxes(layout);
}

float SampleAsFloat(const uint8_t* sample, uint16_t sampleFormat) {
  if (sampleFormat == SAMPLEFORMAT_IEEEFP) {
    float value;
    std::memcpy(&value, sample, sizeof value);
    return value;
  }
  if (sampleFormat == SAMPLEFORMAT_INT) {
    int16_t value;
    std::memcpy(&value, sample, sizeof value);
    return static_cast<float>(value);
  }
  uint16_t value;
  std::memcpy(&value, sample, sizeof value);
  return static_cast<float>(value);
}

// Fills the Image from the scanlines; false when a scanline can't be read.
bool ReadTIFFSampleRows(TIFF* tif, const TIFFLayout& layout, Image* image, uint8_t* buffer) {
  int planes = GetImagePlaneCount(image);
  std::size_t sampleBytes = layout.bitsPerSample / 8;
  std::size_t pixelBytes = sampleBytes * layout.samplesPerPixel;
  for (uint32_t row = 0; row < layout.length; ++row) {
    if (TIFFReadScanline(tif, buffer, row, 0) < 0) return false;
    for (int plane = 0; plane < planes; ++plane) {
      SampleRow samples = GetImageRow(image, static_cast<int16_t>(plane), static_cast<int16_t>(row));
      const uint8_t* sample = buffer + plane * sampleBytes;
      for (uint32_t column = 0; column < layout.width; ++column, sample += pixelBytes)
        samples[column] = SampleAsFloat(sample, layout.sampleFormat);
    }
  }
  return true;
}

// Palette of a single-sample bitmap from the file's colour interpretation; false
// when the file has none the bitmap can show.
bool FillTIFFPalette(TIFF* tif, const TIFFLayout& layout, DisplayBitmap* bitmap) {
  int count = 1 << layout.bitsPerSample;
  if (layout.photometric == PHOTOMETRIC_PALETTE) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) return false;
    for (int i = 0; i < count; ++i)
      SetDisplayBitmapColor(bitmap, i, red[i] / 257, green[i] / 257, blue[i] / 257);
    return true;
  }
  if (layout.photometric != PHOTOMETRIC_MINISBLACK && layout.photometric != PHOTOMETRIC_MINISWHITE)
    return false;
  for (int i = 0; i < count; ++i) {
    int grey = i * 255 / (count - 1);
    if (layout.photometric == PHOTOMETRIC_MINISWHITE) grey = 255 - grey;
    SetDisplayBitmapColor(bitmap, i, grey, grey, grey);
  }
  return true;
}

DisplayBitmap* ReadTIFFIndexedBitmap(TIFF* tif, const TIFFLayout& layout) {
  DisplayBitmap* bitmap = CreateDisplayBitmap(static_cast<int16_t>(layout.width),
                                              static_cast<int16_t>(layout.length),
                                              static_cast<int16_t>(layout.bitsPerSample));
  if (!bitmap) return nullptr;  // depths other than 1, 4 and 8
  // Each scanline goes straight into its bitmap row, which must be able to hold it.
  if (!FillTIFFPalette(tif, layout, bitmap) || TIFFScanlineSize64(tif) > static_cast<uint64_t>(bitmap->stride)) {
    FreeDisplayBitmap(bitmap);
    return nullptr;
  }
  // A row that fails to read keeps its zero pixels; the rest of the picture is
  // still worth showing.
  for (uint32_t row = 0; row < layout.length; ++row)
    TIFFReadScanline(tif, GetDisplayBitmapRow(bitmap, static_cast<int>(row)), row, 0);
  return bitmap;
}

DisplayBitmap* ReadTIFFRGBABitmap(TIFF* tif, const TIFFLayout& layout) {
  DisplayBitmap* bitmap = CreateDisplayBitmap(static_cast<int16_t>(layout.width),
                                              static_cast<int16_t>(layout.length), 32);
  if (!bitmap) return nullptr;
  // A 32-bit bitmap is one block of width-long rows stored bottom row first, which is
  // the layout libtiff's RGBA reader produces for bottom-left orientation: the
  // picture is decoded in place, with no second copy of it.
  uint32_t* raster = reinterpret_cast<uint32_t*>(bitmap->pixels);
  if (!TIFFReadRGBAImageOriented(tif, layout.width, layout.length, raster, ORIENTATION_BOTLEFT, 1)) {
    FreeDisplayBitmap(bitmap);
    return nullptr;
  }
  std::size_t count = static_cast<std::size_t>(layout.width) * layout.length;
  for (std::size_t i = 0; i < count; ++i) {
    uint32_t abgr = raster[i];
    raster[i] = TIFFGetR(abgr) << 16 | TIFFGetG(abgr) << 8 | TIFFGetB(abgr);
  }
  return bitmap;
}

// The low 16 bits of the sample truncated toward zero: integer files wrap, they
// are not clamped.  Values that are no number at all have no bits to keep.
uint16_t WrapSampleTo16Bits(float sample) {
  if (!std::isfinite(sample)) return 0;
  double wrapped = std::fmod(std::trunc(static_cast<double>(sample)), 65536.0);
  if (wrapped < 0) wrapped += 65536.0;
  return static_cast<uint16_t>(wrapped);
}

// A 1-bit bitmap showing plain black and white is greyscale; which index is black
// decides the photometric interpretation.  0 when the palette is anything else.
uint16_t BilevelPhotometric(const DisplayBitmap* bitmap) {
  int r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0;
  GetDisplayBitmapColor(bitmap, 0, &r0, &g0, &b0);
  GetDisplayBitmapColor(bitmap, 1, &r1, &g1, &b1);
  bool black0 = r0 == 0 && g0 == 0 && b0 == 0, white0 = r0 == 255 && g0 == 255 && b0 == 255;
  bool black1 = r1 == 0 && g1 == 0 && b1 == 0, white1 = r1 == 255 && g1 == 255 && b1 == 255;
  if (black0 && white1) return PHOTOMETRIC_MINISBLACK;
  if (white0 && black1) return PHOTOMETRIC_MINISWHITE;
  return 0;
}

bool SetTIFFPalette(TIFF* tif, const DisplayBitmap* bitmap, int depth) {
  uint16_t red[256], green[256], blue[256];
  for (int i = 0; i < (1 << depth); ++i) {
    int r = 0, g = 0, b = 0;
    GetDisplayBitmapColor(bitmap, i, &r, &g, &b);
    red[i] = static_cast<uint16_t>(r * 257);
    green[i] = static_cast<uint16_t>(g * 257);
    blue[i] = static_cast<uint16_t>(b * 257);
  }
  return TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue) == 1;
}

}  // namespace

bool IsTIFFFile(const char* path) {
  std::FILE* stream = OpenFileStream(path, "rb");
  if (!stream) return false;
  TIFF* tif = OpenTIFFStream(stream, "", "r");
  if (tif) TIFFClose(tif);
  std::fclose(stream);
  return tif != nullptr;
}

Image* ReadTIFFSamples(const char* path) {
  std::FILE* stream = OpenFileStream(path, "rb");
  if (!stream) return nullptr;
  char title[kMaxFileTitle + 1];
  FileTitleOf(path, title, sizeof title);
  TIFF* tif = OpenTIFFStream(stream, title, "r");
  Image* image = nullptr;
  if (tif) {
    TIFFLayout layout = ReadTIFFLayout(tif);
    bool rgb = layout.photometric == PHOTOMETRIC_RGB;
    std::size_t needed = static_cast<std::size_t>(layout.width) * layout.samplesPerPixel * layout.bitsPerSample / 8;
    uint64_t scanline = TIFFScanlineSize64(tif);
    if (IsDirectSampleLayout(tif, layout) && scanline >= needed)
      image = CreateImage(title, rgb ? IMAGE_RGB : IMAGE_MONO, rgb ? 3 : 1,
                          static_cast<int16_t>(layout.length), static_cast<int16_t>(layout.width));
    uint8_t* buffer = image ? AllocateElements<uint8_t>(scanline) : nullptr;
    if (!buffer || !ReadTIFFSampleRows(tif, layout, image, buffer)) {
      DestroyImage(image);
      image = nullptr;
    }
    FreeMemory(buffer);
    TIFFClose(tif);
  }
  std::fclose(stream);
  return image;
}

DisplayBitmap* ReadTIFFBitmap(std::FILE* stream) {
  TIFF* tif = OpenTIFFStream(stream, "", "r");
  if (!tif) return nullptr;
  TIFFLayout layout = ReadTIFFLayout(tif);
  DisplayBitmap* bitmap = nullptr;
  if (HasImageAxes(layout)) {
    if (layout.bitsPerSample <= 8 && layout.samplesPerPixel == 1 && !TIFFIsTiled(tif))
      bitmap = ReadTIFFIndexedBitmap(tif, layout);
    else
      bitmap = ReadTIFFRGBABitmap(tif, layout);
  }
  TIFFClose(tif);
  return bitmap;
}

Image* OpenTIFFImage(const char* path) {
  Image* image = ReadTIFFSamples(path);
  if (!image) return OpenImageThroughBitmap(path, ReadTIFFBitmap, FMT_TIFF);
  if (!SetImagePath(image, path)) {
    DestroyImage(image);
    return nullptr;
  }
  SetImageFileFormat(image, FMT_TIFF);
  return image;
}

bool WriteTIFF8(const DisplayBitmap* bitmap, const char* title, std::FILE* stream) {
  if (!bitmap || !stream) return false;
  int width = GetDisplayBitmapWidth(bitmap);
  int height = GetDisplayBitmapHeight(bitmap);
  int depth = GetDisplayBitmapDepth(bitmap);
  bool rgb = depth > 8;
  uint8_t* buffer = rgb ? AllocateElements<uint8_t>(static_cast<std::size_t>(width) * 3) : nullptr;
  if (rgb && !buffer) return false;
  TIFF* tif = OpenTIFFStream(stream, title, "w");
  if (!tif) {
    FreeMemory(buffer);
    return false;
  }
  bool written = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) &&
                 TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) &&
                 TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                 TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  if (rgb) {
    written = written && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  } else {
    uint16_t bilevel = depth == 1 ? BilevelPhotometric(bitmap) : 0;
    written = written && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, depth) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    if (bilevel)
      written = written && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, bilevel);
    else
      written = written && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE) &&
                SetTIFFPalette(tif, bitmap, depth);
  }
  for (int row = 0; written && row < height; ++row) {
    uint8_t* pixels = GetDisplayBitmapRow(bitmap, row);
    if (rgb) {
      uint8_t* triple = buffer;
      for (int column = 0; column < width; ++column, triple += 3) {
        int red = 0, green = 0, blue = 0;
        DisplayPixelToColor(bitmap, ReadDisplayBitmapPixel(bitmap, pixels, column), &red, &green, &blue);
        triple[0] = static_cast<uint8_t>(red);
        triple[1] = static_cast<uint8_t>(green);
        triple[2] = static_cast<uint8_t>(blue);
      }
    }
    // An indexed row is written as stored: TIFF packs pixels as the bitmap does.
    written = TIFFWriteScanline(tif, rgb ? buffer : pixels, static_cast<uint32_t>(row), 0) == 1;
  }
  written = TIFFFlush(tif) == 1 && written;
  TIFFClose(tif);
  FreeMemory(buffer);
  return written;
}

bool WriteTIFF16(const Image* image, std::FILE* stream, const char* title) {
  if (!image || !stream) return false;
  ImageType type = GetImageType(image);
  if (type != IMAGE_MONO && type != IMAGE_RGB) return false;
  int samplesPerPixel = type == IMAGE_RGB ? 3 : 1;
  int width = GetImageWidth(image);
  int height = GetImageHeight(image);
  uint16_t* buffer = AllocateElements<uint16_t>(static_cast<std::size_t>(width) * samplesPerPixel);
  if (!buffer) return false;
  TIFF* tif = OpenTIFFStream(stream, title, "w");
  if (!tif) {
    FreeMemory(buffer);
    return false;
  }
  bool written = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) &&
                 TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) &&
                 TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel) &&
                 TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16) &&
                 TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                 TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, type == IMAGE_RGB ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK) &&
                 TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
                 TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  for (int row = 0; written && row < height; ++row) {
    for (int plane = 0; plane < samplesPerPixel; ++plane) {
      SampleRow samples = GetImageRow(image, static_cast<int16_t>(plane), static_cast<int16_t>(row));
      for (int column = 0; column < width; ++column)
        buffer[column * samplesPerPixel + plane] = WrapSampleTo16Bits(samples[column]);
    }
    written = TIFFWriteScanline(tif, buffer, static_cast<uint32_t>(row), 0) == 1;
  }
  written = TIFFFlush(tif) == 1 && written;
  TIFFClose(tif);
  FreeMemory(buffer);
  return written;
}

}  // namespace quillet
