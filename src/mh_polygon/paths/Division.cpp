#include <algorithm>

#include "mh_polygon/MhDivision.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/paths/DivisionSteps.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "mh_util/MhText.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
/// The least length of a polyline, in distance tolerances.
constexpr double kShortestPolyline = 0.1;
constexpr int kNoVertex = -1;

using Polylines = std::vector<MhwPolyline>;

/// Tests the pairs of polylines that have a triangle in common.
long st_CheckPairs(const double* tolerances, tbx::TbmTriangleSet* mesh, const Polylines& polylines, bool& areApart) {
  std::vector<std::set<int>> triangles(polylines.size());
  std::map<int, std::vector<size_t>> polylinesIn;
  for (size_t i = 0; i < polylines.size(); ++i) {
    polylines[i].CollectRelatedTriangle(triangles[i]);
    for (const int triangle : triangles[i]) polylinesIn[triangle].push_back(i);
  }
  for (size_t i = 0; i < polylines.size(); ++i) {
    std::set<size_t> later;
    for (const int triangle : triangles[i]) {
      const std::vector<size_t>& sharing = polylinesIn[triangle];
      later.insert(std::ranges::upper_bound(sharing, i), sharing.end());
    }
    for (const size_t j : later) {
      std::vector<MhwPolygonPoint> meetings;
      std::vector<unsigned long long> positions[2];
      std::vector<bool> isOnSegment[2];
      if (g_CheckPolylinesInterference(tolerances, mesh, polylines[i], polylines[j], triangles[i], triangles[j],
                                       meetings, positions, isOnSegment) != 0) {
        return kLog.Error("g_CheckPolylinesInterference");
      }
      areApart = meetings.empty();
      if (!areApart) return 0;
    }
  }
  return 0;
}

/// @param isValid false when a polyline meets itself or another.
long st_ValidateInputPolylines(const double* tolerances, tbx::TbmTriangleSet* mesh, const Polylines& polylines,
                               bool& isValid) {
  isValid = true;
  if (polylines.empty()) return kLog.Error("invalid input");
  for (const MhwPolyline& polyline : polylines) {
    if (polyline.size() < 2) return kLog.Error("invalid input");
    if (!(polyline.length() >= kShortestPolyline * tolerances[0])) return kLog.Error("length 0 polyline");
    if (!isValid) continue;
    std::vector<size_t> positions;
    std::vector<bool> isOnSegment;
    std::vector<MhwPolygonPoint> meetings;
    if (polyline.IsSelfInterfere(tolerances, mesh, positions, isOnSegment, meetings) != 0) {
      return kLog.Error("MhwPolyline::IsSelfInterfere");
    }
    isValid = positions.empty();
  }
  return isValid ? st_CheckPairs(tolerances, mesh, polylines, isValid) : 0;
}

/// The vertices that ends of polylines have been given, so that later ends at the same place can share them.
class TerminalVertices {
 public:
  explicit TerminalVertices(double tolerance) : m_tolerance(tolerance) {}

  void Add(const Vec3& point, int vertex) { m_byX.emplace(point.x, std::pair(point, vertex)); }

  /// The oldest one within the tolerance.
  int Find(const Vec3& point) const {
    int oldest = kNoVertex;
    for (auto entry = m_byX.lower_bound(point.x - m_tolerance);
         entry != m_byX.end() && entry->first <= point.x + m_tolerance; ++entry) {
      const auto& [place, vertex] = entry->second;
      if (Distance(place, point) < m_tolerance && (oldest == kNoVertex || vertex < oldest)) oldest = vertex;
    }
    return oldest;
  }

 private:
  double m_tolerance;
  std::multimap<double, std::pair<Vec3, int>> m_byX;
};

/// The vertex that stands for a point, added if need be; kNoVertex for a point that is none.
int st_VertexFor(tbx::TbmTriangleSet* mesh, const MhwPolygonPoint& point, TerminalVertices* terminals) {
  const MhSimplex& simplex = point.simplex();
  if (simplex.IsVertex()) return simplex.index();
  if (!simplex.IsEdge() && !simplex.IsTriangle()) return kNoVertex;
  if (const int shared = terminals ? terminals->Find(point.point()) : kNoVertex; shared != kNoVertex) return shared;

  float coordinates[3];
  point.point().CopyTo(coordinates);
  tbx::TbmIndex added = kNoVertex;
  if (!mesh->AddVertex(coordinates, &added)) return kNoVertex;
  if (terminals) terminals->Add(point.point(), static_cast<int>(added));
  return static_cast<int>(added);
}

struct NewVertices {
  std::vector<std::vector<int>> chains;
  std::map<int, std::set<int>> ofTriangle;
  std::map<int, MhwPolygonPoint> points;
};

long st_CreateNewVertex4Polylines(const double* tolerances, tbx::TbmTriangleSet* mesh, const Polylines& polylines,
                                  NewVertices& created) {
  return kLog.Guarded("st_CreateNewVertex4Polylines", kUnexpectedException, [&]() -> long {
    TerminalVertices terminals(tolerances[0]);
    for (const MhwPolyline& polyline : polylines) {
      std::vector<int>& chain = created.chains.emplace_back();
      for (const MhwPolygonPoint& point : polyline) {
        const bool isTerminal = chain.empty() || chain.size() + 1 == polyline.size();
        const int vertex = st_VertexFor(mesh, point, isTerminal ? &terminals : nullptr);
        if (vertex < 0) return kLog.Error("invalid input");
        chain.push_back(vertex);
        created.points[vertex] = point;

        const std::vector<int> triangles = point.RelatedTriangles();
        if (triangles.empty()) return kLog.Error("MhwPolygonPoint::CollectRelatedTriangle", 2);
        for (const int triangle : triangles) created.ofTriangle[triangle].insert(vertex);
      }
    }
    return 0;
  });
}

void st_RemoveUnusedVerticesFrom(tbx::TbmTriangleSet* mesh, int first) {
  for (int vertex = first; vertex < mesh->VertexIndexLimit(); ++vertex) {
    if (mesh->IsVertexNotUsed(vertex)) mesh->RemoveVertex(vertex);
  }
}

void st_LogUndividedTriangle(long code, const MhwTriangleP& triangle, const std::set<int>& vertices) {
  kLog.FailedWith(code, "st_DivideOneTriangle");
  const auto [a, b, c] = triangle.points();
  kLog.Info(Format("Tri = (%lf, %lf, %lf) (%lf, %lf, %lf) (%lf, %lf, %lf)", a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z)
                .c_str());
  unsigned long number = 0;
  for (const int vertex : vertices) {
    const Vec3 point = MhwVertexP(triangle.container(), vertex).point();
    kLog.Info(Format(" v[%lu] =  %lf, %lf, %lf", number++, point.x, point.y, point.z).c_str());
  }
}

/// Divides all the triangles or none: one that stayed whole beside a divided one would leave a crack.
bool st_DivideTriangles(const double* tolerances, MhwMultiTriangle& mesh,
                        const std::map<int, std::set<int>>& verticesOfTriangle,
                        std::map<int, MhwPolygonPoint>& pointOfVertex) {
  std::vector<std::array<int, 3>> pieces;
  std::vector<MhwTriangleP> replaced;
  for (const auto& [index, ownVertices] : verticesOfTriangle) {
    const MhwTriangleP triangle = mesh.triangle(index);
    if (!kLog.Assert(triangle.IsValid())) return false;
    std::set<int> vertices = ownVertices;
    for (const MhwVertexP& corner : triangle.vertices()) {
      vertices.insert(corner.index());
      pointOfVertex.try_emplace(corner.index(), corner);
    }
    if (vertices.size() == triangle.vertices().size()) continue;
    if (const long code = st_DivideOneTriangle(tolerances, triangle, vertices, pointOfVertex, pieces)) {
      st_LogUndividedTriangle(code, triangle, ownVertices);
      return false;
    }
    replaced.push_back(triangle);
  }
  for (const auto& [a, b, c] : pieces) mesh.AddTriangle(mesh.vertex(a), mesh.vertex(b), mesh.vertex(c));
  return mesh.DeleteTriangles(replaced);
}

void st_JoinChain(const double* tolerances, MhwMultiTriangle& mesh, const std::vector<int>& chain, long chainNumber) {
  for (long k = 0; k + 1 < std::ssize(chain); ++k) {
    if (chain[k] < 0 || chain[k + 1] < 0) {
      kLog.Failed("Invalid VetexID to connect");
    } else if (const long code = st_ConnectTwoVtxBySwapping(tolerances, mesh, chain[k], chain[k + 1])) {
      kLog.FailedWith(code,
                      Format("Error in st_ConnectTwoVtxBySwapping() i = (%ld), iV = (%ld)", chainNumber, k).c_str());
    }
  }
}

}  // namespace

long g_DivideTriangleAtNewVertices(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                   const std::vector<std::vector<int>>& chains,
                                   const std::map<int, std::set<int>>& verticesOfTriangle,
                                   std::map<int, MhwPolygonPoint>& pointOfVertex, Polylines& divided) {
  return kLog.Guarded("g_DivideTriangleAtNewVertices", kUnexpectedException, [&]() -> long {
    MH_VERIFY(tolerances && mesh);
    MhwMultiTriangle wrapper(mesh);
    if (!st_DivideTriangles(tolerances, wrapper, verticesOfTriangle, pointOfVertex)) return 1;
    for (long i = 0; i < std::ssize(chains); ++i) {
      st_JoinChain(tolerances, wrapper, chains[i], i);
      divided.push_back(st_PolylineThrough(mesh, chains[i]));
    }
    return 0;
  });
}

long g_DividePolygonAlongMultiPolyline2(const double* tolerances, tbx::TbmTriangleSet* mesh, const Polylines& polylines,
                                        Polylines& divided) {
  return kLog.Guarded("g_DividePolygonAlongMultiPolyline2", kUnexpectedException, [&]() -> long {
    MH_VERIFY(tolerances && mesh);
    const BulkEdit bulkEdit(mesh);
    bool isValid = true;
    if (st_ValidateInputPolylines(tolerances, mesh, polylines, isValid) != 0) {
      return kLog.Error("st_ValidateInputPolylines");
    }
    if (!isValid) kLog.Warning("Given polyline is invalid.");

    const int firstNewVertex = mesh->VertexIndexLimit();
    NewVertices created;
    if (st_CreateNewVertex4Polylines(tolerances, mesh, polylines, created) != 0) {
      return kLog.Error("st_CreateNewVertex4Polylines", 2);
    }
    if (g_DivideTriangleAtNewVertices(tolerances, mesh, created.chains, created.ofTriangle, created.points, divided) !=
        0) {
      st_RemoveUnusedVerticesFrom(mesh, firstNewVertex);
      return kLog.Error("g_DivideTriangleAtNewVertices", 3);
    }
    return 0;
  });
}

long g_DividePolygonAlongPolyline2(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolyline& polyline,
                                   MhwPolyline& divided) {
  Polylines all;
  if (g_DividePolygonAlongMultiPolyline2(tolerances, mesh, {polyline}, all) != 0) {
    return kLog.Error("g_DividePolygonAlongMultiPolyline2");
  }
  divided.Swap(all.front());
  return 0;
}

}  // namespace mhns
