#include <cmath>
#include <set>
#include <vector>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhwBaseSurface.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwBaseSurface");

/// Tolerance of the second, any-kind surface attempt.
constexpr double kSecondSurfaceTolerance = 0.1;
/// A regular run: steps equal within this (mm), turning angles within this (degrees), at least this many points.
constexpr double kRunStepTolerance = 0.01;
constexpr double kRunAngleTolerance = 1.0;
constexpr int kRunMinimumCount = 4;

constexpr long kSurfaceElement = 4, kLoopElement = 5, kFaceElement = 6, kEdgeElement = 2;

/// The turning angle at point i (1 <= i <= n-2) in the tangent plane of the mesh there, in degrees.
double st_GetAngle(const MhwPolyline& polyline, std::size_t i) {
  MhSimplex simplex;
  double parameters[2], point[3];
  polyline[i].GetAllData(simplex, parameters, point);
  double normal[3] = {0, 0, 1};
  simplex.GetNormal(normal);
  const Vec3 before = polyline[i].point() - polyline[i - 1].point();
  const Vec3 after = polyline[i + 1].point() - polyline[i].point();
  Vec3 u = before, v = after;
  if (const long code = mhns::g_ProjectVectorOnPlane(1e-12, before.data(), normal, u.data()))
    kLog.Clear(mhns::MH_LOG_WARNING, "st_GetAngle", code, "g_ProjectVectorOnPlane");
  if (const long code = mhns::g_ProjectVectorOnPlane(1e-12, after.data(), normal, v.data()))
    kLog.Clear(mhns::MH_LOG_WARNING, "st_GetAngle", code, "g_ProjectVectorOnPlane");
  return hxVecAng(1e-12, u, v) * kDegreesPerRadian;
}

struct st_Corner {
  long piece = -1;
  long point = -1;
  double angle = 0.0;
};

/// The sharpest interior point of the pieces; the first of equal ones, and none with zero turning.
st_Corner st_FindMaxAngleVertex(const std::vector<MhwPolyline>& pieces) {
  st_Corner best;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (pieces[k].size() < 3) continue;
    for (std::size_t i = 1; i + 1 < pieces[k].size(); ++i) {
      const double angle = st_GetAngle(pieces[k], i);
      if (angle > best.angle) best = {static_cast<long>(k), static_cast<long>(i), angle};
    }
  }
  return best;
}

double st_Length(const MhwPolyline& polyline) {
  double length = 0.0;
  polyline.CalcLength(length);
  return length;
}

/// Splits the piece at the sharpest corner when it turns by at least `cornerDegrees` and leaves no part shorter than
/// `minLength`. @return whether it split.
bool st_DivideAtMaxAngleVertex(double cornerDegrees, double minLength, std::vector<MhwPolyline>& pieces) {
  const st_Corner corner = st_FindMaxAngleVertex(pieces);
  if (corner.piece < 0 || corner.angle < cornerDegrees) return false;
  const MhwPolyline& piece = pieces[static_cast<std::size_t>(corner.piece)];
  MhwPolyline head, tail;
  piece.Extract(0, static_cast<std::size_t>(corner.point), head);
  piece.Extract(static_cast<std::size_t>(corner.point), piece.size() - 1, tail);
  if (st_Length(head) < minLength || st_Length(tail) < minLength) return false;
  const auto at = pieces.begin() + corner.piece;
  *at = std::move(head);
  pieces.insert(at + 1, std::move(tail));
  return true;
}

std::vector<MhwPolyline> st_DivideLoopAtCorner(double cornerDegrees, double minLength, const MhwPolyline& loop) {
  std::vector<MhwPolyline> pieces = {loop};
  const st_Corner corner = st_FindMaxAngleVertex(pieces);
  if (corner.point > 0 && corner.angle > cornerDegrees) {
    // Start the loop at its sharpest corner.
    MhwPolyline rotated, rest;
    loop.Extract(static_cast<std::size_t>(corner.point), loop.size() - 1, rotated);
    loop.Extract(0, static_cast<std::size_t>(corner.point), rest);
    rotated.Concatenate(rest);
    pieces = {rotated};
  }
  for (std::size_t pass = 0; pass + 1 < loop.size(); ++pass) {
    if (!st_DivideAtMaxAngleVertex(cornerDegrees, minLength, pieces)) break;
  }
  return pieces;
}

/// A run of evenly spaced points that turn evenly, as the indices of its first and last point.
bool st_FindRegularPointRun(double cornerDegrees, const MhwPolyline& polyline, std::size_t& first, std::size_t& last) {
  const std::size_t n = polyline.size();
  if (n < 4) return false;
  for (std::size_t i = 1; i + 2 < n; ++i) {
    const double angle = st_GetAngle(polyline, i);
    if (angle > 0.5 * cornerDegrees) continue;
    const double step = Distance(polyline[i].point(), polyline[i - 1].point());
    int count = 1;
    std::size_t j = i + 1;
    for (; j + 1 < n; ++j) {
      const double here = Distance(polyline[j].point(), polyline[j - 1].point());
      if (std::abs(here - step) > kRunStepTolerance || std::abs(st_GetAngle(polyline, j) - angle) > kRunAngleTolerance)
        break;
      ++count;
    }
    if (count >= kRunMinimumCount) {
      first = i - 1;
      last = j;
      return true;
    }
  }
  return false;
}

void st_DivideAtRegularRun(double cornerDegrees, const MhwPolyline& piece, std::vector<MhwPolyline>& out) {
  if (piece.size() < 2) return;
  MhwPolyline current = piece;
  for (std::size_t pass = 0; pass + 1 < piece.size(); ++pass) {
    std::size_t first = 0, last = 0;
    if (!st_FindRegularPointRun(cornerDegrees, current, first, last)) {
      out.push_back(current);
      return;
    }
    MhwPolyline part;
    if (first > 0) {
      current.Extract(0, first, part);
      out.push_back(part);
    }
    current.Extract(first, last, part);
    out.push_back(part);
    if (last + 1 == current.size()) return;
    MhwPolyline rest;
    current.Extract(last, current.size() - 1, rest);
    current = std::move(rest);
  }
}

}  // namespace

long MhwBaseSurface::CreateFaceFromPolygon(double surfaceTolerance, double, double cornerDegrees, double minLength,
                                           double curveTolerance, tbx::TbmTriangleSet* mesh, _YX_BODY* body,
                                           _YX_FACE** faceOut) {
  return kLog.Guarded("MhwBaseSurface::CreateFaceFromPolygon", 99L, [&]() -> long {
    if (mesh == nullptr) return kLog.Error("pWDMT is NULL", 1);
    double tolerances[3] = {1e-5, 1e-12, 0.005};
    if (const long code = yx_GetTol(tolerances)) {
      kLog.FailedWith(code, "yx_GetTol");
      return 2L;
    }
    const MhwMultiTriangle patch(mesh);
    std::vector<unsigned long> triangles;
    for (const MhwTriangleP triangle : patch.triangles())
      triangles.push_back(static_cast<unsigned long>(triangle.index()));

    // A plane first, then the other kinds.
    SurfaceTypeFlags planeOnly;
    planeOnly.m_bPlane = true;
    tbx::TbmAutoNfSurfPtr surface;
    long result = CreateSurfaceFromPolygon(planeOnly, surfaceTolerance, mesh, triangles, surface.Out());
    if (result != 0 || !surface) {
      SurfaceTypeFlags others;
      others.m_bCylinder = others.m_bCone = others.m_bSphere = others.m_bSwept = others.m_bFreeForm = true;
      result = CreateSurfaceFromPolygon(others, kSecondSurfaceTolerance, mesh, triangles, surface.Out());
      if (result != 0 || !surface) {
        kLog.FailedWith(result, "CreateSurfaceFromPolygon");
        return 10L;
      }
    }

    int surfaceType = 0;
    yc_GetNbfType(surface.Get(), &surfaceType);
    _YX_TSUR* tsur = nullptr;
    if (const long code =
            yx_CreateSrf(NextElementIndex(body, kSurfaceElement), 0, 0, 1, -1, 3, surfaceType, -1, -1, -1, -1, -1, -1,
                         -1, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, surface.Get(), &tsur)) {
      kLog.FailedWith(code, "yx_CreateSrf");
      return 11L;
    }
    _YX_FACE* face = nullptr;
    if (const long code = yx_addfac2(nullptr, tsur, NextElementIndex(body, kFaceElement), 1, 0, 1, 1, 3, -1, &face)) {
      kLog.FailedWith(code, "yx_addfac2");
      return 12L;
    }

    const std::set<int> region(triangles.begin(), triangles.end());
    std::vector<MhwPolyline> freeLoops;
    if (const long code = mhns::g_CollectFreeEdgeLoopInOneRegion(tolerances, mesh, region, freeLoops)) {
      kLog.FailedWith(code, "g_CollectFreeEdgeLoopInOneRegion");
      return 13L;
    }

    const double curveTolerances[3] = {tolerances[0], tolerances[1], curveTolerance};
    for (const MhwPolyline& freeLoop : freeLoops) {
      std::vector<MhwPolyline> pieces;
      for (const MhwPolyline& part : st_DivideLoopAtCorner(cornerDegrees, minLength, freeLoop))
        st_DivideAtRegularRun(cornerDegrees, part, pieces);

      std::vector<_YX_EDGE*> edges;
      _YX_VERTEX *first = nullptr, *end = nullptr;
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        std::vector<_fw_vec> points;
        pieces[k].CollectPoints(points);
        tbx::TbmAutoNwCurvPtr curve;
        if (const long code = gm_ApproximatePointsByCubicSplineCurve(curveTolerances, static_cast<long>(points.size()),
                                                                     points.data(), curve.Out())) {
          kLog.FailedWith(code, "gm_ApproximatePointsByCubicSplineCurve");
          return 21L;
        }
        long form = 1;
        tbx::TbmAutoNwCurvPtr recognised;
        int curveType = 0;
        if (gm_CheckUnKnownCurve(curveTolerances, curve.Get(), recognised.Out()) == 0 && recognised &&
            yc_GetNbcType(recognised.Get(), &curveType) == 0 && (curveType == 3 || curveType == 1)) {
          curve.Reset(recognised.Detach());
          form = curveType == 3 ? 3 : 2;
        }
        int rational = 0, closed = 0;
        gm_CheckNbcRational(tolerances[1], curve.Get(), &rational);
        gm_CheckNbcOpnCls(tolerances, tolerances[0], curve.Get(), &closed);
        _YX_EDGE* edge = nullptr;
        if (const long code =
                yx_AddEdge(NextElementIndex(body, kEdgeElement), 0, 1, 1, 0, 1, 2, form, closed == 1 ? 1 : 0, 0,
                           rational == 1 ? 1 : 0, -1, -1, -1, nullptr, nullptr, curve.Get(), &edge)) {
          kLog.FailedWith(code, "yx_AddEdge");
          return 22L;
        }
        const bool last = k + 1 == pieces.size();
        if (k == 0) {
          if (const long code = yx_CreateVertexForEdge(tolerances, edge)) {
            kLog.FailedWith(code, "yx_CreateVertexForEdge");
            return 23L;
          }
          if (const long code = yx_GetEdgeVertices(edge, &first, &end)) {
            kLog.FailedWith(code, "yx_GetEdgeVertices");
            return 24L;
          }
        } else if (!last) {
          if (const long code = yx_AttachVertexToEdge(edge, end, nullptr)) {
            kLog.FailedWith(code, "yx_AttachVertexToEdge");
            return 25L;
          }
          if (const long code = yx_CreateVertexForEdge(tolerances, edge)) {
            kLog.FailedWith(code, "yx_CreateVertexForEdge");
            return 26L;
          }
          _YX_VERTEX* start = nullptr;
          if (const long code = yx_GetEdgeVertices(edge, &start, &end)) {
            kLog.FailedWith(code, "yx_GetEdgeVertices");
            return 27L;
          }
        } else if (const long code = yx_AttachVertexToEdge(edge, end, first)) {
          kLog.FailedWith(code, "yx_AttachVertexToEdge");
          return 28L;
        }
        edges.push_back(edge);
      }

      _YX_LOOP* loop = nullptr;
      if (const long code = yx_addlop2(face, NextElementIndex(body, kLoopElement), &loop)) {
        kLog.FailedWith(code, "yx_addlop2");
        return 40L;
      }
      for (_YX_EDGE* edge : edges) {
        _YX_UVC* use = nullptr;
        if (const long code = yx_adduv2(tsur, edge, 0, 1, -1, -1, -1, -1, nullptr, nullptr, &use)) {
          kLog.FailedWith(code, "yx_adduv2");
          return 41L;
        }
        if (const long code = yx_atlpuv2(loop, use)) {
          kLog.FailedWith(code, "yx_atlpuv2");
          return 42L;
        }
      }
    }
    if (faceOut) *faceOut = face;
    return 0L;
  });
}
