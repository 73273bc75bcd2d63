// The focus aid's memory: the median half-flux radius of the last frames, and
// the small plot of them the Analysis page shows, so that the observer turns
// the focuser towards the lowest point.
//
// Invariants:
// - At most kFocusFrames frames are kept, oldest first; a new frame pushes out
//   the oldest.
// - A frame without stars is kept as a gap (its radius 0): it shows in the plot
//   and is never the best frame.
// - The plot is one character per frame, oldest at the left, its height (eight
//   block characters, "▁" to "█") rising with the radius between the lowest and
//   highest kept; a gap is "·".  It is UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillet {

constexpr int32_t kFocusFrames = 30;

struct FocusHistory {
  double hfr[kFocusFrames];  // oldest first; 0 for a frame without stars
  int32_t count;
};

void ClearFocusHistory(FocusHistory* history);
void AddFocusFrame(FocusHistory* history, double hfr);

// The index (0 = oldest kept) of the frame with the smallest radius, or -1
// when no kept frame had stars.
int32_t BestFocusFrame(const FocusHistory& history);

// Writes the plot into text (up to capacity − 1 bytes and a terminator; a plot
// of kFocusFrames frames needs 3 × kFocusFrames + 1 bytes).
void FormatFocusPlot(const FocusHistory& history, char* text, size_t capacity);

}  // namespace quillet
