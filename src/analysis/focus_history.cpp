// The focus aid's memory; see focus_history.h.
#include "analysis/focus_history.h"

#include <algorithm>
#include <cstring>

namespace quillet {
namespace {

// The eight heights of the plot, lowest first, and the mark of a gap.
constexpr const char* kBlocks[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
constexpr const char* kGap = "·";

}  // namespace

void ClearFocusHistory(FocusHistory* history) { *history = {}; }

void AddFocusFrame(FocusHistory* history, double hfr) {
  if (history->count == kFocusFrames) {
    std::copy(history->hfr + 1, history->hfr + kFocusFrames, history->hfr);
    --history->count;
  }
  history->hfr[history->count++] = hfr > 0.0 ? hfr : 0.0;
}

int32_t BestFocusFrame(const FocusHistory& history) {
  int32_t best = -1;
  for (int32_t i = 0; i < history.count; ++i)
    if (history.hfr[i] > 0.0 && (best < 0 || history.hfr[i] < history.hfr[best])) best = i;
  return best;
}

void FormatFocusPlot(const FocusHistory& history, char* text, size_t capacity) {
  if (capacity == 0) return;
  double low = 0.0, high = 0.0;
  bool any = false;
  for (int32_t i = 0; i < history.count; ++i)
    if (history.hfr[i] > 0.0) {
      low = any ? std::min(low, history.hfr[i]) : history.hfr[i];
      high = any ? std::max(high, history.hfr[i]) : history.hfr[i];
      any = true;
    }
  size_t used = 0;
  for (int32_t i = 0; i < history.count; ++i) {
    const char* mark = kGap;
    if (history.hfr[i] > 0.0) {
      const int level = high > low ? static_cast<int>((history.hfr[i] - low) / (high - low) * 7.0 + 0.5) : 0;
      mark = kBlocks[level];
    }
    const size_t length = std::strlen(mark);
    if (used + length >= capacity) break;
    std::memcpy(text + used, mark, length);
    used += length;
  }
  text[used] = '\0';
}

}  // namespace quillet
