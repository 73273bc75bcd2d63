// Gauss–Jordan elimination with full pivoting, in place: solves a x = b for m
// right-hand sides at once and leaves the inverse of a behind.  Profile fitting
// and alignment both solve their normal equations with it.
//
// Invariants:
// - a is n × n and b is n × m, both row-major; on failure their contents are
//   unspecified.
// - A pivot whose size is at most kRelativePivotTolerance times the largest
//   element of the original matrix counts as zero: the system is singular.
#pragma once

namespace quillet {

constexpr double kRelativePivotTolerance = 1e-12;

// 1 on success (a holds its inverse, b the solutions), 0 when the matrix is
// singular or memory runs out.
int SolveLinearSystem(double* a, int n, double* b, int m);

}  // namespace quillet
