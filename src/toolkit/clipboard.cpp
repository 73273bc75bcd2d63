// The clipboard: metafile pictures (the placeable metafile for programs that
// read metafiles and a PNG of the same drawing for the others) and pictures
// given as device-independent bitmaps.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include "toolkit/drawing_qt.h"
#include "toolkit/metafile.h"

namespace quillet {

int CopyMetafileToClipboard(const MetafilePicture* picture) {
  const QByteArray wmf = PlaceableMetafileBytes(picture);
  const QImage* rendering = MetafileRendering(picture);
  QClipboard* clipboard = QApplication::clipboard();
  if (wmf.isEmpty() || rendering == nullptr || clipboard == nullptr) return 0;

  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!rendering->save(&buffer, "PNG")) return 0;

  auto* data = new QMimeData;
  data->setData(QStringLiteral("image/x-wmf"), wmf);
  data->setData(QStringLiteral("image/png"), png);
  data->setImageData(*rendering);
  clipboard->setMimeData(data);
  return 1;
}

int CopyDIBToClipboard(const DibPixels* dib) {
  QClipboard* clipboard = QApplication::clipboard();
  if (clipboard == nullptr || dib == nullptr || dib->pixels == nullptr || dib->width <= 0 || dib->height <= 0)
    return 0;
  const QImage picture = DibRegionImage(dib, QRect(0, 0, dib->width, dib->height));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "PNG")) return 0;
  // PNG explicitly, whatever the platform; the image data lets the platform's
  // clipboard offer its other image types (BMP, JPEG, TIFF …) as well.
  auto* data = new QMimeData;
  data->setData(QStringLiteral("image/png"), png);
  data->setImageData(picture);
  clipboard->setMimeData(data);
  return 1;
}

}  // namespace quillet
