// Recording metafile pictures through the drawing port.
//
// While a picture is recorded the port writes the records and also paints the
// same calls onto an image of the picture's size, so that the clipboard can
// offer the picture to programs that read pixels rather than metafiles.
#include "toolkit/metafile.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <cstring>

#include "base/memory.h"
#include "toolkit/drawing_qt.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {

// Owns the finished record bytes, which are freed with FreeMemory, and the rendering, which is
// freed with delete. FreeMetafilePicture releases both.
struct Metafile {
  uint8_t* bytes;
  std::size_t size;
  QImage* rendering;
};

namespace {

// This map mode is written first, so the window origin and extent recorded after it decide how
// recorded coordinates scale to the picture.
constexpr int16_t kAnisotropic = 8;

// The recording in progress (one port at a time, so one recording).
struct Recording {
  // Reused by every recording; WmfBegin clears it each time.
  MetafileWriter writer;
  // Owned by the recording until EndMetafile hands it to the picture's Metafile.
  QImage* rendering = nullptr;
  QPainter painter;
  // Non-null exactly while a recording is open. BeginMetafile, EndMetafile and FreeMetafilePicture
  // all compare against it.
  MetafilePicture* picture = nullptr;
};

// A function-local static, built on first use and shared by every call in this file.
Recording& TheRecording() {
  static Recording recording;
  return recording;
}

// Writes the low byte first; for example, 0x1234 becomes the bytes 34 12.
void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

MetafilePicture* BeginMetafile(Window* window, const Rect* rect) {
  if (rect == nullptr) return nullptr;
  Recording& recording = TheRecording();
  // Opening a second recording first ends the open one, so that picture still gets its metafile
  // and the port is closed before it is reopened.
  if (recording.picture != nullptr) EndMetafile(window, recording.picture);
  auto* picture = AllocateRecord<MetafilePicture>();
  if (picture == nullptr) return nullptr;
  if (!WmfBegin(&recording.writer)) {
    FreeMemory(picture);
    return nullptr;
  }
  picture->mappingMode = 1;
  picture->width = rect->right - rect->left;
  picture->height = rect->bottom - rect->top;
  MetafileWriter* writer = &recording.writer;
  WmfSetMapMode(writer, kAnisotropic);
  WmfSetWindowOrigin(writer, static_cast<int16_t>(rect->left), static_cast<int16_t>(rect->top));
  WmfSetWindowExtent(writer, static_cast<int16_t>(picture->width), static_cast<int16_t>(picture->height));

  // std::max keeps the image at least 1x1 when the rectangle is empty or inverted, while the
  // metafile extent still records the true width and height.
  recording.rendering = new QImage(std::max(1, picture->width), std::max(1, picture->height), QImage::Format_RGB32);
  recording.rendering->fill(Qt::white);
  recording.painter.begin(recording.rendering);
  // Shifts drawing so the rectangle's top-left corner lands on pixel (0, 0), matching the window
  // origin recorded above. For example, with left 100 a call at x = 100 paints column 0.
  recording.painter.translate(-rect->left, -rect->top);
  recording.picture = picture;
  OpenDrawingPort(&recording.painter, true, writer, nullptr);
  return picture;
}

void EndMetafile(Window*, MetafilePicture* picture) {
  Recording& recording = TheRecording();
  // A null picture, or one that is not being recorded, is ignored, so ending the same picture
  // twice does nothing the second time.
  if (picture == nullptr || recording.picture != picture) return;
  // The port is closed before the painter ends, so no drawing call reaches a painter that has
  // already ended.
  CloseDrawingPort();
  recording.painter.end();
  recording.picture = nullptr;
  uint8_t* bytes = nullptr;
  std::size_t size = 0;
  auto* metafile = AllocateRecord<Metafile>();
  if (metafile == nullptr || !WmfFinish(&recording.writer, &bytes, &size)) {
    // The picture stays without a metafile: callers see the recording failed.
    FreeMemory(metafile);
    WmfAbandon(&recording.writer);
    delete recording.rendering;
    recording.rendering = nullptr;
    return;
  }
  metafile->bytes = bytes;
  metafile->size = size;
  // Ownership of the rendering moves to the metafile. Clearing the recording's pointer keeps the
  // next recording from deleting it.
  metafile->rendering = recording.rendering;
  recording.rendering = nullptr;
  picture->metafile = metafile;
}

void FreeMetafilePicture(MetafilePicture* picture) {
  if (picture == nullptr) return;
  // A picture still being recorded is ended first, which closes the port and hands the buffers to
  // the picture so they are freed just below.
  if (TheRecording().picture == picture) EndMetafile(nullptr, picture);
  if (Metafile* metafile = picture->metafile) {
    FreeMemory(metafile->bytes);
    delete metafile->rendering;
    FreeMemory(metafile);
  }
  FreeMemory(picture);
}

const uint8_t* GetMetafileBytes(const MetafilePicture* picture, std::size_t* size) {
  if (picture == nullptr || picture->metafile == nullptr) return nullptr;
  if (size != nullptr) *size = picture->metafile->size;
  return picture->metafile->bytes;
}

const QImage* MetafileRendering(const MetafilePicture* picture) {
  return picture != nullptr && picture->metafile != nullptr ? picture->metafile->rendering : nullptr;
}

void MakePlaceableHeader(uint8_t header[kPlaceableHeaderBytes], int16_t width, int16_t height,
                         int16_t unitsPerInch) {
  std::memset(header, 0, kPlaceableHeaderBytes);
  Put16(header, 0xCDD7);  // key 0x9AC6CDD7, low word first
  Put16(header + 2, 0x9AC6);
  // The bounding box's left and top, at offsets 6 and 8, stay zero from the memset.
  Put16(header + 10, static_cast<uint16_t>(width));
  Put16(header + 12, static_cast<uint16_t>(height));
  Put16(header + 14, static_cast<uint16_t>(unitsPerInch));
  uint16_t checksum = 0;
  // XORs the ten little-endian words in bytes 0..19, key included, and stores the result as the
  // word at offset 20.
  for (int word = 0; word < 10; ++word) checksum ^= static_cast<uint16_t>(header[2 * word] | header[2 * word + 1] << 8);
  Put16(header + 20, checksum);
}

QByteArray PlaceableMetafileBytes(const MetafilePicture* picture) {
  std::size_t size = 0;
  const uint8_t* bytes = GetMetafileBytes(picture, &size);
  if (bytes == nullptr) return QByteArray();
  QScreen* screen = QApplication::primaryScreen();
  // Falls back to 96 when there is no screen; the fractional dots per inch are truncated to an
  // integer.
  const auto unitsPerInch = static_cast<int16_t>(screen != nullptr ? screen->logicalDotsPerInchX() : 96);
  uint8_t header[kPlaceableHeaderBytes];
  MakePlaceableHeader(header, static_cast<int16_t>(picture->width), static_cast<int16_t>(picture->height),
                      unitsPerInch);
  QByteArray file(reinterpret_cast<const char*>(header), kPlaceableHeaderBytes);
  file.append(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  return file;
}

int WritePlaceableMetafile(const MetafilePicture* picture, std::FILE* stream) {
  const QByteArray file = PlaceableMetafileBytes(picture);
  // Returns 0 when the picture's recording has not ended or the stream is null.
  if (file.isEmpty() || stream == nullptr) return 0;
  return std::fwrite(file.constData(), 1, static_cast<std::size_t>(file.size()), stream) ==
                 static_cast<std::size_t>(file.size())
             ? 1
             : 0;
}

int CopyMetafileRendering(const MetafilePicture* picture, uint8_t* topRow, int32_t stride) {
  const QImage* rendering = MetafileRendering(picture);
  if (rendering == nullptr || topRow == nullptr) return 0;
  // Works on a copy in RGB32, whatever format the rendering is stored in.
  const QImage pixels = rendering->convertToFormat(QImage::Format_RGB32);
  for (int row = 0; row < pixels.height(); ++row) {
    const auto* in = reinterpret_cast<const uint32_t*>(pixels.constScanLine(row));
    // The multiplication is done in ptrdiff_t, so a negative stride walks upward from topRow.
    uint8_t* out = topRow + static_cast<std::ptrdiff_t>(row) * stride;
    for (int column = 0; column < pixels.width(); ++column) {
      // Masking clears the top byte and leaves 0x00RRGGBB; memcpy stores it in the host's byte
      // order.
      const uint32_t pixel = in[column] & 0xFFFFFFu;
      std::memcpy(out + 4 * column, &pixel, 4);
    }
  }
  return 1;
}

}  // namespace quillet
