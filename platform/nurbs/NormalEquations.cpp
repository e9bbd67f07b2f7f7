#include "nurbs/NormalEquations.h"

#include <Eigen/SparseCholesky>
#include <numeric>

#include "nurbs/BasisFunctions.h"
#include "nurbs/Checks.h"

namespace nurbs {

NormalEquations::NormalEquations(const Basis& u, const Basis& v) : NormalEquations(Integrate(u), Integrate(v)) {}

NormalEquations::NormalEquations(const Basis& curve) : NormalEquations(Integrate(curve), Gram()) {}

NormalEquations::NormalEquations(Gram u, Gram v)
    : m_u(std::move(u)),
      m_v(std::move(v)),
      m_stencils(stencilSize() * m_u.count * m_v.count, 0.0),
      m_rightSides(static_cast<size_t>(m_u.count) * m_v.count, Vec3{}),
      m_tiedTo(m_rightSides.size()) {
  std::iota(m_tiedTo.begin(), m_tiedTo.end(), 0);
}

NormalEquations::Gram NormalEquations::Integrate(const Basis& basis) {
  Gram gram = {basis.order(), basis.count()};
  for (std::vector<double>& band : gram.bands) band.assign(static_cast<size_t>(gram.count) * gram.width(), 0.0);
  const std::vector<double> breaks = basis.Breaks();
  for (size_t span = 1; span < breaks.size(); ++span) {
    const Interval range = {breaks[span - 1], breaks[span]};
    for (const auto& [fraction, weight] : kGaussNodes) {
      BasisValues values;
      basis.Evaluate(range.At(fraction), 2, values);
      for (int k = 0; k < 3; ++k) {
        for (int a = 0; a < gram.order; ++a) {
          double* row = &gram.bands[k][static_cast<size_t>(values.first + a) * gram.width() + gram.order - 1 - a];
          const double factor = weight * range.length() * values.derivative[k][a];
          for (int b = 0; b < gram.order; ++b) row[b] += factor * values.derivative[k][b];
        }
      }
    }
  }
  return gram;
}

void NormalEquations::Add(int firstU, int firstV, const double* factors, const Vec3& target, double weight) {
  for (int i = 0; i < m_u.order; ++i) {
    for (int j = 0; j < m_v.order; ++j) {
      const size_t point = static_cast<size_t>(firstU + i) * m_v.count + firstV + j;
      const double factor = weight * factors[i * m_v.order + j];
      m_rightSides[point] += factor * target;
      double* stencil = &m_stencils[point * stencilSize() + (m_u.order - 1 - i) * m_v.width() + m_v.order - 1 - j];
      for (int k = 0; k < m_u.order; ++k) {
        for (int l = 0; l < m_v.order; ++l) stencil[k * m_v.width() + l] += factor * factors[k * m_v.order + l];
      }
    }
  }
}

void NormalEquations::AddEnergy(int derivativeU, int derivativeV, double weight) {
  double* entry = m_stencils.data();
  for (size_t i = 0; i < static_cast<size_t>(m_u.count); ++i) {
    for (size_t j = 0; j < static_cast<size_t>(m_v.count); ++j) {
      for (int k = 0; k < m_u.width(); ++k) {
        const double factor = weight * m_u.bands[derivativeU][i * m_u.width() + k];
        for (int l = 0; l < m_v.width(); ++l) *entry++ += factor * m_v.bands[derivativeV][j * m_v.width() + l];
      }
    }
  }
}

void NormalEquations::Fix(int point, const Vec3& value) { m_fixed.emplace_back(point, value); }

int NormalEquations::Representative(int point) const {
  while (m_tiedTo[point] != point) point = m_tiedTo[point];
  return point;
}

void NormalEquations::Tie(int a, int b) {
  const int first = Representative(a), second = Representative(b);
  m_tiedTo[std::max(first, second)] = std::min(first, second);
}

std::vector<Vec3> NormalEquations::Solve() const {
  constexpr int kFixed = -1;
  const int count = static_cast<int>(m_rightSides.size());
  std::vector<Vec3> solution(count, Vec3{});
  std::vector<int> unknownOf(count, 0);
  for (const auto& [point, value] : m_fixed) {
    unknownOf[point] = kFixed;
    solution[point] = value;
  }
  int unknowns = 0;
  for (int point = 0; point < count; ++point) {
    if (unknownOf[point] != kFixed)
      unknownOf[point] = m_tiedTo[point] == point ? unknowns++ : unknownOf[m_tiedTo[point]];
  }

  std::vector<Eigen::Triplet<double>> lowerEntries;
  Eigen::MatrixXd rightSides = Eigen::MatrixXd::Zero(unknowns, 3);
  for (int point = 0; point < count; ++point) {
    const int row = unknownOf[point];
    if (row == kFixed) continue;
    Vec3 rightSide = m_rightSides[point];
    const double* entry = &m_stencils[point * stencilSize()];
    for (int k = 1 - m_u.order; k < m_u.order; ++k) {
      for (int l = 1 - m_v.order; l < m_v.order; ++l, ++entry) {
        if (*entry == 0.0) continue;  // also all that would lie outside the net
        const int other = point + k * m_v.count + l;
        if (unknownOf[other] == kFixed) {
          rightSide -= *entry * solution[other];
        } else if (unknownOf[other] <= row) {
          lowerEntries.emplace_back(row, unknownOf[other], *entry);
        }
      }
    }
    for (int axis = 0; axis < 3; ++axis) rightSides(row, axis) += rightSide[axis];
  }

  Eigen::SparseMatrix<double> matrix(unknowns, unknowns);
  matrix.setFromTriplets(lowerEntries.begin(), lowerEntries.end());
  const Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> factors(matrix);
  Require(factors.info() == Eigen::Success, "the fit is not determined", kDegenerate);
  const Eigen::MatrixXd values = factors.solve(rightSides);
  Require(values.allFinite(), "the fit is not determined", kDegenerate);
  for (int point = 0; point < count; ++point) {
    const int row = unknownOf[point];
    if (row != kFixed) solution[point] = {values(row, 0), values(row, 1), values(row, 2)};
  }
  return solution;
}

}  // namespace nurbs
