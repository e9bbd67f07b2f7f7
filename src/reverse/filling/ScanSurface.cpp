#include "reverse/filling/ScanSurface.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwVertexP.h"
#include "mh_util/MhVector.h"
#include "vector/hx.h"

namespace mhns::filling {
namespace {

/// A quadric height field has six coefficients; a few more vertices keep the fit from resting on a chance few.
constexpr std::size_t kLeastVertices = 10;
/// The reach widened to hold the nearest vertices lies just beyond the farthest of them, which then weighs a little.
constexpr double kWidening = 1.05;
/// Vertices whose normals turn by more than 60 degrees from that of the vertex nearest to the place are left out.
constexpr double kSameSide = 0.5;

}  // namespace

ScanFollowingSurface::ScanFollowingSurface(tbx::TbmTriangleSet* mesh, double reach) : m_reach(reach) {
  if (!mesh) return;
  const MhwMultiTriangle wrapped(mesh);
  for (const MhwVertexP vertex : wrapped.vertices()) {
    Vec3 point, normal;
    if (!vertex.GetPoint(point.data()) || !vertex.CalcNormal(normal.data(), true)) continue;
    m_tree.Add(point, m_points.size());
    m_points.push_back(point);
    m_normals.push_back(normal);
  }
  m_tree.Build();
}

double ScanFollowingSurface::eval(double x, double y, double z) const {
  const Vec3 at{x, y, z};
  std::vector<KdTree::Record> near = m_tree.SearchInRadius(at, m_reach);
  double reach = m_reach;
  if (near.size() < kLeastVertices) {
    near.clear();
    double farthest = 0.0;
    for (const KdTree::Neighbour& neighbour : m_tree.SearchNearest(at, kLeastVertices)) {
      near.push_back(neighbour.record);
      farthest = std::max(farthest, neighbour.squaredDistance);
    }
    reach = kWidening * std::sqrt(farthest);
  }
  if (near.empty() || !(reach > 0.0)) return 0.0;
  // Across a sharp edge of the scan the vertices beyond it belong to another surface.
  const std::vector<KdTree::Neighbour> nearest = m_tree.SearchNearest(at, 1);
  const Vec3 side = m_normals[nearest.front().record.index];
  std::erase_if(near, [&](const KdTree::Record& record) { return Dot(m_normals[record.index], side) < kSameSide; });

  // The frame: the weighed centre of the vertices and the plane of their weighed normals.
  std::vector<double> weights(near.size());
  Vec3 origin{0, 0, 0}, normal{0, 0, 0};
  double total = 0.0;
  for (std::size_t i = 0; i < near.size(); ++i) {
    const double share = 1.0 - SquaredDistance(near[i].point, at) / (reach * reach);
    weights[i] = share > 0.0 ? share * share * share * share : 0.0;
    origin = origin + weights[i] * near[i].point;
    normal = normal + weights[i] * m_normals[near[i].index];
    total += weights[i];
  }
  if (!(total > 0.0) || !(Length(normal) > 0.0)) return 0.0;
  origin = origin / total;
  normal = normal / Length(normal);
  Vec3 first = std::fabs(normal.x) < 0.9 ? Cross(normal, Vec3{1, 0, 0}) : Cross(normal, Vec3{0, 1, 0});
  first = first / Length(first);
  const Vec3 second = Cross(normal, first);

  // h = a s² + b s t + c t² + d s + e t + f by weighed least squares.
  std::array<double, 36> normalMatrix{};
  std::array<double, 6> rightSide{}, coefficients{};
  for (std::size_t i = 0; i < near.size(); ++i) {
    if (weights[i] == 0.0) continue;
    const Vec3 offset = near[i].point - origin;
    const double s = Dot(offset, first), t = Dot(offset, second), h = Dot(offset, normal);
    const double terms[6] = {s * s, s * t, t * t, s, t, 1.0};
    for (int row = 0; row < 6; ++row) {
      rightSide[row] += weights[i] * terms[row] * h;
      for (int column = 0; column < 6; ++column)
        normalMatrix[6 * row + column] += weights[i] * terms[row] * terms[column];
    }
  }
  const Vec3 offset = at - origin;
  const double s = Dot(offset, first), t = Dot(offset, second), h = Dot(offset, normal);
  // Vertices all on one line leave the quadric open: the plane of the normals stands in.
  if (hxLEqGauss(6, 1, normalMatrix.data(), rightSide.data(), coefficients.data()) != 0) return -h;
  const auto& [a, b, c, d, e, f] = coefficients;
  const double height = a * s * s + b * s * t + c * t * t + d * s + e * t + f;
  const double slopeS = 2.0 * a * s + b * t + d, slopeT = b * s + 2.0 * c * t + e;
  return -(h - height) / std::sqrt(1.0 + slopeS * slopeS + slopeT * slopeT);
}

}  // namespace mhns::filling
