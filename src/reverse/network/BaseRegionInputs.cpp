#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "vector/Angle.h"
#include "vector/hx.h"

// What the surface of a base region is fitted from besides its mesh: its corners, the ends of fillets that stop in
// it and their radii; the faces of segmented and error regions; and the splitting of triangles between border edges.

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using BoundaryEdge = MhwReverseData::BoundaryEdge;

/// A curve that turns by more than this between samples has a corner there.
constexpr double kCornerDegrees = 60.0;
constexpr int kCornerSamples = 10;

/// Appends the points where the curve's direction has turned by more than 60 degrees since the last corner, sampled
/// at ten parameters from the start.
long st_CollectCurveCornerPoints(const _nw_curv* curve, std::vector<_fw_vec>& corners) {
  double tolerances[3] = {0.0, 0.0, 0.0};
  yx_GetTol(tolerances);
  Vec3 reference;
  for (int k = 0; k < kCornerSamples; ++k) {
    const double t = 0.1 * k;
    Vec3 point, derivative;
    yx_gtptvc(tolerances, 1, t, curve, point, derivative, nullptr);
    if (k == 0) {
      reference = derivative;
      continue;
    }
    if (hxVecAng(tolerances[1], reference, derivative) * kDegreesPerRadian > kCornerDegrees) {
      corners.push_back(point);
      reference = derivative;
    }
  }
  return 0;
}

/// The region on the other side of a boundary edge from region `regionId`.
long st_OtherRegion(const BoundaryEdge& edge, long regionId) {
  return edge.GetRegionID(0) == regionId ? edge.GetRegionID(1) : edge.GetRegionID(0);
}

}  // namespace

long MhwReverseUtil::CollectFilletInfo(const MhwReverseData& model, const MhwBaseRegion& region,
                                       const std::vector<BoundaryEdge>& edges, std::vector<_fw_vec>& filletEnds,
                                       std::vector<_fw_vec>& corners, double& offsetTolerance) {
  return kLog.Guarded("CollectFilletInfo", mhns::kUnexpectedException, [&]() -> long {
    const long regionId = region.GetID();
    std::vector<long> fillets;
    std::vector<_fw_vec> ends;
    for (const MhwBaseRegion::Loop& loop : region.GetBoundaryEdgeIDDirArrayArray()) {
      // The kind of each use and the region beyond it, to find the fillets that end in the region.
      std::vector<std::pair<BoundaryEdge::Type, long>> beyond;
      std::vector<std::size_t> frontUses;
      for (std::size_t position = 0; position < loop.size(); ++position) {
        const BoundaryEdge& edge = edges.at(static_cast<std::size_t>(loop[position].GetBoundaryEdgeID()));
        beyond.emplace_back(edge.GetType(), st_OtherRegion(edge, regionId));
        if (edge.GetType() == BoundaryEdge::Fterminal) frontUses.push_back(position);
        if (edge.GetType() == BoundaryEdge::Rterminal) {
          for (long side = 0; side < 2; ++side) {
            if (edge.GetRegionType(side) == MhwReverseDataDef::RegionType_Fillet)
              fillets.push_back(edge.GetRegionID(side));
          }
        }
        for (_YX_VERTEX* vertex : {edge.GetZarStartVertex(), edge.GetZarEndVertex()}) {
          Vec3 point;
          yx_GetVertexGeometry(vertex, point);
          corners.push_back(point);
        }
        for (const ZarEdgeDir& directed : edge.GetZarEdgeArray()) {
          _nw_curv* curve = nullptr;
          if (yx_GetEdgeGeometryPtr(directed.GetEdge(), &curve) != 0) return kLog.Error("yx_GetEdgeGeometryPtr");
          st_CollectCurveCornerPoints(curve, corners);
        }
      }

      // A front edge qualifies when rim edges of its own fillet lie on both sides of it, each stretch ending at
      // another region.
      const std::size_t n = loop.size();
      for (const std::size_t position : frontUses) {
        const long other = beyond[position].second;
        bool qualifies = true;
        for (const int step : {-1, 1}) {
          std::size_t passed = 0;
          std::size_t at = position;
          bool stopped = false;
          while (passed < n) {
            at = step > 0 ? (at + 1) % n : (at + n - 1) % n;
            if (beyond[at].first == BoundaryEdge::Rterminal && beyond[at].second == other) {
              ++passed;
              continue;
            }
            stopped = beyond[at].second != other;
            break;
          }
          qualifies = qualifies && passed > 0 && stopped;
        }
        if (!qualifies) continue;
        const BoundaryEdge& front = edges.at(static_cast<std::size_t>(loop[position].GetBoundaryEdgeID()));
        for (_YX_VERTEX* vertex : {front.GetZarStartVertex(), front.GetZarEndVertex()}) {
          Vec3 point;
          yx_GetVertexGeometry(vertex, point);
          ends.push_back(point);
        }
      }
    }

    offsetTolerance = -1.0;
    if (!fillets.empty()) {
      double smallest = std::numeric_limits<double>::infinity();
      for (const long id : fillets) {
        const MhwFillet& fillet = model.GetFilletArray().at(static_cast<std::size_t>(id));
        const MhwReverseData::Trace& trace = model.GetTraceArray().at(static_cast<std::size_t>(fillet.GetTraceID()));
        for (const long section : fillet.GetSectionIDInTrace()) {
          smallest = std::min(smallest, trace.GetSectionArray().at(static_cast<std::size_t>(section)).GetRadius());
        }
      }
      if (std::isfinite(smallest)) offsetTolerance = 0.5 * smallest;
    }
    filletEnds.insert(filletEnds.end(), ends.begin(), ends.end());
    return 0L;
  });
}

long MhwReverseUtil::CollectSegmentRegionFaces(const MhwReverseData& model, std::vector<_YX_FACE*>& faces) {
  faces.clear();
  for (const long id : model.GetSegmentBaseRegionId()) {
    const std::vector<_YX_FACE*>& own = model.GetBaseRegion(static_cast<int>(id)).GetZarFaceArray();
    faces.insert(faces.end(), own.begin(), own.end());
  }
  return 0;
}

long MhwReverseUtil::CollectErrorRegionFaces(const MhwReverseData& model, std::vector<_YX_FACE*>& faces) {
  faces.clear();
  for (const long id : model.GetErrorRegionId()) {
    const std::vector<_YX_FACE*>& own = model.GetBaseRegion(static_cast<int>(id)).GetZarFaceArray();
    faces.insert(faces.end(), own.begin(), own.end());
  }
  return 0;
}

long MhwReverseUtil::SubdivideTriangleNearBorder(tbx::TbmTriangleSet* mesh, const MhwReverseData& model) {
  return kLog.Guarded("SubdivideTriangleNearBorder", mhns::kUnexpectedException, [&]() -> long {
    const MhwReverseData::JudgeEdgeBorder& judge = model.GetJudgeEdgeBorder();
    std::vector<int> triangles;
    for (const MhwTriangleP triangle : mhns::TrianglesOf(mesh)) {
      const auto corners = triangle.vertices();
      if (std::all_of(corners.begin(), corners.end(),
                      [&](const MhwVertexP& vertex) { return judge.IsVertexOnBorderEdge(vertex.index()); })) {
        triangles.push_back(static_cast<int>(triangle.index()));
      }
    }
    std::vector<int> centroids;
    std::map<int, std::vector<int>> replacements;
    if (mhns::g_SubdivideTriangles(mesh, triangles, centroids, replacements) != 0) {
      return kLog.Error("g_SubdivideTriangles");
    }
    return 0L;
  });
}
