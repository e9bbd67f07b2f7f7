// The loops of a region: for each closed boundary of its triangles, an edge of the B-rep along it and the direction in
// which the region uses that edge, then a walk round the sorted rings of the vertices that closes the cycle.

#include <algorithm>
#include <map>
#include <set>

#include "foundation/TbuAutoPtr.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhRegionBoundary.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/RvRegions.h"
#include "reverse/regions/FaceUses.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvRegions");

using Api = mhns::RvPbrepApi;
using LoopHolder = tbx::TbuAutoFreePtr<mhns::RvPbrepLoop, mhns::RvPbrepTopologyFinalizer>;

/// An edge and the direction in which a loop uses it; ordered by edge id, then direction.
struct st_EdgeUse {
  mhns::RvPbrepEdge* edge = nullptr;
  GR_DIR direction = YX_DIR_FORWARD;

  bool operator<(const st_EdgeUse& other) const {
    const long id = mhns::IdOf(edge);
    const long otherId = mhns::IdOf(other.edge);
    return id != otherId ? id < otherId : direction < other.direction;
  }
  mhns::RvPbrepVertex* leading() const { return end(direction == YX_DIR_FORWARD ? 0 : 1); }
  mhns::RvPbrepVertex* trailing() const { return end(direction == YX_DIR_FORWARD ? 1 : 0); }

 private:
  mhns::RvPbrepVertex* end(int index) const {
    mhns::RvPbrepVertex* ends[2] = {nullptr, nullptr};
    Api::GetEdgeVertices(edge, &ends[0], &ends[1]);
    return ends[index];
  }
};

void st_Report(mhns::MH_LOG_TYPE type, long code, const char* message, int line = __builtin_LINE()) {
  kLog.Clear(type, "CollectRegionLoop", code, message, line);
}

bool st_IsRegionTriangle(const std::vector<int>& regionTriangles, int triangle) {
  return std::binary_search(regionTriangles.begin(), regionTriangles.end(), triangle);
}

/// Where a point lies on a polyline: whether it is on it, and the index of the point or segment it meets.
struct st_Position {
  bool isOn = false;
  std::size_t index = 0;
};

st_Position st_PositionOn(const double* tolerances, const MhwPolyline& polyline, const MhwPolygonPoint& point) {
  st_Position position;
  bool isOnSegment = false;
  if (polyline.IsPolyPntOn(tolerances, point, position.isOn, position.index, isOnSegment) != 0) position.isOn = false;
  return position;
}

/// +1 when position `b` comes after `a` along the polyline, -1 when before, 0 when they are equal. On a closed
/// polyline the comparison goes round: its closing point is found at position 0, so the last segment runs from the
/// highest position to 0 and still counts as forward.
int st_CompareAlong(const double* tolerances, const MhwPolyline& polyline, std::size_t a, std::size_t b) {
  if (a == b) return 0;
  const std::size_t count = polyline.size();
  const bool isClosed = count > 2 && polyline[0].IsStrictlyEqualTo(tolerances[0], polyline[count - 1]);
  if (!isClosed) return a < b ? 1 : -1;
  const std::size_t period = count - 1;
  const std::size_t ahead = (b % period + period - a % period) % period;
  if (ahead == 0) return 0;
  return ahead <= period / 2 ? 1 : -1;
}

/// The first region triangle at the mesh edge that two consecutive boundary points share, or -1.
int st_RegionTriangleAtSegment(const MhwPolygonPoint& from, const MhwPolygonPoint& to,
                               const std::vector<int>& regionTriangles, bool warn) {
  std::vector<int> common;
  if (const long result = mhns::g_CollectCommonEdge({from, to}, common); result != 0) {
    if (warn) st_Report(mhns::MH_LOG_WARNING, result, "g_CollectCommonEdge");
    return -1;
  }
  if (common.empty()) return -1;
  const MhwEdgeP edge(from.GetSimplex().container(), common[0]);
  std::vector<MhwTriangleP> triangles;
  edge.GetAllTriangle(triangles);
  for (const MhwTriangleP& triangle : triangles) {
    if (st_IsRegionTriangle(regionTriangles, triangle.index())) return triangle.index();
  }
  return -1;
}

/// The direction in which the region, to which `triangle` belongs, uses a polyline that runs along one or two of its
/// sides: forward when a side taken in the triangle's order runs along the polyline. 0 when that cannot be told.
/// @param strict two corners at one position leave the direction undecided, and three corners on the polyline are
///   told apart by the midpoints of the sides; otherwise equal positions count against, and three corners give 0.
long st_DirectionFromTriangle(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolyline& polyline,
                              int triangle, bool strict) {
  MhwVertexP corners[3];
  MhwTriangleP(mesh, triangle).GetVertices(corners);
  st_Position positions[3];
  int onCount = 0;
  for (int k = 0; k < 3; ++k) {
    positions[k] = st_PositionOn(tolerances, polyline, MhwPolygonPoint(corners[k]));
    onCount += positions[k].isOn ? 1 : 0;
  }
  if (onCount == 2) {
    for (int k = 0; k < 3; ++k) {
      const int next = (k + 1) % 3;
      if (!positions[k].isOn || !positions[next].isOn) continue;
      const int along = st_CompareAlong(tolerances, polyline, positions[k].index, positions[next].index);
      if (strict) return along;
      return along > 0 ? 1 : -1;
    }
  }
  if (onCount == 3 && strict) {
    for (int k = 0; k < 3; ++k) {
      const int next = (k + 1) % 3;
      std::vector<int> common;
      if (mhns::g_CollectCommonEdge({MhwPolygonPoint(corners[k]), MhwPolygonPoint(corners[next])}, common) != 0 ||
          common.size() != 1)
        continue;
      const MhSimplex side(mesh, common[0], 1);
      double midpoint[3];
      side.CalcParamPoint(0.5, 0, midpoint);
      bool isOn = false;
      std::size_t index = 0;
      bool isOnSegment = false;
      polyline.IsBorderPolyPntOn(tolerances, MhwPolygonPoint(side, 0.5, 0.0, midpoint), isOn, index, isOnSegment);
      if (isOn) return st_CompareAlong(tolerances, polyline, positions[k].index, positions[next].index) > 0 ? 1 : -1;
    }
  }
  return 0;
}

long st_ConvertEdgeLoopToPolyline(const std::vector<MhwEdgeP>& edgeLoop, MhwPolyline& polyline) {
  return kLog.Guarded("st_ConvertEdgeLoopToPolyline", mhns::kUnexpectedException, [&] {
    const std::size_t count = edgeLoop.size();
    for (std::size_t i = 0; i < count; ++i) {
      const auto [first, second] = edgeLoop[i].GetVertices();
      const auto [nextFirst, nextSecond] = edgeLoop[(i + 1) % count].GetVertices();
      const auto isShared = [&](const MhwVertexP& vertex) {
        return vertex.index() == nextFirst.index() || vertex.index() == nextSecond.index();
      };
      if (isShared(second))
        polyline.PushBack(MhwPolygonPoint(first));
      else if (isShared(first))
        polyline.PushBack(MhwPolygonPoint(second));
      else
        return kLog.Error("invalid edge loop", 1L);
    }
    if (count > 0) polyline.PushBack(MhwPolygonPoint(polyline[0]));
    return 0L;
  });
}

/// The direction in which the region uses a closed edge: decided at the first segment of its polyline that runs along
/// a region triangle. 0 when none decides.
long st_JudgeBoundaryPolylineDirection(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolyline& polyline,
                                       const std::vector<int>& regionTriangles, long& direction) {
  return kLog.Guarded("st_JudgeBoundaryPolylineDirection", mhns::kUnexpectedException, [&] {
    direction = 0;
    if (polyline.size() < 2) return kLog.Error("poly.GetSize() < 2", 1L);
    for (std::size_t j = 0; j + 1 < polyline.size() && direction == 0; ++j) {
      const int triangle = st_RegionTriangleAtSegment(polyline[j], polyline[j + 1], regionTriangles, false);
      if (triangle >= 0) direction = st_DirectionFromTriangle(tolerances, mesh, polyline, triangle, false);
    }
    return 0L;
  });
}

/// Where a loop runs along an edge both ways, keeps of the closed chains of its other uses the one that lies nearest
/// to the boundary.
long st_RevomeSeamInLoop(const double* tolerances, const mhns::RvPbrepLoop* loop, const MhwPolyline& boundary,
                         bool& changed, std::vector<st_EdgeUse>& result) {
  return kLog.Guarded("st_RevomeSeamInLoop", mhns::kUnexpectedException, [&] {
    changed = false;
    result.clear();
    std::vector<mhns::RvPbrepTEdge*> uses;
    Api::GetLoopAllTEdge(loop, &uses);
    std::map<long, GR_DIR> firstDirection;
    std::set<long> seams;
    for (mhns::RvPbrepTEdge* use : uses) {
      const long id = Api::GetEdgeID(Api::GetTEdgeEdge(use));
      const auto [found, isNew] = firstDirection.emplace(id, Api::GetTEdgeDirection(use));
      if (!isNew && found->second != Api::GetTEdgeDirection(use)) seams.insert(id);
    }
    if (seams.empty()) return 0L;

    std::set<st_EdgeUse> rest;
    for (mhns::RvPbrepTEdge* use : uses) {
      mhns::RvPbrepEdge* edge = Api::GetTEdgeEdge(use);
      if (!seams.contains(Api::GetEdgeID(edge))) rest.insert({edge, Api::GetTEdgeDirection(use)});
    }
    std::vector<std::vector<st_EdgeUse>> chains;
    while (!rest.empty()) {
      std::vector<st_EdgeUse> chain = {*rest.begin()};
      rest.erase(rest.begin());
      while (chain.back().trailing() != chain.front().leading()) {
        if (rest.empty()) return kLog.Assert(false) ? 0L : 1L;
        const auto next = std::find_if(rest.begin(), rest.end(), [&](const st_EdgeUse& candidate) {
          return candidate.leading() == chain.back().trailing();
        });
        if (next == rest.end()) return kLog.Assert(false) ? 0L : 2L;
        chain.push_back(*next);
        rest.erase(next);
      }
      chains.push_back(std::move(chain));
    }

    const std::vector<st_EdgeUse>* nearest = nullptr;
    double nearestDistance = 0;
    for (const std::vector<st_EdgeUse>& chain : chains) {
      const MhwPolyline& polyline = Api::GetEdgeGeometryRef(chain.front().edge);
      if (polyline.size() < 2) continue;
      const MhwPolygonPoint& sample = polyline[(polyline.size() + 1) / 2];
      double distance = 0;
      if (boundary.FindNearestPoint(tolerances[1], sample.point().data(), nullptr, nullptr, nullptr, &distance,
                                    nullptr) != 0) {
        kLog.Assert(false);
        continue;
      }
      if (nearest == nullptr || distance < nearestDistance) {
        nearest = &chain;
        nearestDistance = distance;
      }
    }
    if (nearest == nullptr) return kLog.Assert(false) ? 0L : 1L;
    result = *nearest;
    changed = true;
    return 0L;
  });
}

/// The first edge along a boundary polyline, and the direction in which the region uses it.
bool st_FindStartingUse(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolyline& polyline,
                        const std::vector<int>& regionTriangles,
                        const std::map<int, std::vector<mhns::RvPbrepEdge*>>& edgesAtTriangle, st_EdgeUse& start) {
  for (std::size_t j = 0; j + 1 < polyline.size(); ++j) {
    const int triangle = st_RegionTriangleAtSegment(polyline[j], polyline[j + 1], regionTriangles, true);
    if (triangle < 0) continue;
    const auto candidates = edgesAtTriangle.find(triangle);
    if (candidates == edgesAtTriangle.end()) continue;
    for (mhns::RvPbrepEdge* edge : candidates->second) {
      const MhwPolyline& geometry = Api::GetEdgeGeometryRef(edge);
      if (!st_PositionOn(tolerances, geometry, polyline[j]).isOn ||
          !st_PositionOn(tolerances, geometry, polyline[j + 1]).isOn)
        continue;
      const long direction = st_DirectionFromTriangle(tolerances, mesh, geometry, triangle, true);
      if (direction != 0) {
        start = {edge, static_cast<GR_DIR>(direction)};
        return true;
      }
      break;  // only the first edge along the segment is asked
    }
  }
  return false;
}

}  // namespace

long RvRegions::CollectRegionLoop(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                  const std::vector<int>& regionTriangles, Pbrep* pbrep, Face* face, long,
                                  const char*) {
  return kLog.Guarded("CollectRegionLoop", mhns::kUnexpectedException, [&] {
    std::vector<Edge*> edges;
    Api::GetPbrepAllEdge(pbrep, &edges);
    // Which edges touch each triangle, in list order.
    std::map<int, std::vector<Edge*>> edgesAtTriangle;
    for (Edge* edge : edges) {
      for (const int triangle : *Api::GetEdgeRelatedTriangle(edge)) edgesAtTriangle[triangle].push_back(edge);
    }

    const std::set<int> region(regionTriangles.begin(), regionTriangles.end());
    std::set<int> pinches;
    std::vector<mhns::_MH_EDGE_LOOP> boundaries;
    if (!mhns::g_CollectSurroundingEdgeLoops2(mesh, region, pinches, boundaries)) {
      st_Report(mhns::MH_LOG_ERROR, 0, "g_CollectSurroundingEdgeLoops2");
      return 1L;
    }
    std::stable_sort(boundaries.begin(), boundaries.end(),
                     [](const mhns::_MH_EDGE_LOOP& a, const mhns::_MH_EDGE_LOOP& b) { return a.length > b.length; });

    for (const mhns::_MH_EDGE_LOOP& boundary : boundaries) {
      MhwPolyline polyline;
      if (const long result = st_ConvertEdgeLoopToPolyline(boundary.edges, polyline); result != 0) {
        st_Report(mhns::MH_LOG_ERROR, result, "st_ConvertEdgeLoopToPolyline");
        return 2L;
      }
      if (polyline.size() < 2) continue;

      st_EdgeUse start;
      if (!st_FindStartingUse(tolerances, mesh, polyline, regionTriangles, edgesAtTriangle, start)) {
        st_Report(mhns::MH_LOG_ERROR, 2, "failed to find BoundaryEdge and its direction");
        return 2L;
      }

      LoopHolder loop(Api::CreateLoop(face, nullptr));
      Api::InsertLoopEdge(loop.Get(), nullptr, start.edge, start.direction);

      // Round the ring of each vertex reached, the end before the one arrived at belongs to the next edge.
      mhns::RvPbrepVertex* const first = start.leading();
      mhns::RvPbrepVertex* reached = start.trailing();
      Api::TVertex* arrivedAt = nullptr;
      Api::GetEdgeTVertices(start.edge, start.direction == YX_DIR_FORWARD ? nullptr : &arrivedAt,
                            start.direction == YX_DIR_FORWARD ? &arrivedAt : nullptr);
      for (std::size_t step = 0;; ++step) {
        if (step > edges.size()) {
          kLog.Failed("CollectRegionLoop() : too many BE");
          return 1L;
        }
        Edge* edge = Api::GetTVertexEdge(Api::GetTVertexPrevInVertex(arrivedAt));
        Api::TVertex* ends[2] = {nullptr, nullptr};
        Api::GetEdgeTVertices(edge, &ends[0], &ends[1]);
        mhns::RvPbrepVertex* startVertex = Api::GetTVertexVertex(ends[0]);
        mhns::RvPbrepVertex* endVertex = Api::GetTVertexVertex(ends[1]);
        long direction = startVertex == reached ? 1 : -1;
        if (startVertex == endVertex) {
          const long result = st_JudgeBoundaryPolylineDirection(tolerances, mesh, Api::GetEdgeGeometryRef(edge),
                                                                regionTriangles, direction);
          if (result != 0 || direction == 0) {
            st_Report(mhns::MH_LOG_ERROR, result, "st_JudgeBoundaryPolylineDirection");
            return 4L;
          }
        }
        // A boundary of one closed edge leads straight back to it: the loop is complete with one use.
        if (edge == start.edge && direction == start.direction) break;
        mhns::RvPbrepVertex* next = direction == 1 ? endVertex : startVertex;
        arrivedAt = direction == 1 ? ends[1] : ends[0];
        Api::InsertLoopEdge(loop.Get(), nullptr, edge, static_cast<GR_DIR>(direction));
        if (next == first) break;
        reached = next;
      }

      bool changed = false;
      std::vector<st_EdgeUse> kept;
      if (const long result = st_RevomeSeamInLoop(tolerances, loop.Get(), polyline, changed, kept); result != 0) {
        st_Report(mhns::MH_LOG_ERROR, result, "st_RevomeSeamInLoop");
        return 10L;
      }
      if (changed) {
        LoopHolder replacement(Api::CreateLoop(face, nullptr));
        for (const st_EdgeUse& use : kept) Api::InsertLoopEdge(replacement.Get(), nullptr, use.edge, use.direction);
        loop = std::move(replacement);
      }
      loop.Detach();
    }
    return 0L;
  });
}
