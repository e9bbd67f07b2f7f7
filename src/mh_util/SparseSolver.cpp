#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <unsupported/Eigen/IterativeSolvers>
#include <utility>
#include <vector>

#include "mh_util/MhProgress.h"
#include "mh_util/MhSparseSolver.h"

namespace {
class st_CsrOperator;
}

template <>
struct Eigen::internal::traits<st_CsrOperator> : Eigen::internal::traits<Eigen::SparseMatrix<double>> {};

namespace {

/// Thrown out of an iteration that finds a cancel, and caught where the solve began.
struct st_SolveCancelled {};

/// Asks the caller's progress, if there is one, whether to go on at the first of the iterations that it counts and then
/// at every `kStepsPerPoll`th: an iteration of a system large enough to take long costs far more than a look, and one
/// of a small system ends soon anyway.
class st_CancelPoll {
 public:
  static constexpr unsigned kStepsPerPoll = 8;

  explicit st_CancelPoll(const mhns::Progress* progress = nullptr) : m_progress(progress) {}

  void Step() {
    if (m_progress != nullptr && m_steps++ % kStepsPerPoll == 0 && !m_progress->Continue()) {
      throw st_SolveCancelled{};
    }
  }

 private:
  const mhns::Progress* m_progress;
  unsigned m_steps = 0;
};

/// The caller's one-based matrix, as an operator for Eigen's matrix-free solvers. Every product, one an iteration, may
/// look for a cancel.
class st_CsrOperator : public Eigen::EigenBase<st_CsrOperator> {
 public:
  using Scalar = double;
  using RealScalar = double;
  using StorageIndex = int;
  enum { ColsAtCompileTime = Eigen::Dynamic, MaxColsAtCompileTime = Eigen::Dynamic, IsRowMajor = false };

  enum class Storage { kFull, kUpperTriangle };

  st_CsrOperator(const mhns::CsrMatrixView& view, int order, Storage storage, const mhns::Progress* progress)
      : m_view(view), m_order(order), m_storage(storage), m_poll(progress) {}

  Eigen::Index rows() const { return m_order; }
  Eigen::Index cols() const { return m_order; }

  Eigen::VectorXd operator*(const Eigen::Ref<const Eigen::VectorXd>& x) const {
    m_poll.Step();
    const bool isMirrored = m_storage == Storage::kUpperTriangle;
    Eigen::VectorXd product = Eigen::VectorXd::Zero(m_order);
    for (int row = 0; row < m_order; ++row) {
      double sum = 0.0;
      for (int entry = m_view.rowStarts[row] - 1; entry < m_view.rowStarts[row + 1] - 1; ++entry) {
        const int column = m_view.columns[entry] - 1;
        if (isMirrored && column < row) continue;
        sum += m_view.values[entry] * x[column];
        if (isMirrored && column > row) product[column] += m_view.values[entry] * x[row];
      }
      product[row] += sum;
    }
    return product;
  }

 private:
  mhns::CsrMatrixView m_view;
  int m_order;
  Storage m_storage;
  mutable st_CancelPoll m_poll;
};

}  // namespace

namespace mhns {
namespace {

/// GMRES keeps this many vectors before it starts afresh.
constexpr int kRestartLength = 150;

/// With a preconditioner a few dozen iterations do, and each one costs the more the more vectors are kept: GMRES starts
/// afresh sooner.
constexpr int kPreconditionedRestartLength = 30;

/// The solvers only estimate their residual, and a singular matrix can fool the estimate. The true one may exceed the
/// tolerance by this factor, or reach the given share of the first, for rounding.
constexpr double kResidualSlack = 10.0;
constexpr double kRoundingResidual = 1e-6;

bool st_IsWellFormed(const CsrMatrixView* matrix, int order) {
  if (matrix == nullptr || matrix->values == nullptr || matrix->columns == nullptr || matrix->rowStarts == nullptr) {
    return false;
  }
  const int* starts = matrix->rowStarts;
  return starts[0] >= 1 && std::is_sorted(starts, starts + order + 1) &&
         std::all_of(matrix->columns + starts[0] - 1, matrix->columns + starts[order] - 1,
                     [order](int column) { return column >= 1 && column <= order; });
}

/// Incomplete LU factors on the matrix's own pattern, in its own order. Fill that the pattern has no room for is
/// moved onto the diagonal, so that the factors keep the matrix's row sums (the modified form): on the averaging
/// systems of meshes the iterations then grow with the square root of the resolution instead of with it. Factors that
/// cannot be made leave the solve unpreconditioned. Each use of the factors, one an iteration, may look for a cancel.
class st_ModifiedIncompleteLU {
 public:
  /// A pivot that moving the fill would shrink below this share of itself keeps the fill off the diagonal.
  static constexpr double kSmallestPivot = 1e-8;

  template <class Matrix>
  st_ModifiedIncompleteLU& analyzePattern(const Matrix&) {
    return *this;
  }
  template <class Matrix>
  st_ModifiedIncompleteLU& factorize(const Matrix& matrix) {
    return compute(matrix);
  }

  template <class Matrix>
  st_ModifiedIncompleteLU& compute(const Matrix& matrix) {
    m_factors = matrix;
    m_factors.makeCompressed();
    const int order = static_cast<int>(m_factors.rows());
    const int* starts = m_factors.outerIndexPtr();
    const int* columns = m_factors.innerIndexPtr();
    double* values = m_factors.valuePtr();
    m_diagonal.assign(static_cast<std::size_t>(order), -1);
    std::vector<int> position(static_cast<std::size_t>(order), -1);
    m_info = Eigen::Success;
    for (int row = 0; row < order; ++row) {
      for (int entry = starts[row]; entry < starts[row + 1]; ++entry) position[columns[entry]] = entry;
      double dropped = 0.0;
      for (int entry = starts[row]; entry < starts[row + 1] && columns[entry] < row; ++entry) {
        const int k = columns[entry];
        const double multiplier = values[entry] /= values[m_diagonal[k]];
        for (int upper = m_diagonal[k] + 1; upper < starts[k + 1]; ++upper) {
          const int at = position[columns[upper]];
          if (at >= 0) {
            values[at] -= multiplier * values[upper];
          } else {
            dropped += multiplier * values[upper];
          }
        }
      }
      for (int entry = starts[row]; entry < starts[row + 1]; ++entry) {
        if (columns[entry] == row) m_diagonal[row] = entry;
        position[columns[entry]] = -1;
      }
      if (m_diagonal[row] < 0) {
        m_info = Eigen::NumericalIssue;
        return *this;
      }
      // Where moving the fill would leave a vanishing pivot, the row keeps the plain incomplete factor.
      double& pivot = values[m_diagonal[row]];
      if (std::abs(pivot - dropped) > kSmallestPivot * std::abs(pivot)) pivot -= dropped;
      if (!(std::abs(pivot) > 0.0) || !std::isfinite(pivot)) {
        m_info = Eigen::NumericalIssue;
        return *this;
      }
    }
    return *this;
  }

  Eigen::ComputationInfo info() const { return m_info; }

  /// Where the uses of the factors look for a cancel; null for nowhere.
  void SetProgress(const mhns::Progress* progress) { m_poll = st_CancelPoll(progress); }

  template <class Rhs>
  Eigen::VectorXd solve(const Rhs& b) const {
    m_poll.Step();
    Eigen::VectorXd x = b;
    if (m_info != Eigen::Success) return x;
    const int order = static_cast<int>(m_factors.rows());
    const int* starts = m_factors.outerIndexPtr();
    const int* columns = m_factors.innerIndexPtr();
    const double* values = m_factors.valuePtr();
    for (int row = 0; row < order; ++row) {
      double sum = x[row];
      for (int entry = starts[row]; entry < m_diagonal[row]; ++entry) sum -= values[entry] * x[columns[entry]];
      x[row] = sum;
    }
    for (int row = order - 1; row >= 0; --row) {
      double sum = x[row];
      for (int entry = m_diagonal[row] + 1; entry < starts[row + 1]; ++entry) sum -= values[entry] * x[columns[entry]];
      x[row] = sum / values[m_diagonal[row]];
    }
    return x;
  }

 private:
  Eigen::SparseMatrix<double, Eigen::RowMajor> m_factors;
  std::vector<int> m_diagonal;
  Eigen::ComputationInfo m_info = Eigen::Success;
  mutable st_CancelPoll m_poll;
};

using RowMatrix = Eigen::SparseMatrix<double, Eigen::RowMajor>;
/// The preconditioned GMRES, and whether it may give up before its limit and whether it did.
struct PreconditionedGmres : Eigen::GMRES<RowMatrix, st_ModifiedIncompleteLU> {
  bool mayGiveUp = true;
  bool gaveUp = false;
};

/// The preconditioned GMRES runs this many cycles at a time between looks at its progress.
constexpr int kCyclesBetweenLooks = 5;

/// It gives up when, at the rate at which its residual fell over the latter half of the iterations made, reaching the
/// tolerance would take more than this many times the iterations left: factors that stall it make it crawl from the
/// start, while those that help it keep up their rate.
constexpr double kHopelessShare = 2.0;

/// True when the residuals at the starts of the runs so far, as (iterations, residual), fall too slowly to reach
/// `target` within `maxIterations`.
bool st_IsHopeless(const std::vector<std::pair<int, double>>& residuals, double target, int maxIterations) {
  const auto [made, now] = residuals.back();
  const auto half = std::find_if(residuals.rbegin() + 1, residuals.rend(),
                                 [made](const std::pair<int, double>& at) { return 2 * at.first <= made; });
  if (half == residuals.rend() || half->first == 0 || !(now > target)) return false;
  const auto [then, before] = *half;
  if (!(now < before)) return true;
  const double needed = std::log(now / target) / (std::log(before / now) / (made - then));
  return needed > kHopelessShare * (maxIterations - made);
}

/// The preconditioned solve, run a few cycles at a time. Each run starts afresh where the one before ended, at the end
/// of a cycle, where a single long run starts afresh too, so the runs take the steps that a single run takes; each
/// stops at the same share of the first residual, whatever residual it starts from. Between runs the solve gives up
/// when its residual falls too slowly to reach the tolerance, and the caller then tries the plain method, which is
/// what a single run that ends at the limit leads to, only sooner.
bool st_Run(PreconditionedGmres& solver, const RowMatrix& matrix, double tolerance, int maxIterations,
            const Eigen::Map<const Eigen::VectorXd>& rightSide, Eigen::VectorXd& solution, int& iterations) {
  const auto residual = [&] { return solver.preconditioner().solve(rightSide - matrix * solution).norm(); };
  const double first = residual();
  std::vector<std::pair<int, double>> residuals = {{0, first}};
  const int cycles = kCyclesBetweenLooks * static_cast<int>(solver.get_restart());
  iterations = 0;
  while (true) {
    const double current = residuals.back().second;
    const int allowed = std::min(cycles, maxIterations - iterations);
    solver.setMaxIterations(allowed);
    solver.setTolerance(current > 0 ? tolerance * (first / current) : tolerance);
    const Eigen::VectorXd from = solution;
    solution = solver.solveWithGuess(rightSide, from);
    iterations += static_cast<int>(solver.iterations());
    if (solver.info() == Eigen::Success) return true;
    // A run that stops short of its limit without success ends a single run too; an iterate that is no longer finite
    // stays so.
    if (solver.info() != Eigen::NoConvergence || solver.iterations() < allowed || iterations >= maxIterations ||
        !solution.allFinite()) {
      return false;
    }
    residuals.emplace_back(iterations, residual());
    if (solver.mayGiveUp && st_IsHopeless(residuals, tolerance * first, maxIterations)) {
      solver.gaveUp = true;
      return false;
    }
  }
}

/// Solves from `solution` on in one run; false when the solver reports no success.
template <class Solver, class Matrix>
bool st_Run(Solver& solver, const Matrix&, double, int, const Eigen::Map<const Eigen::VectorXd>& rightSide,
            Eigen::VectorXd& solution, int& iterations) {
  const Eigen::VectorXd guess = solution;
  solution = solver.solveWithGuess(rightSide, guess);
  iterations = static_cast<int>(solver.iterations());
  return solver.info() == Eigen::Success;
}

template <class Solver, class Matrix>
int st_Iterate(Solver& solver, const Matrix& matrix, double tolerance, int maxIterations, const double* b, double* x,
               int& iterations) {
  const Eigen::Map<const Eigen::VectorXd> rightSide(b, matrix.rows());
  Eigen::Map<Eigen::VectorXd> unknowns(x, matrix.rows());
  const Eigen::VectorXd guess = unknowns;
  const double firstResidual = (rightSide - matrix * guess).norm();
  if (!std::isfinite(firstResidual)) return kSparseNotConverged;
  // GMRES answers a right side of zeros with zeros at once, but counts its limit as the iterations made.
  if (rightSide.norm() <= std::numeric_limits<double>::min()) {
    unknowns.setZero();
    iterations = 0;
    return kSparseConverged;
  }

  solver.setTolerance(tolerance);
  solver.setMaxIterations(maxIterations);
  solver.compute(matrix);
  Eigen::VectorXd solution = guess;
  const bool finished = st_Run(solver, matrix, tolerance, maxIterations, rightSide, solution, iterations);
  if (!solution.allFinite()) return kSparseNotConverged;

  // The check comes before the answer is written: a cancel that its product finds leaves the first guess in place.
  const double allowed =
      std::max(kResidualSlack * tolerance, kRoundingResidual) * std::max(firstResidual, rightSide.norm());
  const bool converged = finished && (rightSide - matrix * solution).norm() <= allowed;
  unknowns = solution;
  return converged ? kSparseConverged : kSparseNotConverged;
}

/// Checks the arguments, then solves with the operand that `makeOperand` builds from the caller's matrix.
template <class Solver, class MakeOperand>
int st_Solve(Solver& solver, const MakeOperand& makeOperand, double tolerance, int maxIterations, int order,
             const CsrMatrixView* matrix, const double* b, double* x, int* iterations) {
  if (b == nullptr || x == nullptr || order < 1) return kSparseBadArgument;
  if (iterations != nullptr) *iterations = 0;
  if (!st_IsWellFormed(matrix, order)) return kSparseBadMatrix;
  if (!(tolerance >= 0.0) || maxIterations < 1) return kSparseBadParameter;

  try {
    int made = 0;
    const int result = st_Iterate(solver, makeOperand(*matrix, order), tolerance, maxIterations, b, x, made);
    if (result == kSparseConverged && iterations != nullptr) *iterations = made;
    return result;
  } catch (const std::bad_alloc&) {
    return kSparseOutOfMemory;
  } catch (const st_SolveCancelled&) {
    return kSparseCancelled;
  }
}

/// The caller's matrix copied into Eigen's own rows, which an incomplete factorisation needs.
Eigen::SparseMatrix<double, Eigen::RowMajor> st_CopyMatrix(const CsrMatrixView& view, int order) {
  std::vector<Eigen::Triplet<double>> entries;
  entries.reserve(static_cast<std::size_t>(view.rowStarts[order] - view.rowStarts[0]));
  for (int row = 0; row < order; ++row) {
    for (int entry = view.rowStarts[row] - 1; entry < view.rowStarts[row + 1] - 1; ++entry) {
      entries.emplace_back(row, view.columns[entry] - 1, view.values[entry]);
    }
  }
  Eigen::SparseMatrix<double, Eigen::RowMajor> copy(order, order);
  copy.setFromTriplets(entries.begin(), entries.end());
  return copy;
}

/// The rows in reverse Cuthill-McKee order over the pattern of the matrix and its transpose: each connected part
/// from a node at the end of a longest search, the neighbours of a node taken by ascending count of neighbours, then
/// by row, and the whole list reversed. Factors in the order in which a scan lists its vertices can let the rows that
/// sum to zero, as those of an averaging system do, wear their pivots away; in this order, which keeps neighbours
/// near each other, they do not.
std::vector<int> st_ReverseCuthillMcKee(const RowMatrix& matrix) {
  const int order = static_cast<int>(matrix.rows());
  std::vector<std::vector<int>> neighbours(static_cast<std::size_t>(order));
  for (int row = 0; row < order; ++row) {
    for (RowMatrix::InnerIterator entry(matrix, row); entry; ++entry) {
      const int column = static_cast<int>(entry.col());
      if (column == row) continue;
      neighbours[row].push_back(column);
      neighbours[column].push_back(row);
    }
  }
  // Every list loses its repeats before any is ordered by the others' counts, which the repeats would inflate.
  for (std::vector<int>& around : neighbours) {
    std::ranges::sort(around);
    around.erase(std::unique(around.begin(), around.end()), around.end());
  }
  for (std::vector<int>& around : neighbours) {
    std::ranges::stable_sort(around, {}, [&](int node) { return neighbours[node].size(); });
  }

  // Each search fills `found` from its start on and gives the last node that it reached.
  std::vector<char> reached(static_cast<std::size_t>(order), 0);
  std::vector<int> found;
  found.reserve(static_cast<std::size_t>(order));
  const auto search = [&](int start) {
    const std::size_t first = found.size();
    found.push_back(start);
    reached[start] = 1;
    for (std::size_t next = first; next < found.size(); ++next) {
      for (const int neighbour : neighbours[found[next]]) {
        if (!reached[neighbour]) {
          reached[neighbour] = 1;
          found.push_back(neighbour);
        }
      }
    }
    return found.back();
  };
  const auto forget = [&](std::size_t from) {
    for (std::size_t k = from; k < found.size(); ++k) reached[found[k]] = 0;
    found.resize(from);
  };
  constexpr int kSearchesForAnEnd = 2;
  for (int start = 0; start < order; ++start) {
    if (reached[start]) continue;
    const std::size_t first = found.size();
    int end = start;
    for (int round = 0; round < kSearchesForAnEnd; ++round) {
      end = search(end);
      forget(first);
    }
    search(end);
  }
  std::ranges::reverse(found);
  return found;
}

/// The preconditioned solve of the rows and unknowns taken in reverse Cuthill-McKee order, written back in the
/// caller's order; false where it does not converge, with `x` left as it was.
/// @throws st_SolveCancelled, std::bad_alloc, with `x` left as it was.
bool st_SolveReordered(double tolerance, int maxIterations, const CsrMatrixView& view, int order, const double* b,
                       double* x, int* iterations, const Progress* progress) {
  const RowMatrix matrix = st_CopyMatrix(view, order);
  const std::vector<int> rows = st_ReverseCuthillMcKee(matrix);
  std::vector<int> place(static_cast<std::size_t>(order));
  for (int k = 0; k < order; ++k) place[rows[k]] = k;
  std::vector<Eigen::Triplet<double>> entries;
  entries.reserve(static_cast<std::size_t>(matrix.nonZeros()));
  for (int row = 0; row < order; ++row) {
    for (RowMatrix::InnerIterator entry(matrix, row); entry; ++entry) {
      entries.emplace_back(place[row], place[entry.col()], entry.value());
    }
  }
  RowMatrix reordered(order, order);
  reordered.setFromTriplets(entries.begin(), entries.end());
  std::vector<double> rightSide(static_cast<std::size_t>(order)), unknowns(static_cast<std::size_t>(order));
  for (int k = 0; k < order; ++k) {
    rightSide[k] = b[rows[k]];
    unknowns[k] = x[rows[k]];
  }
  PreconditionedGmres solver;
  solver.set_restart(std::min({kPreconditionedRestartLength, order, maxIterations}));
  solver.preconditioner().SetProgress(progress);
  int made = 0;
  if (st_Iterate(solver, reordered, tolerance, maxIterations, rightSide.data(), unknowns.data(), made) !=
      kSparseConverged) {
    return false;
  }
  for (int k = 0; k < order; ++k) x[rows[k]] = unknowns[k];
  if (iterations != nullptr) *iterations = made;
  return true;
}

}  // namespace

CsrMatrixView* g_MakeCsrMatrix(CsrMatrixView* view, const double* values, const int* columns, const int* rowStarts) {
  if (view != nullptr) *view = {values, columns, rowStarts};
  return view;
}

namespace {

int st_SolveByCG(double tolerance, int maxIterations, int order, const CsrMatrixView* matrix, const double* b,
                 double* x, int* iterations, const Progress* progress) {
  Eigen::ConjugateGradient<st_CsrOperator, Eigen::Lower | Eigen::Upper, Eigen::IdentityPreconditioner> solver;
  const auto upperHalf = [progress](const CsrMatrixView& view, int n) {
    return st_CsrOperator(view, n, st_CsrOperator::Storage::kUpperTriangle, progress);
  };
  return st_Solve(solver, upperHalf, tolerance, maxIterations, order, matrix, b, x, iterations);
}

int st_SolveByFGMRES(double tolerance, int maxIterations, int order, const CsrMatrixView* matrix, const double* b,
                     double* x, int* iterations, const Progress* progress) {
  // Without a preconditioner, the flexible method and the plain one are the same.
  Eigen::GMRES<st_CsrOperator, Eigen::IdentityPreconditioner> solver;
  solver.set_restart(std::min({kRestartLength, order, maxIterations}));
  const auto whole = [progress](const CsrMatrixView& view, int n) {
    return st_CsrOperator(view, n, st_CsrOperator::Storage::kFull, progress);
  };
  return st_Solve(solver, whole, tolerance, maxIterations, order, matrix, b, x, iterations);
}

int st_SolveByPreconditionedGMRES(double tolerance, int maxIterations, int order, const CsrMatrixView* matrix,
                                  const double* b, double* x, int* iterations, const Progress* progress) {
  PreconditionedGmres solver;
  solver.set_restart(std::min({kPreconditionedRestartLength, order, maxIterations}));
  solver.preconditioner().SetProgress(progress);
  std::vector<double> guess;
  if (x != nullptr && order > 0) guess.assign(x, x + order);
  const int result = st_Solve(solver, st_CopyMatrix, tolerance, maxIterations, order, matrix, b, x, iterations);
  if (result != kSparseNotConverged) return result;
  std::copy(guess.begin(), guess.end(), x);
  // Factors given up on in the caller's order are made again in an order that keeps neighbours together.
  if (solver.gaveUp) {
    try {
      if (st_SolveReordered(tolerance, maxIterations, *matrix, order, b, x, iterations, progress)) {
        return kSparseConverged;
      }
    } catch (const std::bad_alloc&) {
      // Without room for the reordered copy, the plain method below needs none.
    } catch (const st_SolveCancelled&) {
      return kSparseCancelled;
    }
  }
  // On meshes with slivers, such as those of implicit surfaces, the factors can stall the iterations, or let the
  // preconditioned residual hide a large true one. The plain method then starts again from the caller's guess.
  const int plain = st_SolveByFGMRES(tolerance, maxIterations, order, matrix, b, x, iterations, progress);
  if (plain == kSparseConverged || plain == kSparseCancelled || !solver.gaveUp) return plain;

  // A solve given up on may still have sped up before its limit. Where the plain method fails too, the preconditioned
  // one runs again to its limit without giving up, which takes the steps of one long run; if that fails as well, the
  // plain method's answer stands.
  const std::vector<double> plainAnswer(x, x + order);
  std::copy(guess.begin(), guess.end(), x);
  solver.mayGiveUp = false;
  const int patient = st_Solve(solver, st_CopyMatrix, tolerance, maxIterations, order, matrix, b, x, iterations);
  if (patient == kSparseConverged || patient == kSparseCancelled) return patient;
  std::copy(plainAnswer.begin(), plainAnswer.end(), x);
  return plain;
}

}  // namespace

int g_SolveSparseSymmetricByCG(double tolerance, int maxIterations, int order, const CsrMatrixView* matrix,
                               const double* b, double* x, int* iterations) {
  return st_SolveByCG(tolerance, maxIterations, order, matrix, b, x, iterations, nullptr);
}

int g_SolveSparseSymmetricByCG(double tolerance, int maxIterations, int order, const CsrMatrixView* matrix,
                               const double* b, double* x, int* iterations, const Progress& progress) {
  return st_SolveByCG(tolerance, maxIterations, order, matrix, b, x, iterations, &progress);
}

int g_SolveSparseByFGMRES(double tolerance, int maxIterations, int order, const CsrMatrixView* matrix, const double* b,
                          double* x, int* iterations) {
  return st_SolveByFGMRES(tolerance, maxIterations, order, matrix, b, x, iterations, nullptr);
}

int g_SolveSparseByFGMRES(double tolerance, int maxIterations, int order, const CsrMatrixView* matrix, const double* b,
                          double* x, int* iterations, const Progress& progress) {
  return st_SolveByFGMRES(tolerance, maxIterations, order, matrix, b, x, iterations, &progress);
}

int g_SolveSparseByPreconditionedGMRES(double tolerance, int maxIterations, int order, const CsrMatrixView* matrix,
                                       const double* b, double* x, int* iterations) {
  return st_SolveByPreconditionedGMRES(tolerance, maxIterations, order, matrix, b, x, iterations, nullptr);
}

int g_SolveSparseByPreconditionedGMRES(double tolerance, int maxIterations, int order, const CsrMatrixView* matrix,
                                       const double* b, double* x, int* iterations, const Progress& progress) {
  return st_SolveByPreconditionedGMRES(tolerance, maxIterations, order, matrix, b, x, iterations, &progress);
}

}  // namespace mhns
