// Gauss–Jordan elimination with full pivoting; see linear_solver.h.
#include "analysis/linear_solver.h"

#include <cmath>
#include <utility>

#include "base/memory.h"

namespace quillet {

int SolveLinearSystem(double* a, int n, double* b, int m) {
  if (n <= 0) return 0;
  int* pivots = AllocateElements<int>(n);
  int* rows = AllocateElements<int>(n);
  int* columns = AllocateElements<int>(n);
  auto release = [&](int result) {
    FreeMemory(pivots);
    FreeMemory(rows);
    FreeMemory(columns);
    return result;
  };
  if (!pivots || !rows || !columns) return release(0);
  double largest = 0.0;
  for (int i = 0; i < n * n; ++i) largest = std::fmax(largest, std::fabs(a[i]));
  const double tiny = largest * kRelativePivotTolerance;
  auto A = [&](int r, int c) -> double& { return a[r * n + c]; };
  auto B = [&](int r, int c) -> double& { return b[r * m + c]; };
  for (int pass = 0; pass < n; ++pass) {
    double big = -1.0;
    int pivotRow = 0, pivotColumn = 0;
    for (int r = 0; r < n; ++r) {
      if (pivots[r] == 1) continue;
      for (int c = 0; c < n; ++c) {
        if (pivots[c] > 1) return release(0);
        // Ties go to the later element, as the row-major scan meets them.
        if (pivots[c] == 0 && std::fabs(A(r, c)) >= big) {
          big = std::fabs(A(r, c));
          pivotRow = r;
          pivotColumn = c;
        }
      }
    }
    ++pivots[pivotColumn];
    if (pivotRow != pivotColumn) {
      for (int c = 0; c < n; ++c) std::swap(A(pivotRow, c), A(pivotColumn, c));
      for (int c = 0; c < m; ++c) std::swap(B(pivotRow, c), B(pivotColumn, c));
    }
    rows[pass] = pivotRow;
    columns[pass] = pivotColumn;
    const double pivot = A(pivotColumn, pivotColumn);
    // A NaN pivot fails here too.
    if (!(std::fabs(pivot) > tiny)) return release(0);
    const double inverse = 1.0 / pivot;
    A(pivotColumn, pivotColumn) = 1.0;
    for (int c = 0; c < n; ++c) A(pivotColumn, c) *= inverse;
    for (int c = 0; c < m; ++c) B(pivotColumn, c) *= inverse;
    for (int r = 0; r < n; ++r) {
      if (r == pivotColumn) continue;
      const double factor = A(r, pivotColumn);
      A(r, pivotColumn) = 0.0;
      for (int c = 0; c < n; ++c) A(r, c) -= A(pivotColumn, c) * factor;
      for (int c = 0; c < m; ++c) B(r, c) -= B(pivotColumn, c) * factor;
    }
  }
  for (int pass = n - 1; pass >= 0; --pass)
    if (rows[pass] != columns[pass])
      for (int r = 0; r < n; ++r) std::swap(A(r, rows[pass]), A(r, columns[pass]));
  return release(1);
}

}  // namespace quillet
