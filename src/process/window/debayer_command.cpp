// Process > Debayer: a raw frame from a one-shot-colour camera, whose header
// names its Bayer pattern, opens as a new RGB window; the raw window stays as it
// is, so the user can compare methods side by side.
#include <cstdio>

#include "display/window/image_window.h"
#include "process/debayer.h"
#include "process/window/process_commands.h"
#include "process/window/process_step.h"
#include "resources/string_table.h"
#include "toolkit/dialogs.h"

namespace quillet {

void DebayerImage(Window* window, int16_t item) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record || item < DEBAYER_BILINEAR || item > DEBAYER_VNG) return;
  Image* source = record->view.image;
  const FITSImage* raw = GetImageFITS(source);
  const BayerPattern pattern = ReadBayerPattern(raw->header);
  if (GetImageType(source) != IMAGE_MONO || pattern == BAYER_NONE) {
    ShowAlert(ALERT_INFORMATION, ALERT_OK,
              "Quillet can't debayer this image: its header names no Bayer pattern (BAYERPAT RGGB, BGGR, GRBG or "
              "GBRG) of a one-plane raw frame.");
    return;
  }
  if (raw->naxis1 < kMinDebayerSize || raw->naxis2 < kMinDebayerSize) {
    ShowAlert(ALERT_INFORMATION, ALERT_OK, "Quillet can't debayer an image this small.");
    return;
  }
  char title[kImageTitleCapacity + 16];
  std::snprintf(title, sizeof title, "%s (RGB)", GetImageTitle(source));
  Image* image = CreateImage(title, IMAGE_RGB, 3, GetImageHeight(source), GetImageWidth(source));
  FITSImage* rgb = image ? DebayerFrame(raw, pattern, static_cast<DebayerMethod>(item)) : nullptr;
  if (!rgb) {
    DestroyImage(image);
    ShowStringAlert(ALERT_OK, STR_NO_MEMORY);
    return;
  }
  FreeFITSImage(GetImageFITS(image));
  SetImageFITS(image, rgb);
  if (Window* shown = ShowNewImage(image)) FinishNewWindow(shown);
}

}  // namespace quillet
