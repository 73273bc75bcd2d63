// JPEG reading and writing over libjpeg (see jpeg_format.h).
//
// libjpeg reports fatal errors through a procedure that must not return; ours jumps
// back to the operation's setjmp.  The functions that set a jump point hold no C++
// objects with destructors, and every local they change after setjmp and use after
// the jump is volatile.
#include "formats/jpeg_format.h"

#include <csetjmp>
#include <cstring>

#include <jpeglib.h>

#include "base/file_paths.h"
#include "base/memory.h"
#include "formats/bitmap_image.h"

namespace quillet {
namespace {

struct JPEGErrorTrap {
  jpeg_error_mgr manager;  // first, so that the library's pointer is also ours
  std::jmp_buf jump;
};

[[noreturn]] void ExitJPEGError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JPEGErrorTrap*>(info->err)->jump, 1);
}

void IgnoreJPEGMessage(j_common_ptr) {}

void InstallJPEGErrorTrap(JPEGErrorTrap* trap, jpeg_error_mgr** slot) {
  *slot = jpeg_std_error(&trap->manager);
  trap->manager.error_exit = ExitJPEGError;
  trap->manager.output_message = IgnoreJPEGMessage;
}

}  // namespace

bool IsJPEGFile(const char* path) {
  std::FILE* stream = OpenFileStream(path, "rb");
  if (!stream) return false;
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  JPEGErrorTrap trap;
  InstallJPEGErrorTrap(&trap, &info.err);
  bool valid = false;
  if (setjmp(trap.jump) == 0) {
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, stream);
    valid = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
  }
  jpeg_destroy_decompress(&info);
  std::fclose(stream);
  return valid;
}

DisplayBitmap* ReadJPEGBitmap(std::FILE* stream) {
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  JPEGErrorTrap trap;
  InstallJPEGErrorTrap(&trap, &info.err);
  DisplayBitmap* volatile bitmap = nullptr;
  uint8_t* volatile buffer = nullptr;
  if (setjmp(trap.jump) != 0) {
    jpeg_destroy_decompress(&info);
    FreeMemory(buffer);
    FreeDisplayBitmap(bitmap);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, stream);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
      info.image_width > static_cast<JDIMENSION>(kMaxAxisLength) ||
      info.image_height > static_cast<JDIMENSION>(kMaxAxisLength)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  bool grey = info.num_components == 1;
  bitmap = CreateDisplayBitmap(static_cast<int16_t>(info.image_width),
                               static_cast<int16_t>(info.image_height), grey ? 8 : 32);
  if (!bitmap) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  if (grey)
    for (int i = 0; i < 256; ++i) SetDisplayBitmapColor(bitmap, i, i, i, i);
  jpeg_start_decompress(&info);
  int components = info.output_components;
  if (!grey) {
    buffer = AllocateElements<uint8_t>(static_cast<std::size_t>(info.output_width) * components);
    if (!buffer) {
      jpeg_destroy_decompress(&info);
      FreeDisplayBitmap(bitmap);
      return nullptr;
    }
  }
  while (info.output_scanline < info.output_height) {
    int row = static_cast<int>(info.output_scanline);
    uint8_t* target = GetDisplayBitmapRow(bitmap, row);
    JSAMPROW line = grey ? target : buffer;
    jpeg_read_scanlines(&info, &line, 1);
    if (grey) continue;
    // A file of two components has no third byte per pixel to read: its pixels are
    // shown grey from the first component instead of reading into the next pixel.
    for (JDIMENSION column = 0; column < info.output_width; ++column) {
      const uint8_t* pixel = buffer + static_cast<std::size_t>(column) * components;
      uint32_t red = pixel[0];
      uint32_t green = components >= 3 ? pixel[1] : pixel[0];
      uint32_t blue = components >= 3 ? pixel[2] : pixel[0];
      WriteDisplayBitmapPixel(bitmap, target, static_cast<int>(column), red << 16 | green << 8 | blue);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  FreeMemory(buffer);
  return bitmap;
}

Image* OpenJPEGImage(const char* path) {
  return OpenImageThroughBitmap(path, ReadJPEGBitmap, FMT_JPEG);
}

bool WriteJPEG(const DisplayBitmap* bitmap, int quality, std::FILE* stream) {
  if (!bitmap || !stream) return false;
  jpeg_compress_struct info;
  std::memset(&info, 0, sizeof info);
  JPEGErrorTrap trap;
  InstallJPEGErrorTrap(&trap, &info.err);
  uint8_t* volatile buffer = nullptr;
  if (setjmp(trap.jump) != 0) {
    jpeg_destroy_compress(&info);
    FreeMemory(buffer);
    return false;
  }
  int width = GetDisplayBitmapWidth(bitmap);
  buffer = AllocateElements<uint8_t>(static_cast<std::size_t>(width) * 3);
  if (!buffer) return false;
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, stream);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(GetDisplayBitmapHeight(bitmap));
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const uint8_t* source = GetDisplayBitmapRow(bitmap, static_cast<int>(info.next_scanline));
    uint8_t* triple = buffer;
    for (int column = 0; column < width; ++column, triple += 3) {
      int red = 0, green = 0, blue = 0;
      DisplayPixelToColor(bitmap, ReadDisplayBitmapPixel(bitmap, source, column), &red, &green, &blue);
      triple[0] = static_cast<uint8_t>(red);
      triple[1] = static_cast<uint8_t>(green);
      triple[2] = static_cast<uint8_t>(blue);
    }
    JSAMPROW line = buffer;
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  FreeMemory(buffer);
  return true;
}

}  // namespace quillet
