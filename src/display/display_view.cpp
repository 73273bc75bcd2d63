// Display view operations: scaling, rendering, colour table and frame changes,
// bitmap replacement and resizing the Image's samples.
#include "display/display_view.h"

#include "display/color_table.h"
#include "display/display_render.h"
#include "display/image_percentiles.h"
#include "display/image_statistics.h"

namespace quillet {

namespace {

void Invalidate(DisplayView* view) {
  if (view->invalidate != nullptr) view->invalidate(view->owner);
}

void AlertNoMemory(DisplayView* view) {
  if (view->alertNoMemory != nullptr) view->alertNoMemory(view->owner);
}

}  // namespace

void UpdateDisplayScaling(DisplayView* view) {
  Image* image = view->image;
  FineHistogram fine;
  ComputeImageStatistics(image, &fine);
  if (view->settings.scalingMode == SCALING_MANUAL) return;
  // A picture with filled borders is scaled on the samples that show the sky.
  const PercentileLevels levels = GetImageFITS(image)->valid.pieces > 0 ? ValidAreaPercentiles(image, 2.0, 98.0)
                                                                         : ImagePercentiles(image, fine, 2.0, 98.0);
  float low = levels.low;
  float high = levels.high;
  if (low == high) {
    low = image->minimum;
    high = image->maximum;
  }
  view->settings.displayMinimum = low;
  view->settings.displayMaximum = high;
}

int RenderDisplayBitmap(DisplayView* view) {
  return RenderImagePixels(view->image, &view->settings, GetDisplayColorWeights(), view->bitmap);
}

void SetColorTable(DisplayView* view, int16_t table) {
  view->settings.colorTable = table;
  if (view->bitmap != nullptr) FillColorTable(view->bitmap, table);
  Invalidate(view);
}

void SetColorFrame(DisplayView* view, int16_t frame, bool redraw) {
  view->settings.colorFrame = frame;
  if (!redraw) return;
  RenderDisplayBitmap(view);
  Invalidate(view);
}

DisplayBitmap* RecreateDisplayBitmap(DisplayView* view) {
  const Image* image = view->image;
  DisplayBitmap* fresh =
      CreateDisplayBitmap(GetImageWidth(image), GetImageHeight(image), DisplayDepthForImage(image));
  if (fresh == nullptr) return nullptr;
  DisplayBitmap* old = view->bitmap;
  if (fresh->depth == 8) {
    if (old != nullptr && old->depth == 8)
      for (int i = 0; i < 256; ++i) fresh->palette[i] = old->palette[i];
    else
      FillColorTable(fresh, TABLE_GRAYSCALE);
  }
  FreeDisplayBitmap(old);
  view->bitmap = fresh;
  return fresh;
}

FITSImage* ResizeImageData(DisplayView* view, int16_t columns, int16_t rows, bool copy) {
  Image* image = view->image;
  FITSImage* previous = GetImageFITS(image);
  FITSImage* resized = ResizeFITSImage(previous, columns, rows, previous->naxis3, copy);
  if (resized == nullptr) {
    AlertNoMemory(view);
    return nullptr;
  }
  SetImageFITS(image, resized);
  const DisplayBitmap* bitmap = view->bitmap;
  if ((bitmap != nullptr && bitmap->width == columns && bitmap->height == rows) ||
      RecreateDisplayBitmap(view) != nullptr)
    return previous;
  SetImageFITS(image, previous);
  FreeFITSImage(resized);
  AlertNoMemory(view);
  return nullptr;
}

int16_t GetDisplayScalingMode(const DisplayView* view) { return view->settings.scalingMode; }
void SetDisplayScalingMode(DisplayView* view, int16_t mode) { view->settings.scalingMode = mode; }
float GetDisplayMinimum(const DisplayView* view) { return view->settings.displayMinimum; }
void SetDisplayMinimum(DisplayView* view, float minimum) { view->settings.displayMinimum = minimum; }
float GetDisplayMaximum(const DisplayView* view) { return view->settings.displayMaximum; }
void SetDisplayMaximum(DisplayView* view, float maximum) { view->settings.displayMaximum = maximum; }
int16_t GetColorTable(const DisplayView* view) { return view->settings.colorTable; }
int16_t GetColorFrame(const DisplayView* view) { return view->settings.colorFrame; }
int16_t GetDisplayMagnification(const DisplayView* view) { return view->settings.magnification; }
void SetDisplayMagnification(DisplayView* view, int16_t magnification) {
  view->settings.magnification = magnification;
}

}  // namespace quillet
