#include "kernel/SheetHoles.h"

#include <algorithm>
#include <vector>

#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/UvCurves.h"
#include "nurbs/Analytic.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Surface.h"
#include "vector/Vec3.h"

namespace {

constexpr long kLeaveWholeBorder = 3;
/// Points taken along each edge for the cap's plane.
constexpr int kSamplesPerEdge = 8;
/// The cap's plane reaches this share of the hole's width beyond it.
constexpr double kPlaneMargin = 0.05;

long s_leaveBorder = kLeaveWholeBorder;
long s_fillWithCap = 1;
long s_planeFirst = 1;

/// An edge of the hole with the direction in which its one face uses it.
struct HoleEdge {
  _YX_EDGE* edge;
  _YX_UVC* use;
  long direction;
};

/// The edges with their one use each, or nothing when one has another number of uses.
bool st_HoleEdges(long count, _YX_EDGE* const* edges, std::vector<HoleEdge>& holeEdges) {
  for (long k = 0; k < count; ++k) {
    KernelArray<_YX_UVC*> uses;
    if (yx_GetEdgeAllUvc(edges[k], uses.countOut(), uses.out()) != 0 || uses.size() != 1) return false;
    long direction = YX_DIR_FORWARD;
    if (yx_GetUvcDirectionFlag(uses[0], &direction) != 0) return false;
    holeEdges.push_back({edges[k], uses[0], direction});
  }
  return true;
}

_YX_VERTEX* st_From(const HoleEdge& edge, bool reversed) {
  _YX_VERTEX *start = nullptr, *end = nullptr;
  yx_GetEdgeVertices(edge.edge, &start, &end);
  return (edge.direction == YX_DIR_FORWARD) != reversed ? start : end;
}

/// The edges in the order in which the cap runs round them, against their face. False unless they close one chain.
bool st_CapOrder(std::vector<HoleEdge> edges, std::vector<HoleEdge>& ordered) {
  if (edges.empty()) return false;
  ordered = {edges.front()};
  edges.erase(edges.begin());
  while (!edges.empty()) {
    // Walked against the face, each edge goes from the vertex where its face's use ends.
    _YX_VERTEX* reached = st_From(ordered.back(), false);
    const auto next = std::ranges::find_if(edges, [&](const HoleEdge& e) { return st_From(e, true) == reached; });
    if (next == edges.end()) return false;
    ordered.push_back(*next);
    edges.erase(next);
  }
  return st_From(ordered.back(), false) == st_From(ordered.front(), true);
}

long st_NextIndex(const _YX_BODY* body, long type) {
  long index = 0;
  yx_GetBodyMaxElementIndex(body, type, &index);
  return index + 1;
}

}  // namespace

long sp_CreateSheetHoleAttr(long count, _YX_EDGE* const* edges, _YX_ATTR** hole) {
  if (hole) *hole = nullptr;
  if (count < 1 || !edges || !hole) return 1;
  std::vector<HoleEdge> holeEdges, ordered;
  if (!st_HoleEdges(count, edges, holeEdges)) return 2;
  if (!st_CapOrder(holeEdges, ordered)) return 3;
  _YX_BODY* body = nullptr;
  long largest = 0;
  if (yx_GetElementBody(edges[0], &body) != 0 || yx_MaxAttrIdBody(body, &largest) != 0) return 1;
  if (yx_CreateAttribute(largest + 1, YX_ATTR_SHEET_HOLE, body, hole) != 0) return 1;
  for (long k = 0; k < count; ++k) yx_AttachAttribute(edges[k], *hole);
  return 0;
}

long sp_RemoveSheetHole(_YX_ATTR* hole) {
  KernelArray<void*> members;
  if (yx_GetAttrRelatedElementType(hole, YX_EDGE_TYPE, members.countOut(), members.out()) != 0) return 1;
  std::vector<_YX_EDGE*> edges;
  for (void* member : members) edges.push_back(static_cast<_YX_EDGE*>(member));
  std::vector<HoleEdge> holeEdges, ordered;
  if (!st_HoleEdges(static_cast<long>(edges.size()), edges.data(), holeEdges) || !st_CapOrder(holeEdges, ordered)) {
    return 2;
  }
  if (s_fillWithCap != 1) return 3;

  // The plane of the hole, a little wider than the hole.
  std::vector<Vec3> points;
  for (const HoleEdge& edge : ordered) {
    _nw_curv* curve = nullptr;
    if (yx_GetEdgeGeometryPtr(edge.edge, &curve) != 0) return 4;
    const nurbs::Interval range = curve->range();
    for (int k = 0; k < kSamplesPerEdge; ++k) {
      Vec3 point;
      const double t = range.first + (range.last - range.first) * k / kSamplesPerEdge;
      if (yx_gtptvc(nullptr, 0, t, curve, point) != 0) return 4;
      points.push_back(point);
    }
  }
  nurbs::Analytic plane = nurbs::FitPlane(points);
  const double width = std::max({plane.around.last - plane.around.first, plane.along.last - plane.along.first, 1e-6});
  plane.around = {plane.around.first - kPlaneMargin * width, plane.around.last + kPlaneMargin * width};
  plane.along = {std::min(plane.along.first, plane.along.last) - kPlaneMargin * width,
                 std::max(plane.along.first, plane.along.last) + kPlaneMargin * width};
  const _nf_surf surface = nurbs::ToSurface(plane);

  // The cap, in the shell of the face beside it, running round the hole against that face.
  _YX_BODY* body = nullptr;
  _YX_FACE* neighbour = nullptr;
  if (yx_GetElementBody(ordered[0].edge, &body) != 0 || yx_GetUvcFace(ordered[0].use, &neighbour) != 0) return 4;
  KernelArray<_YX_SHELL*> shells;
  yx_GetFaceRelatedShell(neighbour, shells.countOut(), shells.out());
  _YX_TSUR* tsur = nullptr;
  if (yx_CreateSrf(st_NextIndex(body, YX_TSUR_TYPE), 0, 0, 1, -1, 3, nurbs::kPlane, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0,
                   0, 0, nullptr, nullptr, nullptr, &surface, &tsur) != 0) {
    return 4;
  }
  _YX_FACE* cap = nullptr;
  if (yx_addfac2(shells.empty() ? nullptr : shells[0], tsur, st_NextIndex(body, YX_FACE_TYPE), 1, 0, 1, 1, 3, -1,
                 &cap) != 0) {
    return 4;
  }
  _YX_LOOP* loop = nullptr;
  if (yx_addlop2(cap, st_NextIndex(body, YX_LOOP_TYPE), &loop) != 0) return 4;
  for (const HoleEdge& edge : ordered) {
    _YX_UVC* use = nullptr;
    if (yx_adduv2(tsur, edge.edge, 0, -edge.direction, -1, -1, -1, -1, nullptr, nullptr, &use) != 0 ||
        yx_atlpuv2(loop, use) != 0) {
      return 4;
    }
  }
  yx_AlignLoopAndSurfaceDirection(cap, 2);
  yx_delatr(&hole);
  return 0;
}

long sp_GetSheetHoleSwitch2LeaveBorder() { return s_leaveBorder; }
void sp_SetSheetHoleSwitch2LeaveBorder(long value) { s_leaveBorder = value; }
long sp_GetSheetHoleSwitch2FillHoleWithCapFace() { return s_fillWithCap; }
void sp_SetSheetHoleSwitch2FillHoleWithCapFace(long value) { s_fillWithCap = value; }
long sp_GetSheetHoleSwitch2UsePlaneAsInitialSurfForCapFace() { return s_planeFirst; }
void sp_SetSheetHoleSwitch2UsePlaneAsInitialSurfForCapFace(long value) { s_planeFirst = value; }
