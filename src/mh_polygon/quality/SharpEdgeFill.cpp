#include "mh_polygon/quality/SharpEdgeFill.h"

#include <algorithm>
#include <cmath>

#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_polygon/quality/FanEdits.h"
#include "mh_polygon/quality/Holes.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/COvDelaunay.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"

namespace mhns::quality {
namespace {

constexpr LogSource kLog(kModule);

using Triangles = std::set<MhwTriangleP>;
using Corners = std::array<MhwVertexP, 3>;

/// The first triangle of the edge that is, or is not, in the set; empty when there is none.
MhwTriangleP st_TriangleOf(const MhwEdgeP& edge, const Triangles& triangles, bool inside) {
  for (const MhwTriangleP triangle : edge.triangles()) {
    if (triangles.contains(triangle) == inside) return triangle;
  }
  return {};
}

// ---- A curved patch ----

/// Surrounds the hole with the triangles on its rim, each turned about the middle of its rim edge to point outwards.
/// The patch so continues the slope that the surface had inside. @return the copies of the rim; none on failure.
std::vector<MhwEdgeP> st_AddFins(ScratchHole& scratch, const std::vector<MhwEdgeP>& rim, const Triangles& triangles) {
  std::vector<MhwEdgeP> copies;
  for (const MhwEdgeP& edge : rim) {
    const MhwTriangleP inner = st_TriangleOf(edge, triangles, true);
    const Vec3 middle = RoundedToFloat(edge.centre());
    Corners fin = inner.vertices();
    for (MhwVertexP& corner : fin) {
      corner = edge.Contains(corner) ? scratch.CopyOf(edge.GetAnotherVertex(corner))
                                     : scratch.mesh().AddPoint(middle - RoundedToFloat(corner.point() - middle));
    }
    scratch.mesh().AddTriangle(fin);
    if (!kLog.Assert(copies.emplace_back(scratch.CopyOf(edge)).IsFree())) return {};
  }
  return copies;
}

// ---- A planar patch ----

/// Coordinates in the plane of a unit normal, by one turn about the y axis and one about the x axis.
class PlaneFrame {
 public:
  explicit PlaneFrame(const Vec3& normal) {
    const auto [cosY, sinY] = TurnOf(normal.x, normal.z);
    const auto [cosX, sinX] = TurnOf(-normal.y, cosY * normal.z + sinY * normal.x);
    m_x = {cosY, 0, -sinY};
    m_y = {sinX * sinY, cosX, sinX * cosY};
  }

  Vec2 Project(const Vec3& offset) const { return {Dot(offset, m_x), Dot(offset, m_y)}; }

 private:
  /// The cosine and the sine of a slope.
  static std::pair<double, double> TurnOf(double rise, double run) {
    if (std::abs(run) <= kZeroLengthAsFloat) return {0, 1};
    const double tangent = rise / run;
    const double cosine = 1 / std::sqrt(1 + tangent * tangent);
    return {cosine, tangent * cosine};
  }

  Vec3 m_x, m_y;
};

/// Empty when the loop, seen along the normal, crosses or touches itself.
std::vector<Corners> st_TriangulateInPlane(const std::vector<MhwVertexP>& loop, const Vec3& normal) {
  COvDelaunay::triangulateio polygon, result;
  g_InitDelaunay(&polygon);
  g_InitDelaunay(&result);
  const ScopeExit release([&] {
    g_FreeDelaunay(&polygon);
    g_FreeDelaunay(&result);
  });

  const PlaneFrame frame(normal);
  const int count = polygon.pointCount = polygon.segmentCount = static_cast<int>(loop.size());
  polygon.points = new double[2 * loop.size()];
  polygon.segments = new int[2 * loop.size()];
  for (int i = 0; i < count; ++i) {
    std::copy_n(frame.Project(loop[i].point() - loop[0].point()).data(), 2, polygon.points + 2 * i);
    polygon.segments[2 * i] = i;
    polygon.segments[2 * i + 1] = (i + 1) % count;
  }

  COvDelaunay triangulator;
  triangulator.m_suppressBoundaryMarkers = true;
  try {
    triangulator.triangulate("", &polygon, &result, nullptr);
  } catch (COvDelaunay::EDelaunayError error) {
    if (error != COvDelaunay::DUPLICATE_POINT) throw;
    return {};
  }
  // Any other number of triangles would leave a gap in the loop.
  if (result.pointCount != count || result.triangleCount != count - 2) return {};

  std::vector<Corners> triangles(result.triangleCount);
  const int* position = result.triangles;
  for (Corners& corners : triangles) {
    for (MhwVertexP& corner : corners) corner = loop[*position++];
  }
  return triangles;
}

/// Whether the patch is wound against the mesh beyond its border or, where the mesh ends all round, against what it
/// replaces.
bool st_IsReversed(const std::vector<Corners>& patch, const std::set<MhwEdgeP>& border, const Triangles& replaced) {
  std::optional<bool> isAgainstReplaced;
  for (const Corners& corners : patch) {
    for (int k = 0; k < 3; ++k) {
      const MhwVertexP &from = corners[k], &to = corners[(k + 1) % 3];
      const MhwEdgeP side = from.EdgeTo(to);
      if (!border.contains(side)) continue;
      if (const MhwTriangleP outer = st_TriangleOf(side, replaced, false)) return RunsFromTo(outer, from, to);
      if (!isAgainstReplaced) isAgainstReplaced = RunsFromTo(side.triangles().front(), to, from);
    }
  }
  return isAgainstReplaced.value_or(false);
}

}  // namespace

bool AddPatchOver(MhPDQ& quality, const Triangles& triangles, bool markDeviation) {
  const std::set<MhwEdgeP> border = BorderOf(triangles);
  const std::optional<EdgeLoop> rim = OrderAsLoop(border, 1);
  if (!rim) return false;

  ScratchHole scratch(quality.mesh());
  std::vector<MhwEdgeP> hole = st_AddFins(scratch, rim->edges, triangles);
  const MhPDQ::Settings& settings = quality.settings();
  Triangles patch;
  if (hole.empty() ||
      !scratch.mesh().FillHole(hole, true, kDefaultFillThreads, false, &patch, false, 0, 0, nullptr,
                               180 - settings.sharpEdgeAngle, settings.freeEdgeRepairHasValue3,
                               settings.freeEdgeRepairValue3) ||
      scratch.HasWelds()) {
    return false;
  }

  // Only the rim may have three triangles, and only until the old ones go.
  const auto collides = [&](const MhwEdgeP& side) { return side.IsComplex() && !border.contains(side); };
  std::vector<MhwTriangleP> added;
  ScopeExit rollBack([&] { quality.mesh().DeleteTriangles(added); });
  for (const MhwTriangleP& triangle : patch) {
    const MhwTriangleP copy = scratch.CopyBack(triangle);
    if (!kLog.Assert(copy.IsValid())) return false;
    added.push_back(copy);
    if (std::ranges::any_of(copy.edges(), collides)) return false;
  }
  rollBack.Dismiss();
  if (markDeviation) {
    for (const MhwTriangleP& triangle : added) quality.SetTriangleDeviation(triangle, kPatchDeviation);
  }
  return true;
}

Triangles TrianglesInPlaneOf(const std::vector<MhwEdgeP>& fold, const Triangles& triangles, double leastCosine,
                             Vec3& planeNormal) {
  planeNormal = {};
  for (const MhwEdgeP& edge : fold) {
    for (const MhwTriangleP triangle : edge.triangles()) {
      const Vec3 normal = triangle.normal();
      planeNormal += Dot(planeNormal, normal) > 0 ? normal : -normal;
    }
  }
  if (!Normalize(planeNormal, kZeroLength)) return {};

  Triangles inPlane;
  std::ranges::copy_if(triangles, std::inserter(inPlane, inPlane.end()), [&](const MhwTriangleP& triangle) {
    const Vec3 normal = triangle.normal();
    return normal == Vec3{} || std::abs(Dot(normal, planeNormal)) >= leastCosine;
  });
  return inPlane;
}

bool AddPlanarPatchOver(MhwMultiTriangle& mesh, const Triangles& triangles, const Vec3& normal) {
  const std::set<MhwEdgeP> border = BorderOf(triangles);
  const std::optional<EdgeLoop> loop = OrderAsLoop(border);
  if (!loop) return false;
  const std::vector<Corners> patch = st_TriangulateInPlane(loop->vertices, normal);
  if (patch.empty()) return false;

  // A new side may only be one that the replaced triangles have, and a new triangle may not lie on one that stays, as
  // where the loop runs round the last face of a shell.
  const auto staysOn = [&](const Corners& corners) {
    const MhwEdgeP side = corners[0].EdgeTo(corners[1]);
    return side && std::ranges::any_of(side.triangles(), [&](const MhwTriangleP triangle) {
             return !triangles.contains(triangle) && triangle.Contains(corners[2]);
           });
  };
  for (const Corners& corners : patch) {
    for (int k = 0; k < 3; ++k) {
      const MhwEdgeP existing = corners[k].EdgeTo(corners[(k + 1) % 3]);
      if (existing && !st_TriangleOf(existing, triangles, true)) return false;
    }
    if (staysOn(corners)) return false;
  }
  const bool reverse = st_IsReversed(patch, border, triangles);
  for (const auto& [a, b, c] : patch) mesh.AddTriangle(a, reverse ? c : b, reverse ? b : c);
  return true;
}

}  // namespace mhns::quality
