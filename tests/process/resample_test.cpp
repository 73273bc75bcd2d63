// Resampling through alignment matrices: the nearest lookup of Align to, and the
// Lanczos-3 interpolation stacking uses.  (The nearest lookup is also checked
// against a numpy model through quillet-cli align in tests/cli.)
#include <gtest/gtest.h>

#include <cmath>

#include "process/resample.h"
#include "process_test_support.h"

namespace quillet {
namespace {

// A smooth picture (well below the sampling limit) on two planes.
double Smooth(int plane, double x, double y) {
  return 100.0 + 40.0 * std::sin(0.31 * x + 0.2 * y + plane) + 25.0 * std::cos(0.17 * y - 0.05 * x);
}

FITSImage* SmoothImage(int32_t columns, int32_t rows) {
  FITSImage* image = MakeEmpty(columns, rows, 2);
  for (int32_t p = 0; p < 2; ++p)
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < columns; ++c) image->data[p][r][c] = static_cast<float>(Smooth(p, c, r));
  return image;
}

TEST(Resample, LanczosCopiesWholePixelShiftsAndLeavesUncoveredPixelsEmpty) {
  FITSImage* source = SmoothImage(20, 15);
  FITSImage* target = MakeEmpty(20, 15, 2);
  const double shift[3][2] = {{1, 0}, {0, 1}, {3, -2}};  // reference (c, j) is at (c + 3, j - 2)
  ResampleLanczos(source, target, shift);
  for (int32_t p = 0; p < 2; ++p)
    for (int32_t j = 0; j < 15; ++j)
      for (int32_t c = 0; c < 20; ++c) {
        const float v = target->data[p][j][c];
        if (c + 3 >= 20 || j - 2 < 0)
          EXPECT_TRUE(std::isnan(v)) << p << " " << j << " " << c;
        else
          EXPECT_EQ(v, source->data[p][j - 2][c + 3]) << p << " " << j << " " << c;
      }
  FreeFITSImage(source);
  FreeFITSImage(target);
}

TEST(Resample, LanczosFollowsASmoothPictureUnderRotationAndFractionalShift) {
  const int32_t size = 64;
  FITSImage* source = SmoothImage(size, size);
  FITSImage* target = MakeEmpty(size, size, 2);
  const double angle = 0.05, scale = 1.02;
  const double m[3][2] = {{scale * std::cos(angle), scale * std::sin(angle)},
                          {-scale * std::sin(angle), scale * std::cos(angle)},
                          {2.37, -1.61}};
  ResampleLanczos(source, target, m);
  double worst = 0.0;
  int inside = 0;
  for (int32_t p = 0; p < 2; ++p)
    for (int32_t j = 0; j < size; ++j)
      for (int32_t c = 0; c < size; ++c) {
        const double x = m[0][0] * c + m[1][0] * j + m[2][0], y = m[0][1] * c + m[1][1] * j + m[2][1];
        const float v = target->data[p][j][c];
        const bool covered = x >= -0.5 && y >= -0.5 && x < size - 0.5 && y < size - 0.5;
        ASSERT_EQ(std::isnan(v), !covered) << c << " " << j;
        // Away from the edges, where the kernel has real samples on every side.
        if (x >= 3 && y >= 3 && x <= size - 4 && y <= size - 4) {
          worst = std::fmax(worst, std::fabs(v - Smooth(p, x, y)));
          ++inside;
        }
      }
  EXPECT_GT(inside, 2 * 40 * 40);
  EXPECT_LT(worst, 0.5) << "of a 130 peak-to-peak picture";
  FreeFITSImage(source);
  FreeFITSImage(target);
}

TEST(Resample, NearestLookupTruncatesAndReadsZeroOutside) {
  FITSImage* source = MakeSamples({{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}});
  FITSImage* target = MakeEmpty(4, 3, 1);
  const double m[3][2] = {{1, 0}, {0, 1}, {0.9, -0.5}};
  ApplyAlignment(source, target, m);
  EXPECT_EQ(PlaneRows(target, 0), (Rows{{0, 0, 0, 0}, {1, 2, 3, 4}, {5, 6, 7, 8}}));
  FreeFITSImage(source);
  FreeFITSImage(target);
}

}  // namespace
}  // namespace quillet
