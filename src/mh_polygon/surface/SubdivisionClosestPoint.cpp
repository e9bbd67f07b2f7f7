#include <cmath>
#include <limits>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/surface/SubdivisionSupport.h"

namespace {

using mhns::kSubdivisionLog;
using mhns::SubdivisionFan;
using SdVertex = MhwSubdivision::SdVertex;
using SdPoint = MhwSubdivision::SdPoint;

constexpr int kNeighbourhoodRounds = 5;
constexpr int kMaxDescentMoves = 100000;
constexpr std::size_t kCandidateRoom = 128;
/// Below this level a control triangle has too few inner grid points to seed from.
constexpr int kFirstLevelWithInnerPoints = 2;
constexpr unsigned char kTargetMark = 1;

std::vector<std::size_t> st_TrianglesNear(const tbx::TbmTriangleSet& mesh, const double point[3], unsigned long count) {
  const float near[3] = {static_cast<float>(point[0]), static_cast<float>(point[1]), static_cast<float>(point[2])};
  const unsigned long counts[2] = {count, count};
  std::vector<std::size_t> triangles;
  if (!mesh.GetNeighboringTriangle(near, counts, triangles)) triangles.clear();
  return triangles;
}

bool st_ReadCorners(const tbx::TbmTriangleSet& mesh, long long triangle, double corners[3][3]) {
  tbx::TbmIndex vertices[3];
  if (!mesh.GetVertexFromTriangle(triangle, vertices)) return false;
  for (int i = 0; i < 3; ++i) {
    if (!mesh.GetVertexCoord(vertices[i], corners[i])) return false;
  }
  return true;
}

}  // namespace

bool MhwSubdivision::SetTargetEdgesForCalcClosestPoint(const std::deque<long>& edges) {
  if (!m_set) return kSubdivisionLog.Failed("");
  // Checked before any mark is written, so that a refused list leaves the earlier one in force.
  for (const long edge : edges) {
    if (!m_mesh.edge(edge).IsValid()) return kSubdivisionLog.Failed("");
  }
  if (m_targetEdgeSlot == mhns::kNoSlot) {
    m_targetEdgeSlot = m_mesh.AttachEdgeWorkData(sizeof(unsigned char));
    if (m_targetEdgeSlot == mhns::kNoSlot) return kSubdivisionLog.Failed("");
  }
  constexpr unsigned char kUnmarked = 0;
  for (const MhwEdgeP edge : m_mesh.edges()) {
    if (!kSubdivisionLog.Assert(m_mesh.SetEdgeWorkData(edge, m_targetEdgeSlot, &kUnmarked))) return false;
  }
  for (const long edge : edges) {
    if (!kSubdivisionLog.Assert(m_mesh.SetEdgeWorkData(m_mesh.edge(edge), m_targetEdgeSlot, &kTargetMark))) {
      return false;
    }
  }
  m_hasTargetEdges = true;
  return true;
}

void MhwSubdivision::ResetTargetEdgesForCalcClosestPoint() {
  if (m_targetEdgeSlot != mhns::kNoSlot) m_mesh.DetachEdgeWorkData(m_targetEdgeSlot);
  m_targetEdgeSlot = mhns::kNoSlot;
  m_hasTargetEdges = false;
}

bool MhwSubdivision::IsTargetEdgeForCalcClosestPoint(long long edge) const {
  if (!m_hasTargetEdges) {
    kSubdivisionLog.Failed("");
    return true;
  }
  unsigned char mark = 0;
  if (!m_mesh.GetEdgeWorkData(m_mesh.edge(edge), m_targetEdgeSlot, &mark)) return kSubdivisionLog.Failed("");
  return mark == kTargetMark;
}

bool MhwSubdivision::GetTargetEdgeInfoForTriangle(long long triangle, bool flags[3]) const {
  tbx::TbmIndex sides[3];
  if (!m_hasTargetEdges || !m_set || !m_set->GetEdgeFromTriangle(triangle, sides)) {
    kSubdivisionLog.Failed("");
    return true;
  }
  for (int i = 0; i < 3; ++i) flags[i] = IsTargetEdgeForCalcClosestPoint(sides[i]);
  return true;
}

bool MhwSubdivision::IsSdVertexOnTargetEdge(const SdVertex& vertex) const {
  if (!m_hasTargetEdges || !m_set) {
    kSubdivisionLog.Failed("");
    return true;
  }
  const int size = GridSize(vertex.GetLevel());
  const bool onSide[3] = {vertex.GetM() == 0, vertex.GetK() == size, vertex.GetK() == vertex.GetM()};
  if (!onSide[0] && !onSide[1] && !onSide[2]) return false;
  tbx::TbmIndex sides[3];
  if (!m_set->GetEdgeFromTriangle(vertex.GetOrgTriangle(), sides)) {
    kSubdivisionLog.Failed("");
    return true;
  }
  for (int i = 0; i < 3; ++i) {
    if (onSide[i] && IsTargetEdgeForCalcClosestPoint(sides[i])) return true;
  }
  return false;
}

int MhwSubdivision::LevelOfTriangle(long long triangle) const {
  double corners[3][3];
  if (!st_ReadCorners(*m_set, triangle, corners)) return -1;
  double longest = 0;
  for (int i = 0; i < 3; ++i)
    longest = std::max(longest, Distance(Vec3::From(corners[i]), Vec3::From(corners[(i + 1) % 3])));
  for (int level = 0; level <= m_maxLevel; ++level) {
    if (longest / CalcPower(2, level) < m_resolution) return level;
  }
  return m_maxLevel;
}

bool MhwSubdivision::CalcClosestPointOnControlMesh(const double point[3], double result[3]) const {
  const std::vector<std::size_t> triangles = st_TrianglesNear(*m_set, point, 3);
  double bestDistance = std::numeric_limits<double>::infinity();
  bool isFound = false;
  for (const std::size_t triangle : triangles) {
    double corners[3][3], distance = 0, nearest[3];
    if (!st_ReadCorners(*m_set, static_cast<long long>(triangle), corners) ||
        !MhwTriangleP::CalcNearestPoint(m_resolution / 2, corners, point, &distance, nearest, nullptr, nullptr,
                                        nullptr)) {
      kSubdivisionLog.Failed("");
      continue;
    }
    if (!isFound || distance < bestDistance) {
      isFound = true;
      bestDistance = distance;
      std::copy(nearest, nearest + 3, result);
    }
  }
  return isFound || kSubdivisionLog.Failed("");
}

bool MhwSubdivision::CalcClosestPointOnSurface(const double point[3], double result[3]) {
  if (!kSubdivisionLog.Assert(m_set != nullptr && m_maxLevel >= 0)) return false;
  if (m_scheme == kNoSubdivision) return CalcClosestPointOnControlMesh(point, result);

  const auto nearestOf = [&](const std::vector<SdVertex>& candidates, SdVertex& nearest) {
    double bestSquare = std::numeric_limits<double>::infinity();
    for (const SdVertex& candidate : candidates) {
      SdPoint position;
      if (!CalcAndGetVertexPoint(candidate, position)) return kSubdivisionLog.Failed("");
      if (const double square = position.CalcDistanceSquare(point); square < bestSquare) {
        bestSquare = square;
        nearest = candidate;
      }
    }
    return !candidates.empty() || kSubdivisionLog.Failed("");
  };

  for (int round = 1; round <= kNeighbourhoodRounds; ++round) {
    const std::vector<std::size_t> triangles =
        st_TrianglesNear(*m_set, point, static_cast<unsigned long>(3 * round * round));
    if (triangles.empty()) return kSubdivisionLog.Failed("");

    // Near a crease a coarse grid would seed the descent on the wrong side of it.
    bool hasBorder = false;
    if (m_judge->IsEnabled() && !m_hasTargetEdges) {
      for (std::size_t i = 0; i < triangles.size() && !hasBorder; ++i) {
        tbx::TbmIndex sides[3];
        if (!m_set->GetEdgeFromTriangle(static_cast<tbx::TbmIndex>(triangles[i]), sides)) {
          return kSubdivisionLog.Failed("");
        }
        for (const tbx::TbmIndex side : sides) hasBorder = hasBorder || m_judge->IsEdgeBorder(side);
      }
    }

    std::vector<SdVertex> candidates, starts;
    candidates.reserve(kCandidateRoom);
    for (const std::size_t index : triangles) {
      const auto triangle = static_cast<long long>(index);
      bool flags[3] = {true, true, true};
      if (m_hasTargetEdges) GetTargetEdgeInfoForTriangle(triangle, flags);
      const int level = LevelOfTriangle(triangle);
      if (level < 0) return kSubdivisionLog.Failed("");
      const int size = GridSize(level);
      const auto add = [&](int k, int m) { candidates.emplace_back(triangle, level, k, m); };
      if (hasBorder) candidates.clear();

      if (level < kFirstLevelWithInnerPoints) {
        if (!hasBorder) {
          if (flags[0] || flags[2]) add(0, 0);
          if (flags[0] || flags[1]) add(size, 0);
          if (flags[1] || flags[2]) add(size, size);
        }
      } else {
        const int q = CalcPower(2, level - 2);
        if (hasBorder) {
          if (level > kFirstLevelWithInnerPoints) {
            add(2, 1);
            add(size - 1, 1);
            add(size - 1, size - 2);
          }
          add(2 * q, q), add(3 * q, q), add(3 * q, 2 * q);
        } else if (!m_hasTargetEdges) {
          add(2 * q, q), add(3 * q, q), add(3 * q, 2 * q);
          add(q, 0), add(q, q), add(2 * q, 0), add(2 * q, 2 * q), add(3 * q, 0), add(3 * q, 3 * q);
          add(4 * q, q), add(4 * q, 2 * q), add(4 * q, 3 * q);
        } else {
          if (flags[0]) add(q, 0), add(2 * q, 0), add(3 * q, 0);
          if (flags[1]) add(4 * q, q), add(4 * q, 2 * q), add(4 * q, 3 * q);
          if (flags[2]) add(q, q), add(2 * q, 2 * q), add(3 * q, 3 * q);
        }
      }
      if (hasBorder) {
        // Each triangle seeds its own descent, so that every side of a crease is searched.
        SdVertex nearest;
        if (!nearestOf(candidates, nearest)) return false;
        starts.push_back(nearest);
      }
    }

    if (m_hasTargetEdges && candidates.empty()) continue;  // No target edge near yet: look farther.
    if (!hasBorder) {
      SdVertex nearest;
      if (!nearestOf(candidates, nearest)) return false;
      starts.push_back(nearest);
    }
    double bestDistance = std::numeric_limits<double>::infinity();
    double best[3];
    for (const SdVertex& start : starts) {
      double reached[3], distance = 0;
      if (!CalcClosestPointOnSurfaceFromStartVertex(point, start, reached, distance)) return false;
      if (distance < bestDistance) {
        bestDistance = distance;
        std::copy(reached, reached + 3, best);
      }
    }
    if (starts.empty()) return kSubdivisionLog.Failed("");
    std::copy(best, best + 3, result);
    return true;
  }
  return kSubdivisionLog.Failed("");
}

bool MhwSubdivision::CalcClosestPointOnSurfaceFromStartVertex(const double point[3], const SdVertex& start,
                                                              double result[3], double& distance) {
  SdVertex current = start;
  for (int moves = 0; moves <= kMaxDescentMoves; ++moves) {
    // Creases do not stop the descent: the surface is whole across them.
    SubdivisionFan fan;
    if (!fan.Walk(*this, true, current, StartNeighbour(current))) return kSubdivisionLog.Failed("");
    SdPoint here;
    if (!CalcAndGetVertexPoint(current, here)) return kSubdivisionLog.Failed("");
    const double hereDistance = std::sqrt(here.CalcDistanceSquare(point));

    double bestDistance = std::numeric_limits<double>::infinity();
    const SdVertex* best = nullptr;
    for (const std::vector<SdVertex>* neighbours : {&fan.forward, &fan.backward}) {
      for (const SdVertex& neighbour : *neighbours) {
        if (m_hasTargetEdges && !IsSdVertexOnTargetEdge(neighbour)) continue;
        SdPoint position;
        if (!CalcAndGetVertexPoint(neighbour, position)) return kSubdivisionLog.Failed("");
        if (const double d = std::sqrt(position.CalcDistanceSquare(point)); d < bestDistance) {
          bestDistance = d;
          best = &neighbour;
        }
      }
    }
    if (!best || hereDistance <= bestDistance) {
      for (int i = 0; i < 3; ++i) result[i] = here[i];
      distance = hereDistance;
      return true;
    }
    current = *best;
  }
  return kSubdivisionLog.Failed("");
}
