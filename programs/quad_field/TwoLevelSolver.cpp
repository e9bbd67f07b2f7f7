#include "TwoLevelSolver.h"

#include <cmath>

namespace quadfield {
namespace {

/// Enough for any system of this kind that converges at all: the aggregates keep the count nearly independent of the
/// size of the mesh.
constexpr int kMaxIterations = 1000;

}  // namespace

bool TwoLevelSolver::Compute(const Matrix& system) {
  m_system = &system;
  const Eigen::Index n = system.cols();
  m_aggregate.assign(n, -1);
  m_phase.assign(n, Complex(1));
  m_inverseDiagonal = system.diagonal().real().cwiseInverse();

  // The direction of the field carried from column i to row j, as a smooth field carries it: the phase of -K(j, i).
  const auto carried = [](const Complex& entry) { return -entry / std::abs(entry); };

  // A point whose neighbours are all free starts an aggregate with them; the points left over join the neighbour that
  // is most strongly tied to them.
  std::int32_t count = 0;
  for (Eigen::Index i = 0; i < n; ++i) {
    if (m_aggregate[i] >= 0) continue;
    bool free = true;
    for (Matrix::InnerIterator it(system, i); it && free; ++it) free = it.row() == i || m_aggregate[it.row()] < 0;
    if (!free) continue;
    m_aggregate[i] = count;
    for (Matrix::InnerIterator it(system, i); it; ++it) {
      if (it.row() == i || it.value() == Complex(0)) continue;
      m_aggregate[it.row()] = count;
      m_phase[it.row()] = carried(it.value());
    }
    ++count;
  }
  for (Eigen::Index i = 0; i < n; ++i) {
    if (m_aggregate[i] >= 0) continue;
    Eigen::Index strongest = -1;
    Complex tie = 0;
    for (Matrix::InnerIterator it(system, i); it; ++it) {
      if (it.row() == i || m_aggregate[it.row()] < 0 || std::abs(it.value()) <= std::abs(tie)) continue;
      strongest = it.row();
      tie = it.value();
    }
    if (strongest < 0) {  // No neighbour at all: an aggregate of its own.
      m_aggregate[i] = count++;
      continue;
    }
    m_aggregate[i] = m_aggregate[strongest];
    m_phase[i] = m_phase[strongest] * carried(std::conj(tie));
  }
  m_coarseSize = count;

  std::vector<Eigen::Triplet<Complex>> entries;
  entries.reserve(static_cast<std::size_t>(system.nonZeros()));
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Matrix::InnerIterator it(system, i); it; ++it) {
      const Eigen::Index j = it.row();
      entries.emplace_back(m_aggregate[j], m_aggregate[i], std::conj(m_phase[j]) * it.value() * m_phase[i]);
    }
  }
  Matrix coarse(count, count);
  coarse.setFromTriplets(entries.begin(), entries.end());
  m_coarse.compute(coarse);
  return m_coarse.info() == Eigen::Success;
}

TwoLevelSolver::Vector TwoLevelSolver::Restrict(const Vector& fine) const {
  Vector coarse = Vector::Zero(m_coarseSize);
  for (Eigen::Index i = 0; i < fine.size(); ++i) coarse[m_aggregate[i]] += std::conj(m_phase[i]) * fine[i];
  return coarse;
}

TwoLevelSolver::Vector TwoLevelSolver::Prolong(const Vector& coarse) const {
  Vector fine(static_cast<Eigen::Index>(m_aggregate.size()));
  for (Eigen::Index i = 0; i < fine.size(); ++i) fine[i] = m_phase[i] * coarse[m_aggregate[i]];
  return fine;
}

void TwoLevelSolver::Sweep(const Vector& b, Vector& x, bool forwards) const {
  const Eigen::Index n = b.size();
  for (Eigen::Index step = 0; step < n; ++step) {
    const Eigen::Index i = forwards ? step : n - 1 - step;
    Complex sum = b[i];
    // Row i is the conjugate of column i.
    for (Matrix::InnerIterator it(*m_system, i); it; ++it) {
      if (it.row() != i) sum -= std::conj(it.value()) * x[it.row()];
    }
    x[i] = sum * m_inverseDiagonal[i];
  }
}

void TwoLevelSolver::Precondition(const Vector& residual, Vector& x) const {
  x.setZero(residual.size());
  Sweep(residual, x, true);
  const Vector left = residual - *m_system * x;
  x += Prolong(SolveCoarse(Restrict(left)));
  Sweep(residual, x, false);
}

bool TwoLevelSolver::Solve(const Vector& b, Vector& x, double tolerance) const {
  const double target = tolerance * b.norm();
  if (x.size() != b.size()) x = Vector::Zero(b.size());
  Vector residual = b - *m_system * x;
  if (residual.norm() <= target) return true;
  Vector preconditioned, direction, product;
  Precondition(residual, preconditioned);
  direction = preconditioned;
  double agreement = residual.dot(preconditioned).real();
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    product = *m_system * direction;
    const double curvature = direction.dot(product).real();
    if (!(curvature > 0)) return false;
    const double step = agreement / curvature;
    x += step * direction;
    residual -= step * product;
    const double left = residual.norm();
    if (!std::isfinite(left)) return false;
    if (left <= target) return true;
    Precondition(residual, preconditioned);
    const double next = residual.dot(preconditioned).real();
    direction = preconditioned + (next / agreement) * direction;
    agreement = next;
  }
  return false;
}

}  // namespace quadfield
