#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "mh_util/MhLevenbergMarquardt.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhSparseSolver.h"
#include "support/Environment.h"
#include "support/Near.h"
#include "support/Shapes.h"

namespace {

using namespace mhns;

/// The distances of samples from the sphere (x, y, z, radius).
struct SphereFit : testing::Test {
  SphereFit() {
    mhtest::Random random;
    for (Vec3& sample : samples) sample = Vec3{1, -2, 3} + 5 * random.Direction();
  }

  static void Predict(double* sphere, double* distances, int, int n, void* samples) {
    for (int i = 0; i < n; ++i) distances[i] = Distance(static_cast<Vec3*>(samples)[i], Vec3::From(sphere)) - sphere[3];
  }
  static void Derive(double* sphere, double* jacobian, int m, int n, void* samples) {
    for (int i = 0; i < n; ++i) {
      Normalized(Vec3::From(sphere) - static_cast<Vec3*>(samples)[i]).CopyTo(jacobian + i * m);
      jacobian[i * m + 3] = -1;
    }
  }
  int Run(int count = 40, const double* target = nullptr) {
    return lm_optimize(Predict, Derive, sphere, target, 4, count, &options, &info, samples);
  }

  Vec3 samples[40];
  double sphere[4] = {4, 1, -2, 1};
  lm_options options{1e-3, 1e-15, 1e-15, 1e-20, 200};
  lm_info info{.iterations = -1};
};

TEST_F(SphereFit, RecoversTheSphere) {
  EXPECT_EQ(Run(), info.iterations);
  EXPECT_TRUE(mhtest::IsNear(sphere, {1, -2, 3}, 1e-8));
  EXPECT_NEAR(sphere[3], 5, 1e-8);
  EXPECT_EQ(info.stop_reason, LM_SMALL_ERROR);
  EXPECT_EQ(Run(), 0) << "already there";

  Run(40, std::vector(40, 2.0).data());
  EXPECT_NEAR(sphere[3], 3, 1e-8);
}

TEST_F(SphereFit, SaysWhyItStopsShort) {
  EXPECT_EQ(Run(3), -1);
  EXPECT_EQ(info.iterations, -1);

  options.max_iterations = 1;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(info.stop_reason, LM_ITERATION_LIMIT);
  EXPECT_LT(info.final_error, info.initial_error);

  options.max_iterations = 200;
  samples[7].x = NAN;
  const Vec3 before = Vec3::From(sphere);
  Run();
  EXPECT_EQ(info.stop_reason, LM_DAMPING_OVERFLOW);
  EXPECT_EQ(Vec3::From(sphere), before);
}

/// A tridiagonal matrix with constant bands.
struct Banded {
  Banded(int order, double below, double diagonal, double above) {
    for (int row = 1; row <= order; ++row) {
      for (const auto& [column, value] : {std::pair{row - 1, below}, {row, diagonal}, {row + 1, above}}) {
        if (column < 1 || column > order) continue;
        columns.push_back(column);
        values.push_back(value);
      }
      rowStarts.push_back(static_cast<int>(columns.size()) + 1);
    }
    g_MakeCsrMatrix(&view, values.data(), columns.data(), rowStarts.data());
  }

  std::vector<double> values;
  std::vector<int> columns;
  std::vector<int> rowStarts = {1};
  CsrMatrixView view;
};

/// A solver, as the three take their arguments, and as they take them with a progress.
using Solver = int (*)(double, int, int, const CsrMatrixView*, const double*, double*, int*);
using PolledSolver = int (*)(double, int, int, const CsrMatrixView*, const double*, double*, int*, const Progress&);
constexpr Solver kSolvers[] = {g_SolveSparseSymmetricByCG, g_SolveSparseByFGMRES, g_SolveSparseByPreconditionedGMRES};

TEST(SparseSolver, SolvesLargeAndTinySystems) {
  // Both get the same unsymmetric matrix; conjugate gradients must mirror its upper half.
  for (const auto& [solve, below] : {std::pair{kSolvers[0], -1.0}, {kSolvers[1], 2.0}, {kSolvers[2], 2.0}}) {
    for (const int order : {1, 3, 100000}) {
      const Banded matrix(order, 2, 6, -1);
      const auto exact = [&](int i) { return i >= 0 && i < order ? std::cos(i * 0.7) : 0.0; };
      std::vector<double> b(order), x(order, 0.5);
      for (int i = 0; i < order; ++i) b[i] = below * exact(i - 1) + 6 * exact(i) - exact(i + 1);

      ASSERT_EQ(solve(1e-12, 1000, order, &matrix.view, b.data(), x.data(), nullptr), kSparseConverged) << order;
      for (int i = 0; i < order; ++i) ASSERT_NEAR(x[i], exact(i), 1e-8);
    }
  }
}

TEST(SparseSolver, ReportsEachKindOfFailure) {
  for (const Solver solve : kSolvers) {
    Banded chain(50, -1, 2, -1);
    const Banded singular(2, 1, 1, 1);
    std::vector<double> b(50), x(50);
    b[0] = 1;
    int iterations = -1;
    EXPECT_EQ(solve(1e-10, 100, 0, &chain.view, b.data(), x.data(), &iterations), kSparseBadArgument);
    EXPECT_EQ(solve(-1, 100, 50, &chain.view, b.data(), x.data(), nullptr), kSparseBadParameter);
    // The incomplete factors of a chain are exact, so only the plain solvers run out of iterations on it.
    if (solve != kSolvers[2]) {
      EXPECT_EQ(solve(1e-10, 3, 50, &chain.view, b.data(), x.data(), &iterations), kSparseNotConverged);
      EXPECT_EQ(iterations, 0);
    }
    EXPECT_EQ(solve(1e-10, 100, 2, &singular.view, b.data(), x.data(), nullptr), kSparseNotConverged);
    chain.columns.back() = 51;
    EXPECT_EQ(solve(1e-10, 100, 50, &chain.view, b.data(), x.data(), nullptr), kSparseBadMatrix);
  }
}

TEST(SparseSolver, AnswersAtOnceWhatNeedsNoIterationAndRefusesWhatIsNotANumber) {
  // Whole numbers, so that the exact guess leaves a residual of exactly 0.
  const Banded matrix(40, -1, 6, -1);
  std::vector<double> exact(40), b(40);
  for (int i = 0; i < 40; ++i) exact[i] = i % 5;
  for (int i = 0; i < 40; ++i) b[i] = 6 * exact[i] - (i > 0 ? exact[i - 1] : 0) - (i < 39 ? exact[i + 1] : 0);
  std::vector<double> withNaN = b;
  withNaN[7] = NAN;
  const std::vector<double> zeros(40, 0.0), halves(40, 0.5);
  struct Case {
    const char* name;
    const std::vector<double>& rightSide;
    const std::vector<double>& guess;
    int result;
    const std::vector<double>& answer;
  };
  const Case cases[] = {{"zero right side", zeros, halves, kSparseConverged, zeros},
                        {"exact guess", b, exact, kSparseConverged, exact},
                        {"not a number", withNaN, halves, kSparseNotConverged, halves}};
  for (const Solver solve : kSolvers) {
    for (const Case& c : cases) {
      std::vector<double> x = c.guess;
      int iterations = -1;
      EXPECT_EQ(solve(1e-10, 1000, 40, &matrix.view, c.rightSide.data(), x.data(), &iterations), c.result) << c.name;
      EXPECT_EQ(iterations, 0) << c.name;
      EXPECT_EQ(x, c.answer) << c.name;
    }
  }
}

/// A sparse system laid a row at a time, in compressed rows with columns counted from 1, as the solvers take it.
struct RowsOfAverages {
  /// Adds a row of (column, value) entries in any order, with its right side.
  void AddRow(std::vector<std::pair<int, double>> row, double known) {
    std::ranges::sort(row);
    for (const auto& [column, value] : row) {
      columns.push_back(column);
      values.push_back(value);
    }
    rowStarts.push_back(static_cast<int>(columns.size()) + 1);
    b.push_back(known);
  }

  /// Points the matrix view at the rows laid so far.
  void Finish() { g_MakeCsrMatrix(&view, values.data(), columns.data(), rowStarts.data()); }

  /// The largest residual of a row at `x`.
  double WorstRow(const std::vector<double>& x) const {
    double worst = 0;
    for (std::size_t row = 0; row + 1 < rowStarts.size(); ++row) {
      double sum = -b[row];
      for (int entry = rowStarts[row] - 1; entry < rowStarts[row + 1] - 1; ++entry) {
        sum += values[entry] * x[columns[entry] - 1];
      }
      worst = std::max(worst, std::abs(sum));
    }
    return worst;
  }

  /// The length of the residual at `x`.
  double Residual(const std::vector<double>& x) const {
    double squares = 0;
    for (std::size_t row = 0; row + 1 < rowStarts.size(); ++row) {
      double sum = -b[row];
      for (int entry = rowStarts[row] - 1; entry < rowStarts[row + 1] - 1; ++entry) {
        sum += values[entry] * x[columns[entry] - 1];
      }
      squares += sum * sum;
    }
    return std::sqrt(squares);
  }

  std::vector<double> values, b;
  std::vector<int> columns;
  std::vector<int> rowStarts = {1};
  CsrMatrixView view;
};

/// Each inner node of a square grid the weighted average of its four neighbours, the border held at x + 2y. The
/// weights differ between the two ends of an edge, as on a mesh, so the matrix is unsymmetric.
struct GridAverages : RowsOfAverages {
  explicit GridAverages(int side) {
    const auto index = [side](int i, int j) { return (i - 1) * (side - 2) + (j - 1); };
    for (int i = 1; i < side - 1; ++i) {
      for (int j = 1; j < side - 1; ++j) {
        const std::pair<int, int> neighbours[] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
        double weights[4], sum = 0;
        for (int k = 0; k < 4; ++k) sum += weights[k] = 1.0 + 0.5 * std::sin(3.0 * i + 7.0 * j + k);
        std::vector<std::pair<int, double>> row = {{index(i, j) + 1, 1.0}};
        double known = 0;
        for (int k = 0; k < 4; ++k) {
          const auto [ni, nj] = neighbours[k];
          if (ni == 0 || nj == 0 || ni == side - 1 || nj == side - 1) {
            known += weights[k] / sum * (ni + 2.0 * nj);
          } else {
            row.emplace_back(index(ni, nj) + 1, -weights[k] / sum);
          }
        }
        AddRow(std::move(row), known);
      }
    }
    Finish();
  }
};

/// The answers of the plain method and of the preconditioned one from a first guess of zeros, at a tolerance of 1e-10,
/// and the iterations of each; both must converge.
struct BothWays {
  BothWays(const RowsOfAverages& system, int maxIterations) {
    const int order = static_cast<int>(system.b.size());
    plain.assign(system.b.size(), 0.0);
    preconditioned.assign(system.b.size(), 0.0);
    EXPECT_EQ(g_SolveSparseByFGMRES(1e-10, maxIterations, order, &system.view, system.b.data(), plain.data(),
                                    &plainIterations),
              kSparseConverged);
    EXPECT_EQ(g_SolveSparseByPreconditionedGMRES(1e-10, maxIterations, order, &system.view, system.b.data(),
                                                 preconditioned.data(), &preconditionedIterations),
              kSparseConverged);
  }

  std::vector<double> plain, preconditioned;
  int plainIterations = 0, preconditionedIterations = 0;
};

TEST(SparseSolver, PreconditionerCutsIterationsButNotAccuracy) {
  const GridAverages grid(80);
  const int order = static_cast<int>(grid.b.size());
  const BothWays solved(grid, 100000);
  const std::vector<double>& plain = solved.plain;
  const std::vector<double>& preconditioned = solved.preconditioned;
  std::vector<double> tight(order);
  ASSERT_EQ(g_SolveSparseByPreconditionedGMRES(1e-15, 100000, order, &grid.view, grid.b.data(), tight.data(), nullptr),
            kSparseConverged);
  EXPECT_LT(solved.preconditionedIterations * 5, solved.plainIterations);

  // The values lie between 3 and 3 * 79; both answers agree with the tight one to the tolerance's order.
  double plainError = 0, preconditionedError = 0;
  for (int k = 0; k < order; ++k) {
    plainError = std::max(plainError, std::abs(plain[k] - tight[k]));
    preconditionedError = std::max(preconditionedError, std::abs(preconditioned[k] - tight[k]));
  }
  EXPECT_LT(plainError, 1e-6);
  EXPECT_LT(preconditionedError, 1e-6);
}

/// Blocks of three unknowns whose pattern drops one fill entry each, and whose last diagonal entry is within `delta` of
/// that fill, so that moving the dropped fill onto the diagonal leaves pivots of about `delta` (above the guard that
/// keeps the plain factor): factors far from the matrix's own.
struct NearlyCancellingFill {
  NearlyCancellingFill(int blocks, double delta) {
    for (int k = 0; k < blocks; ++k) {
      const int first = 3 * k + 1;
      const double corner = 1 + delta * (1 + k);
      const std::vector<std::vector<std::pair<int, double>>> rows = {
          {{first, 1}, {first + 1, 1}}, {{first + 1, 1}, {first + 2, 1}}, {{first, 1}, {first + 2, corner}}};
      for (const auto& row : rows) {
        for (const auto& [column, value] : row) {
          columns.push_back(column);
          values.push_back(value);
        }
        rowStarts.push_back(static_cast<int>(columns.size()) + 1);
      }
    }
    const int order = 3 * blocks;
    for (int i = 0; i < order; ++i) exact.push_back(std::cos(0.3 * i));
    b.assign(static_cast<std::size_t>(order), 0.0);
    for (int row = 0; row < order; ++row) {
      for (int entry = rowStarts[row] - 1; entry < rowStarts[row + 1] - 1; ++entry) {
        b[row] += values[entry] * exact[columns[entry] - 1];
      }
    }
    g_MakeCsrMatrix(&view, values.data(), columns.data(), rowStarts.data());
  }

  std::vector<double> values, b, exact;
  std::vector<int> columns;
  std::vector<int> rowStarts = {1};
  CsrMatrixView view;
};

// Where the factors are too far from the matrix for the true residual to follow the preconditioned one, the solve
// still converges, to the solution the plain method finds.
TEST(SparseSolver, PreconditionedSolveSurvivesFactorsThatFail) {
  for (const double delta : {1e-7, 1e-6}) {
    const NearlyCancellingFill system(100, delta);
    const int order = static_cast<int>(system.b.size());
    std::vector<double> x(system.b.size(), 0.0);
    ASSERT_EQ(g_SolveSparseByPreconditionedGMRES(1e-10, 1000, order, &system.view, system.b.data(), x.data(), nullptr),
              kSparseConverged)
        << delta;
    for (int i = 0; i < order; ++i) ASSERT_NEAR(x[i], system.exact[i], 1e-8) << delta;
  }
}

/// A field over a square grid of triangles, each inner node the weighted average of its six neighbours, 0 on the border
/// and 1 at three nodes: the system that a mesh's far points lay. The weights span four orders of magnitude, as on a
/// mesh of slivers, and those along one axis are `stretch` times larger.
struct SliverAverages : RowsOfAverages {
  SliverAverages(int side, double stretch, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> exponent(-4.0, 0.0);
    const auto node = [side](int i, int j) { return i * side + j; };
    std::vector<int> unknown(static_cast<std::size_t>(side * side), -1);
    std::vector<double> held(unknown.size(), 0.0);
    for (const auto& [i, j] :
         {std::pair{side / 2, side / 2}, {side / 2 + side / 5, side / 2}, {side / 2, side / 2 - side / 5}}) {
      held[node(i, j)] = 1.0;
    }
    const auto isHeld = [&](int i, int j) {
      return i == 0 || j == 0 || i == side - 1 || j == side - 1 || held[node(i, j)] != 0.0;
    };
    int order = 0;
    for (int i = 0; i < side; ++i) {
      for (int j = 0; j < side; ++j) {
        if (!isHeld(i, j)) unknown[node(i, j)] = order++;
      }
    }
    const int steps[6][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}};
    for (int i = 0; i < side; ++i) {
      for (int j = 0; j < side; ++j) {
        if (unknown[node(i, j)] < 0) continue;
        double weights[6], sum = 0;
        for (int k = 0; k < 6; ++k) sum += weights[k] = std::pow(10.0, exponent(generator)) * (k < 2 ? stretch : 1.0);
        std::vector<std::pair<int, double>> row = {{unknown[node(i, j)] + 1, 1.0}};
        double known = 0;
        for (int k = 0; k < 6; ++k) {
          const int ni = i + steps[k][0], nj = j + steps[k][1];
          if (isHeld(ni, nj)) {
            known += weights[k] / sum * held[node(ni, nj)];
          } else {
            row.emplace_back(unknown[node(ni, nj)] + 1, -weights[k] / sum);
          }
        }
        AddRow(std::move(row), known);
      }
    }
    Finish();
  }
};

// Here the preconditioned residual falls slowly for thousands of iterations, so that the solve is given up on, while
// the plain method does not converge at all; the factors made again in the nearer order converge.
TEST(SparseSolver, APreconditionedSolveThatSpeedsUpLateStillConvergesWhereThePlainOneFails) {
  const SliverAverages system(60, 1e5, 3);
  const int order = static_cast<int>(system.b.size());
  std::vector<double> x(system.b.size(), 0.5);
  ASSERT_EQ(g_SolveSparseByPreconditionedGMRES(1e-10, 10000, order, &system.view, system.b.data(), x.data(), nullptr),
            kSparseConverged);
  // An average of its neighbours lies between them: the field stays within [0, 1], and each row holds.
  for (const double value : x) {
    ASSERT_GE(value, -1e-6);
    ASSERT_LE(value, 1 + 1e-6);
  }
  EXPECT_LT(system.WorstRow(x), 1e-6);
}

/// Fields over tubes of triangles, each `around` nodes round and `along` long: each inner node the weighted average of
/// its six neighbours, both rims held at 0 and one node half way along at 1, as the field of a far point over a region
/// between two loops. The unknowns of all the tubes are numbered together in a shuffled order, as a scan lists its
/// vertices. Where `dropEvery` is above 0, every such row leaves its first neighbour out of the average, so that the
/// pattern is not symmetric.
struct ShuffledTubeAverages : RowsOfAverages {
  ShuffledTubeAverages(const std::vector<std::pair<int, int>>& tubes, unsigned seed, int dropEvery = 0) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> weight(0.5, 1.5);
    std::vector<std::pair<int, int>> nodes;  // (tube, node)
    for (int tube = 0; tube < static_cast<int>(tubes.size()); ++tube) {
      const auto [around, along] = tubes[tube];
      for (int node = around; node < (along - 1) * around; ++node) {
        if (node != (along / 2) * around) nodes.emplace_back(tube, node);
      }
    }
    std::ranges::shuffle(nodes, generator);
    std::vector<std::vector<int>> unknown(tubes.size());
    for (std::size_t tube = 0; tube < tubes.size(); ++tube) {
      unknown[tube].assign(static_cast<std::size_t>(tubes[tube].first * tubes[tube].second), -1);
    }
    for (std::size_t k = 0; k < nodes.size(); ++k) unknown[nodes[k].first][nodes[k].second] = static_cast<int>(k);
    const int steps[6][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}};
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const auto [tube, node] = nodes[k];
      const int around = tubes[tube].first, heldNode = (tubes[tube].second / 2) * around;
      const int i = node / around, j = node % around;
      const int first = dropEvery > 0 && k % dropEvery == 0 ? 1 : 0;
      double weights[6], sum = 0;
      for (int step = 0; step < 6; ++step) {
        weights[step] = weight(generator);
        if (step >= first) sum += weights[step];
      }
      std::vector<std::pair<int, double>> row = {{static_cast<int>(k) + 1, 1.0}};
      double known = 0;
      for (int step = first; step < 6; ++step) {
        const int neighbour = (i + steps[step][0]) * around + (j + steps[step][1] + around) % around;
        if (neighbour == heldNode) {
          known += weights[step] / sum;
        } else if (unknown[tube][neighbour] >= 0) {
          row.emplace_back(unknown[tube][neighbour] + 1, -weights[step] / sum);
        }
      }
      AddRow(std::move(row), known);
    }
    Finish();
  }
};

// In the shuffled order the factors wear their pivots away and the preconditioned solve crawls; in an order that
// keeps neighbours together they do not, and the solve takes a small share of the plain method's iterations, to an
// answer that agrees with the plain one to the tolerance's order.
TEST(SparseSolver, FactorsThatStallInTheGivenOrderAreMadeAgainInANearerOne) {
  const ShuffledTubeAverages tube({{160, 100}}, 7);
  const BothWays solved(tube, 10000);
  EXPECT_LT(solved.preconditionedIterations * 4, solved.plainIterations);
  double difference = 0;
  for (std::size_t k = 0; k < tube.b.size(); ++k) {
    difference = std::max(difference, std::abs(solved.plain[k] - solved.preconditioned[k]));
  }
  EXPECT_LT(difference, 1e-7);
}

// The reordered solve takes each part of the matrix on its own and its rows wherever their pattern points, and puts
// every unknown back in its own place: the answer of two tubes numbered together, one row in seven without its first
// neighbour, meets every row.
TEST(SparseSolver, FactorsMadeAgainAnswerInTheCallersOrder) {
  const ShuffledTubeAverages tubes({{120, 90}, {100, 70}}, 11, 7);
  const BothWays solved(tubes, 10000);
  EXPECT_LT(solved.preconditionedIterations * 4, solved.plainIterations);
  EXPECT_LT(tubes.WorstRow(solved.preconditioned), 1e-9);
  EXPECT_LT(tubes.WorstRow(solved.plain), 1e-9);
}

// Where the preconditioned solve is given up on in both orders and the plain method fails too, the preconditioned one
// runs once more to its limit, and when that fails as well the plain method's answer stands: it is returned as the
// plain method gives it, with its residual, a small share of the first guess's.
TEST(SparseSolver, WhereEveryAttemptFailsThePlainMethodsAnswerStands) {
  // Given up on after 300 iterations in either order, at a limit too low for the plain method.
  const SliverAverages system(60, 1e5, 3);
  const int order = static_cast<int>(system.b.size());
  constexpr int kLimit = 600;
  const std::vector<double> guess(system.b.size(), 0.5);
  std::vector<double> plain = guess, preconditioned = guess;
  long plainPolls = 0, preconditionedPolls = 0;
  {
    const mhtest::Host host;
    EXPECT_EQ(
        g_SolveSparseByFGMRES(1e-10, kLimit, order, &system.view, system.b.data(), plain.data(), nullptr, Progress()),
        kSparseNotConverged);
    plainPolls = host.polls();
  }
  {
    const mhtest::Host host;
    EXPECT_EQ(g_SolveSparseByPreconditionedGMRES(1e-10, kLimit, order, &system.view, system.b.data(),
                                                 preconditioned.data(), nullptr, Progress()),
              kSparseNotConverged);
    preconditionedPolls = host.polls();
  }
  // The attempts in both orders run 300 iterations before they are given up and the last run goes to the limit, each
  // with a look in every eight iterations at least.
  EXPECT_GE(preconditionedPolls, plainPolls + (2 * 300 + kLimit) / 8);
  EXPECT_EQ(preconditioned, plain);
  EXPECT_LT(system.Residual(plain), 1e-3 * system.Residual(guess));
}

// Each solver given a progress looks for a cancel at least once in eight iterations, through every attempt of the
// preconditioned one, and the look that finds it ends the solve: no look follows, the first guess stays and no
// iteration is counted. Without a progress, none looks.
TEST(SparseSolver, ACancelStopsEachSolverAtTheLookThatFindsIt) {
  const Banded chain(2000, -1, 2, -1);
  const std::vector<double> chainSide(2000, 1.0);
  const GridAverages grid(60);
  // Given up on in both orders, failed by the plain method, then run to the limit in the caller's order: of its 234
  // looks, about the first sixth come in the caller's order, the next sixth in the nearer one, the next third in the
  // plain method and the rest in the last run, so that the looks below fall in every attempt.
  const SliverAverages slivers(60, 1e5, 3);
  struct Case {
    const char* name;
    PolledSolver solve;
    const CsrMatrixView& matrix;
    const std::vector<double>& b;
    int limit = 10000;
    int undisturbed = kSparseConverged;
  };
  const Case cases[] = {{"conjugate gradients", g_SolveSparseSymmetricByCG, chain.view, chainSide},
                        {"plain", g_SolveSparseByFGMRES, grid.view, grid.b},
                        {"preconditioned", g_SolveSparseByPreconditionedGMRES, grid.view, grid.b},
                        {"preconditioned, every way", g_SolveSparseByPreconditionedGMRES, slivers.view, slivers.b, 600,
                         kSparseNotConverged}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int order = static_cast<int>(c.b.size());
    const std::vector<double> guess(c.b.size(), 0.25);
    const auto run = [&](long cancelAtPoll, std::vector<double>& x, int& iterations) {
      const mhtest::Host host(cancelAtPoll);
      x = guess;
      iterations = -1;
      const int result = c.solve(1e-10, c.limit, order, &c.matrix, c.b.data(), x.data(), &iterations, Progress());
      return std::pair(result, host.polls());
    };
    std::vector<double> x;
    int iterations = 0;
    const auto [result, polls] = run(mhtest::Host::kNever, x, iterations);
    ASSERT_EQ(result, c.undisturbed);
    if (result == kSparseConverged) {
      EXPECT_GT(iterations, 20);
      EXPECT_LE(iterations, 8 * polls);
    }
    for (const long at : {0L, polls / 4, polls / 2, polls - 1}) {
      EXPECT_EQ(run(at, x, iterations), std::pair(static_cast<int>(kSparseCancelled), at + 1)) << at;
      EXPECT_EQ(iterations, 0) << at;
      EXPECT_EQ(x, guess) << at;
    }
  }
  const mhtest::Host host(0);
  for (const Solver solve : kSolvers) {
    std::vector<double> x(grid.b.size());
    EXPECT_EQ(solve(1e-10, 10000, static_cast<int>(x.size()), &grid.view, grid.b.data(), x.data(), nullptr),
              kSparseConverged);
  }
  EXPECT_EQ(host.polls(), 0);
}

}  // namespace
