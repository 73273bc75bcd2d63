// Resampling through an alignment matrix; see resample.h.
#include "process/resample.h"

#include <cmath>
#include <limits>

#include "process/geometry.h"
#include "process/row_bands.h"
#include "process/valid_area_moves.h"
#include "process/world_coordinates.h"

namespace quillet {
namespace {

constexpr int kLanczosLobes = 3;
constexpr int kLanczosTaps = 2 * kLanczosLobes;
constexpr double kPi = 3.14159265358979323846;
// Positions are taken to 1/1024 of a pixel (far below what star positions
// tell), so that the weights come from a table instead of twelve sines a pixel.
constexpr int kPhases = 1024;

// sinc(t)·sinc(t/3), with its limit 1 at t = 0.
double LanczosWeight(double t) {
  // At whole-sample distances the kernel is exactly 1 and 0, so that a shift by
  // whole pixels copies samples unchanged.
  if (t == std::floor(t)) return t == 0.0 ? 1.0 : 0.0;
  if (std::fabs(t) >= kLanczosLobes) return 0.0;
  const double a = kPi * t;
  return kLanczosLobes * std::sin(a) * std::sin(a / kLanczosLobes) / (a * a);
}

// The normalised weights of the six taps for each phase (fraction of a pixel).
struct LanczosTable {
  double weights[kPhases][kLanczosTaps];
  LanczosTable() {
    for (int phase = 0; phase < kPhases; ++phase) {
      const double fraction = static_cast<double>(phase) / kPhases;
      double sum = 0.0;
      for (int k = 0; k < kLanczosTaps; ++k) sum += weights[phase][k] = LanczosWeight(fraction + kLanczosLobes - 1 - k);
      for (int k = 0; k < kLanczosTaps; ++k) weights[phase][k] /= sum;
    }
  }
};

const LanczosTable& TheLanczosTable() {
  static const LanczosTable table;
  return table;
}

// The six taps around `position`: the first sample index (before clamping) and
// the weights.
int LanczosTaps(double position, const double** weights) {
  double base = std::floor(position);
  long phase = std::lround((position - base) * kPhases);
  if (phase == kPhases) phase = 0, base += 1.0;
  *weights = TheLanczosTable().weights[phase];
  return static_cast<int>(base) - (kLanczosLobes - 1);
}

int Clamp(int index, int length) { return index < 0 ? 0 : index >= length ? length - 1 : index; }

}  // namespace

void ApplyAlignment(const FITSImage* source, FITSImage* target, const double matrix[3][2]) {
  const int32_t columns = target->naxis1, rows = target->naxis2, planes = target->naxis3;
  const int32_t sourceColumns = source->naxis1, sourceRows = source->naxis2;
  SplitRows(SampleCount(columns, rows, planes), rows, [&](int32_t first, int32_t last) {
    for (int32_t p = 0; p < planes; ++p) {
      for (int32_t j = first; j < last; ++j) {
        SampleRow out = target->data[p][j];
        for (int32_t c = 0; c < columns; ++c) {
          const double x = matrix[0][0] * c + matrix[1][0] * j + matrix[2][0];
          const double y = matrix[0][1] * c + matrix[1][1] * j + matrix[2][1];
          out[c] = MappedSampleAt(source->data[p], sourceColumns, sourceRows, x, y);
        }
      }
    }
  });
  MoveWorldCoordinates(&target->header, AlignmentPixelMap(matrix));
  MoveValidArea(source, target, AlignmentPixelMap(matrix));
}

void ResampleLanczos(const FITSImage* source, FITSImage* target, const double matrix[3][2]) {
  const int32_t columns = target->naxis1, rows = target->naxis2, planes = target->naxis3;
  const int32_t sourceColumns = source->naxis1, sourceRows = source->naxis2;
  const float empty = std::numeric_limits<float>::quiet_NaN();
  SplitRows(SampleCount(columns, rows, planes), rows, [&](int32_t first, int32_t last) {
    for (int32_t j = first; j < last; ++j) {
      for (int32_t c = 0; c < columns; ++c) {
        const double x = matrix[0][0] * c + matrix[1][0] * j + matrix[2][0];
        const double y = matrix[0][1] * c + matrix[1][1] * j + matrix[2][1];
        if (!(x >= -0.5 && y >= -0.5 && x < sourceColumns - 0.5 && y < sourceRows - 0.5)) {
          for (int32_t p = 0; p < planes; ++p) target->data[p][j][c] = empty;
          continue;
        }
        const double *wx, *wy;
        const int x0 = LanczosTaps(x, &wx), y0 = LanczosTaps(y, &wy);
        int xs[kLanczosTaps], ys[kLanczosTaps];
        for (int k = 0; k < kLanczosTaps; ++k) {
          xs[k] = Clamp(x0 + k, sourceColumns);
          ys[k] = Clamp(y0 + k, sourceRows);
        }
        for (int32_t p = 0; p < planes; ++p) {
          const SamplePlane plane = source->data[p];
          double sum = 0.0;
          for (int m = 0; m < kLanczosTaps; ++m) {
            const SampleRow row = plane[ys[m]];
            double across = 0.0;
            for (int k = 0; k < kLanczosTaps; ++k) across += wx[k] * row[xs[k]];
            sum += wy[m] * across;
          }
          target->data[p][j][c] = static_cast<float>(sum);
        }
      }
    }
  });
}

}  // namespace quillet
