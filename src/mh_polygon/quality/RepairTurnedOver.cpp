// Removing triangles that are flipped onto their neighbours.

#include <algorithm>

#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_polygon/quality/Defects.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhVector.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

/// Whether, of exactly three neighbours, two face against the triangle and none faces with it.
/// @param opposedCosine negative: normals with a dot product up to this face against each other.
bool st_IsTurnedOverTriangle(const MhwMultiTriangle& mesh, const MhwTriangleP& triangle, double opposedCosine,
                             bool recompute) {
  kLog.Assert(opposedCosine < 0);
  Vec3 normal{};
  std::vector<MhwTriangleP> neighbours;
  if (!triangle || !mhns::ReadNormal(triangle, !recompute, normal) ||
      !kLog.Assert(mesh.GetAdjacentTriangle(triangle, neighbours)) || neighbours.size() != 3) {
    return false;
  }
  int opposed = 0;
  for (const MhwTriangleP& neighbour : neighbours) {
    Vec3 other{};
    if (!mhns::ReadNormal(neighbour, !recompute, other)) continue;
    if (Dot(normal, other) <= opposedCosine) {
      ++opposed;
    } else if (Dot(normal, other) >= -opposedCosine) {
      return false;
    }
  }
  return opposed >= 2;
}

/// The ends of the shortest side: first the corner with the widest angle, then the other.
std::pair<MhwVertexP, MhwVertexP> st_EndsOfShortestSide(const MhwTriangleP& triangle) {
  float corners[3][3], squares[3];
  triangle.GetCoord(corners);
  for (int k = 0; k < 3; ++k) squares[k] = mhns::g_MhVecDstSq(corners[(k + 1) % 3], corners[k]);
  int longest = squares[1] > squares[0] ? 1 : 0;
  int shortest = 1 - longest;
  if (squares[2] > squares[longest]) {
    longest = 2;
  } else if (squares[2] < squares[shortest]) {
    shortest = 2;
  }
  const MhwVertexP widest = triangle.vertices()[(longest + 2) % 3];
  return {widest, triangle.edges()[shortest].GetAnotherVertex(widest)};
}

class Unfolder {
 public:
  Unfolder(MhwMultiTriangle& mesh, std::set<MhwTriangleP>& candidates, double opposedCosine)
      : m_mesh(mesh), m_candidates(candidates), m_opposedCosine(opposedCosine) {}

  /// Only an edit brings on another pass, and every edit lessens the number of triangles.
  bool Run() {
    for (m_nextPass = m_candidates; !m_nextPass.empty();) {
      for (const MhwTriangleP& triangle : std::exchange(m_nextPass, {})) {
        if (IsTurnedOver(triangle) && !Remove(triangle)) return false;
      }
      std::erase_if(m_nextPass, [&](const MhwTriangleP& triangle) { return !IsTurnedOver(triangle); });
    }
    return true;
  }

 private:
  bool IsTurnedOver(const MhwTriangleP& triangle) const {
    return st_IsTurnedOverTriangle(m_mesh, triangle, m_opposedCosine, false);
  }

  /// False only when the mesh refuses an edit.
  bool Remove(const MhwTriangleP& triangle) {
    const auto [widest, other] = st_EndsOfShortestSide(triangle);
    std::set<MhwTriangleP> around(widest.triangles().begin(), widest.triangles().end());
    around.insert(other.triangles().begin(), other.triangles().end());

    const std::set<MhwTriangleP> before = around;
    bool replaced = false;
    const bool accepted = m_mesh.Replace3Triangles(widest.EdgeTo(other), &replaced, DBL_MAX, nullptr, &around);
    const bool collapse = accepted && IsTurnedOver(triangle) && CountCommonNeighbours(widest, other) == 2;
    if (replaced) {
      for (const MhwTriangleP& stale : before) m_candidates.erase(stale);
      Reconsider(around, !collapse);
    }
    return !collapse || Collapse(widest, other);
  }

  static std::ptrdiff_t CountCommonNeighbours(const MhwVertexP& a, const MhwVertexP& b) {
    return std::ranges::count_if(a.neighbours(), [&](const MhwVertexP& next) { return next.EdgeTo(b).IsValid(); });
  }

  /// The mesh's own collapse would refuse, since it lets no triangle turn over.
  bool Collapse(const MhwVertexP& removed, const MhwVertexP& kept) {
    const std::vector<MhwTriangleP> fan = removed.triangles().ToVector();
    for (const MhwTriangleP& triangle : fan) {
      if (triangle.Contains(kept)) continue;
      if (!kLog.Assert(m_mesh.AddTriangle(triangle.VerticesWith(removed, kept)).IsValid())) return false;
    }
    for (const MhwTriangleP& triangle : fan) m_candidates.erase(triangle);
    if (!kLog.Assert(m_mesh.DeleteTriangles(fan))) return false;
    Reconsider(kept.triangles(), true);
    return true;
  }

  void Reconsider(const auto& triangles, bool inNextPass) {
    for (const MhwTriangleP triangle : triangles) {
      if (!IsTurnedOver(triangle)) continue;
      m_candidates.insert(triangle);
      if (inNextPass) m_nextPass.insert(triangle);
    }
  }

  MhwMultiTriangle& m_mesh;
  std::set<MhwTriangleP>& m_candidates;
  const double m_opposedCosine;
  std::set<MhwTriangleP> m_nextPass;
};

}  // namespace

bool MhPDQ::RepairAllTurnedOverTriangles(std::set<MhwTriangleP>& triangles) {
  if (triangles.empty()) return true;
  if (m_settings.sharpEdgeAngle >= 180) return false;
  const mhns::BulkEdit bulkEdit(m_mesh);
  return Unfolder(m_mesh, triangles, SharpCosine(m_settings.sharpEdgeAngle)).Run();
}
