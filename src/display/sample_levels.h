// Four samples at a time to clipped integer levels, in double precision:
// level = trunc(clip((value - minimum) * factor, 0, top)), with a NaN giving 0.
//
// The SSE2 max and min instructions return their second operand when a comparison
// fails, so max(v, 0) turns a NaN into 0 exactly as the scalar rule
// "v > 0 ? v : 0" does, and min(v, top) matches "v < top ? v : top"; the results are
// bit for bit those of the scalar loops.  SSE2 is part of every x86-64 processor;
// the AVX2 forms below do the same operations four values at a time, for
// functions built for AVX2 that run only where the processor has it.
#pragma once

#include <immintrin.h>

namespace quillet {

struct LevelScale {
  __m128d minimum;
  __m128d factor;
  __m128d top;
};

inline LevelScale MakeLevelScale(double minimum, double factor, double top) {
  return {_mm_set1_pd(minimum), _mm_set1_pd(factor), _mm_set1_pd(top)};
}

inline __m128i LevelsOfTwo(__m128d values, const LevelScale& s) {
  __m128d v = _mm_mul_pd(_mm_sub_pd(values, s.minimum), s.factor);
  v = _mm_min_pd(_mm_max_pd(v, _mm_setzero_pd()), s.top);
  return _mm_cvttpd_epi32(v);  // two 32-bit levels in the low half
}

// Levels of four floats, each first multiplied by `weight` in double precision.
inline __m128i LevelsOfFour(const float* samples, __m128d weight, const LevelScale& s) {
  __m128 x = _mm_loadu_ps(samples);
  __m128d low = _mm_mul_pd(_mm_cvtps_pd(x), weight);
  __m128d high = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), weight);
  return _mm_unpacklo_epi64(LevelsOfTwo(low, s), LevelsOfTwo(high, s));
}

// Levels of four floats without a weight.
inline __m128i LevelsOfFour(const float* samples, const LevelScale& s) {
  __m128 x = _mm_loadu_ps(samples);
  return _mm_unpacklo_epi64(LevelsOfTwo(_mm_cvtps_pd(x), s),
                            LevelsOfTwo(_mm_cvtps_pd(_mm_movehl_ps(x, x)), s));
}

#define QUILLET_AVX2 __attribute__((target("avx2")))

QUILLET_AVX2 inline __m128i LevelsOfFourAvx2(__m256d values, const LevelScale& s) {
  const __m256d minimum = _mm256_set_m128d(s.minimum, s.minimum);
  const __m256d factor = _mm256_set_m128d(s.factor, s.factor);
  const __m256d top = _mm256_set_m128d(s.top, s.top);
  __m256d v = _mm256_mul_pd(_mm256_sub_pd(values, minimum), factor);
  v = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), top);
  return _mm256_cvttpd_epi32(v);
}

QUILLET_AVX2 inline __m128i LevelsOfFourAvx2(const float* samples, const LevelScale& s) {
  return LevelsOfFourAvx2(_mm256_cvtps_pd(_mm_loadu_ps(samples)), s);
}

QUILLET_AVX2 inline __m128i LevelsOfFourAvx2(const float* samples, __m128d weight, const LevelScale& s) {
  const __m256d w = _mm256_set_m128d(weight, weight);
  return LevelsOfFourAvx2(_mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(samples)), w), s);
}

// Sixteen levels 0..255 packed into bytes.
inline __m128i PackLevels(__m128i a, __m128i b, __m128i c, __m128i d) {
  return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

}  // namespace quillet
