// The convolution row loop for processors with AVX-512; this file alone is
// built for them (see convolution_row_loops.h).
#include "process/convolution_row_loops.h"

namespace quillet {

void ConvolveRowAVX512(const ConvolutionPlan* plan, const float* const* rows, int32_t columns, float* target) {
  RowBody<8>(plan, rows, columns, target);
}

}  // namespace quillet
