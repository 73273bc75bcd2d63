// The Gauss–Jordan solver against numpy.linalg.solve and inv, including a zero
// top-left corner, and its refusal of exactly and nearly singular matrices.
#include "analysis/linear_solver.h"

#include <cmath>
#include <random>

#include "base/memory.h"
#include "oracle_support.h"

namespace quillet {
namespace {

using namespace analysis_testing;

std::string Arguments(int n, int m, const std::vector<double>& a, const std::vector<double>& b) {
  std::ostringstream out;
  out.precision(17);
  out << n << " " << m;
  for (double v : a) out << " " << v;
  for (double v : b) out << " " << v;
  return out.str();
}

TEST(LinearSolver, SolutionsAndInverseAgreeWithNumpy) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> value(-10.0, 10.0);
  struct Case {
    const char* name;
    int n, m;
    std::vector<double> a;
  } cases[] = {
      {"zero top-left corner", 3, 1, {0, 2, 1, 1, 1, 1, 3, 0, 2}},
      {"random 5 x 5, two right-hand sides", 5, 2, {}},
      {"one unknown", 1, 1, {4}},
  };
  for (Case& c : cases) {
    if (c.a.empty())
      for (int i = 0; i < c.n * c.n; ++i) c.a.push_back(value(random));
    std::vector<double> b;
    for (int i = 0; i < c.n * c.m; ++i) b.push_back(value(random));
    const auto lines = RunOracle("solve " + Arguments(c.n, c.m, c.a, b));
    ASSERT_EQ(lines.size(), 2u) << c.name;
    const std::vector<double> solution = Numbers(lines[0]), inverse = Numbers(lines[1]);
    std::vector<double> a = c.a;
    ASSERT_EQ(SolveLinearSystem(a.data(), c.n, b.data(), c.m), 1) << c.name;
    for (size_t i = 0; i < b.size(); ++i) EXPECT_NEAR(b[i], solution[i], 1e-10) << c.name << " x" << i;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], inverse[i], 1e-10) << c.name << " inverse " << i;
  }
}

TEST(LinearSolver, SingularAndNearlySingularMatricesFail) {
  struct Case {
    const char* name;
    std::vector<double> a;
  } cases[] = {
      {"two equal rows", {1, 2, 3, 1, 2, 3, 4, 5, 7}},
      {"all zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Rank 2 up to rounding: the last pivot is ~1e-16 of the largest element, not 0.
      {"third row the sum of the others", {0.1, 0.2, 0.3, 0.7, 0.11, 0.13, 0.8, 0.31, 0.43}},
  };
  for (Case& c : cases) {
    std::vector<double> b = {1, 2, 3};
    EXPECT_EQ(SolveLinearSystem(c.a.data(), 3, b.data(), 1), 0) << c.name;
  }
  const auto lines = RunOracle("solve " + Arguments(3, 1, {1, 2, 3, 1, 2, 3, 4, 5, 7}, {1, 2, 3}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "singular") << "numpy agrees that two equal rows are singular";
}

TEST(LinearSolver, MemoryShortageFailsAndLeavesNothingAllocated) {
  const long before = CountLiveAllocations();
  std::vector<double> a = {2, 1, 1, 3}, b = {1, 2};
  SetAllocationFailureCountdown(1);
  EXPECT_EQ(SolveLinearSystem(a.data(), 2, b.data(), 1), 0);
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(CountLiveAllocations(), before);
}

}  // namespace
}  // namespace quillet
