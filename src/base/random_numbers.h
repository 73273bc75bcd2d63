// Reproducible random numbers for the program's simulations (the demonstration
// picture, the demonstration camera's dark frames): the same sequence on every
// machine from a given seed, which library distributions don't promise across
// standard libraries.
#pragma once

#include <cmath>
#include <cstdint>

namespace quillet {

// splitmix64: small, fast and fully specified.  Consecutive states give unrelated
// outputs, so a seed made from a pixel's position gives that pixel its own numbers.
struct RandomNumbers {
  uint64_t state;

  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in (0, 1): never 0, so that its logarithm exists.
  double Uniform() { return (static_cast<double>(Next() >> 11) + 0.5) / 9007199254740992.0; }
  // Standard normal deviate by the Box-Muller transform.
  double Normal() {
    constexpr double kPi = 3.14159265358979323846;
    return std::sqrt(-2.0 * std::log(Uniform())) * std::cos(2.0 * kPi * Uniform());
  }
};

}  // namespace quillet
