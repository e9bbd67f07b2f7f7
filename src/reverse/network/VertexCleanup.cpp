#include <array>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"

// The clean-up of the network before regions are made: vertices that lie on one another are merged, closed edges
// without length removed, and closed edges with length split in two.

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using BoundaryEdge = MhwReverseData::BoundaryEdge;

/// Beyond this many tolerances from the origin a grid cell no longer fits an integer, and all pairs are compared.
constexpr double kLargestCellIndex = 1e15;

using Cell = std::array<long long, 3>;

/// For each live vertex, the live vertex of the smallest larger id closer than the tolerance, found through a grid of
/// cells as wide as the tolerance. Vertices at the unset point never pair.
std::vector<std::pair<long, long>> st_PairCloseVertices(double tolerance, const MhwReverseData& model) {
  const std::vector<RvBoundaryVertex>& vertices = model.GetBoundaryVertexArray();
  std::vector<Vec3> points(vertices.size());
  std::vector<long> live;
  bool fitsGrid = tolerance > 0.0;
  for (std::size_t id = 0; id < vertices.size(); ++id) {
    if (vertices[id].IsInvalid()) continue;
    vertices[id].GetCod(points[id].data());
    if (!std::isfinite(points[id].x) || !std::isfinite(points[id].y) || !std::isfinite(points[id].z)) continue;
    for (const double coordinate : {points[id].x, points[id].y, points[id].z}) {
      fitsGrid = fitsGrid && std::fabs(coordinate / tolerance) < kLargestCellIndex;
    }
    live.push_back(static_cast<long>(id));
  }
  const auto close = [&](long a, long b) { return Distance(points[a], points[b]) < tolerance; };

  std::vector<std::pair<long, long>> pairs;
  if (!fitsGrid) {
    for (std::size_t i = 0; i < live.size(); ++i) {
      for (std::size_t j = i + 1; j < live.size(); ++j) {
        if (!close(live[i], live[j])) continue;
        pairs.emplace_back(live[i], live[j]);
        break;
      }
    }
    return pairs;
  }

  const auto cellOf = [&](long id) {
    const Vec3& p = points[id];
    return Cell{static_cast<long long>(std::floor(p.x / tolerance)),
                static_cast<long long>(std::floor(p.y / tolerance)),
                static_cast<long long>(std::floor(p.z / tolerance))};
  };
  std::map<Cell, std::vector<long>> grid;
  for (const long id : live) grid[cellOf(id)].push_back(id);
  for (const long a : live) {
    const Cell cell = cellOf(a);
    long best = -1;
    for (long long dx = -1; dx <= 1; ++dx) {
      for (long long dy = -1; dy <= 1; ++dy) {
        for (long long dz = -1; dz <= 1; ++dz) {
          const auto found = grid.find({cell[0] + dx, cell[1] + dy, cell[2] + dz});
          if (found == grid.end()) continue;
          for (const long b : found->second) {
            if (b > a && (best < 0 || b < best) && close(a, b)) best = b;
          }
        }
      }
    }
    if (best >= 0) pairs.emplace_back(a, best);
  }
  return pairs;
}

bool st_IsClosed(const BoundaryEdge& edge) {
  return edge.GetConnectedBoundaryVertexID(0) >= 0 &&
         edge.GetConnectedBoundaryVertexID(0) == edge.GetConnectedBoundaryVertexID(1);
}

/// Splits a closed edge into the points up to its middle and from there, on a new vertex at the middle point.
long st_DivideBoundaryEdgeAtMidPnt(const double* tolerances, long id, MhwReverseData& model, bool isBorder) {
  // Copied, since making the halves lets the array grow.
  const BoundaryEdge edge = model.GetBoundaryEdge(static_cast<int>(id));
  const MhwPolyline& polyline = edge.GetPolyline();
  if (polyline.GetSize() < 3) return kLog.Error("tiny boundary edge");
  // An edge carried by several kernel edges is refused and left whole, and the caller goes on with the next one:
  // halving its points would not say which of those kernel edges each half carries. The message is the one the
  // network's log has always given for it.
  if (edge.GetZarEdgeArray().size() != 1) return kLog.Error("not implemented");

  const std::size_t middle = polyline.GetSize() / 2;
  MhwPolyline halves[2];
  polyline.Extract(0, middle, halves[0]);
  polyline.Extract(middle, polyline.GetSize() - 1, halves[1]);
  const long colour = isBorder ? 4 : 12;
  const MhwReverseDataDef::RegionType regionTypes[2] = {edge.GetRegionType(0), edge.GetRegionType(1)};
  const long regionIds[2] = {edge.GetRegionID(0), edge.GetRegionID(1)};
  const long start = edge.GetConnectedBoundaryVertexID(0);
  const long end = edge.GetConnectedBoundaryVertexID(1);
  const RvBoundaryVertex::Type startType = model.GetBoundaryVertex(static_cast<int>(start)).GetType();
  const RvBoundaryVertex::Type endType = model.GetBoundaryVertex(static_cast<int>(end)).GetType();

  long newIds[2] = {-1, -1};
  long middleVertex = -1;
  for (int half = 0; half < 2; ++half) {
    const long ends[2] = {half == 0 ? start : middleVertex, half == 0 ? -1 : end};
    const RvBoundaryVertex::Type types[2] = {half == 0 ? startType : RvBoundaryVertex::Type_Divided,
                                             half == 0 ? RvBoundaryVertex::Type_Divided : endType};
    const bool alongFreeEdges = isBorder && halves[half].IsFreeEdge();
    long vertices[2] = {-1, -1};
    if (model.CreateBoundaryEdgeFromPolyline(tolerances, halves[half], colour, edge.GetType(), edge.GetBorderEdgeID(),
                                             ends, types, regionTypes, regionIds, newIds[half], vertices, true,
                                             alongFreeEdges, alongFreeEdges, alongFreeEdges) != 0) {
      return kLog.Error("MhwReverseData::CreateBoundaryEdgeFromPolyline");
    }
    if (half == 0) middleVertex = vertices[1];
  }
  MhwReverseUtil::MaintenanceBoundaryEdgeID(model, id, {newIds[0], newIds[1]}, {});
  model.RemoveBoundaryEdge(static_cast<int>(id), false);
  return 0;
}

}  // namespace

long MhwReverseUtil::MergeBoundaryVertexAll(const double* tolerances, MhwReverseData& model) {
  return kLog.Guarded("MergeBoundaryVertexAll", mhns::kUnexpectedException, [&] {
    std::set<long> used;
    for (const auto& [kept, merged] : st_PairCloseVertices(tolerances[0], model)) {
      // A chain is not followed: once a vertex took part, a later pair that names it is left alone.
      if (!used.insert(kept).second) continue;
      if (!used.insert(merged).second) continue;
      if (model.ModifyBoundaryVertex(static_cast<int>(kept)).Merge(tolerances[0], model, merged) != 0) {
        kLog.Failed("Merge");
      }
    }
    return 0L;
  });
}

long MhwReverseUtil::RemoveLengthZeroBoundaryEdgeAll(const double* tolerances, MhwReverseData& model) {
  return kLog.Guarded("RemoveLengthZeroBoundaryEdgeAll", mhns::kUnexpectedException, [&] {
    const long count = static_cast<long>(model.GetBoundaryEdgeArray().size());
    for (long id = 0; id < count; ++id) {
      const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(id));
      if (edge.IsInvalid()) continue;
      const MhwPolyline& polyline = edge.GetPolyline();
      if (polyline.GetSize() >= 3) continue;
      if (polyline.GetSize() == 2 && !polyline[0].IsStrictlyEqualTo(tolerances[0], polyline[1])) continue;
      if (!st_IsClosed(edge)) continue;
      model.RemoveBoundaryEdge(static_cast<int>(id), false);
      MaintenanceBoundaryEdgeID(model, id, {}, {});
    }
    return 0L;
  });
}

long MhwReverseUtil::DivideClosedBoundaryEdge(const double* tolerances, MhwReverseData& model) {
  return kLog.Guarded("DivideClosedBoundaryEdge", mhns::kUnexpectedException, [&] {
    // The halves are appended and visited as well; they are never closed.
    for (long id = 0; id < static_cast<long>(model.GetBoundaryEdgeArray().size()); ++id) {
      const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(id));
      if (edge.IsInvalid() || !st_IsClosed(edge)) continue;
      const MhwPolyline& polyline = edge.GetPolyline();
      if (polyline.GetSize() < 2) {
        kLog.FailedWith(id, "Size < 2 polyline");
        continue;
      }
      bool hasLength = false;
      for (std::size_t k = 1; k < polyline.GetSize() && !hasLength; ++k) {
        hasLength = !polyline[k].IsStrictlyEqualTo(tolerances[2], polyline[0]);
      }
      if (hasLength && st_DivideBoundaryEdgeAtMidPnt(tolerances, id, model, edge.GetType() == BoundaryEdge::Border)) {
        kLog.Failed("st_DivideBoundaryEdgeAtMidPnt");
      }
    }
    return 0L;
  });
}
