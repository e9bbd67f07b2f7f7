#pragma once

// Solves the field's system in time that grows with its size, not faster: conjugate gradients, preconditioned by
// Gauss-Seidel sweeps and an exact solve on aggregates of neighbouring points.

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <complex>
#include <cstdint>
#include <vector>

namespace quadfield {

class TwoLevelSolver {
 public:
  using Complex = std::complex<double>;
  using Matrix = Eigen::SparseMatrix<Complex>;
  using Vector = Eigen::VectorXcd;

  /// `system` is Hermitian and positive definite, with both halves stored; it must outlive this object.
  /// @return false when the coarse system cannot be factorised.
  bool Compute(const Matrix& system);

  /// Solves system x = b from `x` until the residual falls below `tolerance` times that of b.
  /// @return false when it diverges or does not get there.
  bool Solve(const Vector& b, Vector& x, double tolerance) const;

  /// The aggregates: the coarse system, solved exactly, and the moves between the levels. A coarse value stands
  /// for a field that is constant along the surface over its aggregate.
  Eigen::Index coarseSize() const { return m_coarseSize; }
  Vector Restrict(const Vector& fine) const;
  Vector Prolong(const Vector& coarse) const;
  Vector SolveCoarse(const Vector& coarse) const { return m_coarse.solve(coarse); }

 private:
  void Precondition(const Vector& residual, Vector& x) const;
  void Sweep(const Vector& b, Vector& x, bool forwards) const;

  const Matrix* m_system = nullptr;
  std::vector<std::int32_t> m_aggregate;
  std::vector<Complex> m_phase;
  Eigen::Index m_coarseSize = 0;
  Eigen::SimplicialLDLT<Matrix> m_coarse;
  Eigen::VectorXd m_inverseDiagonal;  ///< The diagonal of a Hermitian matrix is real.
};

}  // namespace quadfield
