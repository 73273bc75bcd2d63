// The widest vector instructions this processor has, for the hot loops that are
// compiled more than once (plain x86-64, AVX2, AVX-512; the display loops stop at
// AVX2) so that the program runs on any x86-64 and still uses what a newer
// processor offers.
#pragma once

namespace quillet {

enum class VectorLevel { BASELINE, AVX2, AVX512 };

inline VectorLevel DetectVectorLevel() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f")) return VectorLevel::AVX512;
  // Every AVX2 processor made has FMA as well; the AVX2 loops may use both.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return VectorLevel::AVX2;
#endif
  return VectorLevel::BASELINE;
}

// Of a procedure compiled once for each level, the one for this processor.
template <typename Procedure>
Procedure ForVectorLevel(Procedure baseline, Procedure avx2, Procedure avx512) {
  switch (DetectVectorLevel()) {
    case VectorLevel::AVX512:
      return avx512;
    case VectorLevel::AVX2:
      return avx2;
    default:
      return baseline;
  }
}

// A GCC/Clang vector of `Lanes` elements.  A loop built for one level should
// take as many lanes as one of its registers holds: a wider vector is split by
// the compiler through memory, several times slower.
template <typename Element, int Lanes>
struct VectorOf {
  typedef Element Type __attribute__((vector_size(Lanes * sizeof(Element))));
};

// Marks the body that each level's copy of a loop inlines.
#define QUILLET_INLINE inline __attribute__((always_inline))

}  // namespace quillet
