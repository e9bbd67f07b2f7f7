// The edges of the layout split where they meet, so that they form a network.

#include <algorithm>

#include "mh_polygon/MhPolylineTools.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/RvPbrepUtil.h"
#include "reverse/quad_layout/LayoutModel.h"

namespace {

using namespace mhns::quadlayout;
using mhns::RvPbrepApi;
using mhns::RvPbrepUtil;
using BV_TYPE = MhQuadFaceGenerator::BV_TYPE;
using Edge = mhns::RvPbrepEdge;
using Vertex = mhns::RvPbrepVertex;

constexpr mhns::LogSource kLog("reverse/MhQuadFaceGenerator");

/// A place where edges must be split, and the vertex that goes there.
struct BreakPoint {
  MhwPolygonPoint zPoint;
  Vertex* pzBV = nullptr;
  std::vector<Edge*> vpzCrossingBE;
};

/// Which kind survives when two vertices become one.
int st_MergePriority(BV_TYPE type) {
  switch (type) {
    case MhQuadFaceGenerator::BV_EV3_NEAR_BOUNDARY:
    case MhQuadFaceGenerator::BV_EV5_NEAR_BOUNDARY:
    case MhQuadFaceGenerator::BV_CONCAVE_CORNER:
    case MhQuadFaceGenerator::BV_T_CONNECTION: return 3;
    case MhQuadFaceGenerator::BV_EV3:
    case MhQuadFaceGenerator::BV_EV5: return 2;
    case MhQuadFaceGenerator::BV_BOUNDARY: return 1;
    case MhQuadFaceGenerator::BV_CROSSING:
    case MhQuadFaceGenerator::BV_UNSET: return 0;
  }
  kLog.Throw("unexpected BV Type");
}

long st_MergeBoundaryVertex(Vertex* kept, Vertex** other, std::vector<BreakPoint>& breakPoints, std::size_t from,
                            std::map<long, BV_TYPE>& mapBV2Type) {
  return kLog.Guarded("st_MergeBoundaryVertex", 99L, [&] {
    const long otherId = RvPbrepApi::GetVertexID(*other);
    Vertex* const otherVertex = *other;
    RvPbrepUtil::MergeVertexTopologically(kept, other);
    kLog.Assert(*other == nullptr);
    for (std::size_t k = from; k < breakPoints.size(); ++k) {
      if (breakPoints[k].pzBV == otherVertex) breakPoints[k].pzBV = kept;
    }
    const long keptId = RvPbrepApi::GetVertexID(kept);
    const auto typeOf = [&](long id) {
      const auto found = mapBV2Type.find(id);
      return found == mapBV2Type.end() ? MhQuadFaceGenerator::BV_EV3 : found->second;
    };
    const BV_TYPE keptType = typeOf(keptId), otherType = typeOf(otherId);
    if (st_MergePriority(keptType) < st_MergePriority(otherType)) mapBV2Type[keptId] = otherType;
    mapBV2Type.erase(otherId);
    return 0L;
  });
}

void st_RemoveDuplicatedBE(const double* adTole, double dMeanEdgeLength, mhns::RvPbrep* pbrep) {
  std::vector<Edge*> edges;
  RvPbrepApi::GetPbrepAllEdge(pbrep, &edges);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (std::size_t j = i + 1; j < edges.size() && edges[i] != nullptr; ++j) {
      if (edges[j] == nullptr) continue;
      Vertex *startI = nullptr, *endI = nullptr, *startJ = nullptr, *endJ = nullptr;
      RvPbrepApi::GetEdgeVertices(edges[i], &startI, &endI);
      RvPbrepApi::GetEdgeVertices(edges[j], &startJ, &endJ);
      long sameDirection = 0;
      if (startI == startJ && endI == endJ) {
        sameDirection = 1;
      } else if (startI != endJ || endI != startJ) {
        continue;
      }
      const long idI = RvPbrepApi::GetEdgeID(edges[i]), idJ = RvPbrepApi::GetEdgeID(edges[j]);
      kLog.Info(mhns::Format("Checking BE[%ld] - [%ld] Duplicate...(%ld)", idI, idJ, sameDirection).c_str());
      if (!st_ArePolygonsDuplicated(adTole, dMeanEdgeLength, RvPbrepApi::GetEdgeGeometryRef(edges[i]),
                                    RvPbrepApi::GetEdgeGeometryRef(edges[j]))) {
        continue;
      }
      const bool borderI = RvPbrepApi::GetEdgeType(edges[i]) == mhns::RV_PBREP_EDGE_BORDER;
      const bool borderJ = RvPbrepApi::GetEdgeType(edges[j]) == mhns::RV_PBREP_EDGE_BORDER;
      if (borderI && borderJ) continue;
      const std::size_t removed = borderJ ? i : j;
      const std::size_t kept = borderJ ? j : i;
      kLog.Info(mhns::Format("Removing duplicating BE[%ld]...", RvPbrepApi::GetEdgeID(edges[removed])).c_str());
      RvPbrepUtil::Merge2Edges(edges[kept], &edges[removed], sameDirection == 0);
      edges[removed] = nullptr;
    }
  }
}

}  // namespace

long MhQuadFaceGenerator::BreakBEAtIntersections(const double* adTole, double dMeanEdgeLength,
                                                 tbx::TbmTriangleSet* pTriSet, mhns::RvPbrep* pzPbrep,
                                                 std::map<long, BV_TYPE>& mapBV2Type) {
  return kLog.Guarded("BreakBoundaryEdgesAtIntersections", 99L, [&] {
    MH_VERIFY(adTole != nullptr && pTriSet != nullptr && pzPbrep != nullptr);
    std::vector<Edge*> edges;
    RvPbrepApi::GetPbrepAllEdge(pzPbrep, &edges);
    std::vector<BreakPoint> breakPoints;

    // Where two edges meet.
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const std::set<int>* trianglesI = RvPbrepApi::GetEdgeRelatedTriangle(edges[i]);
      if (!kLog.Assert(trianglesI != nullptr)) continue;
      const MhwPolyline& lineI = RvPbrepApi::GetEdgeGeometryRef(edges[i]);
      Vertex *startI = nullptr, *endI = nullptr;
      RvPbrepApi::GetEdgeVertices(edges[i], &startI, &endI);
      for (std::size_t j = i + 1; j < edges.size(); ++j) {
        const std::set<int>* trianglesJ = RvPbrepApi::GetEdgeRelatedTriangle(edges[j]);
        if (!kLog.Assert(trianglesJ != nullptr)) continue;
        const bool share = std::any_of(trianglesI->begin(), trianglesI->end(),
                                       [&](int triangle) { return trianglesJ->contains(triangle); });
        if (!share) continue;
        const MhwPolyline& lineJ = RvPbrepApi::GetEdgeGeometryRef(edges[j]);
        std::vector<MhwPolygonPoint> points;
        std::vector<unsigned long long> indices[2];
        std::vector<bool> onSegments[2];
        if (!kLog.Assert(mhns::g_CheckPolylinesInterference(adTole, pTriSet, lineI, lineJ, *trianglesI, *trianglesJ,
                                                            points, indices, onSegments) == 0)) {
          continue;
        }
        Vertex *startJ = nullptr, *endJ = nullptr;
        RvPbrepApi::GetEdgeVertices(edges[j], &startJ, &endJ);
        // Edges that only meet end to end do not count as meeting, but ends at one place on two vertices, such as a
        // line that starts at a corner of the border, must come to share one.
        for (const auto& [endOfI, vertexOfI] : {std::pair(lineI.front(), startI), std::pair(lineI.back(), endI)}) {
          for (const auto& [endOfJ, vertexOfJ] : {std::pair(lineJ.front(), startJ), std::pair(lineJ.back(), endJ)}) {
            const bool reported = std::any_of(points.begin(), points.end(), [&](const MhwPolygonPoint& point) {
              return point.IsStrictlyEqualTo(adTole[0], endOfI);
            });
            if (vertexOfI != vertexOfJ && !reported && endOfI.IsStrictlyEqualTo(adTole[0], endOfJ)) {
              points.push_back(endOfI);
            }
          }
        }
        for (const MhwPolygonPoint& point : points) {
          BreakPoint& added = breakPoints.emplace_back(BreakPoint{point, nullptr, {edges[i], edges[j]}});
          if (lineI.front().IsStrictlyEqualTo(adTole[0], point)) {
            added.pzBV = startI;
          } else if (lineI.back().IsStrictlyEqualTo(adTole[0], point)) {
            added.pzBV = endI;
          }
          if (lineJ.front().IsStrictlyEqualTo(adTole[0], point)) {
            added.pzBV = startJ;
          } else if (lineJ.back().IsStrictlyEqualTo(adTole[0], point)) {
            added.pzBV = endJ;
          }
        }
      }
    }

    // Where a three-line point merged with the border lies on an edge.
    std::vector<Vertex*> vertices, merged;
    RvPbrepApi::GetPbrepAllVertex(pzPbrep, &vertices);
    for (Vertex* vertex : vertices) {
      const auto found = mapBV2Type.find(RvPbrepApi::GetVertexID(vertex));
      if (found == mapBV2Type.end()) {
        kLog.Assert(false);
        kLog.Clear(mhns::MH_LOG_WARNING, "BreakBoundaryEdgesAtIntersections", 0, "no BV type.");
        continue;
      }
      if (found->second == BV_EV3_NEAR_BOUNDARY) merged.push_back(vertex);
    }
    for (Edge* edge : edges) {
      for (Vertex* vertex : merged) {
        bool on = false, onSegment = false;
        std::size_t index = 0;
        const MhwPolygonPoint point = RvPbrepApi::GetVertexGeometry(vertex);
        if (RvPbrepApi::GetEdgeGeometryRef(edge).IsPolyPntOn(adTole, point, on, index, onSegment) == 0 && on) {
          breakPoints.push_back({point, vertex, {edge}});
        }
      }
    }

    // The splits.
    for (std::size_t r = 0; r < breakPoints.size(); ++r) {
      BreakPoint& place = breakPoints[r];
      if (place.pzBV == nullptr) {
        place.pzBV = RvPbrepApi::CreateVertex(pzPbrep, place.zPoint);
        mapBV2Type[RvPbrepApi::GetVertexID(place.pzBV)] = BV_CROSSING;
      }
      const std::vector<Edge*> crossing = place.vpzCrossingBE;
      for (Edge* edge : crossing) {
        Vertex *start = nullptr, *end = nullptr;
        RvPbrepApi::GetEdgeVertices(edge, &start, &end);
        if (place.pzBV == start || place.pzBV == end) continue;
        const MhwPolyline line = RvPbrepApi::GetEdgeGeometry(edge);
        const bool atStart = line.front().IsStrictlyEqualTo(adTole[0], place.zPoint);
        const bool atEnd = line.back().IsStrictlyEqualTo(adTole[0], place.zPoint);
        if (atStart || atEnd) {
          const auto merge = [&](Vertex* other) {
            if (const long code = st_MergeBoundaryVertex(place.pzBV, &other, breakPoints, r + 1, mapBV2Type)) {
              kLog.Clear(mhns::MH_LOG_WARNING, "BreakBoundaryEdgesAtIntersections", code, "st_MergeBoundaryVertex");
            }
          };
          if (atStart) merge(start);
          if (atEnd && start != end) merge(end);
          continue;
        }
        bool on = false, onSegment = false;
        std::size_t index = 0;
        if (line.IsPolyPntOn(adTole, place.zPoint, on, index, onSegment) != 0 || !on) continue;
        MhwPolyline head, tail;
        bool broken = false;
        if (!kLog.Assert(line.Break(adTole, pTriSet, place.zPoint, &broken, head, tail) == 0 && broken)) continue;
        Edge* split = edge;
        Edge *first = nullptr, *second = nullptr;
        RvPbrepUtil::BreakEdgeByVertex(pzPbrep, &split, place.pzBV, head, tail, ZarEdgeSequence(), ZarEdgeSequence(),
                                       &first, &second);
        kLog.Assert(split == nullptr);
        for (std::size_t later = r + 1; later < breakPoints.size(); ++later) {
          std::vector<Edge*>& named = breakPoints[later].vpzCrossingBE;
          if (std::find(named.begin(), named.end(), edge) == named.end()) continue;
          std::erase(named, edge);
          named.push_back(first);
          named.push_back(second);
        }
      }
    }

    RvPbrepUtil::DeleteDegeneratedEdgesAll(dMeanEdgeLength, pzPbrep);
    st_RemoveDuplicatedBE(adTole, dMeanEdgeLength, pzPbrep);
    RvPbrepUtil::SortEdgeInVertexByUsingPolylineAll(adTole, pTriSet, pzPbrep);
    return 0L;
  });
}
