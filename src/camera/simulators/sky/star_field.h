// The project's own star field: the picture DemoImage.fit holds, rendered in
// memory.  The build writes it to DemoImage.fit, and the demonstration camera
// and the simulated cameras look at it when they find no DemoImage.fit, so that
// no simulated camera ever delivers a blank sky.
//
// The picture is the same on every machine: a fixed seed, the program's own
// random numbers (base/random_numbers.h), and counts rounded to whole numbers.
// It needs nothing but the standard library and that header, so the simulated
// vendor library, which links none of the program's modules, builds it in too.
#pragma once

#include <vector>

namespace quillet {

constexpr int kStarFieldColumns = 512;
constexpr int kStarFieldRows = 384;

// kStarFieldRows rows of kStarFieldColumns samples, row-major, whole counts in
// 0..65535: a sky background with a gentle gradient and read noise, stars with
// Gaussian profiles over a wide range of brightness (a few saturated at 65535),
// and a faint inclined galaxy.
std::vector<float> RenderStarField();

}  // namespace quillet
