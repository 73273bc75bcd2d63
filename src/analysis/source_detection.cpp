// Source detection; see source_detection.h.
//
// The work per pixel is an interpolation and a compare, done in bands of rows
// on separate threads, which leave runs of pixels above the threshold.  Only
// those runs (a few per cent of a star field) are joined into groups, and only
// the groups are split and measured, again on separate threads.
#include "analysis/source_detection.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

#include "base/row_parts.h"

namespace quillet {
namespace {

// --- the sky -------------------------------------------------------------------

// Each cell is sampled at every second pixel both ways: a quarter of its pixels
// says as much about the sky's level and noise as all of them.
constexpr int32_t kSkyStep = 2;
// Stars are clipped away at this many σ from the median, pass after pass.
constexpr double kSkyClipSigmas = 3.0;
constexpr int kSkyClipPasses = 5;
// 1.4826 turns the median absolute deviation of normal noise into its σ.
constexpr double kMadToSigma = 1.4826;
// Below this skew ((mean − median) / σ) the sky's mode is estimated from the
// median and mean as 2.5·median − 1.5·mean; above it, stars crowd the cell and
// the median is the safer guess.
constexpr double kCrowdedSkew = 0.3;

// --- splitting and refusing ----------------------------------------------------

// A peak in a group is a source of its own when it rises above the saddle
// joining it to a higher peak by this many σ of the sky noise and by this share
// of its own height; smaller humps are noise on a star's flank.
constexpr double kDeblendSigmas = 3.0;
constexpr double kDeblendShare = 0.1;
// The wing test: the second-brightest side neighbour of the peak carries at
// least this share of its height and stands this many σ clear of the noise.  A
// hot pixel or a cosmic-ray hit has no wings.
constexpr double kWingShare = 0.1;
constexpr double kWingSigmas = 2.0;

// --- the centroid --------------------------------------------------------------

// The Gaussian window's σ follows the source's size within these bounds; the
// window reaches this many σ.
constexpr double kMinWindowSigma = 0.7, kMaxWindowSigma = 8.0;
constexpr double kWindowReach = 4.0;
constexpr int kCentroidIterations = 30;
constexpr double kCentroidConvergence = 1e-5;
// A windowed centre that wanders this far from the group's own centre has been
// pulled away by something else; the group's centre is kept then.
constexpr double kCentroidWander = 2.0;

// The range of cell `i` along an axis of `length` pixels.
void CellRange(int32_t i, int32_t cell, int32_t length, int32_t* first, int32_t* end) {
  *first = i * cell;
  *end = std::min(length, *first + cell);
}

double CellCentre(int32_t i, int32_t cell, int32_t length) {
  int32_t first, end;
  CellRange(i, cell, length, &first, &end);
  return (first + end - 1) * 0.5;
}

float MedianOf(std::vector<float>& values, size_t count) {
  const size_t middle = count / 2;
  std::nth_element(values.begin(), values.begin() + middle, values.begin() + count);
  return values[middle];
}

// Level and noise of one cell from its samples (reordered on the way).
void EstimateCell(std::vector<float>& samples, std::vector<float>& scratch, float* level, float* noise) {
  const size_t n = samples.size();
  if (n < 8) {
    *level = *noise = NAN;
    return;
  }
  double median = MedianOf(samples, n);
  scratch.resize(n);
  for (size_t i = 0; i < n; ++i) scratch[i] = static_cast<float>(std::fabs(samples[i] - median));
  double sigma = kMadToSigma * MedianOf(scratch, n);
  if (!(sigma > 0.0)) {
    // More than half the samples equal: the spread of all of them, then.
    double sum = 0.0, squares = 0.0;
    for (float v : samples) sum += v - median, squares += (v - median) * (v - median);
    sigma = std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
  }
  double mean = median;
  size_t taken = n, previous = 0;
  for (int pass = 0; pass < kSkyClipPasses && taken != previous && sigma > 0.0; ++pass) {
    previous = taken;
    const double low = median - kSkyClipSigmas * sigma, high = median + kSkyClipSigmas * sigma;
    taken = 0;
    double sum = 0.0, squares = 0.0;
    for (float v : samples)
      if (v >= low && v <= high) {
        scratch[taken++] = v;
        sum += v - median;
        squares += (v - median) * (v - median);
      }
    if (taken < 2) break;
    const double shift = median;
    mean = shift + sum / taken;
    sigma = std::sqrt(std::max(0.0, (squares - sum * sum / taken) / (taken - 1)));
    median = MedianOf(scratch, taken);
  }
  *level = static_cast<float>(sigma > 0.0 && (mean - median) / sigma < kCrowdedSkew ? 2.5 * median - 1.5 * mean
                                                                                    : median);
  *noise = static_cast<float>(sigma);
}

// A grid value, with cells beyond the edge made by reflecting the grid through
// the cell (j, i) of the neighbourhood's centre: a sky that slopes keeps its
// slope beyond the edge, so that the median of an edge cell's neighbourhood is
// not pulled towards the inner cells.
float ReflectedAt(const std::vector<float>& grid, int32_t gridColumns, int32_t gridRows, int32_t j, int32_t i,
                  int32_t jj, int32_t ii) {
  if (jj < 0 || jj >= gridRows) {
    const int32_t mirror = 2 * j - jj;
    const float centre = ReflectedAt(grid, gridColumns, gridRows, j, i, j, ii);
    if (mirror < 0 || mirror >= gridRows) return centre;
    return 2 * centre - ReflectedAt(grid, gridColumns, gridRows, j, i, mirror, ii);
  }
  if (ii < 0 || ii >= gridColumns) {
    const int32_t mirror = 2 * i - ii;
    const float centre = grid[jj * gridColumns + i];
    if (mirror < 0 || mirror >= gridColumns) return centre;
    return 2 * centre - grid[jj * gridColumns + mirror];
  }
  return grid[jj * gridColumns + ii];
}

// Cells without samples take the median of the others; then every cell takes
// the median of its 3 × 3 neighbourhood, so that one cell a bright star fills
// does not raise the sky around it.
void SmoothGrid(std::vector<float>& grid, int32_t gridColumns, int32_t gridRows) {
  std::vector<float> valid;
  for (float v : grid)
    if (std::isfinite(v)) valid.push_back(v);
  const float fill = valid.empty() ? 0.0f : MedianOf(valid, valid.size());
  for (float& v : grid)
    if (!std::isfinite(v)) v = fill;
  const std::vector<float> original = grid;
  float around[9];
  for (int32_t j = 0; j < gridRows; ++j)
    for (int32_t i = 0; i < gridColumns; ++i) {
      int count = 0;
      for (int32_t dj = -1; dj <= 1; ++dj)
        for (int32_t di = -1; di <= 1; ++di)
          around[count++] = ReflectedAt(original, gridColumns, gridRows, j, i, j + dj, i + di);
      std::nth_element(around, around + 4, around + 9);
      grid[j * gridColumns + i] = around[4];
    }
}

// The cell pair whose centres bracket `at` along an axis (the first or last
// pair beyond the outer centres) and the fraction of the way from the first
// centre to the second: beyond the outer centres the sky goes on in a straight
// line, so that a gradient holds up to the edge.
void Bracket(double at, int32_t cells, int32_t cell, int32_t length, int32_t* i, double* t) {
  *i = std::clamp(static_cast<int32_t>(std::floor((at - (cell - 1) * 0.5) / cell)), 0, cells - 2);
  const double c0 = CellCentre(*i, cell, length), c1 = CellCentre(*i + 1, cell, length);
  *t = (at - c0) / (c1 - c0);
}

// One grid row's values interpolated to a frame row `row`.
void GridRowAt(const SkyMap& sky, const std::vector<float>& grid, int32_t row, float* out) {
  if (sky.gridRows == 1) {
    std::copy(grid.begin(), grid.begin() + sky.gridColumns, out);
    return;
  }
  int32_t j;
  double t;
  Bracket(row, sky.gridRows, sky.cell, sky.rows, &j, &t);
  for (int32_t i = 0; i < sky.gridColumns; ++i) {
    const float a = grid[j * sky.gridColumns + i], b = grid[(j + 1) * sky.gridColumns + i];
    out[i] = static_cast<float>(a + (b - a) * t);
  }
}

// Spreads the grid columns' values over the frame's columns.
void SpreadAcross(const SkyMap& sky, const float* byCell, float* out) {
  if (sky.gridColumns == 1) {
    std::fill(out, out + sky.columns, byCell[0]);
    return;
  }
  int32_t c = 0;
  for (int32_t i = 0; i + 1 < sky.gridColumns; ++i) {
    const double c0 = CellCentre(i, sky.cell, sky.columns), c1 = CellCentre(i + 1, sky.cell, sky.columns);
    const double slope = (byCell[i + 1] - byCell[i]) / (c1 - c0);
    const int32_t end = i + 2 == sky.gridColumns ? sky.columns : static_cast<int32_t>(std::ceil(c1));
    for (; c < end; ++c) out[c] = static_cast<float>(byCell[i] + (c - c0) * slope);
  }
}

// Bilinear value of a grid at one pixel.
float GridAt(const SkyMap& sky, const std::vector<float>& grid, int32_t column, int32_t row) {
  std::vector<float> byCell(static_cast<size_t>(sky.gridColumns));
  GridRowAt(sky, grid, row, byCell.data());
  if (sky.gridColumns == 1) return byCell[0];
  int32_t i;
  double t;
  Bracket(column, sky.gridColumns, sky.cell, sky.columns, &i, &t);
  return static_cast<float>(byCell[i] + (byCell[i + 1] - byCell[i]) * t);
}

// --- groups of pixels above the threshold ---------------------------------------

struct Run {
  int32_t row, first, last;  // columns first..last inclusive
};

// The pixels above the threshold, row by row.  The samples less the sky are
// smoothed with a 3 × 3 kernel before the test, a matched filter for a star a
// few pixels wide (as SExtractor and SEP do by default): the kernel's sum of
// squares is 36, so the smoothed noise is 6σ over the kernel's sum.  Rows and
// columns beyond the frame repeat its edge; a non-finite sample counts as sky
// for its neighbours and is never above the threshold itself.
class AboveThreshold {
 public:
  AboveThreshold(SamplePlane plane, int32_t columns, int32_t rows, const SkyMap& sky, double sigmas)
      : plane_(plane), columns_(columns), rows_(rows), sky_(sky), limit_(static_cast<float>(6.0 * sigmas)),
        level_(static_cast<size_t>(columns)), above_(static_cast<size_t>(columns) + 1) {
    for (int i = 0; i < 3; ++i) {
      lines_[i].resize(static_cast<size_t>(columns) + 2);
      noise_[i].resize(static_cast<size_t>(columns));
    }
  }

  // Loads the rows around `row`, the first of a band.
  void Start(int32_t row) {
    Load(std::max(row - 1, 0), 0);
    Load(row, 1);
    Load(std::min(row + 1, rows_ - 1), 2);
    loaded_ = row;
  }

  void AddRuns(int32_t row, std::vector<Run>* runs) {
    if (row != loaded_) {
      std::swap(lines_[0], lines_[1]);
      std::swap(lines_[1], lines_[2]);
      std::swap(noise_[0], noise_[1]);
      std::swap(noise_[1], noise_[2]);
      Load(std::min(row + 1, rows_ - 1), 2);
      loaded_ = row;
    }
    const float* a = lines_[0].data();
    const float* b = lines_[1].data();
    const float* d = lines_[2].data();
    const float* noise = noise_[1].data();
    const float* samples = plane_[row];
    for (int32_t c = 0; c < columns_; ++c) {
      const float smoothed = (a[c] + 2 * a[c + 1] + a[c + 2]) + 2 * (b[c] + 2 * b[c + 1] + b[c + 2]) +
                             (d[c] + 2 * d[c + 1] + d[c + 2]);
      above_[c] = (smoothed > limit_ * noise[c]) & std::isfinite(samples[c]);
    }
    above_[columns_] = 0;
    for (int32_t c = 0; c < columns_; ++c) {
      if (!above_[c]) continue;
      const int32_t start = c;
      while (above_[c + 1]) ++c;
      runs->push_back({row, start, c});
    }
  }

 private:
  void Load(int32_t row, int slot) {
    InterpolateSkyRow(sky_, row, level_.data(), noise_[slot].data());
    float* line = lines_[slot].data();
    const float* samples = plane_[row];
    for (int32_t c = 0; c < columns_; ++c) {
      const float d = samples[c] - level_[c];
      line[c + 1] = std::isfinite(d) ? d : 0.0f;
    }
    line[0] = line[1];
    line[columns_ + 1] = line[columns_];
  }

  SamplePlane plane_;
  int32_t columns_, rows_;
  const SkyMap& sky_;
  float limit_;
  std::vector<float> level_;
  std::vector<float> lines_[3], noise_[3];
  std::vector<uint8_t> above_;
  int32_t loaded_ = -1;
};

int32_t FindRoot(std::vector<int32_t>& parent, int32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// Joins runs that touch (8-connected) into groups: parent[i] leads to the
// group's root.  Runs come row by row, each row left to right.
void JoinRuns(const std::vector<Run>& runs, std::vector<int32_t>& parent) {
  parent.resize(runs.size());
  std::iota(parent.begin(), parent.end(), 0);
  size_t previousBegin = 0, previousEnd = 0;  // runs of the row above
  for (size_t k = 0; k < runs.size();) {
    const int32_t row = runs[k].row;
    size_t end = k;
    while (end < runs.size() && runs[end].row == row) ++end;
    if (previousEnd > previousBegin && runs[previousBegin].row != row - 1) previousBegin = previousEnd;
    size_t p = previousBegin;
    for (size_t i = k; i < end; ++i) {
      while (p < previousEnd && runs[p].last + 1 < runs[i].first) ++p;
      for (size_t q = p; q < previousEnd && runs[q].first <= runs[i].last + 1; ++q) {
        const int32_t a = FindRoot(parent, static_cast<int32_t>(i)), b = FindRoot(parent, static_cast<int32_t>(q));
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
      }
    }
    previousBegin = k;
    previousEnd = end;
    k = end;
  }
}

// --- splitting a group and measuring its sources ---------------------------------

struct Basin {
  int32_t parent;
  int32_t peakPixel;  // index into the group's box
  float peak;
  int32_t area;
  bool separate;
};

class GroupMeasurer {
 public:
  GroupMeasurer(SamplePlane plane, int32_t columns, int32_t rows, const SkyMap& sky, const DetectionSettings& settings)
      : plane_(plane), columns_(columns), rows_(rows), sky_(sky), settings_(settings) {}

  // Splits the group made of `runs` and adds its sources.
  void Measure(const Run* runs, size_t count, std::vector<DetectedSource>* sources) {
    SetUpBox(runs, count);
    FloodFromTheTop();
    for (size_t b = 0; b < basins_.size(); ++b)
      if (basins_[b].parent == static_cast<int32_t>(b)) MeasureBasin(static_cast<int32_t>(b), sources);
  }

 private:
  void SetUpBox(const Run* runs, size_t count) {
    left_ = runs[0].first, right_ = runs[0].last, top_ = runs[0].row, bottom_ = runs[count - 1].row;
    for (size_t i = 0; i < count; ++i) left_ = std::min(left_, runs[i].first), right_ = std::max(right_, runs[i].last);
    width_ = right_ - left_ + 1;
    const int32_t height = bottom_ - top_ + 1;
    const size_t cells = static_cast<size_t>(width_) * height;
    // The sky and its noise are taken as constant over a group: a group is
    // small against a sky cell.
    const int32_t midColumn = (left_ + right_) / 2, midRow = (top_ + bottom_) / 2;
    skyLevel_ = GridAt(sky_, sky_.level, midColumn, midRow);
    skyNoise_ = std::max(0.0f, GridAt(sky_, sky_.noise, midColumn, midRow));
    value_.assign(cells, 0.0f);
    label_.assign(cells, -1);
    pixels_.clear();
    for (size_t i = 0; i < count; ++i)
      for (int32_t c = runs[i].first; c <= runs[i].last; ++c) {
        const int32_t at = (runs[i].row - top_) * width_ + (c - left_);
        value_[at] = static_cast<float>(plane_[runs[i].row][c] - skyLevel_);
        label_[at] = -2;
        pixels_.push_back(at);
      }
  }

  // Pixels join basins from the brightest down; where two basins meet, the lower
  // one is absorbed unless its peak rises clearly above the meeting point.  A
  // pixel then goes with its brightest flooded neighbour (the way up from it),
  // so a separate basin keeps its flanks.  Equal samples side by side join one
  // basin, so a plateau is one source.
  void FloodFromTheTop() {
    std::stable_sort(pixels_.begin(), pixels_.end(), [&](int32_t a, int32_t b) { return value_[a] > value_[b]; });
    basins_.clear();
    const int32_t height = bottom_ - top_ + 1;
    for (const int32_t at : pixels_) {
      const int32_t x = at % width_, y = at / width_;
      int32_t roots[8], count = 0, uphill = -1;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nx = x + dx, ny = y + dy;
          if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width_ || ny >= height) continue;
          const int32_t neighbour = ny * width_ + nx;
          const int32_t l = label_[neighbour];
          if (l < 0) continue;
          if (uphill < 0 || value_[neighbour] > value_[uphill]) uphill = neighbour;
          const int32_t root = Root(l);
          if (std::find(roots, roots + count, root) == roots + count) roots[count++] = root;
        }
      if (count == 0) {
        basins_.push_back({static_cast<int32_t>(basins_.size()), at, value_[at], 1, false});
        label_[at] = static_cast<int32_t>(basins_.size() - 1);
        continue;
      }
      int32_t top = roots[0];
      for (int32_t i = 1; i < count; ++i)
        if (Higher(roots[i], top)) top = roots[i];
      for (int32_t i = 0; i < count; ++i) {
        Basin& b = basins_[roots[i]];
        if (roots[i] == top || b.separate) continue;
        const double rise = b.peak - value_[at];
        if (rise >= kDeblendSigmas * skyNoise_ && rise >= kDeblendShare * b.peak) {
          b.separate = true;
        } else {
          b.parent = top;
          basins_[top].area += b.area;
        }
      }
      const int32_t joined = Root(label_[uphill]);
      label_[at] = joined;
      ++basins_[joined].area;
    }
  }

  bool Higher(int32_t a, int32_t b) const {
    return basins_[a].peak > basins_[b].peak || (basins_[a].peak == basins_[b].peak && basins_[a].peakPixel < basins_[b].peakPixel);
  }

  int32_t Root(int32_t b) {
    while (basins_[b].parent != b) {
      basins_[b].parent = basins_[basins_[b].parent].parent;
      b = basins_[b].parent;
    }
    return b;
  }

  // Above the sky; a non-finite sample counts as far below it.
  float Sample(int32_t column, int32_t row) const {
    const float v = plane_[row][column];
    return std::isfinite(v) ? static_cast<float>(v - skyLevel_) : -HUGE_VALF;
  }

  // The peak's second-brightest side neighbour must carry a share of its height.
  bool HasWings(int32_t column, int32_t row, double height) const {
    double sides[4];
    int count = 0;
    if (column > 0) sides[count++] = Sample(column - 1, row);
    if (column + 1 < columns_) sides[count++] = Sample(column + 1, row);
    if (row > 0) sides[count++] = Sample(column, row - 1);
    if (row + 1 < rows_) sides[count++] = Sample(column, row + 1);
    if (count < 2) return false;
    std::sort(sides, sides + count);
    const double wing = sides[count - 2];
    return wing >= kWingShare * height && wing >= kWingSigmas * skyNoise_;
  }

  // Another source's pixel within this group: the window leaves it out.
  bool BelongsElsewhere(int32_t column, int32_t row, int32_t root) {
    if (column < left_ || column > right_ || row < top_ || row > bottom_) return false;
    const int32_t l = label_[(row - top_) * width_ + (column - left_)];
    return l >= 0 && Root(l) != root;
  }

  void MeasureBasin(int32_t root, std::vector<DetectedSource>* sources) {
    DetectedSource s{};
    s.left = right_, s.right = left_, s.top = bottom_, s.bottom = top_;
    double sumX = 0.0, sumY = 0.0, sumR2 = 0.0, weight = 0.0;
    const int32_t peakAt = basins_[root].peakPixel;
    for (const int32_t at : pixels_) {
      if (Root(label_[at]) != root) continue;
      const int32_t column = left_ + at % width_, row = top_ + at / width_;
      const double v = value_[at];
      ++s.area;
      s.flux += v;
      s.left = std::min(s.left, column), s.right = std::max(s.right, column);
      s.top = std::min(s.top, row), s.bottom = std::max(s.bottom, row);
      if (v > 0.0) {
        weight += v;
        sumX += v * column;
        sumY += v * row;
      }
    }
    if (s.area < settings_.minimumArea || !(weight > 0.0)) return;
    s.peakColumn = left_ + peakAt % width_;
    s.peakRow = top_ + peakAt / width_;
    s.peak = value_[peakAt];
    s.sky = skyLevel_;
    s.noise = skyNoise_;
    if (!HasWings(s.peakColumn, s.peakRow, s.peak)) return;
    const double cx = sumX / weight, cy = sumY / weight;
    for (const int32_t at : pixels_) {
      if (Root(label_[at]) != root || !(value_[at] > 0.0)) continue;
      const double dx = left_ + at % width_ - cx, dy = top_ + at / width_ - cy;
      sumR2 += value_[at] * (dx * dx + dy * dy);
    }
    const double windowSigma = std::clamp(std::sqrt(sumR2 / weight / 2.0), kMinWindowSigma, kMaxWindowSigma);
    s.x = cx, s.y = cy;
    WindowedCentre(root, windowSigma, &s.x, &s.y);
    sources->push_back(s);
  }

  // Iterated Gaussian-windowed centroid, as SExtractor's XWIN: the weighted first
  // moment around the current estimate moves it towards the centre of a
  // symmetric source and stops there; the window keeps the noise far out from
  // pulling it.  Left unchanged when it does not settle near the start.
  void WindowedCentre(int32_t root, double windowSigma, double* x, double* y) {
    const double startX = *x, startY = *y;
    const int32_t reach = static_cast<int32_t>(std::ceil(kWindowReach * windowSigma));
    const double inverse = 1.0 / (2.0 * windowSigma * windowSigma);
    double cx = startX, cy = startY;
    for (int iteration = 0; iteration < kCentroidIterations; ++iteration) {
      const int32_t c0 = static_cast<int32_t>(std::lround(cx)), r0 = static_cast<int32_t>(std::lround(cy));
      double sum = 0.0, sumX = 0.0, sumY = 0.0;
      for (int32_t r = std::max(0, r0 - reach); r <= std::min(rows_ - 1, r0 + reach); ++r) {
        const double dy = r - cy;
        for (int32_t c = std::max(0, c0 - reach); c <= std::min(columns_ - 1, c0 + reach); ++c) {
          const double dx = c - cx;
          const double d2 = dx * dx + dy * dy;
          if (d2 > kWindowReach * kWindowReach * windowSigma * windowSigma) continue;
          float v = Sample(c, r);
          if (BelongsElsewhere(c, r, root)) {
            // A neighbour's pixel: a symmetric source has the same value
            // mirrored through its centre, where the neighbour is not.
            const int32_t mc = static_cast<int32_t>(std::lround(2 * cx - c));
            const int32_t mr = static_cast<int32_t>(std::lround(2 * cy - r));
            if (mc < 0 || mr < 0 || mc >= columns_ || mr >= rows_ || BelongsElsewhere(mc, mr, root)) continue;
            v = Sample(mc, mr);
          }
          if (v == -HUGE_VALF) continue;
          const double w = std::exp(-d2 * inverse) * v;
          sum += w;
          sumX += w * dx;
          sumY += w * dy;
        }
      }
      if (!(sum > 0.0)) return;
      const double moveX = sumX / sum, moveY = sumY / sum;
      cx += moveX;
      cy += moveY;
      if (std::hypot(cx - startX, cy - startY) > kCentroidWander) return;
      if (std::fabs(moveX) < kCentroidConvergence && std::fabs(moveY) < kCentroidConvergence) break;
    }
    *x = cx;
    *y = cy;
  }

  SamplePlane plane_;
  int32_t columns_, rows_;
  const SkyMap& sky_;
  const DetectionSettings& settings_;
  int32_t left_ = 0, right_ = 0, top_ = 0, bottom_ = 0, width_ = 0;
  double skyLevel_ = 0.0, skyNoise_ = 0.0;
  std::vector<float> value_;
  std::vector<int32_t> label_;  // -1 outside the group, -2 not yet flooded, else a basin
  std::vector<int32_t> pixels_;
  std::vector<Basin> basins_;
};

bool ScanOrder(const DetectedSource& a, const DetectedSource& b) {
  return a.peakRow != b.peakRow ? a.peakRow < b.peakRow : a.peakColumn < b.peakColumn;
}

}  // namespace

int MeasureSky(SamplePlane plane, int32_t columns, int32_t rows, SkyMap* sky) {
  try {
    sky->columns = columns;
    sky->rows = rows;
    sky->cell = kSkyCell;
    sky->gridColumns = std::max<int32_t>(1, (columns + kSkyCell - 1) / kSkyCell);
    sky->gridRows = std::max<int32_t>(1, (rows + kSkyCell - 1) / kSkyCell);
    const size_t cells = static_cast<size_t>(sky->gridColumns) * sky->gridRows;
    sky->level.assign(cells, 0.0f);
    sky->noise.assign(cells, 0.0f);
    bool failed[kMaxRowParts] = {};
    const int parts = CountRowParts(int64_t{columns} * rows / (kSkyStep * kSkyStep), sky->gridRows);
    RunRowParts(parts, sky->gridRows, [&](int part, int32_t firstGridRow, int32_t endGridRow) {
      try {
        std::vector<float> samples, scratch;
        for (int32_t j = firstGridRow; j < endGridRow; ++j)
          for (int32_t i = 0; i < sky->gridColumns; ++i) {
            int32_t r0, r1, c0, c1;
            CellRange(j, kSkyCell, rows, &r0, &r1);
            CellRange(i, kSkyCell, columns, &c0, &c1);
            samples.clear();
            for (int32_t r = r0; r < r1; r += kSkyStep)
              for (int32_t c = c0; c < c1; c += kSkyStep)
                if (std::isfinite(plane[r][c])) samples.push_back(plane[r][c]);
            EstimateCell(samples, scratch, &sky->level[j * sky->gridColumns + i], &sky->noise[j * sky->gridColumns + i]);
          }
      } catch (const std::bad_alloc&) {
        failed[part] = true;
      }
    });
    if (std::find(failed, failed + parts, true) != failed + parts) return 0;
    SmoothGrid(sky->level, sky->gridColumns, sky->gridRows);
    SmoothGrid(sky->noise, sky->gridColumns, sky->gridRows);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void InterpolateSkyRow(const SkyMap& sky, int32_t row, float* level, float* noise) {
  std::vector<float> byCell(static_cast<size_t>(sky.gridColumns));
  GridRowAt(sky, sky.level, row, byCell.data());
  SpreadAcross(sky, byCell.data(), level);
  GridRowAt(sky, sky.noise, row, byCell.data());
  SpreadAcross(sky, byCell.data(), noise);
  // A straight line carried past the outer cells must not make the noise negative.
  for (int32_t c = 0; c < sky.columns; ++c) noise[c] = std::max(noise[c], 0.0f);
}

void SummarizeSky(const SkyMap& sky, double* level, double* noise) {
  std::vector<float> values = sky.level;
  *level = values.empty() ? 0.0 : MedianOf(values, values.size());
  values = sky.noise;
  *noise = values.empty() ? 0.0 : MedianOf(values, values.size());
}

int DetectSources(SamplePlane plane, int32_t columns, int32_t rows, const DetectionSettings& settings,
                  std::vector<DetectedSource>* sources, SkyMap* skyOut) {
  sources->clear();
  DetectionSettings checked = settings;
  checked.minimumArea = std::max<int32_t>(1, settings.minimumArea);
  SkyMap localSky;
  SkyMap& sky = skyOut ? *skyOut : localSky;
  if (columns <= 0 || rows <= 0) return 1;
  if (!MeasureSky(plane, columns, rows, &sky)) return 0;
  try {
    // Runs above the threshold, band by band.
    const int parts = CountRowParts(int64_t{columns} * rows, rows);
    std::vector<Run> bandRuns[kMaxRowParts];
    bool failed[kMaxRowParts] = {};
    RunRowParts(parts, rows, [&](int part, int32_t first, int32_t end) {
      try {
        AboveThreshold finder(plane, columns, rows, sky, checked.thresholdSigmas);
        finder.Start(first);
        for (int32_t r = first; r < end; ++r) finder.AddRuns(r, &bandRuns[part]);
      } catch (const std::bad_alloc&) {
        failed[part] = true;
      }
    });
    if (std::find(failed, failed + parts, true) != failed + parts) return 0;
    std::vector<Run> runs;
    for (int part = 0; part < parts; ++part) runs.insert(runs.end(), bandRuns[part].begin(), bandRuns[part].end());
    for (std::vector<Run>& band : bandRuns) std::vector<Run>().swap(band);

    // Groups: their runs side by side, in order of their first run.
    std::vector<int32_t> parent;
    JoinRuns(runs, parent);
    std::vector<int32_t> groupOf(runs.size()), groupStart;
    std::vector<int64_t> groupArea;
    for (size_t i = 0; i < runs.size(); ++i) {
      const int32_t root = FindRoot(parent, static_cast<int32_t>(i));
      if (root == static_cast<int32_t>(i)) {
        groupOf[i] = static_cast<int32_t>(groupStart.size());
        groupStart.push_back(0);
        groupArea.push_back(0);
      } else {
        groupOf[i] = groupOf[root];
      }
      ++groupStart[groupOf[i]];
      groupArea[groupOf[i]] += runs[i].last - runs[i].first + 1;
    }
    const size_t groups = groupStart.size();
    std::vector<Run> grouped(runs.size());
    int32_t offset = 0;
    for (size_t g = 0; g < groups; ++g) {
      const int32_t count = groupStart[g];
      groupStart[g] = offset;
      offset += count;
    }
    groupStart.push_back(offset);
    {
      std::vector<int32_t> fill(groupStart.begin(), groupStart.end() - 1);
      for (size_t i = 0; i < runs.size(); ++i) grouped[fill[groupOf[i]]++] = runs[i];
    }
    std::vector<Run>().swap(runs);

    // Each large enough group split and measured; bands of groups on threads.
    std::vector<DetectedSource> found[kMaxRowParts];
    const int groupParts = groups ? CountRowParts(int64_t{offset} * 16, static_cast<int32_t>(groups)) : 1;
    RunRowParts(groupParts, static_cast<int32_t>(groups), [&](int part, int32_t first, int32_t end) {
      try {
        GroupMeasurer measurer(plane, columns, rows, sky, checked);
        for (int32_t g = first; g < end; ++g)
          if (groupArea[g] >= checked.minimumArea)
            measurer.Measure(&grouped[groupStart[g]], groupStart[g + 1] - groupStart[g], &found[part]);
      } catch (const std::bad_alloc&) {
        failed[part] = true;
      }
    });
    if (std::find(failed, failed + groupParts, true) != failed + groupParts) return 0;
    for (int part = 0; part < groupParts; ++part) sources->insert(sources->end(), found[part].begin(), found[part].end());
    std::sort(sources->begin(), sources->end(), ScanOrder);
    return 1;
  } catch (const std::bad_alloc&) {
    sources->clear();
    return 0;
  }
}

}  // namespace quillet
