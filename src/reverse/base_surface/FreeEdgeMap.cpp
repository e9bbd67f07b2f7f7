// Which stretch of the mesh's free edges each boundary edge of a region stands for. Each kernel loop is matched to
// one free-edge loop by the start vertices of its boundary edges, the loop is cut into ranges between them, and each
// boundary edge gets a body group of its kernel edges with the mesh vertices of its range.

#include <cfloat>
#include <map>
#include <set>
#include <vector>

#include "kernel/Attributes.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_util/MhReport.h"
#include "reverse/base_surface/BaseSurfaceStages.h"
#include "reverse/base_surface/CuttingCurveStages.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");

using VertexPositions = std::map<_YX_VERTEX*, std::pair<int, int>, HandleLess>;
using PointRange = std::pair<int, int>;

std::pair<int, int> st_FindFreeEdgePosition(const VertexPositions& positions, _YX_VERTEX* vertex) {
  const auto found = positions.find(vertex);
  if (found == positions.end()) kLog.Throw("Verification failed: !itFound != zMap.end()");
  return found->second;
}

}  // namespace

namespace mhns::base_surface {

long AssignFreeEdgeToZarEdges(MapZarEdgeToPolygonFreeEdge& map, const MhwPolyline& loop, PointRange range,
                              const ZarEdgeSequence& boundaryEdge) {
  return kLog.Guarded("AssignFreeEdgeToZarEdges", 99L, [&]() -> long {
    const int count = static_cast<int>(loop.size());
    std::vector<int> indices;
    std::vector<int> walk;
    if (range.first <= range.second) {
      for (int i = range.first; i <= range.second; ++i) walk.push_back(i);
    } else {
      for (int i = range.first; i <= count - 2; ++i) walk.push_back(i);
      for (int i = 0; i <= range.second; ++i) walk.push_back(i);
    }
    for (const int i : walk) {
      MhwPolygonPoint point;
      if (i < 0 || i >= count || loop.GetDataAt(static_cast<std::size_t>(i), point) != 0)
        return kLog.Error("zPolylineLoop.GetDataAt()", 1);
      if (point.simplex().dimension() == 0) indices.push_back(point.simplex().index());
    }
    KernelArray<_YX_EDGE*> edges;
    boundaryEdge.GetEdges(edges.countOut(), edges.out());
    _YX_ATTR* group = nullptr;
    if (const long code = yx_CreateBodyGroup(static_cast<long>(edges.size()), edges.data(), "BEInLoop", &group)) {
      kLog.FailedWith(code, "yx_CreateBodyGroup");
      return 2L;
    }
    map.m_mapBodyGroupToVertexIds[group] = std::move(indices);
    return 0L;
  });
}

/// The ranges of the boundary edges strictly between two matched ones: each from the end of the one before to the
/// nearest point to its own end vertex, the last up to the start of the next matched one.
long MakePairsOfZarEdgeSequenceAndPolylineRange(const std::vector<ZarEdgeSequence>& kernelLoop, int previousMapped,
                                                int nextMapped, const MhwPolyline& loop,
                                                const VertexPositions& positions, std::map<int, PointRange>* ranges) {
  constexpr const char* kName = "st_MakePairsOfZarEdgeSequenceAndPolylineRange";
  return kLog.Guarded(kName, 99L, [&]() -> long {
    if (ranges == nullptr) kLog.Throw("Verification failed: !pzBEToSegmentMap != NULL");
    ranges->clear();
    const int boundaryEdges = static_cast<int>(kernelLoop.size());
    const auto position = [&](_YX_VERTEX* vertex) {
      const auto found = positions.find(vertex);
      if (found == positions.end()) kLog.Throw("Verification failed: !itFoundPos != mapVertexPos.end()");
      return found->second.second;
    };
    int current = position(kernelLoop[static_cast<std::size_t>(previousMapped)].GetEndVertex());
    const int stop = position(kernelLoop[static_cast<std::size_t>(nextMapped)].GetStartVertex());
    const int polyPoints = static_cast<int>(loop.size()) - 1;
    if (!(0 < polyPoints)) kLog.Throw("Verification failed: !0 < nPolyPoint");
    const int last = nextMapped < previousMapped ? nextMapped + boundaryEdges : nextMapped;
    for (int k = previousMapped + 1; k < last; ++k) {
      const int b = k % boundaryEdges;
      int end = -1;
      if (k + 1 == last) {
        end = stop;
      } else {
        Vec3 target;
        if (const long code = yx_GetVertexGeometry(kernelLoop[static_cast<std::size_t>(b)].GetEndVertex(), target))
          return kLog.Push(kName, code, "yx_GetVertexGeometry"), 20L;
        const int limit = stop < current ? stop + polyPoints : stop;
        double best = DBL_MAX;
        for (int q = current + 1; q < limit; ++q) {
          MhwPolygonPoint point;
          if (const long code = loop.GetDataAt(static_cast<std::size_t>(q % polyPoints), point))
            return kLog.Push(kName, code, "GetDataAt"), 21L;
          const double distance = Distance(point.point(), target);
          if (distance < best) {
            best = distance;
            end = q % polyPoints;
          }
        }
      }
      if (end < 0 || end == current) return kLog.Push(kName, end, "Failed to find nearest point"), 22L;
      (*ranges)[b] = {current, end};
      current = end;
    }
    return 0L;
  });
}

long AssignFreeEdgeToOneZarEdgeLoop(MapZarEdgeToPolygonFreeEdge& map, const MhwPolyline& loop,
                                    const std::vector<ZarEdgeSequence>& kernelLoop, const VertexPositions& positions) {
  constexpr const char* kName = "AssignFreeEdgeToOneZarEdgeLoop";
  return kLog.Guarded(kName, 99L, [&]() -> long {
    const int boundaryEdges = static_cast<int>(kernelLoop.size());
    std::vector<int> starts;
    for (const ZarEdgeSequence& sequence : kernelLoop)
      starts.push_back(st_FindFreeEdgePosition(positions, sequence.GetStartVertex()).second);
    std::sort(starts.begin(), starts.end());
    std::set<PointRange> candidates;
    for (int i = 0; i + 1 < boundaryEdges; ++i) candidates.insert({starts[i], starts[i + 1]});
    candidates.insert({starts.back(), starts.front()});
    std::set<int> failed;
    for (int j = 0; j < boundaryEdges; ++j) {
      const ZarEdgeSequence& sequence = kernelLoop[static_cast<std::size_t>(j)];
      const PointRange range = {st_FindFreeEdgePosition(positions, sequence.GetStartVertex()).second,
                                st_FindFreeEdgePosition(positions, sequence.GetEndVertex()).second};
      if (candidates.contains(range)) {
        if (const long code = AssignFreeEdgeToZarEdges(map, loop, range, sequence)) {
          kLog.FailedWith(code, "st_AssignFreeEdgeToZarEdges");
          return 10L;
        }
      } else {
        kLog.Warning("could not find BE range in free edge loop");
        failed.insert(j);
      }
    }
    while (!failed.empty()) {
      const std::size_t before = failed.size();
      const int first = *failed.begin();
      int previous = -1, next = -1;
      for (int step = 1; step < boundaryEdges && previous < 0; ++step) {
        const int candidate = ((first - step) % boundaryEdges + boundaryEdges) % boundaryEdges;
        if (!failed.contains(candidate)) previous = candidate;
      }
      for (int step = 1; step < boundaryEdges && next < 0; ++step) {
        const int candidate = (first + step) % boundaryEdges;
        if (!failed.contains(candidate)) next = candidate;
      }
      if (previous < 0 || next < 0) {
        kLog.Warning("There is no mapped BE.");
        return 20L;
      }
      std::map<int, PointRange> ranges;
      if (const long code =
              MakePairsOfZarEdgeSequenceAndPolylineRange(kernelLoop, previous, next, loop, positions, &ranges)) {
        kLog.Push(kName, code, "st_MakePairsOfZarEdgeSequenceAndPolylineSegment");
        return 21L;
      }
      if (ranges.size() != static_cast<std::size_t>((next - (previous + 1) + boundaryEdges) % boundaryEdges))
        kLog.Throw(
            "Verification failed: !zBEToSegmentMap.size() == size_t( ( iNextMappedBE - (iPrevMappedBE+1) + nBE ) % nBE "
            ")");
      kLog.Assert(!ranges.empty());
      for (const auto& [b, range] : ranges) {
        if (const long code = AssignFreeEdgeToZarEdges(map, loop, range, kernelLoop[static_cast<std::size_t>(b)])) {
          kLog.Push(kName, code, "AssignFreeEdgeToZarEdges");
          return 25L;
        }
        failed.erase(b);
      }
      if (failed.size() == before) kLog.Throw("Verification failed: !setiFailedBE.size() != nFailedBEPre");
    }
    return 0L;
  });
}

long AssignFreeEdgeToZarEdgeLoops(MapZarEdgeToPolygonFreeEdge& map, const double* tolerances, tbx::TbmTriangleSet* mesh,
                                  std::vector<std::vector<ZarEdgeSequence>>& loops, bool* done) {
  return kLog.Guarded("AssignFreeEdgeToZarEdgeLoops", 99L, [&]() -> long {
    if (done) *done = false;
    std::set<int> triangles;
    for (const MhwTriangleP triangle : mhns::TrianglesOf(mesh)) triangles.insert(triangle.index());
    std::vector<MhwPolyline> freeLoops;
    if (const long code = g_CollectFreeEdgeLoopInOneRegion(tolerances, mesh, triangles, freeLoops)) {
      kLog.FailedWith(code, "g_CollectFreeEdgeLoopInOneRegion");
      return 11L;
    }
    if (freeLoops.empty()) return kLog.Error("nLoop < 1", 12);
    for (const std::vector<ZarEdgeSequence>& kernelLoop : loops) {
      if (kernelLoop.empty()) return kLog.Error("nBE == 0", 21);
      VertexPositions positions;
      int loopIndex = -1;
      for (const ZarEdgeSequence& sequence : kernelLoop) {
        _YX_VERTEX* vertex = sequence.GetStartVertex();
        Vec3 point{};
        yx_GetVertexGeometry(vertex, point);
        double best = DBL_MAX;
        std::pair<int, int> nearest = {0, 0};
        for (std::size_t l = 0; l < freeLoops.size(); ++l) {
          for (std::size_t i = 0; i + 1 < freeLoops[l].size(); ++i) {
            MhwPolygonPoint candidate;
            if (freeLoops[l].GetDataAt(i, candidate) != 0) continue;
            const double distance = Distance(candidate.point(), point);
            if (distance < best) {
              best = distance;
              nearest = {static_cast<int>(l), static_cast<int>(i)};
            }
          }
        }
        positions[vertex] = nearest;
        if (loopIndex < 0) {
          loopIndex = nearest.first;
        } else if (nearest.first != loopIndex) {
          return kLog.Error("could not get consistent free edge loop for ZarEdgeLoop", 20);
        }
      }
      if (loopIndex < 0 || loopIndex >= static_cast<int>(freeLoops.size())) return kLog.Error("Invalid Loop ID", 21);
      if (const long code = AssignFreeEdgeToOneZarEdgeLoop(map, freeLoops[static_cast<std::size_t>(loopIndex)],
                                                           kernelLoop, positions)) {
        kLog.FailedWith(code, "AssignFreeEdgeToOneZarEdgeLoop");
        return 30L;
      }
    }
    map.m_bAssigned = true;
    if (done) *done = true;
    return 0L;
  });
}

long GetVtxRelatedZarEdges(const MapZarEdgeToPolygonFreeEdge& map, int vertex, std::vector<_YX_EDGE*>& edges) {
  return kLog.Guarded("st_GetVtxRelatedZarEdges", 99L, [&]() -> long {
    for (const auto& [group, vertices] : map.m_mapBodyGroupToVertexIds) {
      if (std::find(vertices.begin(), vertices.end(), vertex) == vertices.end()) continue;
      KernelArray<long> types;
      KernelArray<void*> members;
      if (const long code = yx_GetBodyGroupData(group, nullptr, members.countOut(), types.out(), members.out())) {
        kLog.FailedWith(code, "yx_GetBodyGroupData");
        return 1L;
      }
      for (std::size_t j = 0; j < members.size(); ++j) {
        if (types[j] != YX_EDGE_TYPE) {
          kLog.FailedWith(static_cast<long>(j), "aeType[j] != YX_EDGE_TYPE");
          return 2L;
        }
        edges.push_back(static_cast<_YX_EDGE*>(members[j]));
      }
    }
    return 0L;
  });
}

void ReleaseFreeEdgeMap(MapZarEdgeToPolygonFreeEdge& map) {
  for (const auto& [group, vertices] : map.m_mapBodyGroupToVertexIds) {
    _YX_ATTR* attribute = group;
    yx_delatr(&attribute);
  }
  map.m_mapBodyGroupToVertexIds.clear();
  map.m_bAssigned = false;
}

}  // namespace mhns::base_surface
