#include "mh_polygon/mesh/MeshNumerics.h"

#include <algorithm>
#include <cfloat>
#include <span>

#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// The range of a parameter on a segment, with room for rounding.
constexpr double kFirstParameter = -1e-9f;
constexpr double kLastParameter = 1.000000001;
constexpr double kZeroDiagonal = 1e-32;

}  // namespace

MhwEdgeP st_GetEdgeP(const MhwVertexP& from, const MhwVertexP& to) {
  return kLog.Assert(from.IsValid()) ? from.EdgeTo(to) : MhwEdgeP();
}

MhwVertexP st_GetOppositeVertex(const MhwTriangleP& triangle, const MhwEdgeP& edge) {
  if (!kLog.Assert(triangle.IsValid())) return {};
  const int side = triangle.SideOf(edge);
  return side < 0 ? MhwVertexP() : triangle.vertices()[(side + 2) % 3];
}

double st_CalcDistanceToSegment(const double* point, const double* start, const double* direction, double* foot,
                                double* parameter, bool* inRange) {
  if (inRange) *inRange = false;
  if (!kLog.Assert(point && start && direction && foot)) return 0.0;

  const Vec3 along = Vec3::From(direction);
  const double squaredLength = SquaredLength(along);
  if (!(squaredLength > mhns::kZeroSquaredSide)) return 0.0;

  const double t = Dot(Vec3::From(point) - Vec3::From(start), along) / squaredLength;
  if (parameter) *parameter = t;
  if (!(t >= kFirstParameter && t <= kLastParameter)) return 0.0;

  const Vec3 projected = Vec3::From(start) + t * along;
  const double distance = Distance(projected, Vec3::From(point));
  projected.CopyTo(foot);
  if (inRange) *inRange = true;
  return distance;
}

int st_ApplyJacobiPreconditioner(int order, const double* diagonal, const double* in, double* out) {
  for (int i = 0; i < order; ++i) out[i] = std::abs(diagonal[i]) < kZeroDiagonal ? in[i] : in[i] / diagonal[i];
  return 0;
}

int st_CalcMatrixNorm(int rows, int columns, const double* matrix, unsigned mode, double* norm) {
  if (rows < 0 || columns < 0 || !matrix || !norm) return 1;
  const std::span entries(matrix, static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  double total = 0.0;
  switch (mode) {
    case kLargestEntryNorm:
      for (const double entry : entries) total = std::max(total, std::abs(entry));
      break;
    case kEntrySumNorm:
      for (const double entry : entries) total += std::abs(entry);
      break;
    case kFrobeniusNorm:
      for (const double entry : entries) total += entry * entry;
      total = std::sqrt(total);
      break;
    default: return 2;
  }
  *norm = total;
  return 0;
}

namespace mhns {

double g_CalcSignedTetrahedronVolume(const MhwTriangleP& triangle, const double* reference) {
  if (!kLog.Assert(triangle.IsValid() && reference)) return 0.0;
  const auto [p0, p1, p2] = triangle.points();
  return Dot(p0 - Vec3::From(reference), Cross(p1 - p0, p2 - p0)) / 6.0;
}

void g_CalcMinMaxBoxOfVertices(const std::vector<MhwVertexP>& vertices, float* box) {
  if (!kLog.Assert(box != nullptr)) return;
  Box3 bounds{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
  for (const MhwVertexP& vertex : vertices) {
    kLog.Assert(vertex.IsValid());
    bounds.Add(vertex.point());
  }
  bounds.min.CopyTo(box);
  bounds.max.CopyTo(box + 3);
}

}  // namespace mhns
