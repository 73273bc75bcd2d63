// libtiff client procedures on standard streams (see tiff_stream.h).
#include "formats/tiff_stream.h"

#include <sys/types.h>
#include <tiffio.h>

namespace quillet {
namespace {

std::FILE* StreamOf(thandle_t handle) { return static_cast<std::FILE*>(handle); }

// A transfer is all or nothing: libtiff treats a short count as failure anyway.
tmsize_t ReadTIFFProc(thandle_t handle, void* buffer, tmsize_t size) {
  if (size <= 0) return 0;
  std::size_t count = std::fread(buffer, 1, static_cast<std::size_t>(size), StreamOf(handle));
  return count == static_cast<std::size_t>(size) ? size : 0;
}

tmsize_t WriteTIFFProc(thandle_t handle, void* buffer, tmsize_t size) {
  if (size <= 0) return 0;
  std::size_t count = std::fwrite(buffer, 1, static_cast<std::size_t>(size), StreamOf(handle));
  return count == static_cast<std::size_t>(size) ? size : 0;
}

toff_t SeekTIFFProc(thandle_t handle, toff_t offset, int whence) {
  // Offsets beyond what the stream can address are failures, not wraps.
  if (offset > static_cast<toff_t>(INT64_MAX)) return static_cast<toff_t>(-1);
  if (fseeko(StreamOf(handle), static_cast<off_t>(offset), whence) != 0) return static_cast<toff_t>(-1);
  off_t position = ftello(StreamOf(handle));
  return position < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(position);
}

toff_t SizeTIFFProc(thandle_t handle) {
  std::FILE* stream = StreamOf(handle);
  off_t here = ftello(stream);
  if (here < 0 || fseeko(stream, 0, SEEK_END) != 0) return static_cast<toff_t>(-1);
  off_t end = ftello(stream);
  if (fseeko(stream, here, SEEK_SET) != 0 || end < 0) return static_cast<toff_t>(-1);
  return static_cast<toff_t>(end);
}

// The caller owns the stream and closes it.
int CloseTIFFProc(thandle_t) { return 0; }

int MapTIFFProc(thandle_t, void**, toff_t*) { return 0; }

void UnmapTIFFProc(thandle_t, void*, toff_t) {}

}  // namespace

TIFF* OpenTIFFStream(std::FILE* stream, const char* name, const char* mode) {
  if (!stream) return nullptr;
  return TIFFClientOpen(name ? name : "", mode, static_cast<thandle_t>(stream), ReadTIFFProc,
                        WriteTIFFProc, SeekTIFFProc, CloseTIFFProc, SizeTIFFProc, MapTIFFProc,
                        UnmapTIFFProc);
}

void SilenceTIFFDiagnostics() {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
}

}  // namespace quillet
