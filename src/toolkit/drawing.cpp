// The drawing port: rectangles, drawing state, shapes, text and pictures on a
// window's backing image, a printer page or a metafile being recorded.
//
// On pixels (backing images and metafile renderings) rectangles and one-pixel
// lines are set pixel by pixel, so that outlines, fills and the inverting mode
// are exact: inverting the same shape twice restores every pixel, because no
// pixel is touched twice by one shape.  A line includes both end points, as
// the program's drawing code expects.  Every call is also recorded while a
// metafile is being made, as the records the format defines.
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "resources/embedded_art.h"
#include "toolkit/dialogs.h"
#include "toolkit/drawing_qt.h"
#include "toolkit/font_description.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {

struct DrawingPort {
  bool open = false;
  QPainter* painter = nullptr;
  bool raster = false;
  MetafileWriter* recorder = nullptr;
  Window* window = nullptr;
  QPainter ownPainter;  // for window ports

  Color color = BlackColor;  // pen and text
  Color brushColor = WhiteColor;
  int16_t penWidth = 1;
  bool fill = true;
  int16_t mode = DRAW_MODE_COPY;
  QFont font;
  bool clipped = false;
  QRect clip;

  int16_t wmfPen = -1, wmfBrush = -1, wmfFont = -1;
  bool wmfClipSaved = false;
};

namespace {

DrawingPort& Port() {
  static DrawingPort port;
  return port;
}

QColor QtColor(Color color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

int16_t Weight(const QFont& font) { return font.bold() ? 700 : 400; }

// ---- Recording --------------------------------------------------------------------

void RecordPenAndBrush(DrawingPort& port) {
  if (port.recorder == nullptr) return;
  int16_t pen = port.penWidth == 0 ? WmfCreatePen(port.recorder, 5, 0, 0)
                                   : WmfCreatePen(port.recorder, 0, port.penWidth, port.color);
  WmfSelectObject(port.recorder, pen);
  WmfDeleteObject(port.recorder, port.wmfPen);
  port.wmfPen = pen;
  int16_t brush = WmfCreateBrush(port.recorder, port.fill ? 0 : 1, port.brushColor);
  WmfSelectObject(port.recorder, brush);
  WmfDeleteObject(port.recorder, port.wmfBrush);
  port.wmfBrush = brush;
  WmfSetTextColor(port.recorder, port.color);
}

void RecordFont(DrawingPort& port) {
  if (port.recorder == nullptr) return;
  int16_t height = static_cast<int16_t>(-QFontMetrics(port.font).ascent() - QFontMetrics(port.font).descent());
  if (port.font.pixelSize() > 0) height = static_cast<int16_t>(-port.font.pixelSize());
  QByteArray face = port.font.family().toLatin1();
  int16_t font = WmfCreateFont(port.recorder, height, Weight(port.font), port.font.italic(), port.font.underline(),
                               port.font.strikeOut(), face.constData());
  WmfSelectObject(port.recorder, font);
  WmfDeleteObject(port.recorder, port.wmfFont);
  port.wmfFont = font;
}

// ---- Painting ------------------------------------------------------------------------

void ApplyMode(DrawingPort& port) {
  if (port.painter == nullptr) return;
  // Raster operations exist only for pixels; a printer page always paints.
  bool invert = port.mode == DRAW_MODE_INVERT && port.raster;
  port.painter->setCompositionMode(invert ? QPainter::RasterOp_NotDestination
                                          : QPainter::CompositionMode_SourceOver);
}

// Fills the pixels [left, right) x [top, bottom) in `color` (or inverts them).
void FillPixels(DrawingPort& port, int left, int top, int right, int bottom, Color color) {
  if (port.painter == nullptr || right <= left || bottom <= top) return;
  port.painter->fillRect(QRect(left, top, right - left, bottom - top), QtColor(color));
}

// One-pixel line including both ends, each pixel set once.
void RasterLine(DrawingPort& port, int x1, int y1, int x2, int y2) {
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  if (dy == 0) {
    FillPixels(port, std::min(x1, x2), y1, std::max(x1, x2) + 1, y1 + 1, port.color);
    return;
  }
  if (dx == 0) {
    FillPixels(port, x1, std::min(y1, y2), x1 + 1, std::max(y1, y2) + 1, port.color);
    return;
  }
  int error = dx + dy;
  for (;;) {
    FillPixels(port, x1, y1, x1 + 1, y1 + 1, port.color);
    if (x1 == x2 && y1 == y2) break;
    int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x1 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y1 += sy;
    }
  }
}

QString TextOf(const char* text, int16_t length) {
  if (text == nullptr) return QString();
  return length > 0 ? QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, static_cast<std::size_t>(length))))
                    : QString::fromUtf8(text);
}

// Draws `image` (already the source region) into the destination, taking the nearest pixel.
void PaintImage(DrawingPort& port, const QImage& image, const QRect& destination) {
  if (port.painter == nullptr || destination.isEmpty()) return;
  port.painter->save();
  port.painter->setCompositionMode(QPainter::CompositionMode_Source);
  port.painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  port.painter->drawImage(destination, image);
  port.painter->restore();
}

void RecordImage(DrawingPort& port, const QImage& image, const QRect& destination) {
  if (port.recorder == nullptr) return;
  QImage pixels = image.convertToFormat(QImage::Format_RGB32);
  WmfStretchPixels(port.recorder, reinterpret_cast<const uint32_t*>(pixels.constBits()),
                   static_cast<int16_t>(pixels.width()), static_cast<int16_t>(pixels.height()),
                   static_cast<int>(pixels.bytesPerLine() / 4), static_cast<int16_t>(destination.left()),
                   static_cast<int16_t>(destination.top()), static_cast<int16_t>(destination.width()),
                   static_cast<int16_t>(destination.height()));
}

// Fonts are sized in pixels of the screen, so that text keeps its on-screen
// size on a printer page, whose logical units are screen pixels too.
QFont ScreenPixelFont(QFont font) {
  if (font.pixelSize() <= 0) {
    QScreen* screen = QApplication::primaryScreen();
    double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    font.setPixelSize(std::max(1, static_cast<int>(font.pointSizeF() * dpi / 72.0 + 0.5)));
  }
  return font;
}

QRect QtRect(const Rect& rect) {
  return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// The bevelled box in the platform's button colours, with its text centred.
// Bevel boxes show their text in the interface font, between a two-pixel
// bevel and a margin of one average character on each side.
QFont BevelBoxFont() { return QApplication::font(); }
constexpr int kBevelWidth = 2;

void PaintBevelBox(QPainter& painter, const Rect& rect, const char* text, int pressed) {
  QPalette palette = QApplication::palette();
  int l = rect.left, t = rect.top, r = rect.right - 1, b = rect.bottom - 1;
  painter.fillRect(QtRect(rect), palette.color(QPalette::Button));
  QColor outerTopLeft = pressed ? QColor(Qt::black) : QColor(Qt::white);
  QColor innerTopLeft = pressed ? palette.color(QPalette::Dark) : palette.color(QPalette::Light);
  QColor innerBottomRight = pressed ? palette.color(QPalette::Light) : palette.color(QPalette::Dark);
  QColor outerBottomRight = pressed ? QColor(Qt::white) : QColor(Qt::black);
  auto corner = [&painter](QColor color, int x1, int y1, int x2, int y2, int x3, int y3) {
    painter.setPen(color);
    painter.drawLine(x1, y1, x2, y2);
    painter.drawLine(x2, y2, x3, y3);
  };
  corner(outerTopLeft, l, b, l, t, r, t);
  corner(innerTopLeft, l + 1, b - 1, l + 1, t + 1, r - 1, t + 1);
  corner(innerBottomRight, r - 1, t + 1, r - 1, b - 1, l + 1, b - 1);
  corner(outerBottomRight, r, t, r, b, l, b);
  if (text != nullptr && *text != '\0') {
    QFont font = BevelBoxFont();
    QFontMetrics metrics(font);
    QString shown = QString::fromUtf8(text);
    int x = rect.left + (rect.right - rect.left - metrics.horizontalAdvance(shown)) / 2;
    int y = rect.top + (rect.bottom - rect.top - metrics.height()) / 2;
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::ButtonText));
    painter.drawText(QPoint(x, y + metrics.ascent()), shown);
  }
}

}  // namespace

// ---- Rectangles ------------------------------------------------------------------------

void SetRect16(Rect* rect, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  *rect = Rect{left, top, right, bottom};
}

void IntersectRects(Rect* rect, const Rect* other) {
  rect->left = std::max(rect->left, other->left);
  rect->top = std::max(rect->top, other->top);
  rect->right = std::min(rect->right, other->right);
  rect->bottom = std::min(rect->bottom, other->bottom);
}

void InsetRectBy(Rect* rect, int16_t dx, int16_t dy) {
  rect->left += dx;
  rect->top += dy;
  rect->right -= dx;
  rect->bottom -= dy;
}

void CenterRectIn(Rect* rect, const Rect* outer) {
  int16_t width = static_cast<int16_t>(rect->right - rect->left);
  int16_t height = static_cast<int16_t>(rect->bottom - rect->top);
  rect->left = outer->left + (outer->right - outer->left - width) / 2;
  rect->top = outer->top + (outer->bottom - outer->top - height) / 2;
  rect->right = rect->left + width;
  rect->bottom = rect->top + height;
}

bool PointInRect(int32_t x, int32_t y, const Rect* rect) {
  return rect->left <= x && x < rect->right && rect->top <= y && y < rect->bottom;
}

// ---- The port ------------------------------------------------------------------------------

void OpenDrawingPort(QPainter* painter, bool raster, MetafileWriter* recorder, Window* window) {
  DrawingPort& port = Port();
  if (port.open) CloseDrawingPort();
  port.open = true;
  port.painter = painter;
  port.raster = raster;
  port.recorder = recorder;
  port.window = window;
  port.color = BlackColor;
  port.brushColor = WhiteColor;
  port.penWidth = 1;
  port.fill = true;
  port.mode = DRAW_MODE_COPY;
  port.font = ScreenPixelFont(QApplication::font());
  port.clipped = false;
  port.wmfPen = port.wmfBrush = port.wmfFont = -1;
  port.wmfClipSaved = false;
  if (painter != nullptr) {
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setBackgroundMode(Qt::TransparentMode);
    ApplyMode(port);
  }
  if (recorder != nullptr) {
    WmfSetBackgroundMode(recorder, 1);
    WmfSetRasterMode(recorder, WMF_R2_COPYPEN);
    RecordPenAndBrush(port);
    RecordFont(port);
  }
}

void CloseDrawingPort() {
  DrawingPort& port = Port();
  if (!port.open) return;
  if (port.recorder != nullptr) {
    if (port.wmfClipSaved) WmfRestoreState(port.recorder);
    WmfDeleteObject(port.recorder, port.wmfPen);
    WmfDeleteObject(port.recorder, port.wmfBrush);
    WmfDeleteObject(port.recorder, port.wmfFont);
  }
  if (port.ownPainter.isActive()) port.ownPainter.end();
  if (port.window != nullptr && IsLiveWindowRecord(port.window))
    if (QImage* image = BackingImage(port.window)) PresentBackingImage(port.window, image->rect());
  port.open = false;
  port.painter = nullptr;
  port.recorder = nullptr;
  port.window = nullptr;
}

void PresentOpenPort() {
  DrawingPort& port = Port();
  if (!port.open || port.window == nullptr || !IsLiveWindowRecord(port.window)) return;
  if (QImage* image = BackingImage(port.window)) PresentBackingImage(port.window, image->rect());
}

void BeginDrawing(Window* window) {
  QImage* image = BackingImage(window);
  if (image == nullptr) return;
  DrawingPort& port = Port();
  if (port.open) CloseDrawingPort();
  if (!port.ownPainter.begin(image)) return;
  OpenDrawingPort(&port.ownPainter, true, nullptr, window);
}

void EndDrawing(Window*) { CloseDrawingPort(); }

DrawingPort* GetDrawingPort() { return Port().open ? &Port() : nullptr; }

// ---- Drawing state ---------------------------------------------------------------------

void SetDrawingColors(Color color, int16_t penWidth, int fill) {
  DrawingPort& port = Port();
  port.color = color;
  port.brushColor = color;
  port.penWidth = std::max<int16_t>(penWidth, 0);
  port.fill = fill != 0;
  if (port.open) RecordPenAndBrush(port);
}

void GetDrawingColors(Color* color, int16_t* penWidth, int* fill) {
  const DrawingPort& port = Port();
  if (color != nullptr) *color = port.color;
  if (penWidth != nullptr) *penWidth = port.penWidth;
  if (fill != nullptr) *fill = port.fill ? 1 : 0;
}

void SetDrawingColor(Color color) { SetDrawingColors(color, Port().penWidth, Port().fill); }
void SetPenWidth(int16_t width) {
  DrawingPort& port = Port();
  port.penWidth = std::max<int16_t>(width, 0);
  if (port.open) RecordPenAndBrush(port);
}
void SetFill(int on) {
  DrawingPort& port = Port();
  port.fill = on != 0;
  if (port.open) RecordPenAndBrush(port);
}

int16_t GetDrawMode() { return Port().mode; }

void SetDrawMode(int16_t mode) {
  DrawingPort& port = Port();
  if (!port.open) return;
  port.mode = mode == DRAW_MODE_INVERT ? DRAW_MODE_INVERT : DRAW_MODE_COPY;
  ApplyMode(port);
  if (port.recorder != nullptr) WmfSetRasterMode(port.recorder, port.mode);
}

void SetDrawingFont(const char* face, int16_t height, int16_t style) {
  DrawingPort& port = Port();
  if (!port.open) return;
  port.font = ScreenPixelFont(DescribedFont(face, height, style));
  RecordFont(port);
}

void SetClipRect(const Rect* rect) {
  DrawingPort& port = Port();
  if (!port.open || rect == nullptr) return;
  port.clipped = true;
  port.clip = QtRect(*rect);
  if (port.painter != nullptr) port.painter->setClipRect(port.clip);
  if (port.recorder != nullptr) {
    // A new clip replaces the old one: go back to the unclipped state first.
    if (port.wmfClipSaved) {
      WmfRestoreState(port.recorder);
      WmfSelectObject(port.recorder, port.wmfPen);
      WmfSelectObject(port.recorder, port.wmfBrush);
      WmfSelectObject(port.recorder, port.wmfFont);
    }
    WmfSaveState(port.recorder);
    port.wmfClipSaved = true;
    WmfIntersectClip(port.recorder, static_cast<int16_t>(rect->left), static_cast<int16_t>(rect->top),
                     static_cast<int16_t>(rect->right), static_cast<int16_t>(rect->bottom));
  }
}

void ClearClip() {
  DrawingPort& port = Port();
  if (!port.open) return;
  port.clipped = false;
  if (port.painter != nullptr) port.painter->setClipping(false);
  if (port.recorder != nullptr && port.wmfClipSaved) {
    WmfRestoreState(port.recorder);
    port.wmfClipSaved = false;
    // Restoring brings back the objects selected when the clip was set; select the present ones.
    WmfSelectObject(port.recorder, port.wmfPen);
    WmfSelectObject(port.recorder, port.wmfBrush);
    WmfSelectObject(port.recorder, port.wmfFont);
  }
}

// ---- Shapes -------------------------------------------------------------------------------

void DrawRect(const Rect* rect) {
  if (rect == nullptr) return;
  DrawingPort& port = Port();
  if (!port.open) return;
  int l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
  if (port.recorder != nullptr)
    WmfRectangle(port.recorder, static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                 static_cast<int16_t>(b));
  if (r <= l || b <= t) return;
  int w = port.penWidth;
  if (w == 0) {
    if (port.fill) FillPixels(port, l + 1, t + 1, r - 1, b - 1, port.brushColor);
    return;
  }
  if (2 * w >= r - l || 2 * w >= b - t) {  // all outline
    FillPixels(port, l, t, r, b, port.color);
    return;
  }
  FillPixels(port, l, t, r, t + w, port.color);
  FillPixels(port, l, b - w, r, b, port.color);
  FillPixels(port, l, t + w, l + w, b - w, port.color);
  FillPixels(port, r - w, t + w, r, b - w, port.color);
  if (port.fill) FillPixels(port, l + w, t + w, r - w, b - w, port.brushColor);
}

void DrawRectangle(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  Rect rect{left, top, right, bottom};
  DrawRect(&rect);
}

void DrawEllipse(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  DrawingPort& port = Port();
  if (!port.open) return;
  if (port.recorder != nullptr) WmfEllipse(port.recorder, left, top, right, bottom);
  if (port.painter == nullptr || right <= left || bottom <= top) return;
  port.painter->save();
  if (port.penWidth == 0) {
    port.painter->setPen(Qt::NoPen);
  } else {
    QPen pen(QtColor(port.color));
    pen.setWidth(port.penWidth);
    port.painter->setPen(pen);
  }
  port.painter->setBrush(port.fill ? QBrush(QtColor(port.brushColor)) : QBrush(Qt::NoBrush));
  port.painter->drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
  port.painter->restore();
}

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  DrawingPort& port = Port();
  if (!port.open || (x1 == x2 && y1 == y2)) return;
  if (port.recorder != nullptr) {
    // The recorded line stops short of its end point, as the format's lines do,
    // so its end is moved one pixel further away from the start.
    int16_t endX = static_cast<int16_t>(x2 + (x2 > x1) - (x2 < x1));
    int16_t endY = static_cast<int16_t>(y2 + (y2 > y1) - (y2 < y1));
    WmfMoveTo(port.recorder, x1, y1);
    WmfLineTo(port.recorder, endX, endY);
  }
  if (port.painter == nullptr || port.penWidth == 0) return;
  if (port.raster && port.penWidth == 1) {
    RasterLine(port, x1, y1, x2, y2);
    return;
  }
  port.painter->save();
  QPen pen(QtColor(port.color));
  pen.setWidth(port.penWidth);
  port.painter->setPen(pen);
  port.painter->drawLine(x1, y1, x2, y2);
  port.painter->restore();
}

void DrawTextAt(const char* text, int16_t length, int16_t x, int16_t y) {
  DrawingPort& port = Port();
  if (!port.open || text == nullptr) return;
  QString shown = TextOf(text, length);
  if (port.recorder != nullptr) {
    QByteArray bytes = shown.toUtf8();
    WmfTextOut(port.recorder, x, y, bytes.constData(), static_cast<int16_t>(std::min<qsizetype>(bytes.size(), 32767)));
  }
  if (port.painter == nullptr) return;
  port.painter->save();
  port.painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  port.painter->setFont(port.font);
  port.painter->setPen(QtColor(port.color));
  port.painter->drawText(QPoint(x, y + QFontMetrics(port.font).ascent()), shown);
  port.painter->restore();
}

void MeasureText(const char* text, int16_t length, int16_t* width, int16_t* height) {
  QFontMetrics metrics(Port().open ? Port().font : ScreenPixelFont(QApplication::font()));
  QString shown = TextOf(text, length);
  if (width != nullptr) *width = static_cast<int16_t>(std::min(metrics.horizontalAdvance(shown), 32767));
  if (height != nullptr) *height = static_cast<int16_t>(metrics.height());
}

// ---- Pictures ---------------------------------------------------------------------------------

struct Bitmap {
  QImage image;
};

Bitmap* LoadBitmapResource(int16_t number) {
  static std::map<int16_t, Bitmap> loaded;  // resources live as long as the program
  auto found = loaded.find(number);
  if (found != loaded.end()) return &found->second;
  const EmbeddedFile* file = FindEmbeddedBitmap(number);
  if (file == nullptr) return nullptr;
  QImage image;
  if (!image.loadFromData(file->bytes, static_cast<int>(file->size), "PNG")) return nullptr;
  Bitmap& bitmap = loaded[number];
  bitmap.image = image.convertToFormat(QImage::Format_RGB32);
  return &bitmap;
}

Rect* GetBitmapRect(Bitmap* bitmap, Rect* rect) {
  if (rect == nullptr) return nullptr;
  *rect = Rect{0, 0, bitmap != nullptr ? bitmap->image.width() : 0, bitmap != nullptr ? bitmap->image.height() : 0};
  return rect;
}

void DrawBitmap(Bitmap* bitmap, const Rect* source, const Rect* destination) {
  DrawingPort& port = Port();
  if (!port.open || bitmap == nullptr) return;
  QRect from = source != nullptr ? QtRect(*source) : bitmap->image.rect();
  QRect to = destination != nullptr ? QtRect(*destination) : from;
  QImage region = bitmap->image.copy(from);
  PaintImage(port, region, to);
  RecordImage(port, region, to);
}

void DrawDIB(const DibPixels* dib, const Rect* source, const Rect* destination) {
  DrawingPort& port = Port();
  if (!port.open || dib == nullptr || dib->pixels == nullptr || dib->width <= 0 || dib->height <= 0) return;
  QRect whole(0, 0, dib->width, dib->height);
  QRect from = source != nullptr ? QtRect(*source) : whole;
  QRect to = destination != nullptr ? QtRect(*destination) : from;
  QRect inside = from.intersected(whole);
  if (inside.isEmpty() || to.isEmpty()) return;
  // Only the source region is converted; a destination beyond the picture keeps
  // the scale the whole source rectangle asked for.
  QRect target(to.left() + (inside.left() - from.left()) * to.width() / from.width(),
               to.top() + (inside.top() - from.top()) * to.height() / from.height(),
               inside.width() * to.width() / from.width(), inside.height() * to.height() / from.height());
  QImage region = DibRegionImage(dib, inside);
  PaintImage(port, region, target);
  RecordImage(port, region, target);
}

QImage DibRegionImage(const DibPixels* dib, const QRect& inside) {
  QImage region(inside.size(), QImage::Format_RGB32);
  for (int row = 0; row < inside.height(); ++row) {
    int imageRow = inside.top() + row;
    const uint8_t* line = dib->pixels + static_cast<std::size_t>(dib->height - 1 - imageRow) * dib->stride;
    auto* out = reinterpret_cast<uint32_t*>(region.scanLine(row));
    for (int column = 0; column < inside.width(); ++column) {
      int x = inside.left() + column;
      uint32_t pixel;
      if (dib->depth == 32) {
        uint32_t word;
        std::memcpy(&word, line + 4 * x, 4);
        pixel = word & 0xFFFFFF;
      } else {
        int index = 0;
        if (dib->depth == 8) index = line[x];
        else if (dib->depth == 4) index = (line[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
        else if (dib->depth == 1) index = (line[x / 8] >> (7 - x % 8)) & 1;
        const uint8_t* entry = dib->palette != nullptr ? dib->palette + 4 * index : nullptr;
        pixel = entry != nullptr ? (uint32_t{entry[2]} << 16 | uint32_t{entry[1]} << 8 | entry[0]) : 0;
      }
      out[column] = 0xFF000000u | pixel;
    }
  }
  return region;
}

int16_t MeasureBevelBoxWidth(const char* text) {
  const QFontMetrics metrics(BevelBoxFont());
  const int width = metrics.horizontalAdvance(QString::fromUtf8(text ? text : "")) +
                    2 * (kBevelWidth + metrics.averageCharWidth());
  return static_cast<int16_t>(std::min(width, 32767));
}

void PaintOnBackingImage(Window* window, const std::function<void(QPainter&)>& paint) {
  QImage* image = BackingImage(window);
  if (image == nullptr) return;
  DrawingPort& port = Port();
  if (port.open && port.painter == &port.ownPainter && port.ownPainter.device() == image) {
    port.ownPainter.save();
    port.ownPainter.setClipping(false);
    port.ownPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paint(port.ownPainter);
    port.ownPainter.restore();
    return;
  }
  QPainter painter(image);
  paint(painter);
}

void DrawBevelBox(Window* window, const Rect* rect, const char* text, int pressed) {
  if (BackingImage(window) == nullptr || rect == nullptr) return;
  PaintOnBackingImage(window, [&](QPainter& painter) { PaintBevelBox(painter, *rect, text, pressed); });
  PresentBackingImage(window, QtRect(*rect));
}

}  // namespace quillet
