#include <algorithm>
#include <set>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/Tolerance.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/RvBoundaryVertex.h"
#include "vector/Vec3.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvBoundaryVertex");

using BoundaryEdge = MhwReverseData::BoundaryEdge;

bool st_Contains(const std::list<long>& ids, long id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

/// Moves one end of an edge's polyline to a point on the mesh and lays the polyline onto the mesh again. A point that
/// is not set leaves the edge alone; so does a polyline that cannot be laid, with a warning.
/// @return 0; 1 when the point lies on no mesh.
long st_FitPolyline(MhwReverseData& model, BoundaryEdge& edge, long end, const MhwPolygonPoint& point) {
  double tolerances[3];
  yx_GetTol(tolerances);
  if (!point.IsValid()) return 0;
  tbx::TbmTriangleSet* mesh = point.GetDefMultiTriangle();
  if (mesh == nullptr) return 1;
  MhwPolyline polyline = edge.GetPolyline();
  if (polyline.size() < 2) return 0;
  polyline.ReplaceAt(end == 0 ? 0 : polyline.size() - 1, point);
  MhwPolyline adjusted;
  if (const long code = polyline.AdjustOnPolygon(tolerances, mesh, adjusted, nullptr)) {
    kLog.WarningWith(code, "AdjustOnPolygon");
    return 0;
  }
  edge.SetPolyline(model, adjusted);
  return 0;
}

}  // namespace

long RvBoundaryVertex::SortAroundBoundaryEdgeByUsingPolyline(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                             MhwReverseData& model) {
  return kLog.Guarded("BoundaryVertex::SortAroundBoundaryEdgeByUsingPolyline", mhns::kUnexpectedException, [&] {
    if (IsInvalid()) return 0L;
    if (m_liAroundBoundaryEdgeID.empty()) {
      kLog.Info("no around boundary edge");
      return 0L;
    }
    if (m_liAroundBoundaryEdgeID.size() < 3) return 0L;

    std::vector<long> ids;
    std::vector<MhwPolyline> polylines;
    std::vector<std::int32_t> ends;
    for (const long id : m_liAroundBoundaryEdgeID) {
      const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(id));
      if (edge.IsInvalid()) continue;
      long end = 0;
      if (edge.GetBoundaryVertexConnectedSide(m_iId, end) != 0) return kLog.Error("invalid boundary edge connection");
      // A closed edge stands here twice: once for its start and once for its end.
      if (end == 0 && edge.GetConnectedBoundaryVertexID(1) == m_iId && std::ranges::count(ids, id) == 1) end = 1;
      if (edge.GetPolyline().size() < 2) return kLog.Error("size 1 polyline");
      ids.push_back(id);
      polylines.push_back(edge.GetPolyline());
      ends.push_back(static_cast<std::int32_t>(end));
    }

    std::vector<std::uint64_t> order;
    if (MhwReverseUtil::SortPolylines(tolerances, mesh, polylines, ends, order) != 0)
      return kLog.Error("MhwReverseUtil::SortPolylines");
    if (order.size() != ids.size()) return kLog.Error("The number of edges was changed in sorting?", 2);

    std::list<long> sorted;
    for (const std::uint64_t index : order) sorted.push_back(ids[index]);
    m_liAroundBoundaryEdgeID = std::move(sorted);
    return 0L;
  });
}

long RvBoundaryVertex::Merge(double tolerance, MhwReverseData& model, long otherId) {
  return kLog.Guarded("BoundaryVertex::Merge", mhns::kUnexpectedException, [&] {
    MH_VERIFY(0 <= otherId && otherId < static_cast<long>(model.GetBoundaryVertexArray().size()));
    // A vertex is one with itself already; going on would take it out of use.
    if (otherId == m_iId) return 0L;
    RvBoundaryVertex& other = model.ModifyBoundaryVertex(static_cast<int>(otherId));

    double here[3];
    double there[3];
    GetCod(here);
    other.GetCod(there);
    if (tolerance > 0 && Distance(Vec3::From(here), Vec3::From(there)) > tolerance) return 1L;

    _YX_VERTEX* otherVertex = other.GetZarVertex();
    if (const long code = yx_mrgvtx(m_pzZarVertex, &otherVertex)) kLog.WarningWith(code, "yx_mrgvtx");
    other.m_pzZarVertex = otherVertex;
    other.SetType(Type_Invalid);

    const std::list<long> before = m_liAroundBoundaryEdgeID;
    std::set<long> collapsing;
    for (const long id : other.m_liAroundBoundaryEdgeID) {
      BoundaryEdge& edge = model.ModifyBoundaryEdge(static_cast<int>(id));
      if (edge.IsInvalid()) continue;
      if (st_Contains(before, id)) {
        collapsing.insert(id);
        continue;
      }
      for (long end = 0; end < 2; ++end) {
        if (edge.GetConnectedBoundaryVertexID(end) != otherId) continue;
        if (const long code = st_FitPolyline(model, edge, end, m_zPolyPnt)) kLog.FailedWith(code, "st_FitPolyline");
        edge.SetConnectedBoundaryVertexID(end, m_iId, model);
      }
      m_liAroundBoundaryEdgeID.push_back(id);
    }
    other.m_liAroundBoundaryEdgeID.clear();

    // In increasing id order, as the set holds them.
    for (const long id : collapsing) {
      model.RemoveBoundaryEdge(static_cast<int>(id), false);
      MhwReverseUtil::MaintenanceBoundaryEdgeID(model, id, {}, {});
    }
    return 0L;
  });
}

long RvBoundaryVertex::MergeTopologically(MhwReverseData& model, long* removedId) {
  return kLog.Guarded("BoundaryVertex::MergeTopologically", mhns::kUnexpectedException, [&] {
    if (removedId == nullptr || *removedId < 0) {
      kLog.Throw(MhException::MH_VERIFICATION_FAILED,
                 "Verification failed: !piRemovedBVID != NULL && 0 <= *piRemovedBVID");
    }
    const long otherId = *removedId;
    MH_VERIFY(otherId < static_cast<long>(model.GetBoundaryVertexArray().size()));
    if (otherId == m_iId) return 0L;
    RvBoundaryVertex& removed = model.ModifyBoundaryVertex(static_cast<int>(otherId));
    removed.SetType(Type_Invalid);

    const std::list<long> before = m_liAroundBoundaryEdgeID;
    for (const long id : removed.m_liAroundBoundaryEdgeID) {
      BoundaryEdge& edge = model.ModifyBoundaryEdge(static_cast<int>(id));
      if (edge.IsInvalid() || st_Contains(before, id)) continue;
      for (long end = 0; end < 2; ++end) {
        if (edge.GetConnectedBoundaryVertexID(end) == otherId) edge.SetConnectedBoundaryVertexID(end, m_iId, model);
      }
      m_liAroundBoundaryEdgeID.push_back(id);
    }
    removed.m_liAroundBoundaryEdgeID.clear();
    *removedId = -1;
    return 0L;
  });
}
