// The safe box of a fillet end, the test of a boundary edge against it, the step along border edges around a
// boundary vertex and the marks that tie boundary edges to a fillet end.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>

#include "kernel/PlainGeometry.h"
#include "mh_util/MhReport.h"
#include "reverse/fillet_edges/FrontEdgeSteps.h"
#include "vector/hx.h"

namespace mhns::fillet_edges {

namespace {

constexpr LogSource kLog("reverse/MhwFillet");

}  // namespace

long GetTerminalSafeBoundingBoxImpl(const double* tolerances, const MhwReverseData::Section& terminal,
                                    const MhwReverseData::Section& next, bool hasNext, _fw_obb* box) {
  // The end of the next section, carried onto the terminal one, gives the width of the fillet end without the
  // terminal section's own run-out at a border.
  const Vec3 shift = terminal.centre() - next.centre();
  const Vec3 q0 = next.terminalPoint(0) + shift;
  const Vec3 q1 = next.terminalPoint(1) + shift;
  Vec3 across;
  if (const long code = hxVecUnt(tolerances[1], q1 - q0, across)) kLog.FailedWith(code, "hxVecUnt");

  // The bulge of the section: its point farthest from the chord. A flat section keeps the chord's middle.
  const Vec3 middle = Midpoint(q0, q1);
  double bulge = 0.0;
  Vec3 farthest = middle;
  for (int side = 0; side < 2; ++side) {
    const MhwReverseData::PassedPointsOnSection& passed = terminal.GetPassedPoints(side);
    for (long i = 0; i <= passed.GetTerminalIndex() && i < passed.GetPassedPointNum(); ++i) {
      Vec3 point, foot;
      passed.GetPassedPoint(i, point.data());
      double distance = 0.0, along = 0.0;
      if (yx_PntProjLin(point, q0, across, foot, &distance, &along) != 0) continue;
      if (distance > bulge) {
        bulge = distance;
        farthest = point;
      }
    }
  }

  Vec3 outward;
  terminal.GetPlaneNormal(outward.data());
  if (hasNext && Dot(outward, shift) < 0.0) outward = -outward;
  const double halfWidth = Distance(middle, q0);
  Vec3 towardsBulge = Cross(outward, across);
  if (Dot(towardsBulge, farthest - middle) < 0.0) towardsBulge = -towardsBulge;

  const double halfBulge = bulge / 2.0;
  const Vec3 base = middle + halfBulge * towardsBulge;
  double reach = 2.0 * terminal.GetRadius();
  Vec3 centre = base;
  if (hasNext) {
    centre = base + reach * outward;
  } else {
    reach *= 2.0;
  }
  box->axis[0] = across;
  box->axis[1] = towardsBulge;
  box->axis[2] = outward;
  box->center = centre;
  box->halfExtent[0] = 2.0 * halfWidth;
  box->halfExtent[1] = halfBulge + halfWidth;
  box->halfExtent[2] = halfWidth + reach;
  return 0;
}

bool IsBoundaryEdgeInBox(double tolerance, const BoundaryEdge& edge, const _fw_obb& box) {
  for (const MhwPolygonPoint& point : edge.GetPolyline()) {
    int inside = 0;
    if (vmOBBPntInt(tolerance, box, point.point(), &inside) != 0 || inside == 0) return false;
  }
  return true;
}

long GetNextBorderEdgeAroundVertex(const MhwReverseData& data, bool turnForward, long vertexId, long currentEdge,
                                   long* nextEdge, long* nextVertex) {
  const std::list<long>& around = data.GetBoundaryVertex(static_cast<int>(vertexId)).GetAroundBoundaryEdgeIDList();
  const auto start = std::find(around.begin(), around.end(), currentEdge);
  if (start == around.end()) return kLog.Error("invalid input");
  auto step = [&](std::list<long>::const_iterator at) {
    if (turnForward) {
      ++at;
      return at == around.end() ? around.begin() : at;
    }
    if (at == around.begin()) at = around.end();
    return std::prev(at);
  };
  for (auto at = step(start); at != start; at = step(at)) {
    if (!IsEdgeIndex(data, *at)) continue;
    const BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(*at));
    if (edge.GetType() != BoundaryEdge::Border) continue;
    long end = 0;
    if (edge.GetBoundaryVertexConnectedSide(vertexId, end) != 0) return kLog.Error("not found");
    *nextEdge = *at;
    *nextVertex = edge.GetConnectedBoundaryVertexID(1 - end);
    return 0;
  }
  return kLog.Error("not found");
}

void MarkFrontEdges(MhwReverseData& data, long filletId, long terminal, const std::vector<EdgeIDPair>& edges) {
  for (const auto& [id, forward] : edges) {
    if (!IsEdgeIndex(data, id)) continue;
    data.ModifyBoundaryEdge(static_cast<int>(id))
        .SetRegion(FilletSideOfFrontEdge(terminal, forward), MhwReverseDataDef::RegionType_Fillet, filletId);
  }
}

void UnmarkFirstSide(BoundaryEdge& edge, long filletId) {
  for (long side = 0; side < 2; ++side) {
    if (IsMarkedFor(edge, side, filletId)) {
      edge.SetRegion(side, MhwReverseDataDef::RegionType_NotDefined, -1);
      return;
    }
  }
}

}  // namespace mhns::fillet_edges

namespace {

/// The box of the end section alone.
long st_SectionBox(const double* tolerances, const MhwFillet& fillet, const MhwReverseData& data, long terminal,
                   _fw_obb* box) {
  using namespace mhns::fillet_edges;
  const std::deque<long>& sections = fillet.GetSectionIDInTrace();
  const long count = static_cast<long>(sections.size());
  if (count < 1) return kLog.Error("nSection < 1", 1);
  if (terminal != 0 && terminal != 1) return kLog.FailedWith(terminal, "invalid iStartEnd"), 2;
  const MhwReverseData::Trace& trace = data.GetTrace(static_cast<int>(fillet.GetTraceID()));
  const long at = terminal == 0 ? 0 : count - 1;
  const MhwReverseData::Section& end = trace.GetSection(static_cast<int>(sections[at]));
  if (count >= 2) {
    const long beside = terminal == 0 ? 1 : count - 2;
    const MhwReverseData::Section& next = trace.GetSection(static_cast<int>(sections[beside]));
    if (const long code = GetTerminalSafeBoundingBoxImpl(tolerances, end, next, true, box)) {
      kLog.FailedWith(code, "st_GetTerminalSafeBoundingBoxImpl");
      return 6;
    }
    return 0;
  }
  if (const long code = GetTerminalSafeBoundingBoxImpl(tolerances, end, end, false, box)) {
    kLog.FailedWith(code, "st_GetTerminalSafeBoundingBoxImpl");
    return 5;
  }
  return 0;
}

/// Widens the box, about its centre, just enough to hold the point.
void st_GrowBoxToHold(const Vec3& point, _fw_obb& box) {
  for (int axis = 0; axis < 3; ++axis) {
    box.halfExtent[axis] = std::max(box.halfExtent[axis], std::abs(Dot(point - box.center, box.axis[axis])));
  }
}

}  // namespace

long MhwFillet::GetTerminalSafeBoundingBox(const double* tolerances, const MhwReverseData& data, long terminal,
                                           _fw_obb* box) const {
  if (const long code = st_SectionBox(tolerances, *this, data, terminal, box)) return code;
  // A corner carried onto the prolonged loose end of a sharp line that the fillet ends on (it then names that
  // line) makes the line between the two corners this end. Where two fillets meet along such a line, the end runs
  // obliquely into it, and its other corner lies sections behind the end section, out of the box that this spans.
  const RvConnectPoint* corners[2] = {&GetConnectPoint(static_cast<int>(terminal), 0),
                                      &GetConnectPoint(static_cast<int>(terminal), 1)};
  if (corners[0]->GetBorderID() < 0 && corners[1]->GetBorderID() < 0) return 0;
  for (const RvConnectPoint* corner : corners) {
    if (!corner->IsOnBoundary() && !corner->IsOnSharpEdge()) continue;
    Vec3 point;
    corner->GetPoint(point.data());
    st_GrowBoxToHold(point, *box);
  }
  return 0;
}
