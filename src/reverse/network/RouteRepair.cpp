// A planned boundary edge of a fillet or vertex blend that cuts through existing edges is replaced by a route: along
// the plan to the first crossing, along the crossed edges to the last, and along the plan again to its end.

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using RegionType = MhwReverseDataDef::RegionType;

/// Where the plan meets a crossed edge: set flags mean inside the segment that starts at the index.
struct Crossing {
  long edgeId = -1;
  std::size_t crossedIndex = 0;
  MhwPolygonPoint point;
  bool insidePlannedSegment = false;
  bool insideCrossedSegment = false;
};

long st_ColourOf(RegionType type) {
  if (type == MhwReverseDataDef::RegionType_Fillet) return 3;
  if (type == MhwReverseDataDef::RegionType_VertexBlend) return 2;
  return 0;
}

/// Puts a crossing into a polyline: inserted after its index when it lies inside a segment. @return where it divides.
std::size_t st_Place(MhwPolyline& polyline, std::size_t index, const MhwPolygonPoint& point, bool insideSegment) {
  if (!insideSegment) return index;
  polyline.InsertAt(index + 1, point);
  return index + 1;
}

bool st_Touches(const MhwReverseData& model, long edgeId, long vertexId) {
  const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(edgeId));
  return vertexId >= 0 &&
         (edge.GetConnectedBoundaryVertexID(0) == vertexId || edge.GetConnectedBoundaryVertexID(1) == vertexId);
}

}  // namespace

long MhwReverseUtil::RepairInterference(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwReverseData& model,
                                        MhwReverseDataDef::RegionType regionType, long regionId, long targetId,
                                        const MhwPolyline& planned, const std::vector<long>& crossedIds,
                                        std::vector<long>& path) {
  return kLog.Guarded("RepairInterference", mhns::kUnexpectedException, [&]() -> long {
    const BoundaryEdge target = model.GetBoundaryEdge(static_cast<int>(targetId));
    long side = -1;
    if (target.GetRegionType(0) == regionType) {
      side = 0;
    } else if (target.GetRegionType(1) == regionType) {
      side = 1;
    } else {
      return kLog.Error("invalid input", 1);
    }
    if (planned.empty()) return kLog.Error("invalid input", 1);
    const std::size_t plannedLast = planned.size() - 1;
    const long targetEnds[2] = {target.GetConnectedBoundaryVertexID(0), target.GetConnectedBoundaryVertexID(1)};

    // Crossings by their place on the plan; of several in one segment the first found counts.
    std::map<std::uint64_t, Crossing> order;
    for (const long crossedId : crossedIds) {
      const MhwPolyline crossed = model.GetBoundaryEdge(static_cast<int>(crossedId)).GetPolyline();
      if (crossed.empty()) continue;
      std::vector<MhwPolygonPoint> points;
      std::vector<unsigned long long> indices[2];
      std::vector<bool> inside[2];
      mhns::g_CheckPolylinesInterference(tolerances, mesh, planned, crossed, points, indices, inside);
      for (std::size_t c = 0; c < points.size() && c < indices[0].size() && c < indices[1].size(); ++c) {
        order.emplace(indices[0][c], Crossing{crossedId, static_cast<std::size_t>(indices[1][c]), points[c],
                                              inside[0][c], inside[1][c]});
      }
    }
    bool shared[2] = {false, false};
    for (int k = 0; k < 2; ++k) {
      for (const long crossedId : crossedIds) {
        const BoundaryEdge& crossed = model.GetBoundaryEdge(static_cast<int>(crossedId));
        const MhwPolyline& polyline = crossed.GetPolyline();
        for (int end = 0; end < 2; ++end) {
          if (crossed.GetConnectedBoundaryVertexID(end) != targetEnds[k] || polyline.empty()) continue;
          shared[k] = true;
          const std::size_t index = end == 0 ? 0 : polyline.size() - 1;
          order.emplace(k == 0 ? 0 : plannedLast, Crossing{crossedId, index, polyline[index], false, false});
        }
      }
    }
    if (order.size() < 2) return kLog.Error("invalid intersection", 1);

    const std::uint64_t firstKey = order.begin()->first;
    const std::uint64_t lastKey = order.rbegin()->first;
    const Crossing first = order.begin()->second;
    const Crossing last = order.rbegin()->second;
    const long a = first.edgeId;
    const long b = last.edgeId;
    bool found = false;
    const long ends[2] = {a, b};
    if (CalcPathConnectingTwoBoundaryEdge(model, ends, crossedIds, found, path) != 0) {
      return kLog.Error("MhwReverseUtil::CalcPathConnectingTwoBoundaryEdge", 1);
    }
    if (!found) return kLog.Error("Not Found", 1);

    const RegionType regions[2] = {side == 0 ? regionType : MhwReverseDataDef::RegionType_NotDefined,
                                   side == 1 ? regionType : MhwReverseDataDef::RegionType_NotDefined};
    const long regionIds[2] = {side == 0 ? regionId : -1, side == 1 ? regionId : -1};
    const RvBoundaryVertex::Type vertexTypes[2] = {RvBoundaryVertex::Type_Invalid, RvBoundaryVertex::Type_Invalid};
    // A stretch of the plan, from a fresh copy with the crossing put in where it lies inside a segment.
    const auto makeEdge = [&](long from, long to, bool atStart, long& newId) -> bool {
      MhwPolyline copy = planned;
      MhwPolyline stretch;
      if (atStart) {
        const std::size_t endIndex = st_Place(copy, firstKey, first.point, first.insidePlannedSegment);
        copy.Extract(0, endIndex, stretch);
      } else {
        const std::size_t startIndex = st_Place(copy, lastKey, last.point, last.insidePlannedSegment);
        copy.Extract(startIndex, copy.size() - 1, stretch);
      }
      const long vertices[2] = {from, to};
      long made[2] = {-1, -1};
      if (model.CreateBoundaryEdgeFromPolyline(tolerances, stretch, st_ColourOf(regionType), target.GetType(), -1,
                                               vertices, vertexTypes, regions, regionIds, newId, made, true, false,
                                               false, false) != 0) {
        kLog.Failed("MhwReverseData::CreateBoundaryEdgeFromPolyline");
        return false;
      }
      return true;
    };

    for (int k = 0; k < 2; ++k) {
      if (shared[k] || (k == 0 && a == b && !shared[1])) continue;
      const long crossedId = k == 0 ? a : b;
      MhwPolyline polyline = model.GetBoundaryEdge(static_cast<int>(crossedId)).GetPolyline();
      std::set<std::size_t> divisions;
      bool onePoint = false;
      if (a == b) {
        if (first.crossedIndex == last.crossedIndex) {
          if (!first.point.IsStrictlyEqualTo(tolerances[0], last.point)) {
            return kLog.Error("Divide Same Pos at MhwReverseUtil::RepairInterference", 1);
          }
          onePoint = true;
          divisions.insert(st_Place(polyline, first.crossedIndex, first.point, first.insideCrossedSegment));
        } else {
          const bool lastFirst = last.crossedIndex < first.crossedIndex;
          const Crossing& earlier = lastFirst ? last : first;
          const Crossing& later = lastFirst ? first : last;
          const std::size_t placed =
              st_Place(polyline, earlier.crossedIndex, earlier.point, earlier.insideCrossedSegment);
          divisions.insert(placed);
          const std::size_t shift = placed != earlier.crossedIndex ? 1 : 0;
          divisions.insert(st_Place(polyline, later.crossedIndex + shift, later.point, later.insideCrossedSegment));
        }
      } else {
        const Crossing& crossing = k == 0 ? first : last;
        divisions.insert(st_Place(polyline, crossing.crossedIndex, crossing.point, crossing.insideCrossedSegment));
      }
      divisions.erase(0);
      divisions.erase(polyline.size() - 1);

      long divided = crossedId;
      std::vector<std::pair<MhwPolygonPoint, long>> pointVertices;
      std::vector<long> pieces;
      std::vector<long> vertices;
      if (DivideBorderEdgeAtIntPnt(tolerances, model, divided,
                                   model.GetBoundaryEdge(static_cast<int>(crossedId)).GetType(), polyline, divisions,
                                   pointVertices, pieces, vertices) != 0) {
        return kLog.Error("MhwReverseUtil::DivideBorderEdgeAtIntPnt", 1);
      }
      if (a == b && first.crossedIndex > last.crossedIndex) {
        std::reverse(pieces.begin(), pieces.end());
        std::reverse(vertices.begin(), vertices.end());
      }

      if (a == b && !shared[0] && !shared[1]) {
        if (vertices.size() != (onePoint ? 3U : 4U)) {
          return kLog.Error("divide error at MhwReverseUtil::DivideBorderEdgeAtIntPnt", 1);
        }
        long startEdge = -1;
        if (!makeEdge(targetEnds[0], vertices[1], true, startEdge)) return 1L;
        pieces.front() = startEdge;
        mhns::g_ReplaceIndex(crossedId, pieces, path);
        long endEdge = -1;
        if (!makeEdge(onePoint ? vertices[1] : vertices[2], targetEnds[1], false, endEdge)) return 1L;
        path.back() = endEdge;
        continue;
      }
      if (vertices.size() != 3U) return kLog.Error("divide error at MhwReverseUtil::DivideBorderEdgeAtIntPnt", 1);
      if (a != b) {
        // The piece kept in the route is the one that goes on to its neighbour there.
        const auto place = std::find(path.begin(), path.end(), crossedId);
        const std::ptrdiff_t at = place - path.begin();
        const long neighbour = k == 0 ? (at + 1 < static_cast<std::ptrdiff_t>(path.size()) ? path[at + 1] : -1)
                                      : (at > 0 ? path[at - 1] : -1);
        const bool keepFirst = neighbour >= 0 && st_Touches(model, neighbour, vertices[0]);
        if ((k == 0) == keepFirst) std::reverse(pieces.begin(), pieces.end());
      }
      long newEdge = -1;
      if (k == 0) {
        if (!makeEdge(targetEnds[0], vertices[1], true, newEdge)) return 1L;
        pieces.front() = newEdge;
      } else {
        if (!makeEdge(vertices[1], targetEnds[1], false, newEdge)) return 1L;
        pieces.back() = newEdge;
      }
      mhns::g_ReplaceIndex(crossedId, pieces, path);
    }

    long current = targetEnds[0];
    for (const long edgeId : path) {
      BoundaryEdge& edge = model.ModifyBoundaryEdge(static_cast<int>(edgeId));
      long facing = -1;
      if (edge.GetConnectedBoundaryVertexID(0) == current) {
        facing = side;
        current = edge.GetConnectedBoundaryVertexID(1);
      } else if (edge.GetConnectedBoundaryVertexID(1) == current) {
        facing = 1 - side;
        current = edge.GetConnectedBoundaryVertexID(0);
      } else {
        return kLog.Error("invalid connection", 1);
      }
      edge.SetRegion(facing, regionType, regionId);
    }
    model.RemoveBoundaryEdge(static_cast<int>(targetId), false);
    return 0L;
  });
}
