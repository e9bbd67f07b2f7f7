#include "kernel/Healing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "kernel/brep/Calls.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/Project.h"
#include "nurbs/ProjectCalls.h"

// Healing through the kernel's own calls: it changes nothing but geometry, and that only through the calls that
// replace it.

using namespace brep;

namespace {

/// Rounds of alternate projection onto the two surfaces of an edge.
constexpr int kHealingRounds = 8;
constexpr int kRefiningRounds = 20;
/// How near, in approximation tolerances, a curve must come back to a point that it passed to turn back on itself
/// there (see hl_CurveDoublesBack).
constexpr double kDoublingBackReach = 5.0;

std::vector<_YX_ATTR*> st_AttributesOf(const _YX_BODY* body, long type) {
  KernelArray<_YX_ATTR*> attributes;
  if (yx_GetAllAttributeTypeOwner(body, type, attributes.countOut(), attributes.out()) != 0) return {};
  return {attributes.begin(), attributes.end()};
}

/// The body's attribute of the type, made when it has none. @return null when it cannot be made.
_YX_ATTR* st_AttributeIn(_YX_BODY* body, long type) {
  const std::vector<_YX_ATTR*> existing = st_AttributesOf(body, type);
  if (!existing.empty()) return existing.front();
  _YX_ATTR* attribute = nullptr;
  return yx_CreateAttribute(0, type, body, &attribute) == 0 ? attribute : nullptr;
}

/// The largest distance of the curve from the surface. @return false when it cannot be measured.
bool st_GapTo(const double* tol, const _nw_curv* curve, const _nf_surf* surface, double& gap) {
  int exceeds = 0;
  double where = 0.0;
  return gm_CheckCurveSurfMaxGap2(tol, tol[0], curve, surface, &exceeds, &gap, &where) == 0;
}

/// Whether the surface reaches each point of the curve: with a foot square to it, or within the approximation
/// tolerance. Laid onto a surface that ends short of it, a curve would be dragged along the border. @return true
/// also where the surface cannot be searched.
bool st_Reaches(const double* tol, const _nw_curv& curve, const _nf_surf& surface) {
  constexpr int kSamplesPerSpan = 4;
  try {
    for (const double t : curve.basis().Samples(kSamplesPerSpan)) {
      const nurbs::SurfaceFoot foot = nurbs::Project(surface, curve.PointAt(t));
      if (foot.clampedSide != nurbs::kNoSide && foot.distance > tol[YX_TOL_APPROXIMATION]) return false;
    }
  } catch (const nurbs::Error&) {
  }
  return true;
}

/// Whether the rebuilt curve lies no farther off the farther of the first `used` surfaces than the curve that it is to
/// replace. Where two surfaces do not meet near the edge, their alternate projections go on swapping the gap between
/// them, and the last one may leave the curve farther off the other surface than it lay before. @return true also
/// where a gap cannot be measured.
bool st_IsNoFartherOff(const double* tol, const _nw_curv& rebuilt, const _nw_curv& original,
                       const std::vector<_nf_surf*>& surfaces, std::size_t used) {
  double before = 0.0, after = 0.0;
  for (std::size_t k = 0; k < used; ++k) {
    double gap = 0.0;
    if (!st_GapTo(tol, &original, surfaces[k], gap)) return true;
    before = std::max(before, gap);
    if (!st_GapTo(tol, &rebuilt, surfaces[k], gap)) return true;
    after = std::max(after, gap);
  }
  return after <= before;
}

std::vector<_nf_surf*> st_SurfacesOf(const std::vector<_YX_FACE*>& faces) {
  std::vector<_nf_surf*> surfaces;
  for (_YX_FACE* face : faces) {
    _nf_surf* surface = nullptr;
    if (yx_GetFaceSurfGeometryPtr(face, &surface) == 0 && surface) surfaces.push_back(surface);
  }
  return surfaces;
}

/// Whether the test holds for a pair of the points, given as their indices, the smaller first. It is asked of every
/// pair that may lie nearer to each other than the reach, and may be asked of others. A long curve has thousands of
/// samples, and only those that fall in neighbouring cells of a grid are paired; a few are all paired, as are points
/// that no grid of that width can hold.
template <class Test>
bool st_AnyPairInReach(const std::vector<Vec3>& points, double reach, const Test& test) {
  constexpr std::size_t kFewPoints = 512;
  // Two points within reach of each other lie in the same cell or in neighbouring ones, twice the reach wide, as long
  // as the rounding of a coordinate over the width stays far below a cell's width.
  constexpr double kFarthestCell = 1e15;
  const double width = 2 * reach;
  using Cell = std::array<long long, 3>;
  std::vector<std::pair<Cell, std::size_t>> binned;
  bool inGrid = points.size() > kFewPoints && std::isfinite(width) && width > 0;
  for (std::size_t i = 0; inGrid && i < points.size(); ++i) {
    Cell cell{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const double at = std::floor(points[i][axis] / width);
      inGrid = inGrid && std::abs(at) < kFarthestCell;
      cell[axis] = inGrid ? static_cast<long long>(at) : 0;
    }
    binned.emplace_back(cell, i);
  }
  if (!inGrid) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      for (std::size_t j = i + 1; j < points.size(); ++j) {
        if (test(i, j)) return true;
      }
    }
    return false;
  }
  std::ranges::sort(binned);
  for (const auto& [cell, i] : binned) {
    for (long long d0 = -1; d0 <= 1; ++d0) {
      for (long long d1 = -1; d1 <= 1; ++d1) {
        // The three cells along the last axis follow each other in the order of the grid.
        const Cell first{cell[0] + d0, cell[1] + d1, cell[2] - 1}, last{cell[0] + d0, cell[1] + d1, cell[2] + 1};
        const auto from = std::ranges::lower_bound(binned, std::pair(first, std::size_t{0}));
        const auto to = std::ranges::upper_bound(binned, std::pair(last, std::numeric_limits<std::size_t>::max()));
        for (auto other = from; other != to; ++other) {
          if (other->second > i && test(i, other->second)) return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

long yx_MarkForbidChangeFace(_YX_FACE* face) {
  if (!As<Face>(face)) return kBadHandle;
  _YX_BODY* body = nullptr;
  if (yx_GetElementBody(face, &body) != 0 || !body) return kBadArgument;
  _YX_ATTR* marks = st_AttributeIn(body, YX_ATTR_FORBID_CHANGE);
  if (!marks) return kFailed;
  // A face marked before is a member already, which is no failure.
  const long attached = yx_AttachAttribute(face, marks);
  return attached == -1 ? kOk : attached;
}

long yx_SetForbidChangeAttrRelatedElemInBody(_YX_BODY* body) {
  if (!As<Body>(body)) return kBadHandle;
  std::set<_YX_EDGE*, HandleLess> relatedEdges;
  std::set<_YX_VERTEX*, HandleLess> relatedVertices;
  for (_YX_ATTR* marks : st_AttributesOf(body, YX_ATTR_FORBID_CHANGE)) {
    KernelArray<void*> members;
    if (yx_GetAttrAllElements(marks, members.countOut(), members.out()) != 0) return kFailed;
    for (void* member : members) {
      if (!As<Face>(member)) continue;
      KernelArray<_YX_EDGE*> edges;
      if (yx_CollectAllEdgeInFace(static_cast<_YX_FACE*>(member), edges.countOut(), edges.out()) != 0) {
        return kFailed;
      }
      for (_YX_EDGE* edge : edges) {
        relatedEdges.insert(edge);
        _YX_VERTEX* ends[2] = {nullptr, nullptr};
        if (yx_GetEdgeVertices(edge, &ends[0], &ends[1]) != 0) continue;
        for (_YX_VERTEX* end : ends) {
          if (end) relatedVertices.insert(end);
        }
      }
    }
  }
  if (relatedEdges.empty() && relatedVertices.empty()) return kOk;
  _YX_ATTR* holder = st_AttributeIn(body, YX_ATTR_FORBID_CHANGE_RELATED);
  if (!holder) return kFailed;
  const auto attach = [&](void* element) {
    return yx_HasAttribute(element, holder) || yx_AttachAttribute(element, holder) == 0;
  };
  for (_YX_EDGE* edge : relatedEdges) {
    if (!attach(edge)) return kFailed;
  }
  for (_YX_VERTEX* vertex : relatedVertices) {
    if (!attach(vertex)) return kFailed;
  }
  return kOk;
}

long yx_RemoveForbidChangeAttrRelatedElemInBody(_YX_BODY* body) {
  if (!As<Body>(body)) return kBadHandle;
  for (_YX_ATTR* holder : st_AttributesOf(body, YX_ATTR_FORBID_CHANGE_RELATED)) {
    if (yx_delatr(&holder) != 0) return kFailed;
  }
  return kOk;
}

bool yx_IsForbidChangeElement(const void* element) {
  _YX_BODY* body = nullptr;
  if (!As<Element>(element) || yx_GetElementBody(element, &body) != 0 || !body) return false;
  for (const long type : {long{YX_ATTR_FORBID_CHANGE}, long{YX_ATTR_FORBID_CHANGE_RELATED}}) {
    for (_YX_ATTR* attribute : st_AttributesOf(body, type)) {
      if (yx_HasAttribute(element, attribute)) return true;
    }
  }
  return false;
}

bool hl_CurveDoublesBack(const double* tol, const _nw_curv& curve) {
  if (!tol) return false;
  constexpr int kSamplesPerSpan = 24;
  constexpr double kStretchPerGap = 5.0;
  const double reach = kDoublingBackReach * tol[YX_TOL_APPROXIMATION];
  std::vector<Vec3> points;
  for (const double t : curve.basis().Samples(kSamplesPerSpan)) points.push_back(curve.PointAt(t));
  std::vector<double> along(points.size(), 0.0);
  for (std::size_t i = 1; i < points.size(); ++i) along[i] = along[i - 1] + Distance(points[i - 1], points[i]);
  // A curve that closes on itself comes back to its start after the whole of its length, which is no loop. The
  // lengths along the curve only grow, so a pair of samples farther apart along it than this is never one.
  const double longest = 0.5 * along.back();
  // A sample that is not a number makes the curve's length, and so the bound on every pair, not a number: no pair can
  // count, and none need be paired.
  if (std::isnan(longest)) return false;
  const auto doublesBackBetween = [&](std::size_t i, std::size_t j) {
    if (!(along[j] - along[i] <= longest)) return false;
    const double gap = Distance(points[i], points[j]);
    return gap < reach && along[j] - along[i] > kStretchPerGap * gap;
  };
  return st_AnyPairInReach(points, reach,
                           [&](std::size_t i, std::size_t j) { return j >= i + 2 && doublesBackBetween(i, j); });
}

long hl_Heal1Edge(const double* tol, _YX_EDGE* edge) {
  if (!tol) return kBadArgument;
  if (!As<Edge>(edge)) return kBadHandle;
  if (yx_IsForbidChangeElement(edge)) return kOk;
  KernelArray<_YX_FACE*> faces;
  if (yx_GetEdgeAllFace(edge, faces.countOut(), faces.out()) != 0) return kFailed;
  const std::vector<_nf_surf*> surfaces = st_SurfacesOf({faces.begin(), faces.end()});
  if (surfaces.empty()) return kOk;
  _nw_curv* geometry = nullptr;
  if (yx_GetEdgeGeometryPtr(edge, &geometry) != 0 || !geometry) return kBadGeometry;

  // Alternate projections onto the first two surfaces close in on where they meet; one surface takes one.
  const std::size_t used = std::min<std::size_t>(surfaces.size(), 2);
  for (std::size_t k = 0; k < used; ++k) {
    if (!st_Reaches(tol, *geometry, *surfaces[k])) return kOk;
  }
  tbx::TbmAutoNwCurvPtr healed;
  // A rebuilt curve that lies farther off one of the surfaces than the edge did is no healing, and the edge stays; nor
  // is one that turns back on itself where the edge did not, as the feet on a surface of a curve that bends more
  // tightly than it lies off the surface can.
  const auto replace = [&] {
    return healed && st_IsNoFartherOff(tol, *healed, *geometry, surfaces, used) &&
                   (!hl_CurveDoublesBack(tol, *healed) || hl_CurveDoublesBack(tol, *geometry))
               ? yx_ReplaceEdgeGeometry(edge, healed.Get())
               : kOk;
  };
  const _nw_curv* current = geometry;
  for (int round = 0; round < (used == 1 ? 1 : kHealingRounds); ++round) {
    bool onAll = round > 0;
    for (std::size_t k = 0; k < used && round > 0; ++k) {
      double gap = 0.0;
      onAll = onAll && st_GapTo(tol, current, surfaces[k], gap) && gap <= tol[0];
    }
    if (onAll) break;
    for (std::size_t k = 0; k < used; ++k) {
      tbx::TbmAutoNwCurvPtr projected;
      // A projection that fails keeps the curve as it is.
      if (gm_ProjectCrvOntoSrf(tol, current, surfaces[k], nullptr, projected.Out()) != 0 || !projected) {
        return replace();
      }
      healed = std::move(projected);
      current = healed.Get();
    }
  }
  return replace();
}

long hl_RefineVertexCod(const double* tol, _YX_VERTEX* vertex, int* moved) {
  if (moved) *moved = 0;
  if (!tol) return kBadArgument;
  if (!As<Vertex>(vertex)) return kBadHandle;
  if (yx_IsForbidChangeElement(vertex)) return kOk;
  std::set<_YX_FACE*, HandleLess> faces;
  KernelArray<_YX_EDGE*> edges;
  if (yx_GetVertexAllEdge(vertex, edges.countOut(), edges.out()) != 0) return kFailed;
  for (_YX_EDGE* edge : edges) {
    KernelArray<_YX_FACE*> ofEdge;
    if (yx_GetEdgeAllFace(edge, ofEdge.countOut(), ofEdge.out()) != 0) continue;
    faces.insert(ofEdge.begin(), ofEdge.end());
  }
  const std::vector<_nf_surf*> surfaces = st_SurfacesOf({faces.begin(), faces.end()});
  if (surfaces.empty()) return kOk;

  Vec3 start;
  if (yx_GetVertexGeometry(vertex, start) != 0) return kFailed;
  // Averaged projections converge to a point on all surfaces where they meet, and near them where they do not.
  Vec3 point = start;
  for (int round = 0; round < kRefiningRounds; ++round) {
    Vec3 sum{0, 0, 0};
    for (const _nf_surf* surface : surfaces) {
      Vec3 foot;
      double u = 0.0, v = 0.0, distance = 0.0;
      if (nfSfPrp0(surface, point, foot, &u, &v, &distance) != 0) return kBadGeometry;
      sum = sum + foot;
    }
    const Vec3 next = sum / static_cast<double>(surfaces.size());
    const bool settled = Distance(next, point) < 0.01 * tol[0];
    point = next;
    if (settled) break;
  }
  if (Distance(point, start) == 0.0) return kOk;
  if (moved) *moved = 1;
  return yx_ReplaceVertexGeometry(vertex, point);
}

long yx_AdjustCurveTerminalToVertex(const double* tol, long, long, long, long, _YX_EDGE* edge) {
  if (!tol) return kBadArgument;
  if (!As<Edge>(edge)) return kBadHandle;
  if (yx_IsForbidChangeElement(edge)) return kOk;
  _nw_curv* geometry = nullptr;
  if (yx_GetEdgeGeometryPtr(edge, &geometry) != 0 || !geometry) return kBadGeometry;
  _YX_VERTEX* ends[2] = {nullptr, nullptr};
  if (yx_GetEdgeVertices(edge, &ends[0], &ends[1]) != 0) return kFailed;
  Vec3 points[2] = {geometry->start(), geometry->end()};
  for (int k = 0; k < 2; ++k) {
    if (ends[k] && yx_GetVertexGeometry(ends[k], points[k]) != 0) return kFailed;
  }
  if (points[0] == geometry->start() && points[1] == geometry->end()) return kOk;
  tbx::TbmAutoNwCurvPtr bent;
  if (yx_ftcvvx2(tol, geometry, points[0], points[1], 0, bent.Out()) != 0 || !bent) return kBadGeometry;
  return yx_ReplaceEdgeGeometry(edge, bent.Get());
}

long yx_SetBoundaryFlagToFace(const double* tol, _YX_FACE* face) {
  if (!tol) return kBadArgument;
  if (!As<Face>(face)) return kBadHandle;
  return yx_CreateRoughUVCurveOnFace2(tol, face, 0);
}
