// Reading a FITS frame's rows on demand; see frame_rows.h.
#include "process/frame_rows.h"

#include <cstdio>
#include <vector>

#include "base/file_paths.h"
#include "base/memory.h"
#include "image/fits_file.h"
#include "image/fits_samples.h"

namespace quillet {

struct FrameRows {
  std::FILE* stream;
  FITSImage* image;  // header and numbers only
  long dataStart;    // file offset of the first data byte
  std::vector<unsigned char> bytes;
};

namespace {

bool ValidAxis(int32_t count) { return count >= 1 && count <= kMaxAxisLength; }

// Does the file hold the samples its header promises, from `start` on?
bool HoldsData(std::FILE* stream, long start, const FITSImage* image) {
  if (std::fseek(stream, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(stream);
  const int64_t size = FITSElementBytes(image->bitpix) * image->naxis1 * image->naxis2 * image->naxis3;
  return end >= start && end - start >= size;
}

}  // namespace

FrameRows* OpenFrameRows(const char* path) {
  std::FILE* stream = OpenFileStream(path, "rb");
  if (!stream) return nullptr;
  FITSImage* image = ReadFITSKeywords(stream);
  const long start = image ? std::ftell(stream) : -1;
  if (!image || start < 0 || !IsFITSSampleType(image->bitpix) || !ValidAxis(image->naxis1) ||
      !ValidAxis(image->naxis2) || !ValidAxis(image->naxis3) || !HoldsData(stream, start, image)) {
    FreeFITSImage(image);
    std::fclose(stream);
    return nullptr;
  }
  return new FrameRows{stream, image, start, {}};
}

void CloseFrameRows(FrameRows* frame) {
  if (!frame) return;
  std::fclose(frame->stream);
  FreeFITSImage(frame->image);
  delete frame;
}

const FITSImage* GetFrameRowsImage(const FrameRows* frame) { return frame->image; }

bool ReadFrameRows(FrameRows* frame, int32_t plane, int32_t first, int32_t count, float* samples) {
  const FITSImage* image = frame->image;
  const int64_t element = FITSElementBytes(image->bitpix);
  const int64_t rowBytes = element * image->naxis1;
  const int64_t offset = frame->dataStart + (int64_t{plane} * image->naxis2 + first) * rowBytes;
  frame->bytes.resize(static_cast<std::size_t>(rowBytes * count));
  if (std::fseek(frame->stream, static_cast<long>(offset), SEEK_SET) != 0 ||
      std::fread(frame->bytes.data(), static_cast<std::size_t>(rowBytes), static_cast<std::size_t>(count),
                 frame->stream) != static_cast<std::size_t>(count))
    return false;
  for (int32_t i = 0; i < count; ++i)
    DecodeSampleRow(frame->bytes.data() + rowBytes * i, image->bitpix, image->bzero, image->bscale,
                    samples + int64_t{image->naxis1} * i, image->naxis1);
  return true;
}

}  // namespace quillet
