#pragma once

#include <span>
#include <vector>

#include "nurbs/Basis.h"

namespace nurbs {

/// A least-squares problem whose unknowns are the points of a control net. A curve is a net of one column.
/// Only points that share a span are coupled, so the matrix is kept as a stencil for each point.
class NormalEquations {
 public:
  NormalEquations(const Basis& u, const Basis& v);
  explicit NormalEquations(const Basis& curve);

  /// Asks that the sum of `factors` times the points of the span whose first point is (firstU, firstV) be `target`.
  /// There are order(u) x order(v) factors, v fastest.
  void Add(int firstU, int firstV, const double* factors, const Vec3& target, double weight);

  /// Adds weight x the integral of the squared partial derivative of the given orders.
  void AddEnergy(int derivativeU, int derivativeV, double weight);

  void Fix(int point, const Vec3& value);
  /// Makes two points one unknown.
  void Tie(int a, int b);

  /// @throws Error (kDegenerate) when the points are not determined.
  std::vector<Vec3> Solve() const;

 private:
  /// The integrals of the products of derivatives of one direction's basis functions, as a band.
  struct Gram {
    int order = 1, count = 1;
    std::vector<double> bands[3] = {{1.0}, {0.0}, {0.0}};

    int width() const { return 2 * order - 1; }
  };

  NormalEquations(Gram u, Gram v);
  static Gram Integrate(const Basis& basis);
  size_t stencilSize() const { return static_cast<size_t>(m_u.width()) * m_v.width(); }
  int Representative(int point) const;

  Gram m_u, m_v;
  std::vector<double> m_stencils;
  std::vector<Vec3> m_rightSides;
  std::vector<int> m_tiedTo;
  std::vector<std::pair<int, Vec3>> m_fixed;
};

}  // namespace nurbs
