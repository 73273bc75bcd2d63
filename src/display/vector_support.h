// Which vector instructions the display loops use: AVX2 where the processor has
// it, SSE2 (part of every x86-64 processor) otherwise.  Both forms do the same
// operations on each value, so the choice never changes a result; tests switch
// AVX2 off to check that on a processor that has it.
#pragma once

namespace quillet {

// True when the display loops take their AVX2 form.
bool UseAvx2();

// Lets the display loops take their AVX2 form only when `allowed` and the
// processor has AVX2.  Process-wide; for tests.
void AllowAvx2(bool allowed);

}  // namespace quillet
