// Choosing how many row bands a whole-image job is split into.
#include "base/row_parts.h"

#include <algorithm>

namespace quillet {

namespace {
// Below this many samples per band, thread start-up outweighs the work.
constexpr int64_t kMinSamplesPerPart = 1 << 18;
}  // namespace

int CountRowParts(int64_t samples, int32_t rows) {
  int64_t cores = std::max(1u, std::thread::hardware_concurrency());
  int64_t parts = std::min<int64_t>({cores, kMaxRowParts, samples / kMinSamplesPerPart, rows});
  return static_cast<int>(std::max<int64_t>(parts, 1));
}

}  // namespace quillet
