// The document commands; see document_commands.h.
//
// Messages name files by their title only, and every title reaches a message as
// an argument of the program's own format text, never as a format itself.
#include "app/document_commands.h"

#include <cstring>
#include <string>

#include "app/application.h"
#include "app/fits_document.h"
#include "app/header_window.h"
#include "app/histogram_window.h"
#include "app/sample_type_dialog.h"
#include "base/file_paths.h"
#include "base/memory.h"
#include "base/safe_save.h"
#include "camera/camera.h"
#include "camera/window/exposure_sequence.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "formats/document_formats.h"
#include "resources/string_table.h"
#include "toolkit/dialogs.h"
#include "toolkit/drawing.h"
#include "toolkit/file_dialogs.h"
#include "toolkit/printing.h"

namespace quillet {
namespace {

// Draws one printed page of a window.
using PrintPageProcedure = int (*)(Window* window, const Rect* page);

struct DocumentState {
  int16_t firstPage = 1, lastPage = 1, copies = 1;  // the previous print's choices
};

DocumentState& Documents() {
  static DocumentState state;
  return state;
}

// Scaling, bitmap, modified flag, size and front place of a window just made.
// The window is shown before it is fitted: only a shown window knows how much
// its frame adds around the picture.
void PresentNewWindow(Window* window, int modified) {
  DisplayView* view = GetImageWindowView(window);
  UpdateDisplayScaling(view);
  RenderDisplayBitmap(view);
  SetImageWindowModified(window, modified);
  SelectWindow(window);
  CropImageWindow(window);
}

// The image window a header window belongs to.
Window* ImageWindowOfHeader(Window* header) {
  for (Window* window = FirstImageWindow(); window; window = NextImageWindow(window))
    if (GetHeaderWindow(GetImageWindowImage(window)) == header) return window;
  return nullptr;
}

// The displayed picture, as large as fits on the page with its proportions kept,
// centred.
int PrintImagePage(Window* window, const Rect* page) {
  const DisplayBitmap* bitmap = GetImageWindowView(window)->bitmap;
  const double pageWidth = page->right - page->left, pageHeight = page->bottom - page->top;
  const double scaleX = pageWidth / bitmap->width, scaleY = pageHeight / bitmap->height;
  const double scale = scaleX < scaleY ? scaleX : scaleY;
  Rect picture = {0, 0, static_cast<int32_t>(bitmap->width * scale),
                  static_cast<int32_t>(bitmap->height * scale)};
  CenterRectIn(&picture, page);
  const DibPixels dib = {bitmap->pixels, bitmap->width,  bitmap->height,
                         bitmap->depth,  bitmap->stride, reinterpret_cast<const uint8_t*>(bitmap->palette)};
  DrawDIB(&dib, nullptr, &picture);
  return 1;
}

}  // namespace

void AlertFile(int message, const char* path) {
  char title[kMaxFileTitle + 1];
  FileTitleOf(path, title, sizeof title);
  ShowStringAlert(ALERT_OK, message, title);
}

void NewDocument() {
  char title[kImageTitleCapacity];
  MakeUniqueImageTitle("New Image", title, sizeof title);
  Image* image = CreateImage(title, IMAGE_MONO, 1, 240, 320);
  if (!image) {
    ShowStringAlert(ALERT_OK, STR_NO_MEMORY);
    return;
  }
  Window* window = CreateImageWindow(image);
  if (!window) {
    DestroyImage(image);
    ShowStringAlert(ALERT_OK, STR_NO_MEMORY);
    return;
  }
  PresentNewWindow(window, 1);
}

void OpenDocumentCommand() {
  char title[256], filters[256];
  int16_t filter = 1;
  // Several files may be chosen at once: each opens in its own window.
  for (const std::string& path : OpenFilesDialog(LoadStringResource(STR_OPEN_TITLE, title),
                                                 LoadStringResource(STR_OPEN_FILTERS, filters), &filter))
    OpenDocument(path.c_str());
}

Window* OpenDocument(const char* path) {
  const FileFormat format = DetectFileFormat(path);
  int problem = STR_CANT_READ_FILE;
  Image* image = format == FMT_NONE ? nullptr : OpenImageAsFormat(path, format, &problem);
  if (!image) {
    AlertFile(problem, path);
    return nullptr;
  }
  Window* window = CreateImageWindow(image);
  if (!window) {
    ShowStringAlert(ALERT_OK, STR_NO_MEMORY);
    DestroyImage(image);
    return nullptr;
  }
  PresentNewWindow(window, 0);
  return window;
}

int SaveDocument(Window* current) {
  Window* window = GetWindowKind(current) == WK_HEADER ? ImageWindowOfHeader(current) : current;
  Image* image = GetImageWindowImage(window);
  if (!image) return 0;
  if (GetImagePath(image)) return WriteDocument(window, GetImagePath(image));
  return SaveDocumentAs(window);
}

void SaveDocumentAsCommand(Window* current) {
  if (GetWindowKind(current) == WK_IMAGE) SaveDocumentAs(current);
  if (GetWindowKind(current) == WK_HISTOGRAM) SaveHistogramAs(current);
}

int SaveDocumentAs(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return 0;
  Image* image = record->view.image;
  Camera* camera = record->exposure;
  const int16_t current = camera ? GetCameraSaveFormat(camera) : int16_t{GetImageFileFormat(image)};
  int16_t filter = SaveFilterOfFormat(current);
  char name[256];
  if (camera && GetCameraSavePath(camera))
    FileTitleOf(GetCameraSavePath(camera), name, sizeof name);
  else
    std::strcpy(name, GetImageTitle(image));
  char title[256], filters[256];
  char* path = SaveFileDialog(LoadStringResource(STR_SAVE_AS_TITLE, title),
                              LoadStringResource(STR_SAVE_AS_FILTERS, filters), name, &filter);
  if (!path) return 0;
  const int16_t format = FormatOfSaveFilter(filter, current);
  // Saved under a name, the frame is the user's: the next exposure makes a new
  // window rather than overwriting it, even when this write fails.
  if (camera) {
    SetCameraSaveFormat(camera, format);
    SetCameraSavePath(camera, path);
    if (GetCameraExposureWindow(camera) == window) ReleaseExposureWindow(camera);
    record->exposure = nullptr;
  }
  SetImageFileFormat(image, static_cast<FileFormat>(format));
  const int written = WriteDocument(window, path);
  FreeMemory(path);
  return written;
}

int WriteDocument(Window* window, const char* path) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record || !path) return 0;
  Image* image = record->view.image;
  const FileFormat format = GetImageFileFormat(image);
  if (format < FMT_FITS || format > FMT_FITS_GZIP) return 0;
  char title[kMaxFileTitle + 1];
  FileTitleOf(path, title, sizeof title);
  if (Window* header = GetHeaderWindow(image))
    ApplyHeaderText(header);
  else
    ApplyHeaderCards(image);
  // Samples that the file's type can't hold are never changed silently.
  const bool fits = format == FMT_FITS || format == FMT_FITS_RICE || format == FMT_FITS_GZIP;
  if (fits && !MakeSamplesFitForSaving(image, title)) return 0;
  // The other units of the image's own FITS file are kept.
  FITSNeighbours neighbours{};
  const FITSDocumentPlan plan =
      format == FMT_FITS ? PlanFITSDocumentWrite(image, path, title, &neighbours) : FITS_PLAN_WHOLE_FILE;
  if (plan == FITS_PLAN_SAVE_AS) return SaveDocumentAs(window);
  if (plan == FITS_PLAN_STOP) return 0;
  SafeSave save;
  if (!BeginSafeSave(path, &save)) {
    FreeFITSNeighbours(&neighbours);
    ShowStringAlert(ALERT_OK, STR_CANT_OPEN_FILE, title);
    return 0;
  }
  const bool written =
      plan == FITS_PLAN_AMONG_UNITS
          ? WriteFITSUnitBetween(save.stream, neighbours, image->source, GetImageFITS(image))
          : WriteImageFile(image, record->view.bitmap, format, save.stream, title);
  if (!FinishSafeSave(&save, written)) {
    FreeFITSNeighbours(&neighbours);
    ShowStringAlert(ALERT_OK, STR_CANT_WRITE_FILE, title);
    return 0;
  }
  if (fits) NoteFITSDocumentWritten(image, path, plan, neighbours);
  FreeFITSNeighbours(&neighbours);
  SetImagePath(image, path);
  record->modified = 0;
  RebuildImageMenus();
  return 1;
}

int AskToSaveChanges(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record || !record->modified) return 1;
  Image* image = record->view.image;
  const int answer = ShowStringAlert(ALERT_YES_NO_CANCEL, STR_SAVE_CHANGES, GetImageTitle(image));
  if (answer == ALERT_ANSWER_NO) return 1;
  if (answer != ALERT_ANSWER_OK) return 0;  // Cancel, or the box closed
  // A save that didn't happen (Save As cancelled, the file refused) keeps the
  // image: the user asked for it to be kept, not lost.
  return GetImagePath(image) ? WriteDocument(window, GetImagePath(image)) : SaveDocumentAs(window);
}

void CloseImageWindow(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  // Taken before the question: saving under a new name on the way unlinks the
  // window, yet a download filling it must still stop before it is freed.
  Camera* camera = record->exposure;
  bool filling = camera && GetCameraExposureWindow(camera) == window;
  if (!AskToSaveChanges(window)) return;
  // The camera must not deliver into a window that is going away, and its
  // sequence stops with the window it was filling.  A camera disconnected during
  // the question is freed and has already let go of the window.
  if (filling && GetConnectedCamera() != camera) filling = false;
  if (filling && GetCameraExposureWindow(camera) == window) ReleaseExposureWindow(camera);
  record->exposure = nullptr;
  if (filling) StopExposureSequence(camera);
  DisposeImageWindow(window);  // with its header and histogram windows
  if (!FirstImageWindow()) {
    SetCurrentImageWindow(nullptr);
    UpdateMenus();
  }
}

void PageSetupCommand() { RunPageSetup(); }

void PrintDocument(Window* current) {
  DocumentState& state = Documents();
  if (!current || !ChoosePrinter(&state.firstPage, &state.lastPage, &state.copies)) return;
  char title[256];
  GetWindowTitle(current, title);
  if (BeginPrinting(title)) {
    Rect page;
    GetPrintPageRect(&page);
    const WindowKind kind = GetWindowKind(current);
    PrintPageProcedure printPage = kind == WK_IMAGE       ? &PrintImagePage
                                   : kind == WK_HISTOGRAM ? &PrintHistogramPage
                                                          : nullptr;
    for (int16_t copy = 0; printPage && copy < state.copies; ++copy) {
      if (!BeginPrintPage()) break;
      printPage(current, &page);
      if (!EndPrintPage()) break;
    }
  }
  EndPrinting();
}

}  // namespace quillet
