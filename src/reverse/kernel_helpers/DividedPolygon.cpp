#include <algorithm>
#include <map>

#include "mh_polygon/MhCurveProjection.h"
#include "mh_polygon/MhDivision.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "mh_util/MhText.h"
#include "reverse/MhDividedPolygon.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
constexpr const char* kEntryPoint = "g_PrepareDividedPolygonFromZarEdgeSequence";
constexpr const char* kFromSequence = "st_PrepareDividedPolygonFromZarEdgeSequence";
constexpr const char* kPrepare = "st_PrepareDividedPolygon";
constexpr const char* kClean = "st_CheckAndCleanSelfIntersectingLoopPolyline";
constexpr const char* kSeparate = "st_CheckAndSeparateSelfIntersectingLoopPolyline";
constexpr long kLoopIsSimple = -1;

/// Reports a code other than 0 as a warning. @return whether there was one.
bool st_WarnOf(long code, const char* function, const char* callee, int line = __builtin_LINE()) {
  if (code != 0) kLog.Clear(MH_LOG_WARNING, function, code, callee, line);
  return code != 0;
}

// ---- Untangling a loop ----

/// From the first point up to, but without, the second.
using PointRange = std::pair<size_t, size_t>;
/// For a point of a polyline, the later ones at the same place.
using Recurrences = std::map<size_t, std::set<size_t>>;

/// The points of a range without the loops that it makes on the way. Those are appended to `cutOut`.
MhwPolyline st_ExtractPolylineWithAvoidingSelfIntersection(const MhwPolyline& polyline, const PointRange& range,
                                                           const Recurrences& recurrences,
                                                           std::vector<PointRange>& cutOut) {
  MhwPolyline piece;
  for (size_t i = range.first; i < range.second; ++i) {
    piece.PushBack(polyline[i]);
    const auto found = recurrences.find(i);
    if (found == recurrences.end()) continue;
    // A recurrence at the last point closes the range's own loop.
    const auto beyond = found->second.lower_bound(range.second - 1);
    if (beyond == found->second.begin()) continue;
    const size_t farthest = *std::prev(beyond);
    cutOut.emplace_back(i, farthest + 1);
    i = farthest;
  }
  return piece;
}

Recurrences st_FindRecurrences(double tolerance, const MhwPolyline& polyline, const std::set<size_t>& positions) {
  Recurrences recurrences;
  for (auto first = positions.begin(); first != positions.end(); ++first) {
    for (auto later = std::next(first); later != positions.end(); ++later) {
      if (polyline[*first].IsEqualTo(tolerance, polyline[*later])) recurrences[*first].insert(*later);
    }
  }
  return recurrences;
}

/// Appends the simple loops of a loop. @return 0; kLoopIsSimple; 1 when it cannot be tested.
long st_CheckAndSeparateSelfIntersectingLoopPolyline(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                     const MhwPolyline& loop, std::vector<MhwPolyline>& pieces) {
  std::vector<size_t> positions;
  std::vector<bool> isOnSegment;
  std::vector<MhwPolygonPoint> meetings;
  if (const long code = loop.IsSelfInterfere(tolerances, mesh, positions, isOnSegment, meetings)) {
    kLog.Push(kSeparate, code, "IsSelfInterfere");
    return 1;
  }
  if (positions.empty()) return kLoopIsSimple;

  MhwPolyline withMeetings;
  std::set<size_t> meetingPositions;
  size_t copied = 0;
  for (size_t i = 0; i < positions.size(); ++i) {
    for (; copied <= positions[i]; ++copied) withMeetings.PushBack(loop.points().at(copied));
    if (isOnSegment[i]) withMeetings.PushBack(meetings[i]);
    meetingPositions.insert(withMeetings.size() - 1);
  }
  withMeetings.PushBackRange(loop, copied, loop.size());

  const Recurrences recurrences = st_FindRecurrences(tolerances[0], withMeetings, meetingPositions);
  std::vector<PointRange> ranges{{0, withMeetings.size()}};
  for (size_t i = 0; i < ranges.size(); ++i) {
    const PointRange range = ranges[i];
    pieces.push_back(st_ExtractPolylineWithAvoidingSelfIntersection(withMeetings, range, recurrences, ranges));
  }
  return 0;
}

/// Replaces a loop by the longest of its simple loops. @return 0; kLoopIsSimple; 1 or 99 with the loop unchanged.
long st_CheckAndCleanSelfIntersectingLoopPolyline(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                  MhwPolyline& loop) {
  return kLog.Guarded(kClean, kUnexpectedException, [&]() -> long {
    std::vector<MhwPolyline> pieces;
    const long code = st_CheckAndSeparateSelfIntersectingLoopPolyline(tolerances, mesh, loop, pieces);
    if (code > 0) kLog.Push(kClean, code, kSeparate);
    if (code == 0) loop.Swap(*std::ranges::max_element(pieces, {}, &MhwPolyline::length));
    return code;
  });
}

// ---- Trimming the copy ----

/// The triangles of all islands but the one with most of the given vertices or, failing that, most triangles.
std::set<int> st_IgnoreSmallConnectedComponent(tbx::TbmTriangleSet* mesh, const std::set<int>& keepVertices) {
  std::vector<std::vector<int>> islands;
  g_GroupingTriangles(mesh, {mesh->GetBeginTriangle(), mesh->GetEndTriangle()}, islands);
  if (islands.size() < 2) return {};

  std::multimap<std::pair<long, size_t>, const std::vector<int>*> ranking;
  for (const std::vector<int>& island : islands) {
    std::vector<int> vertices, edges;
    g_CollectVertexAndEdge(mesh, island, vertices, edges);
    const long kept = std::ranges::count_if(vertices, [&](int vertex) { return keepVertices.contains(vertex); });
    ranking.emplace(std::pair(kept, island.size()), &island);
  }
  ranking.erase(std::prev(ranking.end()));
  std::set<int> dropped;
  for (const auto& [rank, island] : ranking) dropped.insert(island->begin(), island->end());
  return dropped;
}

void st_RemoveTriangles(tbx::TbmTriangleSet* mesh, const std::set<int>& triangles) {
  const BulkEdit bulkEdit(mesh);
  for (const int triangle : triangles) mesh->RemoveTriangle(triangle);
}

/// Removes the triangles that touch a loop of edges on its right.
bool st_RemoveOuterSide(tbx::TbmTriangleSet* mesh, MhwPolyline loop) {
  loop.Reverse();
  std::vector<int> outerVertices;
  if (st_WarnOf(loop.CollectInnerVtx(mesh, {}, outerVertices), kPrepare, "CollectInnerVtx")) return false;
  std::set<int> outer;
  st_WarnOf(loop.ClassifyPassingTriangleInOut(&outer, nullptr, nullptr), kPrepare, "ClassifyPassingTriangleInOut");
  g_CollectTrianglesFromVertex(mesh, outerVertices, outer);
  st_RemoveTriangles(mesh, outer);
  return true;
}

/// Copies the triangles and trims the copy along the loop. @return 0; 1 when a step fails; 10 when nothing is left.
long st_PrepareDividedPolygon(const double* tolerances, tbx::TbmTriangleSet* mesh,
                              const std::vector<unsigned long>& triangles, const MhwPolyline& loop,
                              tbx::TbmTriangleSet** piece) {
  return kLog.Guarded(kPrepare, kUnexpectedException, [&]() -> long {
    std::vector<unsigned long> vertices, edges;
    g_CollectVertexAndEdge(mesh, triangles, vertices, edges);
    std::map<int, int> triangleMap, vertexMap;
    if (g_CreatePartialMultiTriangle2(mesh, triangles, vertices, piece, triangleMap, vertexMap) != 0) {
      return kLog.Error("g_CreatePartialMultiTriangle2");
    }
    tbx::TbmTriangleSet* copy = *piece;
    MhwPolyline onCopy, cut;
    if (loop.ConvertIndex(tolerances, mesh, copy, triangleMap, vertexMap, onCopy) != 0 ||
        g_DividePolygonAlongPolyline2(tolerances, copy, onCopy, cut) != 0) {
      return kLog.Error("g_DividePolygonAlongPolyline");
    }

    std::vector<int> innerVertices;
    cut.CollectInnerVtx(copy, {}, innerVertices);
    std::set<int> keepVertices(innerVertices.begin(), innerVertices.end());
    cut.CollectIntVtx(keepVertices);
    if (!st_RemoveOuterSide(copy, cut)) return 1;
    if (copy->Triangles().empty()) return kLog.Error("No triangles are extracted", 10);

    if (const std::set<int> dropped = st_IgnoreSmallConnectedComponent(copy, keepVertices); !dropped.empty()) {
      kLog.Warning(Format("Removing excessive polygon islands (%ld)/(%ld)...", static_cast<long>(dropped.size()),
                          static_cast<long>(copy->GetValidTriangleCount()))
                       .c_str());
      st_RemoveTriangles(copy, dropped);
    }
    return 0;
  });
}

// ---- The region inside the loop ----

struct Bounds {
  std::set<int> barrierEdges = {};
  std::set<int> barrierVertices = {};
  long vertexLimit = 0;
};

/// The vertices to the left of the loop, as far as the bounds let them spread.
long st_GrowRegion(tbx::TbmTriangleSet* mesh, const MhwPolyline& loop, Bounds bounds, std::vector<int>& region) {
  std::vector<int> seeds;
  st_WarnOf(loop.CollectInnerVtx(mesh, {}, seeds), kFromSequence, "CollectInnerVtx");
  if (seeds.empty()) return 0;
  loop.CollectIntVtx(bounds.barrierVertices);
  for (const MhwPolygonPoint& point : loop) {
    if (point.simplex().IsEdge()) bounds.barrierEdges.insert(point.simplex().index());
  }
  return g_ExpandVertexSetFromSeed(mesh, {seeds.begin(), seeds.end()}, bounds.barrierEdges, bounds.barrierVertices,
                                   region, bounds.vertexLimit);
}

/// Whether the region has a neighbour that the loop does not account for.
bool st_IsBoundedElsewhere(tbx::TbmTriangleSet* mesh, const MhwPolyline& loop, const std::vector<int>& region) {
  std::vector<int> known = region;
  for (const MhwPolygonPoint& point : loop) {
    if (!point.simplex().IsTriangle()) point.simplex().CollectRelatedVertices(known);
  }
  std::ranges::sort(known);
  const auto isKnown = [&](int vertex) { return std::ranges::binary_search(known, vertex); };
  return std::ranges::any_of(region, [&](int vertex) {
    const auto neighbours = mesh->NeighborsOfVertex(vertex);
    return !std::all_of(neighbours.begin(), neighbours.end(), isKnown);
  });
}

long st_PrepareDividedPolygonFromZarEdgeSequence(const double* tolerances, const ZarEdgeSequence& edges,
                                                 MhwNearestPointFinder& finder, tbx::TbmTriangleSet* mesh,
                                                 const Bounds& bounds, bool untangle,
                                                 std::vector<unsigned long>& triangles, bool& isBoundedElsewhere,
                                                 tbx::TbmTriangleSet** piece, double* deviation) {
  MH_VERIFY(tolerances && mesh && piece);
  MhwPolyline loop;
  if (g_ProjectLoopOnMesh(tolerances, nullptr, tolerances[0], edges, *mesh, finder, loop, deviation) != 0) {
    kLog.Info("g_ProjectLoopOnMesh");
    return 2;
  }
  std::vector<int> region;
  if (const long code = st_GrowRegion(mesh, loop, bounds, region)) {
    kLog.InfoWith(code, "g_ExpandVertexSetFromSeed");
    return 3;
  }
  if (!bounds.barrierEdges.empty() || !bounds.barrierVertices.empty()) {
    isBoundedElsewhere = st_IsBoundedElsewhere(mesh, loop, region);
  }

  std::set<int> covered;
  g_CollectTrianglesFromVertex(mesh, region, covered);
  loop.CollectRelatedTriangle(covered);
  triangles.insert(triangles.end(), covered.begin(), covered.end());

  if (untangle) {
    const long code = st_CheckAndCleanSelfIntersectingLoopPolyline(tolerances, mesh, loop);
    if (code != kLoopIsSimple) st_WarnOf(code, kFromSequence, kClean);
  }
  if (st_PrepareDividedPolygon(tolerances, mesh, {covered.begin(), covered.end()}, loop, piece) != 0) {
    kLog.Info(kPrepare);
    return 3;
  }
  return 0;
}

}  // namespace

long g_PrepareDividedPolygonFromZarEdgeSequence(const double* tolerances, ZarEdgeSequence loop,
                                                MhwNearestPointFinder& finder, tbx::TbmTriangleSet* mesh,
                                                const std::set<int>& barrierEdges, const std::set<int>& barrierVertices,
                                                long vertexLimit, std::vector<unsigned long>& triangles,
                                                bool& isBoundedElsewhere, tbx::TbmTriangleSet** piece) {
  return kLog.Guarded(kEntryPoint, kUnexpectedException, [&] {
    return st_PrepareDividedPolygonFromZarEdgeSequence(tolerances, loop, finder, mesh,
                                                       {barrierEdges, barrierVertices, vertexLimit}, false, triangles,
                                                       isBoundedElsewhere, piece, nullptr);
  });
}

long g_PrepareDividedPolygonFromZarEdgeSequence(const double* tolerances, const ZarEdgeSequence& loop,
                                                MhwNearestPointFinder& finder, tbx::TbmTriangleSet* mesh,
                                                long vertexLimit, bool untangle, tbx::TbmTriangleSet** piece,
                                                double* deviation) {
  return kLog.Guarded(kEntryPoint, kUnexpectedException, [&] {
    std::vector<unsigned long> triangles;
    bool isBoundedElsewhere = false;
    return st_PrepareDividedPolygonFromZarEdgeSequence(tolerances, loop, finder, mesh, {.vertexLimit = vertexLimit},
                                                       untangle, triangles, isBoundedElsewhere, piece, deviation);
  });
}

}  // namespace mhns
