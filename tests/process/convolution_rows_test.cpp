// The convolution loop is built once for each vector level (plain x86-64, AVX2,
// AVX-512) and the processor picks one; the oracle tests see only the level this
// machine picks.  Here every level the machine has must give the plain build's
// samples bit for bit, on rows long enough for the vector loops and their tails
// and with infinities, NaN and -0.0 among the samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "process/convolution_rows.h"

namespace quillet {
namespace {

constexpr int32_t kColumns = 1100;  // many vectors and an odd tail

// Window rows of pseudorandom samples with a few special values scattered in.
std::vector<std::vector<float>> WindowRows(int32_t count) {
  const float specials[] = {NAN, INFINITY, -INFINITY, -0.0f, 1e30f, -1e-30f};
  std::vector<std::vector<float>> rows(count, std::vector<float>(kColumns));
  uint32_t state = 11;
  for (int32_t r = 0; r < count; ++r)
    for (int32_t c = 0; c < kColumns; ++c) {
      state = state * 1664525u + 1013904223u;
      rows[r][c] = static_cast<float>(static_cast<int32_t>(state >> 8) % 20000) / 7.0f - 900.0f;
      if ((state >> 3) % 97 == 0) rows[r][c] = specials[(state >> 12) % 6];
    }
  return rows;
}

std::vector<uint32_t> Bits(const std::vector<float>& samples) {
  std::vector<uint32_t> bits(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::memcpy(&bits[i], &samples[i], sizeof(float));
    if (std::isnan(samples[i])) bits[i] = 0x7fc00000u;  // any NaN is NaN
  }
  return bits;
}

TEST(ConvolutionRowsTest, EveryVectorLevelGivesThePlainSamples) {
  const VectorLevel here = DetectVectorLevel();
  for (int16_t number = KERNEL_SOFT_SMOOTH; number <= KERNEL_GRADIENT; ++number) {
    Kernel kernel;
    ASSERT_TRUE(GetConvolutionKernel(number, &kernel));
    const ConvolutionPlan plan = PlanConvolution(&kernel);
    const auto rows = WindowRows(kernel.size);
    std::vector<const float*> pointers;
    for (const auto& row : rows) pointers.push_back(row.data());
    std::vector<float> plain(kColumns, 0.0f);
    ConvolveRowAt(VectorLevel::BASELINE, &plan, pointers.data(), kColumns, plain.data());
    for (VectorLevel level : {VectorLevel::AVX2, VectorLevel::AVX512}) {
      if (level > here) continue;
      std::vector<float> wide(kColumns, 0.0f);
      ConvolveRowAt(level, &plan, pointers.data(), kColumns, wide.data());
      EXPECT_EQ(Bits(wide), Bits(plain)) << "kernel " << number << ", level " << static_cast<int>(level);
    }
  }
}

}  // namespace
}  // namespace quillet
