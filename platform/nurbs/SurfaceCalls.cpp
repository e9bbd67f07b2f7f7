#include "nurbs/SurfaceCalls.h"

#include <algorithm>

#include "kernel/PlainGeometry.h"

#include "nurbs/CallSupport.h"
#include "nurbs/Project.h"
#include "nurbs/Rows.h"

using namespace nurbs;

namespace {

constexpr double kPointTolerance = kKernelTolerances[YX_TOL_POINT];

const Weighted& st_ControlPoint(const Surface* surface, int i, int j) {
  Require(i >= 0 && i < Given(surface).count(kU) && j >= 0 && j < surface->count(kV),
          "the control point does not exist");
  return surface->controlPoint(i, j);
}

/// The point, both derivatives and the normal.
std::array<Vec3, 4> st_Vectors(const Surface& surface, const double* parameters) {
  const Vec2 uv = GivenParameters(parameters);
  const Vec3 normal = surface.NormalAt(uv);
  Require(normal != Vec3{}, "the surface has no area here", kDegenerate);
  const SurfacePoint p = surface.Evaluate(uv, 1);
  return {p.point, p.du, p.dv, normal};
}

long st_RemoveKnots(const double* tolerances, const Surface* surface, Direction direction, int* removed,
                    Surface** reduced) {
  return Call([&] {
    HandOut(WithFewerKnots(Given(surface), direction, ApproximationTolerance(tolerances)), reduced);
    SetIfWanted(removed, surface->count(direction) - (*reduced)->count(direction));
  });
}

}  // namespace

long nfStNURB(int orderU, int orderV, int countU, int countV, const double* controlPoints, const double* knotsU,
              const double* knotsV, _nf_surf** surface) {
  return Call([&] {
    const std::span<const double> u = GivenKnots(orderU, countU, knotsU), v = GivenKnots(orderV, countV, knotsV);
    HandOut(
        ClampedSurface(orderU, u, orderV, v, GivenControlPoints(controlPoints, static_cast<size_t>(countU) * countV)),
        surface);
  });
}

long nfCpyNbf(const _nf_surf* surface, _nf_surf** copy) {
  return Call([&] { HandOut(Given(surface), copy); });
}

long nfFreNbf(_nf_surf** surface) { return Free(surface); }

long nfGetInt(const _nf_surf* surface, int* orderU, int* orderV, int* countU, int* countV, int* knotCountU,
              int* knotCountV) {
  return Call([&] {
    SetIfWanted(orderU, Given(surface).order(kU));
    SetIfWanted(orderV, surface->order(kV));
    SetIfWanted(countU, surface->count(kU));
    SetIfWanted(countV, surface->count(kV));
    SetIfWanted(knotCountU, surface->count(kU) + surface->order(kU));
    SetIfWanted(knotCountV, surface->count(kV) + surface->order(kV));
  });
}

long nfGetDbl(const _nf_surf* surface, double* controlPoints, double* knotsU, double* knotsV) {
  return Call([&] {
    CopyOut(Given(surface).controlPoints(), controlPoints);
    CopyOut(surface->basis(kU).knots(), knotsU);
    CopyOut(surface->basis(kV).knots(), knotsV);
  });
}

long nfSetDbl(_nf_surf* surface, const double* controlPoints, const double* knotsU, const double* knotsV) {
  return Call([&] {
    const std::vector<Weighted>& old = Given(surface).controlPoints();
    *surface = Surface(WithGivenKnots(surface->basis(kU), knotsU), WithGivenKnots(surface->basis(kV), knotsV),
                       controlPoints ? GivenControlPoints(controlPoints, old.size()) : old);
  });
}

long gm_GetNbfGeometry(const _nf_surf* surface, int* orderU, int* orderV, int* countU, int* countV,
                       double** controlPoints, double** knotsU, double** knotsV) {
  return Call([&] {
    HandOutArray(Given(surface).controlPoints(), controlPoints);
    HandOutArray(surface->basis(kU).knots(), knotsU);
    HandOutArray(surface->basis(kV).knots(), knotsV);
    return nfGetInt(surface, orderU, orderV, countU, countV);
  });
}

long yc_GetNbfOrder(const _nf_surf* surface, int direction, int* order) {
  return Call([&] { SetIfWanted(order, Given(surface).order(GivenDirection(direction))); });
}

long gm_GetSurfParamRange(const _nf_surf* surface, double* startU, double* endU, double* startV, double* endV) {
  return Call([&] {
    SetIfWanted(startU, Given(surface).range(kU).first);
    SetIfWanted(endU, surface->range(kU).last);
    SetIfWanted(startV, surface->range(kV).first);
    SetIfWanted(endV, surface->range(kV).last);
  });
}

long gm_GetNbfKnots2(double tolerance, const _nf_surf* surface, int direction, long* count, double** knots,
                     int** multiplicities) {
  return Call(
      [&] { HandOutKnots(Given(surface).basis(GivenDirection(direction)), tolerance, count, knots, multiplicities); });
}

long gm_GetNbfKnots(double tolerance, const _nf_surf* surface, int direction, long* count, double** knots) {
  return gm_GetNbfKnots2(tolerance, surface, direction, count, knots, nullptr);
}

long yc_GetNbfCntrolPoint(const _nf_surf* surface, int i, int j, double point[4]) {
  return Call([&] { CopyOut(std::vector{st_ControlPoint(surface, i, j)}, point); });
}

long yc_SetNbfCntrolPoint(_nf_surf* surface, int i, int j, const double point[4]) {
  return Call([&] { Given(surface).SetControlPoint(i, j, GivenControlPoints(point, 1).front()); });
}

long yc_GetNbfCptOrd(double, const _nf_surf* surface, int i, int j, Vec3Out point) {
  return Call([&] { point.Set(st_ControlPoint(surface, i, j).point()); });
}

long yc_GetNbfWeight(const _nf_surf* surface, int i, int j, double* weight) {
  return Call([&] { SetIfWanted(weight, st_ControlPoint(surface, i, j).w); });
}

long nfGetGreville(const _nf_surf* surface, int i, int j, double* u, double* v) {
  return Call([&] {
    const Vec2 uv = {Given(surface).basis(kU).Greville(i), surface->basis(kV).Greville(j)};
    SetIfWanted(u, uv.x);
    SetIfWanted(v, uv.y);
  });
}

long yc_GetNbfType(const _nf_surf* surface, int* type) {
  return Call([&] { SetIfWanted(type, Given(surface).type()); });
}

long gm_CheckNbfRational(const double*, const _nf_surf* surface, int* rationalU, int* rationalV) {
  return Call([&] {
    SetIfWanted(rationalU, Given(surface).IsRational(kU));
    SetIfWanted(rationalV, surface->IsRational(kV));
  });
}

long gm_CheckNbfOpnCls(const double*, double gap, const _nf_surf* surface, int* closedU, int* closedV) {
  return Call([&] {
    SetIfWanted(closedU, IsClosed(Given(surface), kU, Finite(gap)));
    SetIfWanted(closedV, IsClosed(*surface, kV, gap));
  });
}

long gm_CheckNbfOpnClsForDiv(const double* tolerances, const _nf_surf* surface, int* closedU, int* closedV) {
  return Call(
      [&] { return gm_CheckNbfOpnCls(tolerances, ApproximationTolerance(tolerances), surface, closedU, closedV); });
}

long yc_GetNbfOpnCls(const _nf_surf* surface, int direction, int* closed) {
  return Call([&] { SetIfWanted(closed, IsClosed(Given(surface), GivenDirection(direction), kPointTolerance)); });
}

long yc_GetNbfPoleFlag(const _nf_surf* surface, int direction, int* poles) {
  return Call([&] {
    const auto isPole = [&](bool atEnd) {
      return IsPole(Given(surface), SideOf(GivenDirection(direction), atEnd), kPointTolerance);
    };
    SetIfWanted(poles, isPole(false) + 2 * isPole(true));
  });
}

long gr_PredictSelfIntSurfByCtrlPnts(const double* tolerances, double, const _nf_surf* surface, int* folds) {
  return Call([&] { SetIfWanted(folds, HasFoldedNet(Given(surface), PointTolerance(tolerances))); });
}

namespace {

/// A triangle of the sampling grid, with the parameters of its corners.
struct st_GridTriangle {
  std::array<int, 3> corners;
  Box3 box;
};

}  // namespace

long gm_CheckSelfIntSurf2(const double* tolerances, double tolerance, const _nf_surf* surface, int* count,
                          double* parameters) {
  return Call([&] {
    constexpr int kSamplesPerSpan = 4, kFewestSamples = 16, kMostSamples = 96;
    const Surface& shape = Given(surface);
    const double zero = tolerances != nullptr ? tolerances[YX_TOL_ZERO] : kKernelTolerances[YX_TOL_ZERO];
    RequireFinite(tolerance);
    std::vector<double> grid[2];
    for (const Direction direction : {kU, kV}) {
      const Basis& basis = shape.basis(direction);
      const int spans = static_cast<int>(basis.Samples(1).size()) - 1;
      const int samples = std::clamp(kSamplesPerSpan * spans, kFewestSamples, kMostSamples);
      for (int k = 0; k <= samples; ++k) grid[direction].push_back(shape.range(direction).At(double(k) / samples));
    }
    const int columns = static_cast<int>(grid[kV].size());
    std::vector<Vec3> points;
    std::vector<Vec2> uvs;
    for (const double u : grid[kU]) {
      for (const double v : grid[kV]) {
        points.push_back(shape.PointAt({u, v}));
        uvs.push_back({u, v});
      }
    }

    std::vector<st_GridTriangle> triangles;
    for (int i = 0; i + 1 < static_cast<int>(grid[kU].size()); ++i) {
      for (int j = 0; j + 1 < columns; ++j) {
        const int a = i * columns + j, b = a + columns, c = b + 1, d = a + 1;
        for (const std::array<int, 3> corners : {std::array{a, b, c}, std::array{a, c, d}}) {
          Box3 box;
          for (const int corner : corners) box.Add(points[corner]);
          triangles.push_back({corners, box});
        }
      }
    }
    // Neighbours on the grid share a corner, and near corners are the same place seen from two sides of a seam.
    const auto touching = [&](const st_GridTriangle& a, const st_GridTriangle& b) {
      for (const int p : a.corners) {
        for (const int q : b.corners) {
          if (p == q || Distance(points[p], points[q]) < tolerance) return true;
        }
      }
      return false;
    };
    const auto crossing = [&](const st_GridTriangle& a, const st_GridTriangle& b, Vec3& hit) {
      for (int k = 0; k < 3; ++k) {
        const Vec3 &start = points[a.corners[k]], &end = points[a.corners[(k + 1) % 3]];
        if (gm_CheckIntersectionOfSegmentAndTriangle(zero, 0.0, start, end, points[b.corners[0]], points[b.corners[1]],
                                                     points[b.corners[2]], hit, nullptr) == 0) {
          return true;
        }
      }
      return false;
    };

    // Sweep along x over the boxes, so that only overlapping ones are compared.
    std::vector<int> order(triangles.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
    std::ranges::stable_sort(order, {}, [&](int k) { return triangles[k].box.min.x; });
    int found = 0;
    for (size_t first = 0; first < order.size(); ++first) {
      const st_GridTriangle& a = triangles[order[first]];
      for (size_t next = first + 1; next < order.size(); ++next) {
        const st_GridTriangle& b = triangles[order[next]];
        if (b.box.min.x > a.box.max.x) break;
        if (!a.box.Overlaps(b.box) || touching(a, b)) continue;
        Vec3 hit{};
        if (!crossing(a, b, hit) && !crossing(b, a, hit)) continue;
        if (found++ == 0 && parameters != nullptr) {
          const Vec2 onA = uvs[a.corners[0]], onB = uvs[b.corners[0]];
          std::ranges::copy(std::array{onA.x, onA.y, onB.x, onB.y}, parameters);
        }
      }
    }
    SetIfWanted(count, found);
  });
}

long nfBoxNbf2(const double*, const _nf_surf* surface, Vec3Out min, Vec3Out max) {
  return Call([&] {
    const Box3 box = BoxOf(Given(surface).controlPoints());
    min.Set(box.min);
    max.Set(box.max);
  });
}

long nfGtPtVc(const double*, int selector, double u, double v, const _nf_surf* surface, Vec3Out point, Vec3Out du,
              Vec3Out dv) {
  return Call([&] {
    Require(selector >= 0 && selector <= 3, "there is no such selector");
    const SurfacePoint p = Given(surface).Evaluate({Finite(u), Finite(v)}, selector != 0);
    point.Set(p.point);
    if (selector & 1) du.Set(p.du);
    if (selector & 2) dv.Set(p.dv);
  });
}

long yx_sfvect(const double* tolerances, int selector, double u, double v, const _nf_surf* surface, Vec3Out point,
               Vec3Out du, Vec3Out dv) {
  return nfGtPtVc(tolerances, selector, u, v, surface, point, du, dv);
}

long nfSfVect(const _nf_surf* surface, double u, double v, int selector, Vec3Out point, Vec3Out du, Vec3Out dv) {
  return nfGtPtVc(nullptr, selector, u, v, surface, point, du, dv);
}

long gm_GetVectorsOnSrf(const double*, const _nf_surf* surface, const double uv[2], Vec3Out point, Vec3Out du,
                        Vec3Out dv, Vec3Out normal) {
  return Call([&] {
    const std::array<Vec3, 4> vectors = st_Vectors(Given(surface), uv);
    point.Set(vectors[0]);
    du.Set(vectors[1]);
    dv.Set(vectors[2]);
    normal.Set(vectors[3]);
  });
}

long nfGetVectorsOnSrf(const double*, const _nf_surf* surface, const double* uvs, long count, Vec3* points, Vec3* du,
                       Vec3* dv, Vec3* normals) {
  return Call([&] {
    const Surface& given = Given(surface);
    std::vector<std::array<Vec3, 4>> vectors;
    for (long i = 0; i < count; ++i) vectors.push_back(st_Vectors(given, &Given(uvs) + 2 * i));
    Vec3* const outputs[] = {points, du, dv, normals};
    for (int k = 0; k < 4; ++k) {
      for (long i = 0; outputs[k] && i < count; ++i) outputs[k][i] = vectors[i][k];
    }
  });
}

long gm_CalcNbfCurvature(const double*, const _nf_surf* surface, const double uv[2], int, const double* direction,
                         Vec3Out normal, double* curvature) {
  return Call([&] {
    const Vec3 along = direction ? Vec3::From(direction) : Vec3{};
    RequireFinite(along);
    const Curvature result = CurvatureAt(Given(surface), GivenParameters(uv), along);
    normal.Set(result.normal);
    SetIfWanted(curvature, result.along);
  });
}

long yc_PrepareNbfPolynomial(const _nf_surf* surface) { return surface ? kOk : kNullArgument; }

long nfUisoCv(const _nf_surf* surface, double v, _nw_curv** curve) { return nfNbsUvv(surface, kV + 1, v, curve); }

long nfVisoCv(const _nf_surf* surface, double u, _nw_curv** curve) { return nfNbsUvv(surface, kU + 1, u, curve); }

long nfNbsUvv(const _nf_surf* surface, int directionFromOne, double t, _nw_curv** curve) {
  return Call([&] { HandOut(IsoCurve(Given(surface), GivenDirection(directionFromOne - 1), t), curve); });
}

long nfEdgeCv(const _nf_surf* surface, int side, _nw_curv** curve, int* isPole) {
  return Call([&] {
    HandOut(Boundary(Given(surface), GivenSide(side)), curve);
    if (isPole) *isPole = IsPole(*surface, GivenSide(side), kPointTolerance);
  });
}

long yc_GetNbfBndCrv(const _nf_surf* surface, int side, _nw_curv** curve, int* isPole) {
  return Call([&] {
    Given(curve) = const_cast<Curve*>(&Given(surface).LentBoundary(GivenSide(side)));
    if (isPole) *isPole = IsPole(*surface, GivenSide(side), kPointTolerance);
  });
}

long mcCkBdTl2(const double*, double share, const _nf_surf* surface, const _nw_curv* curve, int* code) {
  return Call([&] {
    Require(share >= 0, "the share is negative");
    const double distance = share * ArcLength(Given(curve));
    const std::pair<Side, int> sides[] = {{kUMin, 13}, {kUMax, 14}, {kVMin, 11}, {kVMax, 12}};
    // Of the sides that the curve stays within the distance of, the nearest: a long curve along a narrow surface
    // stays within a share of its length of the opposite side too.
    int found = 0;
    double nearest = HUGE_VAL;
    for (const auto& [side, sideCode] : sides) {
      const double apart = FarthestPair(Given(curve), Given(surface).LentBoundary(side), distance).distance;
      if (apart <= distance && apart < nearest) {
        nearest = apart;
        found = sideCode;
      }
    }
    Given(code) = found;
  });
}

long nfTrpNbf(const _nf_surf* surface, _nf_surf** transposed) {
  return Call([&] { HandOut(Transposed(Given(surface)), transposed); });
}

long gm_ExtendSurface3(const double*, const _nf_surf* surface, int side, double length, double longest, int, int, int,
                       _nf_surf** extended, int*, int*, double*, double*) {
  return Call([&] {
    Require(side >= kUMin && side <= kVMax, "the side does not exist");
    HandOut(Extended(Given(surface), static_cast<Side>(side), length, longest), extended);
  });
}

long gm_TurnNbf(int direction, const _nf_surf* surface, _nf_surf** turned) {
  return Call([&] { HandOut(Reversed(Given(surface), GivenDirection(direction)), turned); });
}

long yx_NormalizeSurface(_nf_surf* surface) {
  return Call([&] { *surface = Rescaled(Given(surface)); });
}

long nfDupNbf(const double*, int direction, int order, const _nf_surf* surface, _nf_surf** raised) {
  return Call([&] {
    const Direction given = GivenDirection(direction);
    const Basis basis = Given(surface).basis(given).Raised(order);
    HandOut(Rebased(*surface, given, basis), raised);
  });
}

long nfInsNt(const double*, int directionFromOne, double t, int* multiplicity, _nf_surf* surface) {
  return Call([&] {
    const Direction direction = GivenDirection(directionFromOne - 1);
    const Basis basis = WithGivenKnot(Given(surface).basis(direction), t, 1);
    *surface = Rebased(*surface, direction, basis);
    SetIfWanted(multiplicity, basis.Multiplicity(t));
  });
}

long nfInsNts(const double*, int direction, long count, const double* knots, const int* times, const _nf_surf* surface,
              _nf_surf** refined) {
  return Call([&] {
    const Direction given = GivenDirection(direction);
    Basis basis = Given(surface).basis(given);
    for (long i = 0; i < count; ++i) basis = WithGivenKnot(basis, Given(knots, count)[i], Given(times, count)[i]);
    HandOut(Rebased(*surface, given, basis), refined);
  });
}

long nfBrkNbf(const double*, int direction, double t, const _nf_surf* surface, _nf_surf** first, _nf_surf** second) {
  return Call([&] {
    const Direction given = GivenDirection(direction);
    const Interval range = Given(surface).range(given);
    HandOutBoth(Trimmed(*surface, given, {range.first, t}), first, Trimmed(*surface, given, {t, range.last}), second);
  });
}

long yx_RemoveUKnotsFromSurface(const double* tolerances, const _nf_surf* surface, int* removed, _nf_surf** reduced) {
  return st_RemoveKnots(tolerances, surface, kU, removed, reduced);
}

long yx_RemoveVKnotsFromSurface(const double* tolerances, const _nf_surf* surface, int* removed, _nf_surf** reduced) {
  return st_RemoveKnots(tolerances, surface, kV, removed, reduced);
}

long nfMtxNbf(const double*, const double* matrix, _nf_surf* surface) {
  return Call([&] { *surface = Transformed(Given(surface), GivenMatrix(matrix)); });
}
