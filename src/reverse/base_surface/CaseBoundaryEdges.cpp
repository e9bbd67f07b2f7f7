// The border of a recorded case rebuilt as boundary edges of the model along the mesh's free edges.

#include <cmath>
#include <optional>
#include <set>

#include "kernel/Bodies.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "reverse/MhwBaseSurfaceTestUtil.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/ZarGeomUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurfaceTestUtil");

/// A free-edge loop may lie this many distances from a loop, and none of its points this many.
constexpr double kLoopGap = 2.0;
constexpr double kPointGap = 10.0;
/// A kernel vertex may lie this many distances from the start of its piece.
constexpr double kVertexGap = 2.0;

struct st_LoopEdge {
  long index = -1;
  _nw_curv* curve = nullptr;
  long direction = YX_DIR_FORWARD;
  _YX_EDGE* edge = nullptr;
};

}  // namespace

long MhwBaseSurfaceTestUtil::CreateBoundaryBE(const double* tolerances, double mergeDistance, double distance,
                                              tbx::TbmTriangleSet* mesh, MhwReverseData& model,
                                              const std::vector<Loop>& loops,
                                              std::vector<std::vector<MhwBaseRegion::BoundaryEdgeIDDir>>& loopIdDirs) {
  return kLog.Guarded("CreateBoundaryBE", 99L, [&]() -> long {
    MH_VERIFY(tolerances != nullptr && mesh != nullptr);
    std::vector<std::vector<st_LoopEdge>> loopEdges;
    for (const Loop& loop : loops) {
      std::vector<st_LoopEdge>& edges = loopEdges.emplace_back();
      for (const ZarEdgeSequence& sequence : loop) {
        for (const ZarEdgeDir& directed : sequence) {
          st_LoopEdge& entry = edges.emplace_back();
          entry.edge = directed.GetEdge();
          entry.direction = directed.m_dir == YX_DIR_AGAINST ? YX_DIR_AGAINST : YX_DIR_FORWARD;
          yx_getidx(entry.edge, &entry.index);
          kLog.Assert(yx_GetEdgeGeometryPtr(entry.edge, &entry.curve) == 0);
        }
      }
    }
    std::vector<MhwPolyline> freeLoops;
    {
      std::set<int> all;
      for (const auto triangle : mesh->Triangles()) all.insert(static_cast<int>(triangle));
      if (const long code = mhns::g_CollectFreeEdgeLoopInOneRegion(tolerances, mesh, all, freeLoops)) {
        kLog.FailedWith(code, "g_CollectFreeEdgeLoopInOneRegion");
        return 1L;
      }
    }

    std::map<long, long> boundaryEdgeOfKernelEdge;
    for (const std::vector<st_LoopEdge>& edges : loopEdges) {
      // The free-edge loop nearest to the ends of all edges.
      std::optional<std::size_t> chosen;
      double best = HUGE_VAL;
      for (std::size_t j = 0; j < freeLoops.size(); ++j) {
        double largest = 0;
        bool rejected = false;
        for (const st_LoopEdge& entry : edges) {
          Vec3 start{}, end{};
          if (const long code = gm_GetNbcTerminals(tolerances, entry.curve, 0, start, end, nullptr, nullptr)) {
            kLog.FailedWith(code, "gm_GetNbcTerminals");
            return 11L;
          }
          const Vec3 point = entry.direction == YX_DIR_FORWARD ? end : start;
          double gap = 0;
          if (const long code = freeLoops[j].FindNearestPoint(tolerances[1], point.data(), nullptr, nullptr, nullptr,
                                                              &gap, nullptr)) {
            kLog.FailedWith(code, "FindNearestPoint");
            continue;
          }
          if (gap > kPointGap * distance) {
            rejected = true;
            break;
          }
          largest = std::max(largest, gap);
        }
        if (!rejected && largest < best) {
          best = largest;
          chosen = j;
        }
      }
      if (!chosen || best > kLoopGap * distance) return kLog.Error("Could not find near polylineloop", 2L);

      std::vector<const _nw_curv*> curves;
      std::vector<GR_DIR> directions;
      for (const st_LoopEdge& entry : edges) {
        curves.push_back(entry.curve);
        directions.push_back(static_cast<GR_DIR>(entry.direction));
      }
      std::vector<MhwPolyline> pieces;
      if (const long code = ZarGeomUtil::ExtractPolylineForEdgeSequence(tolerances, mergeDistance, freeLoops[*chosen],
                                                                        static_cast<long>(edges.size()), curves.data(),
                                                                        directions.data(), pieces)) {
        kLog.FailedWith(code, "Could not extract polylines for each");
        return 3L;
      }
      kLog.Assert(pieces.size() == edges.size());
      const std::size_t count = std::min(pieces.size(), edges.size());
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        const MhwPolyline& next = pieces[(k + 1) % pieces.size()];
        if (pieces[k].empty() || next.empty() || !pieces[k].back().IsEqualTo(tolerances[0], next.front())) {
          return kLog.Error("Invalid terminal connection between neighbor polylines", 4L);
        }
      }
      for (const MhwPolyline& piece : pieces) {
        if (piece.size() < 2) return kLog.Error("1 point polyline", 5L);
      }

      // A vertex at the start of each piece, on the kernel vertex where its edge begins in the loop.
      std::vector<long> vertexIds;
      for (std::size_t k = 0; k < count; ++k) {
        const long id = model.CreateBoundaryVertex(RvBoundaryVertex::Type_BorderEdge);
        vertexIds.push_back(id);
        RvBoundaryVertex& vertex = model.ModifyBoundaryVertex(static_cast<int>(id));
        vertex.SetPolyPnt(pieces[k].front());
        _YX_EDGE* edge = nullptr;
        _YX_VERTEX *first = nullptr, *second = nullptr;
        Vec3 position{};
        const bool found =
            yx_ckegid(edges[k].index, &edge) == 0 && edge != nullptr && yx_GetEdgeVertices(edge, &first, &second) == 0;
        _YX_VERTEX* start = edges[k].direction == YX_DIR_FORWARD ? first : second;
        if (!kLog.Assert(found && start != nullptr && yx_GetVertexGeometry(start, position) == 0)) continue;
        vertex.SetZarVertex(start);
        if (Distance(position, pieces[k].front().point()) > kVertexGap * distance) {
          return kLog.Error("Far vertex position", 20L);
        }
      }
      for (std::size_t k = 0; k < count; ++k) {
        const long from = vertexIds[k], to = vertexIds[(k + 1) % count];
        const bool forward = edges[k].direction == YX_DIR_FORWARD;
        MhwPolyline polyline = pieces[k];
        if (!forward) polyline.Reverse();
        const long id = model.CreateBoundaryEdge(MhwReverseData::BoundaryEdge::Border);
        MhwReverseData::BoundaryEdge& boundaryEdge = model.ModifyBoundaryEdge(static_cast<int>(id));
        boundaryEdge.SetPolyline(polyline);
        boundaryEdge.SetConnectedBoundaryVertexID(0, forward ? from : to, model);
        boundaryEdge.SetConnectedBoundaryVertexID(1, forward ? to : from, model);
        boundaryEdge.SetBorderEdgeID(id);
        boundaryEdge.SetZarOneEdge(ZarEdgeDir(edges[k].edge, YX_DIR_FORWARD));
        model.ModifyBoundaryVertex(static_cast<int>(from)).PushBackAroundBoundaryEdge(id);
        model.ModifyBoundaryVertex(static_cast<int>(to)).PushBackAroundBoundaryEdge(id);
        boundaryEdgeOfKernelEdge[edges[k].index] = id;
      }
    }
    MhwReverseUtil::SortAroundBoundaryVertexAll(tolerances, mesh, model);

    for (const std::vector<st_LoopEdge>& edges : loopEdges) {
      auto& loop = loopIdDirs.emplace_back();
      for (const st_LoopEdge& entry : edges) {
        loop.emplace_back(boundaryEdgeOfKernelEdge[entry.index], entry.direction == YX_DIR_FORWARD);
      }
    }
    return 0L;
  });
}
