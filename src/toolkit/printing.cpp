// Print jobs on Qt's print support.
//
// The printer settings live for the whole run, like the platform's print
// dialog record: a printer chosen in Page Setup is used by the next print.
// The printer is "chosen" (has a context) from a confirmed print dialog until
// the job ends; without one, pages do nothing and answer 1.
#include "toolkit/printing.h"

#include <QApplication>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>

#include "resources/dialog_templates.h"
#include "toolkit/dialogs.h"
#include "toolkit/drawing_qt.h"
#include "toolkit/test_harness_hooks.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {

namespace {

struct PrintState {
  QPrinter* printer = nullptr;
  bool chosen = false;     // a confirmed print dialog gave a printer context
  bool success = false;    // printing has gone well so far
  bool cancelled = false;  // the user pressed Cancel
  bool documentStarted = false;
  int pagesStarted = 0;
  Window* cancelBox = nullptr;
  QPainter painter;
  QSize windowExtent;      // the page in screen pixels
};

PrintState& Printing() {
  static PrintState state;
  return state;
}

QPrinter* Printer() {
  PrintState& state = Printing();
  if (state.printer == nullptr) {
    state.printer = new QPrinter(QPrinter::HighResolution);
    state.printer->setFromTo(0, 0);
    state.printer->setCopyCount(1);
  }
  return state.printer;
}

// The cancel box keeps the main window from taking input by its modality, as
// modal dialogs do, rather than by disabling the main window: the box is owned
// by the main window, and disabling a window disables every window it owns, so
// its Cancel button could never be pressed.
void ShowCancelBox(Window* box) {
  if (QWidget* widget = PlatformWidget(box)) widget->setWindowModality(Qt::WindowModal);
  RevealWindow(box);
}

int32_t CancelBoxCallback(int16_t event, Window* box, int32_t, int32_t code) {
  if (event == EVT_ITEM && code == ITEM_CLICKED) {
    PrintState& state = Printing();
    state.cancelled = true;
    state.cancelBox = nullptr;
    DisposeWindow(box);
  }
  return 1;
}

// Lets the cancel box work while pages are made, as the spooler's abort check does.
void PumpWhilePrinting() {
  if (!Printing().cancelled) PumpEvents(false);
}

}  // namespace

int ChoosePrinter(int16_t* firstPage, int16_t* lastPage, int16_t* copies) {
  QPrinter* printer = Printer();
  printer->setFromTo(firstPage != nullptr ? *firstPage : 0, lastPage != nullptr ? *lastPage : 0);
  printer->setCopyCount(copies != nullptr && *copies > 0 ? *copies : 1);
  ScriptedPrinter scripted;
  bool confirmed;
  if (TakeScriptedPrinter(false, &scripted)) {
    confirmed = scripted.confirm;
    if (confirmed) {
      printer->setFromTo(scripted.firstPage, scripted.lastPage);
      printer->setCopyCount(scripted.copies > 0 ? scripted.copies : 1);
      if (scripted.pdfPath != nullptr) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromUtf8(scripted.pdfPath));
      }
    }
  } else {
    QPrintDialog dialog(printer, QApplication::activeWindow());
    dialog.setMinMax(0, 65535);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    confirmed = dialog.exec() == QDialog::Accepted;
  }
  if (!confirmed) return 0;
  if (firstPage != nullptr) *firstPage = static_cast<int16_t>(printer->fromPage());
  if (lastPage != nullptr) *lastPage = static_cast<int16_t>(printer->toPage());
  if (copies != nullptr) *copies = static_cast<int16_t>(printer->copyCount());
  // The program prints each copy itself; the printer must not multiply them again.
  printer->setCopyCount(1);
  Printing().chosen = true;
  return 1;
}

int RunPageSetup() {
  ScriptedPrinter scripted;
  if (TakeScriptedPrinter(true, &scripted)) return scripted.confirm ? 1 : 0;
  QPageSetupDialog dialog(Printer(), QApplication::activeWindow());
  return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

int BeginPrinting(const char* documentName) {
  PrintState& state = Printing();
  state.success = true;
  state.cancelled = false;
  state.pagesStarted = 0;
  state.documentStarted = false;
  state.cancelBox = OpenModelessDialog(DLG_PRINTBOX, nullptr, CancelBoxCallback);
  if (state.cancelBox != nullptr) ShowCancelBox(state.cancelBox);
  if (!state.chosen) {
    state.success = false;
    return 0;
  }
  QPrinter* printer = Printer();
  printer->setDocName(QString::fromUtf8(documentName != nullptr ? documentName : ""));
  if (!state.painter.begin(printer)) {
    state.success = false;
    return 0;
  }
  state.documentStarted = true;
  return state.success ? 1 : 0;
}

int BeginPrintPage() {
  PrintState& state = Printing();
  if (!state.chosen || !state.documentStarted) return 1;
  PumpWhilePrinting();
  QPrinter* printer = Printer();
  if (state.pagesStarted > 0 && !printer->newPage()) return 0;
  ++state.pagesStarted;
  QScreen* screen = QApplication::primaryScreen();
  int screenX = screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchX()) : 96;
  int screenY = screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchY()) : 96;
  int pageWidth = printer->width(), pageHeight = printer->height();
  int printerX = std::max(1, printer->logicalDpiX()), printerY = std::max(1, printer->logicalDpiY());
  state.windowExtent = QSize(pageWidth * screenX / printerX, pageHeight * screenY / printerY);
  state.painter.resetTransform();
  state.painter.setViewport(0, 0, pageWidth, pageHeight);
  state.painter.setWindow(0, 0, state.windowExtent.width(), state.windowExtent.height());
  OpenDrawingPort(&state.painter, false, nullptr, nullptr);
  return 1;
}

int EndPrintPage() {
  PrintState& state = Printing();
  if (!state.success || state.cancelled) return 0;
  PumpWhilePrinting();
  if (state.cancelled) return 0;
  if (state.documentStarted && !state.painter.isActive()) {
    state.success = false;
    return 0;
  }
  CloseDrawingPort();
  return 1;
}

Rect* GetPrintPageRect(Rect* rect) {
  if (rect == nullptr) return nullptr;
  PrintState& state = Printing();
  QSize extent = state.windowExtent;
  if (extent.isEmpty() && state.chosen) {
    QPrinter* printer = Printer();
    QScreen* screen = QApplication::primaryScreen();
    int screenX = screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchX()) : 96;
    int screenY = screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchY()) : 96;
    extent = QSize(printer->width() * screenX / std::max(1, printer->logicalDpiX()),
                   printer->height() * screenY / std::max(1, printer->logicalDpiY()));
  }
  *rect = Rect{0, 0, extent.width(), extent.height()};
  return rect;
}

int EndPrinting() {
  PrintState& state = Printing();
  if (GetDrawingPort() != nullptr && state.painter.isActive()) CloseDrawingPort();
  bool finished = state.success && !state.cancelled;
  if (state.documentStarted) {
    // A cancelled or failed job is abandoned: the document is not finished.
    if (!finished) Printer()->abort();
    state.painter.end();
  }
  if (!state.cancelled && state.cancelBox != nullptr) DisposeWindow(state.cancelBox);
  state.cancelBox = nullptr;
  state.chosen = false;
  state.documentStarted = false;
  state.windowExtent = QSize();
  return finished ? 1 : 0;
}

Window* GetPrintCancelBox() { return Printing().cancelBox; }

}  // namespace quillet
