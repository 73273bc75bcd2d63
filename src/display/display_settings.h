// The display state of one image window and the names it is chosen by: scaling
// mode, display minimum and maximum, colour table (images that are not RGB),
// colour frame (RGB images) and magnification; plus the process-wide colour
// weights that the RGB Balance preview applies while it runs.
//
// Invariants: a window's settings start as InitDisplaySettings leaves them; the
// colour weights are 1.0 each except while the RGB Balance dialog is open, which
// puts them back with ResetDisplayColorWeights when it ends.
#pragma once

#include <cstdint>

namespace quillet {

enum DisplayScaling : int16_t {
  SCALING_AUTOMATIC = 0,  // minimum and maximum follow the image's 2 % / 98 % levels
  SCALING_MANUAL = 1,     // minimum and maximum stay as the user set them
};

// Numbered as the items of the Color Table submenu and the Display tab's list.
enum ColorTable : int16_t {
  TABLE_GRAYSCALE = 1,
  TABLE_RAINBOW = 2,
  TABLE_FLAME = 3,
  TABLE_WINTER = 4,
  TABLE_SPRING = 5,
  TABLE_SUMMER = 6,
  TABLE_FALL = 7,
  TABLE_RED = 8,
  TABLE_GREEN = 9,
  TABLE_BLUE = 10,
};
constexpr int16_t kColorTableCount = 10;

// Which planes of an RGB image are shown.
enum ColorFrame : int16_t {
  FRAME_ALL = 1,    // "Red + Green + Blue"
  FRAME_RED = 2,    // red only
  FRAME_GREEN = 3,  // green only
  FRAME_BLUE = 4,   // blue only
};
constexpr int16_t kColorFrameCount = 4;

struct DisplaySettings {
  int16_t scalingMode;   // DisplayScaling
  float displayMinimum;  // sample shown as index / intensity 0
  float displayMaximum;  // sample shown as index / intensity 255
  int16_t colorTable;    // ColorTable, used for images that are not RGB
  int16_t colorFrame;    // ColorFrame, used for RGB images
  int16_t magnification; // power of two of the zoom, -4..4
};

// Automatic scaling, minimum 0, maximum 4095, Grayscale, all planes, 100 %.
void InitDisplaySettings(DisplaySettings* settings);

// "Grayscale" ... "Blue", or nullptr for a number outside 1..10.
const char* GetColorTableName(int16_t table);
// "Red + Green + Blue", "Red Only", "Green Only", "Blue Only", or nullptr.
const char* GetColorFrameName(int16_t frame);

// Factors applied to the red, green and blue planes when an RGB image is rendered.
struct DisplayColorWeights {
  double red;
  double green;
  double blue;
};

DisplayColorWeights GetDisplayColorWeights();
void SetDisplayColorWeights(double red, double green, double blue);
void ResetDisplayColorWeights();  // 1.0 each

}  // namespace quillet
