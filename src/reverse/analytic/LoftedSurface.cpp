#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>

#include "kernel/PlainGeometry.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhPointArrays.h"
#include "mh_polygon/MhSections.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/AnalyticCalls.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/analytic/DirectedVertices.h"
#include "reverse/analytic/SectionSteps.h"
#include "vector/Angle.h"
#include "vector/hx.h"

using namespace mhns::section;
using Steps = MhSectionSteps<MhExtractLoftedSurface>;

namespace {

constexpr mhns::LogSource kLog("reverse/MhExtractLoftedSurface");
constexpr double kInfinity = std::numeric_limits<double>::infinity();

/// Moves from a point on segment `segment` of a polyline along it by `length`, towards the end that `direction`
/// points to; past an end, straight on along the end segment. @return whether an end was passed.
bool st_MoveAlongPolyline(const double* tolerances, const std::vector<_fw_vec>& points, long segment, Vec3 current,
                          const Vec3& direction, double length, Vec3& reached) {
  long k = segment;
  const bool forward =
      Dot(points[static_cast<std::size_t>(k) + 1] - points[static_cast<std::size_t>(k)], direction) >= 0.0;
  for (;;) {
    const Vec3 a = points[static_cast<std::size_t>(k)], b = points[static_cast<std::size_t>(k) + 1];
    const Vec3 goal = forward ? b : a;
    const double remaining = Distance(current, goal);
    if (remaining > length) {
      Vec3 unit{};
      hxVecNrm(tolerances[1], goal - current, unit);
      reached = current + length * unit;
      return false;
    }
    length -= remaining;
    current = goal;
    const bool atEnd = forward ? k + 2 >= static_cast<long>(points.size()) : k == 0;
    if (atEnd) {
      Vec3 unit{};
      hxVecNrm(tolerances[1], forward ? b - a : a - b, unit);
      reached = current + length * unit;
      return true;
    }
    k += forward ? 1 : -1;
  }
}

/// Settles a profile carried into a section onto the section's curves: points near a curve move onto it, the others
/// are rebuilt from their settled neighbours so that the profile keeps its shape. @return 0, or a code with the
/// profile unchanged.
long st_SnapProfileToIntCurve(MhExtractLoftedSurface::SECTION& section, double limit) {
  double tolerances[3];
  yx_GetTol(tolerances);
  const MhSectionPlane& plane = section.m_zPlane;
  const std::size_t n = section.m_vzProfile.size();
  std::vector<std::vector<_fw_vec>> curves;
  for (const MhSectionCurve& curve : section.m_vzIntCurve) curve.m_zPolyline.CollectPoints(curves.emplace_back());
  if (n == 0) return 0;
  std::vector<Vec3> P(n), Q(n);
  std::vector<bool> good(n, false);
  std::vector<std::size_t> curveOf(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    P[i] = plane.ToSpace(section.m_vzProfile[i]);
    double best = kInfinity;
    for (std::size_t c = 0; c < section.m_vzIntCurve.size(); ++c) {
      double nearest[3], distance = 0.0;
      MhwPolygonPoint onMesh;
      if (section.m_vzIntCurve[c].m_zPolyline.FindNearestPoint(tolerances[1], P[i].data(), nearest, nullptr, nullptr,
                                                               &distance, &onMesh) != 0) {
        return 1;
      }
      if (distance < best) {
        best = distance;
        Q[i] = Vec3::From(nearest);
        curveOf[i] = c;
        good[i] = distance < limit && !onMesh.OnBoundary();
      }
    }
  }
  const auto nearestOn = [&](std::size_t c, const Vec3& point, Vec3& foot, long& segment) {
    double nearest[3], distance = 0.0;
    if (GetNearestPointOnPolyline(curves[c], point.data(), nearest, &distance, &segment, nullptr) != 0 || segment < 0)
      return false;
    foot = Vec3::From(nearest);
    return true;
  };

  std::vector<Vec3> R = Q;
  for (std::size_t s = 0; s < n;) {
    if (good[s]) {
      ++s;
      continue;
    }
    std::size_t e = s;
    while (e < n && !good[e]) ++e;
    if (s > 0 && e < n) {
      for (std::size_t m = 0; m < e - s; ++m) {
        const double tau = static_cast<double>(m + 1) / static_cast<double>(e - s + 1);
        R[s + m] = (1 - tau) * Q[s - 1] + tau * Q[e];
      }
    } else if (s == 0) {
      if (e == n) return 11;
      const std::size_t c = curveOf[e];
      for (std::size_t k = e; k-- > 0;) {
        Vec3 foot{};
        long segment = -1;
        if (!nearestOn(c, P[k + 1], foot, segment)) return 12;
        if (st_MoveAlongPolyline(tolerances, curves[c], segment, foot, P[k] - P[k + 1], Distance(P[k], P[k + 1]),
                                 R[k])) {
          for (std::size_t j = 0; j < k; ++j) R[j] = P[j] + (R[k] - P[k]);
          break;
        }
      }
    } else {
      const std::size_t c = curveOf[s - 1];
      for (std::size_t k = s; k < n; ++k) {
        Vec3 foot{};
        long segment = -1;
        if (!nearestOn(c, P[k - 1], foot, segment)) return 12;
        if (st_MoveAlongPolyline(tolerances, curves[c], segment, foot, P[k] - P[k - 1], Distance(P[k], P[k - 1]),
                                 R[k])) {
          for (std::size_t j = k + 1; j < n; ++j) R[j] = P[j] + (R[k] - P[k]);
          break;
        }
      }
    }
    s = e;
  }
  for (std::size_t i = 0; i < n; ++i) section.m_vzProfile[i] = plane.ToPlane(R[i]);
  return 0;
}

/// The profile curve of a section through its profile points, faired, and its image in space.
long st_Calc3DIsoCurve(MhExtractLoftedSurface::SECTION& section, double fairingTolerance) {
  double tolerances[3];
  yx_GetTol(tolerances);
  const std::size_t m = section.m_vzProfile.size();
  std::vector<double> points, parameters;
  for (std::size_t k = 0; k < m; ++k) {
    points.insert(points.end(), {section.m_vzProfile[k].x, section.m_vzProfile[k].y, 0.0, 1.0});
    parameters.push_back(static_cast<double>(k) / static_cast<double>(m - 1));
  }
  parameters.front() = 0.0;
  parameters.back() = 1.0;
  tbx::TbmAutoNwCurvPtr curve;
  if (const long code =
          gm_InterpolatePointByCubicSpline(static_cast<long>(m), points.data(), parameters.data(), curve.Out())) {
    kLog.FailedWith(code, "gm_InterpolatePointByCubicSpline");
    return 71;
  }
  tbx::TbmAutoNwCurvPtr faired;
  if (ZarGeomUtil::FairingCurve2(tolerances, curve.Get(), fairingTolerance, faired.Out()) == 0 && faired) {
    curve = std::move(faired);
  }
  section.m_pNbc.reset(new _nw_curv(*curve));
  section.m_pNbc3D.reset(new _nw_curv(*curve));
  double frame[16];
  PlaneFrameMatrix(section.m_zPlane, frame);
  if (const long code = nwMtxNbs(tolerances, frame, section.m_pNbc3D.get())) {
    kLog.FailedWith(code, "nwMtxNbs");
    return 3;
  }
  return 0;
}

/// The boxes of the sections in space, and their origins.
void st_WriteFrames(const std::string& directory, const char* stem,
                    const std::vector<MhExtractLoftedSurface::SECTION>& sections) {
  std::vector<_fw_vec> origins;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      std::fopen(mhns::Format("%s/%s.txt", directory.c_str(), stem).c_str(), "w"), &std::fclose);
  for (const MhExtractLoftedSurface::SECTION& section : sections) {
    const MhSectionPlane& plane = section.m_zPlane;
    origins.push_back(plane.origin());
    if (!file) continue;
    std::fprintf(file.get(), "#\n");
    const double* low = plane.m_adBoxMin;
    const double* high = plane.m_adBoxMax;
    for (const _fw_vec2& corner : {_fw_vec2{low[0], low[1]}, _fw_vec2{high[0], low[1]}, _fw_vec2{high[0], high[1]},
                                   _fw_vec2{low[0], high[1]}, _fw_vec2{low[0], low[1]}}) {
      const Vec3 p = plane.ToSpace(corner);
      std::fprintf(file.get(), "%lf %lf %lf\n", p.x, p.y, p.z);
    }
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> originFile(
      std::fopen(mhns::Format("%s/%s_o.txt", directory.c_str(), stem).c_str(), "w"), &std::fclose);
  for (const _fw_vec& p : origins) {
    if (originFile) std::fprintf(originFile.get(), "%lf %lf %lf\n", p.x, p.y, p.z);
  }
}

/// Logs the failed step with its code, and gives the step's number.
std::int32_t st_StepFailed(long code, const char* step, std::int32_t number) {
  kLog.FailedWith(code, step);
  return number;
}

}  // namespace

std::int32_t MhExtractLoftedSurface::s_DebugLevel = 0;
std::int32_t MhExtractLoftedSurface::s_DebugFitting = 0;

MhExtractLoftedSurface::MhExtractLoftedSurface(double tolerance, double errorRatio, tbx::TbmTriangleSet* mesh,
                                               const std::vector<MhDirectedVertex>& directedVertices,
                                               const std::map<int, long>& vertexToIndex)
    : m_dTolerance(tolerance),
      m_dErrorRatioTol(errorRatio),
      m_pTriangleSet(mesh),
      m_vzDirectedVertex(directedVertices),
      m_mapVtx2DV(vertexToIndex) {}

MhExtractLoftedSurface::~MhExtractLoftedSurface() = default;

std::string& MhExtractLoftedSurface::DebugLogDir() {
  static std::string directory;
  return directory;
}

void MhExtractLoftedSurface::SetDebugLogDir(const char* directory) {
  if (kLog.Assert(directory != nullptr)) DebugLogDir() = directory;
}

std::int32_t MhExtractLoftedSurface::Extract(const Option& option, bool* good, _nf_surf** surface, double* maxError,
                                             double* errorRatio) {
  return kLog.Guarded("MhExtractLoftedSurface::Extract", 99, [&]() -> std::int32_t {
    *good = false;
    *surface = nullptr;
    if (maxError) *maxError = -1.0;
    if (errorRatio) *errorRatio = -1.0;
    if (const long code = PrepareDirectedVertex()) return st_StepFailed(code, "PrepareDirectedVertex", 1);
    if (const long code = CreateSectionCurves(option.m_nSection)) return st_StepFailed(code, "CreateSectionCurves", 2);
    const long correspondence = CheckSectionCorrespondense();
    if (correspondence < 0) return 0;
    if (correspondence > 0) return st_StepFailed(correspondence, "CheckSectionCorrespondense", 3);
    if (const long code = AlignSectionFrames(option.m_nWarpingGrid))
      return st_StepFailed(code, "AlignSectionFrames", 4);
    if (const long code = CreateMainProfile(option.m_nProfileSample))
      return st_StepFailed(code, "CreateMainProfile", 5);
    tbx::TbmAutoNfSurfPtr made;
    if (const long code = CreateSurface(made.Out())) return st_StepFailed(code, "CreateSurface", 6);
    bool judged = false;
    if (const long code = CheckError(made.Get(), &judged, maxError, errorRatio))
      return st_StepFailed(code, "CheckError", 5);
    if (judged) *good = true;
    if (judged || s_DebugLevel != 0) *surface = made.Detach();
    return 0;
  });
}

long MhExtractLoftedSurface::PrepareDirectedVertex() {
  return kLog.Guarded("MhExtractLoftedSurface::PrepareDirectedVertex", 99L, [&] {
    const std::string directory = Steps::DebugDirectory(1);
    if (!directory.empty()) WriteCrossToWnf(directory + "/cross0.wnf", m_vzDirectedVertex);
    std::vector<int> all(m_vzDirectedVertex.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    if (AdjustDirInRegion(m_mapVtx2DV, m_vzDirectedVertex, all, 0, m_nRotate) != 0) {
      return kLog.Error("st_AdjustDirInRegion", 2);
    }
    if (!directory.empty()) WriteCrossToWnf(directory + "/cross1.wnf", m_vzDirectedVertex);
    if (const long code = mhns::g_CalcMeanEdgeLength(m_pTriangleSet, &m_dMeanEdgeLength)) {
      kLog.Clear(mhns::MH_LOG_WARNING, "MhExtractLoftedSurface::PrepareDirectedVertex", code, "g_CalcMeanEdgeLength");
    }
    return 0L;
  });
}

long MhExtractLoftedSurface::CreateBackboneCurve(MhwPolyline& backbone, std::vector<_fw_vec2>& uv, VertexUVMap& map) {
  return Steps::CreateBackboneCurve(*this, backbone, uv, map, nullptr, false);
}

long MhExtractLoftedSurface::CreateSectionCurves(long nSection) {
  return kLog.Guarded("MhExtractLoftedSurface::CreateSectionCurves", 99L, [&] {
    double tolerances[3];
    yx_GetTol(tolerances);
    MhwNearestPointFinder finder;
    finder.SetTarget(m_pTriangleSet);
    MhwPolyline backbone;
    std::vector<_fw_vec2> backboneUv;
    VertexUVMap map;
    if (CreateBackboneCurve(backbone, backboneUv, map) != 0) return kLog.Error("CreateBackboneCurve", 1);
    tbx::TbmAutoNwCurvPtr guide;
    if (CreateGuideCurve(finder, backbone, nSection, guide.Out()) != 0) return kLog.Error("CreateGuideCurve", 2);
    const std::string directory = Steps::DebugDirectory();
    if (!directory.empty()) nwDbgNbs((directory + "/guideline.nbc").c_str(), guide.Get());
    CalcUvRange(map, m_zURange, m_zVRange);
    if (!directory.empty()) WriteVertexMap(directory, m_pTriangleSet, map, m_zURange, m_zVRange);

    std::set<int> used;
    for (long i = 0; i < nSection; ++i) {
      const double t = static_cast<double>(i) / static_cast<double>(nSection - 1);
      Vec3 point{}, tangent{};
      if (yx_gtptvc(tolerances, 1, t, guide.Get(), point, tangent) != 0) {
        kLog.Warning("yx_gtptvc");
        return 11L;
      }
      hxVecNrm(tolerances[1], tangent, tangent);
      MhwPolygonPoint nearest;
      Vec3 normal{};
      if (finder.FindNearestPoint(tolerances[0], point, nearest, nullptr)) nearest.simplex().GetNormal(normal.data());
      // The frame must lie in the plane and be orthonormal, or plane coordinates would not lead back to their points:
      // the mesh normal is made orthogonal to the plane's normal.
      Vec3 yAxis = normal - Dot(normal, tangent) * tangent;
      hxVecNrm(tolerances[1], yAxis, yAxis);
      const Vec3 xAxis = Cross(tangent, yAxis);
      std::set<int> crossing;
      mhns::g_CollectCrossingTri(tolerances, m_pTriangleSet, point.data(), tangent.data(), crossing);
      std::vector<MhwPolyline> polylines;
      if (mhns::g_CalcIntersectPolygonPlane(tolerances, m_pTriangleSet, point.data(), tangent.data(), crossing, false,
                                            polylines) != 0) {
        kLog.Warning("g_CalcIntersectPolygonPlane");
        return 12L;
      }
      const double expectedU = (1 - t) * m_zURange.x + t * m_zURange.y;
      const double slack = 4.0 * (m_zURange.y - m_zURange.x) / static_cast<double>(nSection);
      std::vector<MhwPolyline> kept;
      std::set<int> planeTriangles;
      for (MhwPolyline& polyline : polylines) {
        std::set<int> passing;
        polyline.CollectPassingTriangle(passing);
        std::vector<int> shared;
        std::ranges::set_intersection(passing, used, std::back_inserter(shared));
        if (!shared.empty()) continue;
        if (polylines.size() > 1) {
          bool far = false;
          for (const MhwPolygonPoint& terminal : {polyline.front(), polyline.back()}) {
            _fw_vec2 uv{0, 0};
            if (GetRoughUvAtPoint(map, terminal, uv) && std::abs(uv.x - expectedU) > slack) far = true;
          }
          if (far) continue;
        }
        planeTriangles.insert(passing.begin(), passing.end());
        kept.push_back(std::move(polyline));
      }
      if (kept.empty()) continue;
      if (!directory.empty()) {
        std::vector<_fw_vec> points;
        for (const MhwPolyline& polyline : kept) polyline.CollectPoints(points);
        WritePoints(mhns::Format("%s/section_%lu.txt", directory.c_str(), static_cast<unsigned long>(i)), points);
      }
      MhSectionPlane plane;
      point.CopyTo(plane.m_adOrigin);
      xAxis.CopyTo(plane.m_adXAxis);
      yAxis.CopyTo(plane.m_adYAxis);
      tangent.CopyTo(plane.m_adNormal);
      if (const long code = Steps::AddSection(*this, tolerances, t, plane, kept, 0.3)) return code;
      used.insert(planeTriangles.begin(), planeTriangles.end());
    }
    Steps::PrepareSections(*this, tolerances, backbone, map);
    return 0L;
  });
}

long MhExtractLoftedSurface::CreateGuideCurve(MhwNearestPointFinder& finder, MhwPolyline& backbone, long nSection,
                                              _nw_curv** curve) {
  return kLog.Guarded("MhExtractLoftedSurface::CreateGuideCurve", 99L, [&] {
    double tolerances[3];
    yx_GetTol(tolerances);
    const double step = 0.5 * m_dMeanEdgeLength;
    std::vector<_fw_vec> backbonePoints, samples;
    backbone.CollectPoints(backbonePoints);
    if (mhns::g_GetSamplePointsOnPolyline(backbonePoints, 10, samples) != 0) {
      return kLog.Error("g_GetSamplePointsOnPolyline", 1);
    }
    std::vector<_fw_vec> longest;
    double longestLength = 0.0;
    for (std::size_t k = 1; k + 1 < samples.size(); ++k) {
      MhwPolygonPoint start;
      finder.FindNearestPoint(tolerances[0], samples[k], start, nullptr);
      std::vector<_fw_vec> halves[2];
      for (const int side : {0, 1}) {
        const int iDir = side == 0 ? 2 : 0;
        MhwPolygonPoint current = start;
        Vec3 previous{};
        for (long count = 1;; ++count) {
          double direction[3];
          if (const long code = GetDirectionAtPoint(current, iDir, m_mapVtx2DV, m_vzDirectedVertex, direction)) {
            kLog.FailedWith(code, "st_GetDirectionAtPoint");
            return 1L;
          }
          MhwPolygonPoint next;
          bool isStopped = false;
          if (const long code = mhns::g_PropagateLineOnPolygon(0.001, 1e-12, m_pTriangleSet, current,
                                                               Vec3::From(direction), step, &next, &isStopped)) {
            kLog.FailedWith(code, "g_PropagateLineOnPolygon");
            return 2L;
          }
          if (isStopped) break;
          const Vec3 moved = next.point() - current.point();
          if (Length(moved) > 0.1 * step && Length(previous) > 0.001 &&
              hxVecAng(1e-12, moved, previous) * kDegreesPerRadian > 150.0) {
            break;
          }
          previous = moved;
          halves[side].push_back(next.point());
          if (count > 100000) break;
          current = next;
        }
      }
      std::vector<_fw_vec> line(halves[0].rbegin(), halves[0].rend());
      if (!line.empty()) line.pop_back();
      line.insert(line.end(), halves[1].begin(), halves[1].end());
      double length = 0.0;
      for (std::size_t i = 1; i < line.size(); ++i) length += Distance(line[i], line[i - 1]);
      if (length > longestLength) {
        longestLength = length;
        longest = std::move(line);
      }
    }
    tbx::TbmAutoNfGeomPtr fitted;
    if (gm_CalcPlaneFromPoints(tolerances, static_cast<long>(longest.size()), longest.data(), fitted.Out()) != 0) {
      return kLog.Error("gm_CalcPlaneFromPoints", 20);
    }
    Vec3 origin{}, normal{};
    yc_GetPlaneOrigin(fitted.Get(), origin);
    yc_GetPlaneVecN(fitted.Get(), normal);
    std::vector<_fw_vec> projected;
    for (const _fw_vec& point : longest) {
      Vec3 foot{};
      yx_PntProjPln(point, origin, normal, foot, nullptr);
      projected.push_back(foot);
    }
    std::vector<_fw_vec> guidePoints;
    if (mhns::g_GetSamplePointsOnPolyline(projected, nSection / 2, guidePoints) != 0) {
      return kLog.Error("g_GetSamplePointsOnPolyline", 2);
    }
    std::vector<double> homogeneous, parameters;
    for (std::size_t i = 0; i < guidePoints.size(); ++i) {
      homogeneous.insert(homogeneous.end(), {guidePoints[i].x, guidePoints[i].y, guidePoints[i].z, 1.0});
      parameters.push_back(static_cast<double>(i) / static_cast<double>(guidePoints.size() - 1));
    }
    if (gm_InterpolatePointByCubicSpline(static_cast<long>(guidePoints.size()), homogeneous.data(), parameters.data(),
                                         curve) != 0) {
      return kLog.Error("gm_InterpolatePointByCubicSpline", 3);
    }
    return 0L;
  });
}

long MhExtractLoftedSurface::CheckSectionCorrespondense() { return Steps::CheckSectionCorrespondense(*this); }

long MhExtractLoftedSurface::AlignSectionFrames(long nWarpingGrid) {
  return kLog.Guarded("MhExtractLoftedSurface::AlignSectionFrames", 99L, [&] {
    const std::size_t n = m_vzSection.size();
    Steps::ChainFramesFromBaseSection(*this);
    const std::size_t b = static_cast<std::size_t>(m_iBaseSection);
    const std::string directory = Steps::DebugDirectory();
    if (!directory.empty()) st_WriteFrames(directory, "frame", m_vzSection);
    // Each frame moves so that corresponding points of all sections get about the same plane coordinates.
    for (std::size_t i = 0; i < n; ++i) {
      if (i == b) continue;
      SECTION& section = m_vzSection[i];
      MhSectionPlane& plane = section.m_zPlane;
      const _fw_vec2 o = Apply3(section.m_adMatrix, {0, 0}), e1 = Apply3(section.m_adMatrix, {1, 0}),
                     e2 = Apply3(section.m_adMatrix, {0, 1});
      const Vec3 origin = plane.ToSpace(o), xAxis = plane.ToSpace(e1) - origin, yAxis = plane.ToSpace(e2) - origin;
      origin.CopyTo(plane.m_adOrigin);
      xAxis.CopyTo(plane.m_adXAxis);
      yAxis.CopyTo(plane.m_adYAxis);
      plane.ClearBox();
      for (MhSectionCurve& curve : section.m_vzIntCurve) {
        for (std::size_t k = 0; k < curve.m_zPolyline.size(); ++k) {
          curve.m_vzXY[k] = plane.ToPlane(curve.m_zPolyline[k].point());
          plane.AddToBox(curve.m_vzXY[k]);
        }
      }
    }
    MhSectionPlane common;
    for (const SECTION& section : m_vzSection) {
      common.AddToBox({section.m_zPlane.m_adBoxMin[0], section.m_zPlane.m_adBoxMin[1]});
      common.AddToBox({section.m_zPlane.m_adBoxMax[0], section.m_zPlane.m_adBoxMax[1]});
    }
    const double extent =
        std::max(common.m_adBoxMax[0] - common.m_adBoxMin[0], common.m_adBoxMax[1] - common.m_adBoxMin[1]);
    for (SECTION& section : m_vzSection) {
      for (std::size_t axis = 0; axis < 2; ++axis) {
        section.m_zPlane.m_adBoxMin[axis] = common.m_adBoxMin[axis] - 0.1 * extent;
        section.m_zPlane.m_adBoxMax[axis] = common.m_adBoxMax[axis] + 0.1 * extent;
      }
    }
    if (!directory.empty()) st_WriteFrames(directory, "frame2", m_vzSection);
    m_vzWarpForward.assign(n > 0 ? n - 1 : 0, MhImageWarp());
    m_vzWarpBackward.assign(n > 0 ? n - 1 : 0, MhImageWarp());
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const long i0 = static_cast<long>(i), i1 = static_cast<long>(i + 1);
      if (const long code = SetWarpingMapBetweenSections(nWarpingGrid, i0, i1, m_vzWarpForward[i])) {
        kLog.FailedWith(code, "SetWarpingMapBetweenSections");
        return 21L;
      }
      if (const long code = SetWarpingMapBetweenSections(nWarpingGrid, i1, i0, m_vzWarpBackward[i])) {
        kLog.FailedWith(code, "SetWarpingMapBetweenSections");
        return 22L;
      }
    }
    return 0L;
  });
}

long MhExtractLoftedSurface::SetWarpingMapBetweenSections(long nWarpingGrid, long from, long to, MhImageWarp& warp) {
  return kLog.Guarded("MhExtractLoftedSurface::SetWarpingMapBetweenSections", 99L, [&] {
    const MhSectionPlane& source = m_vzSection[static_cast<std::size_t>(from)].m_zPlane;
    const MhSectionPlane& target = m_vzSection[static_cast<std::size_t>(to)].m_zPlane;
    const double wx = source.m_adBoxMax[0] - source.m_adBoxMin[0], wy = source.m_adBoxMax[1] - source.m_adBoxMin[1];
    long nx = nWarpingGrid, ny = nWarpingGrid;
    double longer = wy;
    if (wx > wy) {
      ny = static_cast<long>(static_cast<double>(nWarpingGrid) * wy / wx);
      longer = wx;
    } else {
      nx = static_cast<long>(static_cast<double>(nWarpingGrid) * wx / wy);
    }
    const double spacing = longer / static_cast<double>(nWarpingGrid);
    const auto& pairs = m_vzSection[static_cast<std::size_t>(std::min(from, to))].m_vzPair;
    std::vector<_fw_vec2> sources, targets;
    for (const auto& [p, q] : pairs) {
      const _fw_vec2 s = source.ToPlane(from < to ? p : q), t = target.ToPlane(from < to ? q : p);
      if (!sources.empty() && std::hypot(s.x - sources.back().x, s.y - sources.back().y) < 1.5 * spacing) continue;
      sources.push_back(s);
      targets.push_back(t);
    }
    const double box[4] = {source.m_adBoxMin[0], source.m_adBoxMin[1], source.m_adBoxMax[0], source.m_adBoxMax[1]};
    if (warp.SetGridTransform(nx, ny, box, sources, targets) != 0) return 10L;
    if (const std::string directory = Steps::DebugDirectory(); !directory.empty()) {
      warp.WriteConstraints(mhns::Format("%s/const_%ld_%ld.txt", directory.c_str(), from, to).c_str());
      warp.WriteLattice(mhns::Format("%s/lattice_%ld_%ld.txt", directory.c_str(), from, to).c_str());
    }
    return 0L;
  });
}

/// The profile's dumps are written at any level but 0.
std::string st_ProfileDebugDirectory() {
  return MhExtractLoftedSurface::s_DebugLevel != 0 ? Steps::DebugDirectory(std::numeric_limits<int>::min())
                                                   : std::string();
}

long MhExtractLoftedSurface::CreateMainProfile(long nProfileSample) {
  return kLog.Guarded("MhExtractLoftedSurface::CreateMainProfile", 99L, [&] {
    const std::size_t n = m_vzSection.size(), b = static_cast<std::size_t>(m_iBaseSection);
    SECTION& base = m_vzSection[b];
    std::vector<_fw_vec2> profile;
    if (m_bHasClosedSection) {
      if (base.m_vzIntCurve.size() != 1) return kLog.Error("vzSection[iMain].m_vzIntCurve.size() != 1", 70);
      std::vector<_fw_vec> samples;
      if (const long code =
              mhns::g_GetSamplePointsOnPolyline(Lifted(base.m_vzIntCurve[0].m_vzXY), nProfileSample, samples)) {
        kLog.FailedWith(code, "g_GetSamplePointsOnPolyline");
        return 10L;
      }
      for (const _fw_vec& sample : samples) profile.push_back({sample.x, sample.y});
      if (const std::string directory = st_ProfileDebugDirectory(); !directory.empty()) {
        // The other curves as they lie in their own sections.
        WritePoints(directory + "/XY_main.txt", Lifted(base.m_vzIntCurve[0].m_vzXY));
        long k = 0;
        for (std::size_t s = 0; s < n; ++s) {
          if (s == b) continue;
          for (const MhSectionCurve& curve : m_vzSection[s].m_vzIntCurve) {
            WritePoints(mhns::Format("%s/XY_other_%ld.txt", directory.c_str(), k++), Lifted(curve.m_vzXY));
          }
        }
      }
    } else {
      std::size_t main = 0;
      double mainLength = 0.0;
      for (std::size_t c = 0; c < base.m_vzIntCurve.size(); ++c) {
        double length = 0.0;
        base.m_vzIntCurve[c].m_zPolyline.CalcLength(length);
        if (length > mainLength) {
          mainLength = length;
          main = c;
        }
      }
      std::deque<_fw_vec2> queue(base.m_vzIntCurve[main].m_vzXY.begin(), base.m_vzIntCurve[main].m_vzXY.end());
      for (std::size_t s = 0; s < n; ++s) {
        for (std::size_t c = 0; c < m_vzSection[s].m_vzIntCurve.size(); ++c) {
          if (s == b && c == main) continue;
          m_vzSection[s].m_vvzIntCurveXY.push_back(m_vzSection[s].m_vzIntCurve[c].m_vzXY);
        }
      }
      const auto carry = [&](std::size_t s, std::size_t into, const MhImageWarp& warp) {
        for (const std::vector<_fw_vec2>& list : std::vector(m_vzSection[s].m_vvzIntCurveXY)) {
          std::vector<_fw_vec2> mapped;
          for (const _fw_vec2& point : list) {
            _fw_vec2 image{0, 0};
            warp.Morph(point.data(), image.data());
            mapped.push_back(image);
          }
          m_vzSection[into].m_vvzIntCurveXY.push_back(std::move(mapped));
        }
      };
      for (std::size_t s = 0; s < b; ++s) carry(s, s + 1, m_vzWarpForward[s]);
      for (std::size_t s = n - 1; s > b; --s) carry(s, s - 1, m_vzWarpBackward[s - 1]);
      const double dStep = mainLength / static_cast<double>(nProfileSample);
      if (const std::string directory = st_ProfileDebugDirectory(); !directory.empty()) {
        WritePoints(directory + "/XY_main.txt", Lifted(base.m_vzIntCurve[main].m_vzXY));
        for (std::size_t k = 0; k < base.m_vvzIntCurveXY.size(); ++k) {
          WritePoints(mhns::Format("%s/XY_other_%ld.txt", directory.c_str(), static_cast<long>(k)),
                      Lifted(base.m_vvzIntCurveXY[k]));
        }
      }
      bool closed = false;
      if (const long code = ExtendPolylineAtBothTerminal(dStep, base.m_vvzIntCurveXY, queue, closed, false)) {
        return code;
      }
      if (closed) m_bHasClosedSection = true;
      profile.assign(queue.begin(), queue.end());
      if (m_bHasClosedSection) profile.push_back(profile.front());
    }
    if (const std::string directory = st_ProfileDebugDirectory(); !directory.empty()) {
      WritePoints(directory + "/XY_sample.txt", Lifted(profile));
    }
    base.m_vzProfile.clear();
    if (const long code = GetSamplePointsOnPolyline(profile, nProfileSample, base.m_vzProfile)) {
      kLog.FailedWith(code, "st_GetSamplePointsOnPolyline");
      return 30L;
    }
    return 0L;
  });
}

long MhExtractLoftedSurface::CreateSurface(_nf_surf** surface) {
  return kLog.Guarded("MhExtractLoftedSurface::CreateSurface", 99L, [&] {
    double tolerances[3];
    yx_GetTol(tolerances);
    const std::size_t n = m_vzSection.size(), b = static_cast<std::size_t>(m_iBaseSection);
    const double limit = 0.3 * m_dMeanEdgeLength;
    std::vector<_fw_vec2> carried = m_vzSection[b].m_vzProfile;
    const auto carry = [&](std::size_t i, const MhImageWarp& warp) {
      for (const _fw_vec2& point : carried) {
        _fw_vec2 image{0, 0};
        warp.Morph(point.data(), image.data());
        m_vzSection[i].m_vzProfile.push_back(image);
      }
      st_SnapProfileToIntCurve(m_vzSection[i], limit);
      carried = m_vzSection[i].m_vzProfile;
    };
    for (std::size_t i = b + 1; i < n; ++i) carry(i, m_vzWarpForward[i - 1]);
    carried = m_vzSection[b].m_vzProfile;
    for (std::size_t i = b; i-- > 0;) carry(i, m_vzWarpBackward[i]);

    const std::string directory = Steps::DebugDirectory();
    for (std::size_t i = 0; i < n; ++i) {
      if (const long code = st_Calc3DIsoCurve(m_vzSection[i], 0.1 * m_dMeanEdgeLength)) {
        kLog.FailedWith(code, "Calc3DIsoCurve");
        return 72L;
      }
      if (!directory.empty()) {
        const std::string path = mhns::Format("%s/iso_curve_%ld.nbc", directory.c_str(), static_cast<long>(i));
        std::remove(path.c_str());
        nwDbgNbs(path.c_str(), m_vzSection[i].m_pNbc3D.get());
      }
    }
    tbx::TbmAutoNfSurfPtr skinned;
    if (const long code = Steps::SkinAndExtend(*this, tolerances, skinned.Out(), "/lofted0.nbf")) return code;
    tbx::TbmAutoNfSurfPtr transposed;
    if (const long code = nfTrpNbf(skinned.Get(), transposed.Out())) {
      kLog.FailedWith(code, "nfTrpNbf");
      return 80L;
    }
    if (!directory.empty()) nfDbgNbf((directory + "/lofted.nbf").c_str(), transposed.Get());
    *surface = transposed.Detach();
    return 0L;
  });
}

long MhExtractLoftedSurface::CheckError(_nf_surf* surface, bool* good, double* maxDist, double* farRatio) {
  return Steps::CheckError(*this, surface, good, maxDist, farRatio);
}
