#include <algorithm>
#include <map>
#include <unordered_set>

#include "mh_polygon/MhSections.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "mh_polygon/utility/SectionOrientation.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
constexpr const char* kSectionBranches = "exceptional case at st_TraceOnPolygon";

/// Where the plane crosses an edge, and in which of the edge's triangles the section has been traced from there.
struct st_PlaneCrossing {
  MhwEdgeP edge() const { return point.simplex().GetEdge(); }
  /// The number of sides when all are traced.
  size_t FirstUntracedSide() const { return std::ranges::find(isTraced, false) - isTraced.begin(); }

  MhwPolygonPoint point;
  std::vector<bool> isTraced;
};

/// Strings the crossings of a plane with edges, and the vertices in that plane, into polylines.
class SectionTracer {
 public:
  SectionTracer(tbx::TbmTriangleSet* mesh, const Vec3& origin, const Vec3& normal, double tolerance)
      : m_mesh(mesh), m_origin(origin), m_normal(normal), m_tolerance(tolerance) {}

  /// Notes where the plane meets a live triangle.
  void Classify(int triangle) {
    const std::array<int, 3> corners = m_mesh->Corners(triangle);
    int sides[3];
    for (int k = 0; k < 3; ++k) {
      sides[k] = st_SideOfPlane(PointOfLiveVertex(*m_mesh, corners[k]), m_origin, m_normal, m_tolerance);
    }
    for (int k = 0; k < 3; ++k) {
      if (sides[k] == 0) m_verticesInPlane.insert(corners[k]);
      if (sides[k] * sides[(k + 1) % 3] < 0) AddCrossing({m_mesh, m_mesh->SideEdges(triangle)[k]});
    }
  }

  bool HasCrossings() const { return !m_crossings.empty(); }

  /// Appends a piece for each side of a crossing that no earlier piece has passed. An open section thus comes as two
  /// pieces that start at the same point.
  long TraceAll(std::vector<MhwPolyline>& pieces) {
    for (auto& [edge, crossing] : m_crossings) {
      for (size_t side = 0; (side = crossing.FirstUntracedSide()) < crossing.isTraced.size();) {
        if (const long code = st_TraceOnPolygon({.crossing = &crossing, .side = side}, pieces.emplace_back())) {
          return code;
        }
      }
    }
    return 0;
  }

 private:
  /// Where a trace stands: on a crossing, about to leave by one side; at a vertex, with what it came by; or nowhere.
  struct Place {
    st_PlaneCrossing* crossing = nullptr;
    size_t side = 0;
    MhwVertexP vertex = {};
    MhwTriangleP previousTriangle = {};
    MhwVertexP previousVertex = {};
  };

  void AddCrossing(const MhwEdgeP& edge) {
    if (m_crossings.contains(edge.index())) return;
    m_crossings[edge.index()] = {st_CalcEdgePlaneCrossingPoint(edge, m_origin, m_normal),
                                 std::vector<bool>(edge.triangles().size())};
  }

  st_PlaneCrossing* CrossingOf(const MhwEdgeP& edge) {
    const auto found = m_crossings.find(edge.index());
    return found != m_crossings.end() ? &found->second : nullptr;
  }

  /// Every step uses up a side of a crossing or a vertex, so a trace cannot go on for ever.
  long st_TraceOnPolygon(Place place, MhwPolyline& piece) {
    while (place.crossing || place.vertex) {
      piece.PushBack(place.crossing ? place.crossing->point : MhwPolygonPoint(place.vertex));
      if (place.crossing && place.crossing->isTraced[place.side]) break;
      if (!(place.crossing ? LeaveCrossing(place) : LeaveVertex(place))) return kLog.Error(kSectionBranches);
    }
    return 0;
  }

  // The steps answer false where the section branches.

  bool LeaveCrossing(Place& place) {
    place.crossing->isTraced[place.side] = true;
    const MhwEdgeP edge = place.crossing->edge();
    const MhwTriangleP triangle = edge.triangles()[place.side];
    for (const MhwEdgeP& other : triangle.edges()) {
      if (st_PlaneCrossing* next = other != edge ? CrossingOf(other) : nullptr) return Enter(*next, triangle, place);
    }
    // With the far corner off the plane, the trace has left the given triangles.
    const MhwVertexP apex = triangle.GetOppositeVertex(edge);
    place = m_verticesInPlane.contains(apex.index()) ? Place{.vertex = apex, .previousTriangle = triangle} : Place{};
    return true;
  }

  bool LeaveVertex(Place& place) {
    const MhwVertexP vertex = place.vertex;
    if (!m_passedVertices.insert(vertex.index()).second) return false;

    MhwTriangleP exit;
    for (const MhwTriangleP triangle : vertex.triangles()) {
      if (triangle != place.previousTriangle && CrossingOf(triangle.GetOppositeEdge(vertex))) exit = triangle;
    }
    if (exit) return Enter(*CrossingOf(exit.GetOppositeEdge(vertex)), exit, place);

    const NeighbourRange neighbours = vertex.neighbours();
    const auto next = std::ranges::find_if(neighbours, [&](const MhwVertexP& neighbour) {
      return neighbour != place.previousVertex && m_verticesInPlane.contains(neighbour.index());
    });
    place = next != neighbours.end() ? Place{.vertex = *next, .previousVertex = vertex} : Place{};
    return true;
  }

  /// Steps onto a crossing from one of its triangles. A free edge can only be left the same way, which ends the trace.
  static bool Enter(st_PlaneCrossing& crossing, const MhwTriangleP& from, Place& place) {
    const TriangleRange triangles = crossing.edge().triangles();
    if (triangles.size() > 2) return false;
    const size_t arrival = triangles.front() == from ? 0 : 1;
    crossing.isTraced[arrival] = true;
    place = {.crossing = &crossing, .side = triangles.size() - 1 - arrival};
    return true;
  }

  tbx::TbmTriangleSet* m_mesh;
  Vec3 m_origin;
  Vec3 m_normal;
  double m_tolerance;
  std::map<int, st_PlaneCrossing> m_crossings;  ///< By edge.
  std::unordered_set<int> m_verticesInPlane;
  std::unordered_set<int> m_passedVertices;
};

/// @param triangles null for all.
long st_CalcSections(const double* tolerances, tbx::TbmTriangleSet* mesh, const double* origin, const double* normal,
                     const std::set<int>* triangles, bool orient, std::vector<MhwPolyline>& sections) {
  return kLog.Guarded("g_CalcIntersectPolygonPlane", kUnexpectedException, [&]() -> long {
    MH_VERIFY(tolerances && mesh && origin && normal);
    SectionTracer tracer(mesh, Vec3::From(origin), Vec3::From(normal), tolerances[0]);
    if (triangles) {
      for (const int triangle : *triangles) {
        if (mesh->IsValidTriangle(triangle)) tracer.Classify(triangle);
      }
    } else {
      for (const int triangle : mesh->Triangles()) tracer.Classify(triangle);
    }
    if (!tracer.HasCrossings()) return kLog.Error("mapIntEdge2Data.empty()");

    std::vector<MhwPolyline> pieces;
    if (const long code = tracer.TraceAll(pieces)) {
      kLog.FailedWith(code, "st_TraceOnPolygon");
      return 3;
    }
    g_MergePolylines(tolerances[0], pieces, sections);
    if (orient && st_AdjustPolylineOrientation(tolerances, mesh, sections) != 0) {
      return kLog.Error("st_AdjustPolylineOrientation", 5);
    }
    return 0;
  });
}

}  // namespace

long g_CalcIntersectPolygonPlane(const double* tolerances, tbx::TbmTriangleSet* mesh, const double* origin,
                                 const double* normal, const std::set<int>& triangles, bool orient,
                                 std::vector<MhwPolyline>& sections) {
  return st_CalcSections(tolerances, mesh, origin, normal, &triangles, orient, sections);
}

long g_CalcIntersectPolygonPlaneAll(const double* tolerances, tbx::TbmTriangleSet* mesh, const double* origin,
                                    const double* normal, bool orient, std::vector<MhwPolyline>& sections) {
  return st_CalcSections(tolerances, mesh, origin, normal, nullptr, orient, sections);
}

}  // namespace mhns
