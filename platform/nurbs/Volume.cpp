#include "nurbs/Volume.h"

#include "nurbs/BasisFunctions.h"
#include "nurbs/Checks.h"

using namespace nurbs;

_nv_volume::_nv_volume(std::array<nurbs::Basis, 3> bases, std::vector<Weighted> points)
    : m_bases(std::move(bases)), m_points(std::move(points)) {
  Require(m_points.size() == static_cast<size_t>(count(0)) * count(1) * count(2),
          "the control points do not fit the knots");
  RequireControlPoints(m_points);
}

std::array<Vec3, 4> _nv_volume::Evaluate(const Vec3& uvw) const {
  BasisValues u, v, w;
  m_bases[0].Evaluate(m_bases[0].range().Clamp(uvw.x), 1, u);
  m_bases[1].Evaluate(m_bases[1].range().Clamp(uvw.y), 1, v);
  m_bases[2].Evaluate(m_bases[2].range().Clamp(uvw.z), 1, w);

  Weighted sum, du, dv, dw;
  for (int k = 0; k < m_bases[2].order(); ++k) {
    for (int j = 0; j < m_bases[1].order(); ++j) {
      const Weighted* row = &m_points[(static_cast<size_t>(w.first + k) * count(1) + v.first + j) * count(0) + u.first];
      const Weighted value = Combine(u.derivative[0], row, m_bases[0].order());
      const double factor = v.derivative[0][j] * w.derivative[0][k];
      sum += factor * value;
      du += factor * Combine(u.derivative[1], row, m_bases[0].order());
      dv += v.derivative[1][j] * w.derivative[0][k] * value;
      dw += v.derivative[0][j] * w.derivative[1][k] * value;
    }
  }
  const Vec3 point = sum.point();
  const auto derivative = [&](const Weighted& d) { return (d.xyz() - point * d.w) / sum.w; };
  return {point, derivative(du), derivative(dv), derivative(dw)};
}

Surface _nv_volume::IsoSurface(int fixed, double t) const {
  Require(fixed >= 0 && fixed < 3, "there is no such direction");
  RequireFinite(t);
  const int first = (fixed + 1) % 3, second = (fixed + 2) % 3;
  const size_t strides[] = {1, static_cast<size_t>(count(0)), static_cast<size_t>(count(0)) * count(1)};
  BasisValues basis;
  m_bases[fixed].Evaluate(m_bases[fixed].range().Clamp(t), 0, basis);

  std::vector<Weighted> points;
  for (int i = 0; i < count(first); ++i) {
    for (int j = 0; j < count(second); ++j) {
      const Weighted* line = &m_points[basis.first * strides[fixed] + i * strides[first] + j * strides[second]];
      points.push_back(Combine(basis.derivative[0], line, m_bases[fixed].order(), strides[fixed]));
    }
  }
  return {m_bases[first], m_bases[second], std::move(points)};
}
