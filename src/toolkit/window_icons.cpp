// Window-kind icons from the embedded artwork (see window_icons.h).
#include "toolkit/window_icons.h"

#include <QPixmap>

#include "resources/embedded_art.h"

namespace quillet {

QIcon WindowKindIcon(WindowKind kind) {
  static const int kSizes[] = {16, 24, 32, 48, 64, 128, 256};
  QIcon icon;
  const EmbeddedFile* previous = nullptr;
  for (int size : kSizes) {
    const EmbeddedFile* file = FindEmbeddedIcon(kind, size);
    if (file == nullptr || file == previous) continue;
    previous = file;
    QPixmap pixmap;
    if (pixmap.loadFromData(file->bytes, static_cast<uint>(file->size), "PNG")) icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace quillet
