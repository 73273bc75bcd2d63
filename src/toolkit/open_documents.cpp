// Delivering outside documents as EVT_OPENDOC; see open_documents.h.
//
// Tokens count up from 1 per delivery, so a stale token from an earlier event
// never names a later path.
#include "toolkit/open_documents.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <cstdint>

#include "toolkit/toolkit_internal.h"

namespace quillet {
namespace {

struct Delivery {
  int32_t token = 0;
  const char* path = nullptr;
};

Delivery& Current() {
  static Delivery delivery;
  return delivery;
}

// Accepts drags of local files and delivers each dropped file.
class DropFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDropEvent*>(event);
      if (drag->mimeData()->hasUrls()) {
        drag->acceptProposedAction();
        return true;
      }
    } else if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QList<QUrl> urls = drop->mimeData()->urls();
      drop->acceptProposedAction();
      for (const QUrl& url : urls)
        if (url.isLocalFile()) SendOpenDocument(url.toLocalFile().toUtf8().constData());
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

int32_t SendOpenDocument(const char* path) {
  if (!path) return 1;
  static int32_t lastToken = 0;
  Delivery& delivery = Current();
  const Delivery outer = delivery;  // a callback may deliver another document
  lastToken = lastToken == INT32_MAX ? 1 : lastToken + 1;
  delivery = {lastToken, path};
  const int32_t result = DispatchEvent(EVT_OPENDOC, nullptr, delivery.token, 0);
  delivery = outer;
  return result;
}

const char* GetOpenDocumentPath(int32_t token) {
  const Delivery& delivery = Current();
  return token != 0 && token == delivery.token ? delivery.path : nullptr;
}

namespace {
int gWaitingDocuments = 0;  // paths queued and not yet delivered
}  // namespace

void QueueOpenDocuments(int count, char* const* paths) {
  for (int i = 0; i < count; ++i) {
    if (!paths[i]) continue;
    const QByteArray path(paths[i]);
    ++gWaitingDocuments;
    QTimer::singleShot(0, [path] {
      --gWaitingDocuments;
      SendOpenDocument(path.constData());
    });
  }
}

bool DocumentsWaiting() { return gWaitingDocuments > 0; }

void AcceptDroppedDocuments() {
  ToolkitState& s = Toolkit();
  if (!s.frame) return;
  static DropFilter* filter = new DropFilter;
  s.frame->setAcceptDrops(true);
  s.frame->installEventFilter(filter);
  if (s.documentArea) {
    s.documentArea->viewport()->setAcceptDrops(true);
    s.documentArea->viewport()->installEventFilter(filter);
  }
}

}  // namespace quillet
