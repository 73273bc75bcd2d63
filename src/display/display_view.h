// The display mapping of one image window: which Image it shows, the bitmap the
// window paints from, and the window's DisplaySettings, with the operations that
// keep the three in step.
//
// The image window embeds one DisplayView and owns what it holds (the Image and
// the bitmap).  The mapping itself knows nothing of windows: what it needs from
// one - repainting the whole window, and telling the user that memory ran out -
// it asks for through the two procedures the window fills in.  Either may be
// nullptr (the command-line companion renders without a window).
//
// Invariant kept by these operations: after RecreateDisplayBitmap, the bitmap has
// the Image's size and the depth its type needs (32 for RGB, 8 otherwise).
#pragma once

#include <cstdint>

#include "display/display_bitmap.h"
#include "display/display_settings.h"
#include "image/fits_image.h"
#include "image/image.h"

namespace quillet {

struct DisplayView {
  Image* image;
  DisplayBitmap* bitmap;
  DisplaySettings settings;
  void (*invalidate)(void* owner);     // repaint the whole window later
  void (*alertNoMemory)(void* owner);  // show string STR_NO_MEMORY in an information box
  void* owner;                         // handed to both procedures
};

// Runs ComputeImageStatistics; in automatic mode also sets the display minimum and
// maximum to the 2 % and 98 % levels (image_percentiles.h), or to the image's
// minimum and maximum when those two samples are equal.
void UpdateDisplayScaling(DisplayView* view);

// Refills the bitmap from the Image through the settings and the process-wide
// colour weights; does not repaint.  Returns 0 when there is no matching bitmap.
int RenderDisplayBitmap(DisplayView* view);

// Stores the table and, when it is 1..10 and the bitmap is 8-bit, rewrites the
// bitmap's colour table; then invalidates.  The pixels are not rendered again.
void SetColorTable(DisplayView* view, int16_t table);

// Stores the frame; with `redraw`, renders and invalidates.
void SetColorFrame(DisplayView* view, int16_t frame, bool redraw);

// Replaces the bitmap by a new one of the Image's size and type.  A new 8-bit
// bitmap takes the old one's colour table when that was 8-bit too, otherwise the
// gray ramp.  The pixels are left for RenderDisplayBitmap.  Returns the new bitmap,
// or nullptr (keeping the old one) when it can't be made.
DisplayBitmap* RecreateDisplayBitmap(DisplayView* view);

// Gives the Image a new sample array of `columns` x `rows` with its plane count
// (the samples carried over where both arrays have them when `copy` is set, else
// 0.0) and a bitmap of the new size.  Returns the previous FITSImage, which the
// caller reads the old samples from and then frees with FreeFITSImage.  When
// memory runs out the Image keeps its previous array, the user is alerted and the
// result is nullptr.  Sizes outside 1..32767 fail the same way.
FITSImage* ResizeImageData(DisplayView* view, int16_t columns, int16_t rows, bool copy);

// Settings accessors; setting the minimum or maximum does not render.
int16_t GetDisplayScalingMode(const DisplayView* view);
void SetDisplayScalingMode(DisplayView* view, int16_t mode);
float GetDisplayMinimum(const DisplayView* view);
void SetDisplayMinimum(DisplayView* view, float minimum);
float GetDisplayMaximum(const DisplayView* view);
void SetDisplayMaximum(DisplayView* view, float maximum);
int16_t GetColorTable(const DisplayView* view);
int16_t GetColorFrame(const DisplayView* view);
int16_t GetDisplayMagnification(const DisplayView* view);
void SetDisplayMagnification(DisplayView* view, int16_t magnification);

}  // namespace quillet
