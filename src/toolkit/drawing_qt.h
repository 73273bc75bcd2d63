// The drawing port's Qt side, shared with metafile recording and printing.
#pragma once

#include <QPainter>

#include "toolkit/drawing.h"
#include "toolkit/metafile_writer.h"

namespace quillet {

// Opens the port with fresh drawing state.  `painter` draws (nullptr: nothing
// is painted); `raster` says it paints pixels, so lines and rectangles are set
// pixel by pixel exactly; `recorder` also records every call (nullptr: none).
// `window` is the window whose backing image is shown again when the port closes.
void OpenDrawingPort(QPainter* painter, bool raster, MetafileWriter* recorder, Window* window);
// Deletes the port's objects (recording their deletion) and closes it; the
// painter is left to its owner.
void CloseDrawingPort();

// The pixels of `inside` (rows counted from the top of the picture) as an
// opaque RGB image.
QImage DibRegionImage(const DibPixels* dib, const QRect& inside);

}  // namespace quillet

class QImage;
class QByteArray;
namespace quillet {
struct MetafilePicture;
// The rendering recorded along with a finished picture, or nullptr.
const QImage* MetafileRendering(const MetafilePicture* picture);
// The placeable metafile file of a finished picture, empty before the recording ended.
QByteArray PlaceableMetafileBytes(const MetafilePicture* picture);
}  // namespace quillet
