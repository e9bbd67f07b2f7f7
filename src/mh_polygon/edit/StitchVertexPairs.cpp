// The stage of stitching that decides which vertices on the two sides of a crack become one.

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/edit/Stitching.h"
#include "mh_polygon/mesh/MeshNumerics.h"

using namespace mhns::stitching;

namespace {

/// The fractions of the progress at which the two searches end.
constexpr double kNearVerticesDone = 0.4;
constexpr double kNearEdgesDone = 0.7;

/// Free edges that lie close together, with their ends.
using Group = std::pair<std::set<MhwVertexP>, std::set<MhwEdgeP>>;
using VerticesByEdge = std::map<MhwEdgeP, std::set<MhwVertexP>>;

Group st_WithEnds(const std::set<MhwEdgeP>& edges) {
  Group group{{}, edges};
  for (const MhwEdgeP& edge : edges) {
    if (!kLog.Assert(edge.IsFree())) continue;
    for (const MhwVertexP& end : edge.vertices()) group.first.insert(end);
  }
  return group;
}

/// The vertices of a group, sorted along its longest side. The octree stops at the mean edge length, so a group in a
/// finely meshed spot can be too large to compare everything with everything.
class SortedVertices {
 public:
  struct Entry {
    MhwVertexP vertex;
    Vec3 point;
  };

  explicit SortedVertices(const std::set<MhwVertexP>& vertices) {
    Box3 bounds;
    for (const MhwVertexP& vertex : vertices) {
      if (!IsFinite(vertex.point())) continue;
      m_entries.push_back({vertex, vertex.point()});
      bounds.Add(vertex.point());
    }
    for (const std::size_t axis : {1, 2}) {
      if (bounds.extent()[axis] > bounds.extent()[m_axis]) m_axis = axis;
    }
    std::ranges::sort(m_entries, {}, [&](const Entry& entry) { return entry.point[m_axis]; });
  }

  const std::vector<Entry>& entries() const { return m_entries; }

  /// Visits all entries within the distance of the box, and maybe some more.
  template <class Visit>
  void ForEachNear(const Box3& box, double distance, Visit visit) const {
    // The wider margin leaves borderline cases to the caller's own test, whatever the rounding.
    const Box3 reach = box.Inflated(2 * distance);
    auto entry =
        std::ranges::partition_point(m_entries, [&](const Entry& e) { return e.point[m_axis] < reach.min[m_axis]; });
    for (; entry != m_entries.end() && entry->point[m_axis] <= reach.max[m_axis]; ++entry) {
      if (reach.Contains(entry->point)) visit(*entry);
    }
  }

 private:
  std::vector<Entry> m_entries;
  std::size_t m_axis = 0;
};

struct Foot {
  double parameter;
  double distance;
};

/// Nothing when the point is not beside the edge.
std::optional<Foot> st_FootOnEdge(const Vec3& point, const MhwEdgeP& edge) {
  Foot foot{};
  Vec3 footPoint;
  bool isBeside = false;
  foot.distance = st_CalcDistanceToSegment(point.data(), edge.points()[0].data(), edge.vector().data(),
                                           footPoint.data(), &foot.parameter, &isBeside);
  return isBeside ? std::optional(foot) : std::nullopt;
}

/// Such a point is paired with the end itself, not with the inside of the edge.
bool st_IsNearAnEnd(const Vec3& point, const std::array<Vec3, 2>& ends, double tolerance) {
  return Distance(point, ends[0]) < tolerance || Distance(point, ends[1]) < tolerance;
}

struct NearestEdge {
  MhwEdgeP edge;
  double distance;
};
using NearestEdges = std::map<MhwVertexP, NearestEdge>;

/// For each vertex, the first of the nearest edges that pass it within the tolerance.
NearestEdges st_FindNearestEdges(const Group& group, double tolerance) {
  const SortedVertices sorted(group.first);
  NearestEdges nearest;
  for (const MhwEdgeP& edge : group.second) {
    if (!edge.IsFree()) continue;
    const std::array<Vec3, 2> ends = edge.points();
    const MhwTriangleP triangle = edge.triangles().front();
    sorted.ForEachNear({Min(ends[0], ends[1]), Max(ends[0], ends[1])}, tolerance,
                       [&](const SortedVertices::Entry& entry) {
                         if (st_IsNearAnEnd(entry.point, ends, tolerance) || triangle.Contains(entry.vertex)) return;
                         const std::optional<Foot> foot = st_FootOnEdge(entry.point, edge);
                         if (!foot || !(foot->distance < tolerance)) return;
                         NearestEdge& best = nearest.try_emplace(entry.vertex, edge, foot->distance).first->second;
                         if (foot->distance < best.distance) best = {edge, foot->distance};
                       });
  }
  return nearest;
}

/// Lists each vertex under its nearest edge over all groups. False when cancelled.
bool st_CollectVerticesNearFreeEdge(const std::vector<Group>& groups, double tolerance, const ProgressRange& progress,
                                    VerticesByEdge& verticesNearEdge) {
  verticesNearEdge.clear();
  NearestEdges nearest;
  std::size_t done = 0;
  for (const Group& group : groups) {
    if (!progress.Continue(++done, groups.size())) return false;
    for (const auto& [vertex, found] : st_FindNearestEdges(group, tolerance)) {
      NearestEdge& best = nearest.try_emplace(vertex, found).first->second;
      if (found.distance <= best.distance) best = found;
    }
  }
  for (const auto& [vertex, found] : nearest) verticesNearEdge[found.edge].insert(vertex);
  return true;
}

/// Whether the vertex and the edge meet at the tip of a lone triangle, which a weld would fold onto itself.
bool st_MeetAtEar(const MhwVertexP& vertex, const MhwEdgeP& edge) {
  return std::ranges::any_of(edge.vertices(), [&](const MhwVertexP& end) {
    return vertex.EdgeTo(end).IsFree() && end.triangles().size() == 1;
  });
}

/// Relates those of the vertices that are less than the tolerance apart.
void st_RelateIfNear(const std::set<MhwVertexP>& vertices, double tolerance, VertexPairs& pairs) {
  for (auto a = vertices.begin(); a != vertices.end(); ++a) {
    for (auto b = std::next(a); b != vertices.end(); ++b) {
      if (Distance(a->point(), b->point()) < tolerance) RelateBothWays(pairs, *a, *b);
    }
  }
}

}  // namespace

bool MhwMultiTriangle::CollectNearVertices(const std::vector<Group>& groups, double tolerance,
                                           double* const progressRange, VertexPairs& nearVertices) {
  nearVertices.clear();
  const ProgressRange progress(progressRange);
  std::size_t done = 0;
  for (const Group& group : groups) {
    if (!progress.Continue(++done, groups.size())) return false;
    const SortedVertices sorted(group.first);
    for (const SortedVertices::Entry& entry : sorted.entries()) {
      std::set<MhwVertexP>* partners = nullptr;
      sorted.ForEachNear({entry.point, entry.point}, tolerance, [&](const SortedVertices::Entry& other) {
        if (other.vertex == entry.vertex || Distance(entry.point, other.point) > tolerance) return;
        if (!partners) partners = &nearVertices[entry.vertex];
        partners->insert(other.vertex);
      });
    }
  }
  return true;
}

bool MhPDQ::GetVertexPairWithEdgeDivision(const MhwEdgeP& edge, const std::set<MhwVertexP>& vertices, double tolerance,
                                          double snapLength, VertexPairs& pairs, mhns::TriangleLabels* labels) {
  pairs.clear();
  if (!kLog.Assert(edge.IsValid())) return false;
  const std::array<Vec3, 2> ends = edge.points();
  std::set<MhwEdgeP> pieces{edge};

  for (const MhwVertexP& vertex : vertices) {
    if (st_IsNearAnEnd(vertex.point(), ends, tolerance)) continue;
    for (const MhwEdgeP piece : pieces) {
      const std::optional<Foot> foot = st_FootOnEdge(vertex.point(), piece);
      if (!foot || piece.Contains(vertex) || st_MeetAtEar(vertex, piece)) continue;

      const auto [first, second] = piece.vertices();
      MhwVertexP added;
      if (foot->parameter * piece.length() < snapLength) {
        pairs[vertex].insert(first);
      } else if ((1 - foot->parameter) * piece.length() < snapLength) {
        pairs[vertex].insert(second);
      } else if (m_mesh.SplitEdge(piece, &added, nullptr, foot->parameter, nullptr, labels)) {
        pairs[vertex].insert(added);
        pieces.erase(piece);
        pieces.insert({added.EdgeTo(first), added.EdgeTo(second)});
        break;
      }
    }
  }
  return true;
}

bool MhPDQ::GetPairVerticesFromFreeEdgeGroup(const std::vector<std::set<MhwEdgeP>>& groups, double tolerance,
                                             double snapLength, double* const progressRange, VertexPairs& vertexPairs,
                                             mhns::TriangleLabels* labels) {
  const ProgressRange progress(progressRange);
  std::vector<Group> records(groups.size());
  std::ranges::transform(groups, records.begin(), st_WithEnds);

  VerticesByEdge verticesNearEdge;
  if (!m_mesh.CollectNearVertices(records, tolerance, progress.Stage(0, kNearVerticesDone).data(), vertexPairs) ||
      !st_CollectVerticesNearFreeEdge(records, tolerance, progress.Stage(kNearVerticesDone, kNearEdgesDone),
                                      verticesNearEdge) ||
      !progress.Continue(kNearEdgesDone)) {
    return false;
  }

  const ProgressRange division = progress.Stage(kNearEdgesDone, 1);
  std::size_t done = 0;
  for (const auto& [edge, vertices] : verticesNearEdge) {
    VertexPairs partnersOnEdge;
    if (!division.Continue(++done, verticesNearEdge.size()) ||
        !GetVertexPairWithEdgeDivision(edge, vertices, tolerance, snapLength, partnersOnEdge, labels)) {
      return false;
    }
    // A vertex is listed under one edge only, so these are all the partners that it finds on edges.
    for (const auto& [vertex, partners] : partnersOnEdge) {
      for (const MhwVertexP& partner : partners) RelateBothWays(vertexPairs, vertex, partner);
      st_RelateIfNear(partners, tolerance, vertexPairs);
    }
  }
  return true;
}
