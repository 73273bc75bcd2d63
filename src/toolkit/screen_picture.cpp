// Pictures of the screen (see screen_picture.h).  Windows are grabbed from
// their widgets rather than from the screen, so the picture is the same on the
// offscreen platform, where there is no screen to read back.
#include "toolkit/screen_picture.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "toolkit/toolkit_internal.h"

namespace quillet {

namespace {

// Transient windows (menus, tooltips) aren't part of what the picture shows.
bool ShownOverMain(const QWidget* widget, const QWidget* main) {
  if (widget == main || !widget->isVisible()) return false;
  const Qt::WindowType type = widget->windowType();
  return type != Qt::Popup && type != Qt::ToolTip;
}

}  // namespace

bool SaveScreenPicture(const char* pngPath) {
  Window* mainWindow = Toolkit().mainWindow;
  if (pngPath == nullptr || mainWindow == nullptr || mainWindow->handle == nullptr) return false;
  QWidget* main = static_cast<QWidget*>(mainWindow->handle)->window();
  QPixmap picture = main->grab();
  {
    QPainter painter(&picture);
    const QPoint mainCorner = main->mapToGlobal(QPoint(0, 0));
    for (QWidget* other : QApplication::topLevelWidgets())
      if (ShownOverMain(other, main))
        painter.drawPixmap(other->mapToGlobal(QPoint(0, 0)) - mainCorner, other->grab());
  }
  return picture.save(QString::fromUtf8(pngPath), "PNG");
}

}  // namespace quillet
