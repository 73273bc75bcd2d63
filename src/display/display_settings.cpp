// Display settings defaults, the names of the colour tables and frames, and the
// one process-wide set of colour weights.
#include "display/display_settings.h"

namespace quillet {

namespace {

constexpr const char* kColorTableNames[kColorTableCount] = {
    "Grayscale", "Rainbow", "Flame", "Winter", "Spring",
    "Summer",    "Fall",    "Red",   "Green",  "Blue",
};

constexpr const char* kColorFrameNames[kColorFrameCount] = {
    "Red + Green + Blue", "Red Only", "Green Only", "Blue Only",
};

// Only the user-interface thread changes these, and only between renders.
DisplayColorWeights displayColorWeights = {1.0, 1.0, 1.0};

}  // namespace

void InitDisplaySettings(DisplaySettings* settings) {
  settings->scalingMode = SCALING_AUTOMATIC;
  settings->displayMinimum = 0.0f;
  settings->displayMaximum = 4095.0f;
  settings->colorTable = TABLE_GRAYSCALE;
  settings->colorFrame = FRAME_ALL;
  settings->magnification = 0;
}

const char* GetColorTableName(int16_t table) {
  return table >= 1 && table <= kColorTableCount ? kColorTableNames[table - 1] : nullptr;
}

const char* GetColorFrameName(int16_t frame) {
  return frame >= 1 && frame <= kColorFrameCount ? kColorFrameNames[frame - 1] : nullptr;
}

DisplayColorWeights GetDisplayColorWeights() { return displayColorWeights; }

void SetDisplayColorWeights(double red, double green, double blue) {
  displayColorWeights = {red, green, blue};
}

void ResetDisplayColorWeights() { displayColorWeights = {1.0, 1.0, 1.0}; }

}  // namespace quillet
