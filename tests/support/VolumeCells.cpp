#include "support/VolumeCells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace mhtest {
namespace {

/// The Gauss-Legendre nodes on [-1, 1], by Newton's method on the Legendre polynomial.
std::vector<double> GaussNodes(int count) {
  std::vector<double> nodes;
  for (int i = 1; i <= count; ++i) {
    double x = std::cos(std::numbers::pi * (i - 0.25) / (count + 0.5));
    for (int iteration = 0; iteration < 100; ++iteration) {
      double p0 = 1.0, p1 = x;
      for (int n = 2; n <= count; ++n) {
        const double p2 = ((2.0 * n - 1.0) * x * p1 - (n - 1.0) * p0) / n;
        p0 = p1;
        p1 = p2;
      }
      const double derivative = count * (x * p1 - p0) / (x * x - 1.0);
      const double step = p1 / derivative;
      x -= step;
      if (std::abs(step) < 1e-15) break;
    }
    nodes.push_back(x);
  }
  return nodes;
}

/// The Legendre weights that belong to the nodes.
double GaussWeight(int count, double x) {
  double p0 = 1.0, p1 = x;
  for (int n = 2; n <= count; ++n) {
    const double p2 = ((2.0 * n - 1.0) * x * p1 - (n - 1.0) * p0) / n;
    p0 = p1;
    p1 = p2;
  }
  const double derivative = count * (x * p1 - p0) / (x * x - 1.0);
  return 2.0 / ((1.0 - x * x) * derivative * derivative);
}

struct QuadraturePoint {
  double parameter, weight;
};

/// The Gauss points of every span of a basis, as parameters, with their weights over the span.
std::vector<QuadraturePoint> SpanPoints(const nurbs::Basis& basis) {
  const std::vector<double> nodes = GaussNodes(basis.order());
  std::vector<QuadraturePoint> points;
  const std::vector<double>& knots = basis.knots();
  for (std::size_t k = 0; k + 1 < knots.size(); ++k) {
    if (knots[k + 1] <= knots[k]) continue;
    const double half = 0.5 * (knots[k + 1] - knots[k]);
    for (const double node : nodes)
      points.push_back({knots[k] + (node + 1.0) * half, half * GaussWeight(basis.order(), node)});
  }
  return points;
}

}  // namespace

_nv_volume MappedCell(const std::function<Vec3(const Vec3&)>& map, std::array<int, 3> orders,
                      std::array<int, 3> counts) {
  std::array<nurbs::Basis, 3> bases;
  for (int d = 0; d < 3; ++d) {
    std::vector<double> breaks;
    const int spans = counts[d] - orders[d] + 1;
    for (int k = 0; k <= spans; ++k) breaks.push_back(static_cast<double>(k) / spans);
    bases[d] = nurbs::Basis::FromBreaks(orders[d], breaks);
  }
  std::vector<nurbs::Weighted> points;
  for (int k = 0; k < counts[2]; ++k) {
    for (int j = 0; j < counts[1]; ++j) {
      for (int i = 0; i < counts[0]; ++i) {
        const Vec3 uvw = {bases[0].Greville(i), bases[1].Greville(j), bases[2].Greville(k)};
        points.push_back(nurbs::Weighted::From(map(uvw)));
      }
    }
  }
  return {std::move(bases), std::move(points)};
}

_nv_volume BoxCell(const Vec3& low, const Vec3& high, std::array<int, 3> orders, std::array<int, 3> counts) {
  return MappedCell(
      [&](const Vec3& uvw) {
        return Vec3{low.x + uvw.x * (high.x - low.x), low.y + uvw.y * (high.y - low.y),
                    low.z + uvw.z * (high.z - low.z)};
      },
      orders, counts);
}

JacobianRecord MeasureJacobian(const _nv_volume& volume) {
  JacobianRecord record;
  record.leastDeterminant = std::numeric_limits<double>::infinity();
  const std::vector<QuadraturePoint> us = SpanPoints(volume.basis(0)), vs = SpanPoints(volume.basis(1)),
                                     ws = SpanPoints(volume.basis(2));
  for (const auto& [u, uWeight] : us) {
    for (const auto& [v, vWeight] : vs) {
      for (const auto& [w, wWeight] : ws) {
        const std::array<Vec3, 4> vectors = volume.Evaluate({u, v, w});
        const double determinant = Dot(vectors[1], Cross(vectors[2], vectors[3]));
        const double lengths = Length(vectors[1]) * Length(vectors[2]) * Length(vectors[3]);
        record.leastDeterminant = std::min(record.leastDeterminant, determinant);
        record.leastScaled = std::min(record.leastScaled, lengths > 0.0 ? determinant / lengths : 0.0);
        record.volume += uWeight * vWeight * wWeight * determinant;
        ++record.points;
      }
    }
  }
  return record;
}

}  // namespace mhtest
