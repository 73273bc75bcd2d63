// The client widget of document windows: a backing image that drawing goes to
// at any time, shown by the widget.  Invalidated regions are repainted by the
// window's callback (EVT_UPDATE) at the next paint; other paints only show the
// image, so drawing done outside a paint (rubber bands, read-outs) persists.
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "toolkit/toolkit_internal.h"

namespace quillet {

CanvasWidget::CanvasWidget(QWidget* parent) : QWidget(parent), background_(Qt::white) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

void CanvasWidget::invalidate(const QRegion& region) {
  pending_ += region;
  update(region);
}

void CanvasWidget::present(const QRect& rect) { update(rect); }

void CanvasWidget::paintEvent(QPaintEvent* event) {
  Window* window = WindowOfWidget(this);
  // A tracking loop delivers no events: the repaint waits until the loop ends
  // (IsMouseButtonDown asks for it again), the image shows meanwhile.
  if (!pending_.isEmpty() && window && Toolkit().mouseTrackingDepth > 0)
    Toolkit().waitingRepaints.emplace_back(this);
  else if (!pending_.isEmpty() && window) {
    const QRegion region = pending_;
    pending_ = QRegion();
    if (window->flags & WINDOW_ERASE_BACKGROUND) {
      QPainter erase(&backing());
      for (const QRect& rect : region) erase.fillRect(rect, background_);
    }
    DispatchEvent(EVT_UPDATE, window, 0, 0);
  }
  QPainter painter(this);
  const QImage& image = backing();
  for (const QRect& rect : event->region()) painter.drawImage(rect, image, rect);
}

QImage& CanvasWidget::backing() {
  // A hidden widget gets its resize event only when shown, yet may be drawn on
  // before that: the image follows the widget's size whenever it is asked for.
  // While a drawing port paints on the image it stays as it is (a painter
  // can't follow its device to a new one); it follows the size once the port
  // has closed.
  const QSize size = this->size().expandedTo(QSize(1, 1));
  if (backing_.size() != size && !backing_.paintingActive()) {
    QImage resized(size, QImage::Format_RGB32);
    resized.fill(background_);
    if (!backing_.isNull()) {
      QPainter painter(&resized);
      painter.drawImage(0, 0, backing_);
    }
    backing_ = resized;
  }
  return backing_;
}

void CanvasWidget::resizeEvent(QResizeEvent*) {
  // The whole window is repainted after a size change, as the window classes
  // ask for; what was drawn stays until then.
  backing();
  pending_ = QRegion(rect());
  update();
}

CanvasWidget* CanvasOf(Window* window) {
  QWidget* widget = PlatformWidget(window);
  if (!widget) return nullptr;
  if (auto* canvas = dynamic_cast<CanvasWidget*>(widget)) return canvas;
  for (QObject* child : widget->children())
    if (auto* canvas = dynamic_cast<CanvasWidget*>(child)) return canvas;
  return nullptr;
}

QImage* BackingImage(Window* window) {
  CanvasWidget* canvas = CanvasOf(window);
  return canvas ? &canvas->backing() : nullptr;
}

void PresentBackingImage(Window* window, const QRect& rect) {
  if (CanvasWidget* canvas = CanvasOf(window)) canvas->present(rect);
}

}  // namespace quillet
