// The clipboard side of metafile pictures: the placeable metafile for
// programs that read metafiles and a PNG of the same drawing for the others.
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

}  // namespace quillet
