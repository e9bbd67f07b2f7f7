#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "mh_polygon/MhNoiseDetection.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "mh_polygon/utility/QuadricStray.h"
#include "vector/hx.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
constexpr int kTermCount = 6;
constexpr size_t kMinVertexCount = kTermCount + 1;
constexpr double kShortestNormal = 1e-12;

using Terms = std::array<double, kTermCount>;

Terms st_TermsAt(const Vec3& p) { return {p.x * p.x, p.x * p.y, p.y * p.y, p.x, p.y, 1.0}; }

/// The centre and every vertex within two rings of it, ascending by index. A sorted list rather than a set: the fit
/// runs at every vertex of a mesh, and the nodes of a set cost more than the fit.
std::vector<MhwVertexP> st_CollectTwoRings(const MhwVertexP& centre) {
  std::vector<MhwVertexP> vertices = {centre};
  for (const MhwVertexP inner : centre.neighbours()) {
    vertices.push_back(inner);
    for (const MhwVertexP outer : inner.neighbours()) vertices.push_back(outer);
  }
  std::ranges::sort(vertices);
  const auto repeated = std::ranges::unique(vertices);
  vertices.erase(repeated.begin(), repeated.end());
  return vertices;
}

/// The points in the tangent frame of `centre`. Only the heights keep their unit: x and y are scaled into [-1, 1],
/// which leaves the residuals as they are and makes the equations equally well conditioned at any scale.
std::vector<Vec3> st_InTangentFrame(const MhwVertexP& centre, const std::vector<MhwVertexP>& vertices) {
  const Vec3 normal = centre.normal();
  Vec3 xAxis{}, yAxis{};
  hxCalcLocalAxisSystemFromNormalVector(kShortestNormal, normal, xAxis, yAxis);

  double radius = kShortestNormal;
  for (const MhwVertexP& vertex : vertices) radius = std::max(radius, Distance(vertex.point(), centre.point()));

  std::vector<Vec3> points;
  points.reserve(vertices.size());
  for (const MhwVertexP& vertex : vertices) {
    const Vec3 offset = vertex.point() - centre.point();
    points.push_back({Dot(offset, xAxis) / radius, Dot(offset, yAxis) / radius, Dot(offset, normal)});
  }
  return points;
}

long st_FitHeights(const std::vector<Vec3>& points, Terms& coefficients) {
  std::array<double, kTermCount * kTermCount> matrix{};
  Terms rightSide{};
  for (const Vec3& point : points) {
    const Terms terms = st_TermsAt(point);
    for (int row = 0; row < kTermCount; ++row) {
      for (int column = 0; column < kTermCount; ++column)
        matrix[row * kTermCount + column] += terms[row] * terms[column];
      rightSide[row] += terms[row] * point.z;
    }
  }
  return hxLEqGauss(kTermCount, 1, matrix.data(), rightSide.data(), coefficients.data());
}

}  // namespace

long g_CalcQuadricFittingError(tbx::TbmTriangleSet* mesh, int vertex, double* error) {
  return kLog.Guarded("g_CalcQuadricFittingError", kUnexpectedException, [&]() -> long {
    MH_VERIFY(error != nullptr);
    const MhwVertexP centre(mesh, vertex);
    if (!centre) return kLog.Error("GetAllEdgeFromVertex");
    const std::vector<MhwVertexP> vertices = st_CollectTwoRings(centre);
    if (vertices.size() < kMinVertexCount) return -1;

    const std::vector<Vec3> points = st_InTangentFrame(centre, vertices);
    Terms coefficients{};
    if (const long code = st_FitHeights(points, coefficients)) {
      kLog.FailedWith(code, "hxLEqGauss");
      return 10;
    }

    *error = 0.0;
    for (const Vec3& point : points) {
      const Terms terms = st_TermsAt(point);
      const double height = std::inner_product(terms.begin(), terms.end(), coefficients.begin(), 0.0);
      *error = std::max(*error, std::abs(height - point.z));
    }
    return 0;
  });
}

long CalcCentreStray(tbx::TbmTriangleSet* mesh, int vertex, double* stray) {
  MH_VERIFY(stray != nullptr);
  const MhwVertexP centre(mesh, vertex);
  if (!centre) return 1;
  std::vector<MhwVertexP> vertices = st_CollectTwoRings(centre);
  std::erase(vertices, centre);
  if (vertices.size() < kMinVertexCount) return -1;
  Terms coefficients{};
  if (st_FitHeights(st_InTangentFrame(centre, vertices), coefficients) != 0) return 10;
  // The centre is the frame's origin, where the function's height is its constant term.
  *stray = -coefficients[kTermCount - 1];
  return 0;
}

}  // namespace mhns
