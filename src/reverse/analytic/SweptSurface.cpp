#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>

#include "kernel/PlainGeometry.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhPointArrays.h"
#include "mh_polygon/MhSections.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/AnalyticCalls.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/analytic/DirectedVertices.h"
#include "reverse/analytic/SectionSteps.h"
#include "vector/Angle.h"
#include "vector/hx.h"

using namespace mhns::section;
using Steps = MhSectionSteps<MhExtractSweptSurface>;

namespace {

constexpr mhns::LogSource kLog("reverse/MhExtractSweptSurface");
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr long kProfileSamples = 50;
/// A fitted section plane replaces the first guess when it leans less than this from it.
constexpr double kLargestPlaneLean = 40.0;  // degrees

std::int32_t st_StepFailed(long code, const char* step, std::int32_t number) {
  kLog.FailedWith(code, step);
  return number;
}

/// The other curves of all sections in the base section's plane coordinates, and the main curve, the base section's
/// curve that last set a new greatest length over the sections in order.
void st_CollectIntCurveTransformedToMainSection(const std::vector<MhExtractSweptSurface::SECTION>& sections,
                                                std::size_t base, std::deque<_fw_vec2>* profile,
                                                std::vector<std::vector<_fw_vec2>>* others, double* longest) {
  MH_VERIFY(others != nullptr);
  double greatest = 0.0;
  std::size_t main = 0;
  for (std::size_t s = 0; s < sections.size(); ++s) {
    std::size_t longestHere = 0;
    for (std::size_t c = 0; c < sections[s].m_vzIntCurve.size(); ++c) {
      double length = 0.0;
      sections[s].m_vzIntCurve[c].m_zPolyline.CalcLength(length);
      if (length > greatest) {
        greatest = length;
        longestHere = c;
      }
    }
    if (s == base) main = longestHere;
  }
  for (std::size_t s = 0; s < sections.size(); ++s) {
    double inverse[9];
    if (const long code = Inverse3(sections[s].m_adMatrix, inverse)) {
      kLog.Clear(mhns::MH_LOG_WARNING, "st_CollectIntCurveTransformedToMainSection", code, "hxMtxInv");
    }
    for (std::size_t c = 0; c < sections[s].m_vzIntCurve.size(); ++c) {
      const std::vector<_fw_vec2>& points = sections[s].m_vzIntCurve[c].m_vzXY;
      if (s == base && c == main) {
        if (profile) profile->assign(points.begin(), points.end());
        continue;
      }
      std::vector<_fw_vec2>& mapped = others->emplace_back();
      for (const _fw_vec2& point : points) mapped.push_back(Apply3(inverse, point));
    }
  }
  if (longest) *longest = greatest;
}

/// The region's free-edge loops in the base section's plane coordinates, each point through its nearest section.
long st_MakeReferenceCurveFromPolygonFreeEdge(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                              const std::vector<MhExtractSweptSurface::SECTION>& sections,
                                              std::vector<std::vector<_fw_vec2>>& curves) {
  return kLog.Guarded("st_MakeReferenceCurveFromPolygonFreeEdge", 99L, [&] {
    std::set<int> triangles;
    for (const MhwTriangleP triangle : mhns::TrianglesOf(mesh)) triangles.insert(triangles.end(), triangle.index());
    std::vector<MhwPolyline> loops;
    if (const long code = mhns::g_CollectFreeEdgeLoopInOneRegion(tolerances, mesh, triangles, loops)) {
      kLog.Push("st_MakeReferenceCurveFromPolygonFreeEdge", code, "g_CollectFreeEdgeLoopInOneRegion");
      return 11L;
    }
    std::vector<std::array<double, 9>> inverses(sections.size());
    for (std::size_t s = 0; s < sections.size(); ++s) {
      if (const long code = hxMtxInv(tolerances[1], 3, sections[s].m_adMatrix, inverses[s].data())) {
        kLog.Push("st_MakeReferenceCurveFromPolygonFreeEdge", code, "hxMtxInv");
        return 15L;
      }
    }
    std::vector<std::vector<_fw_vec2>> made;
    for (const MhwPolyline& loop : loops) {
      std::vector<_fw_vec2>& list = made.emplace_back();
      for (const MhwPolygonPoint& point : loop) {
        long iSectionMin = -1;
        double best = kInfinity;
        for (std::size_t s = 0; s < sections.size(); ++s) {
          const double height =
              std::abs(Dot(point.point() - sections[s].m_zPlane.origin(), sections[s].m_zPlane.normal()));
          if (height < best) {
            best = height;
            iSectionMin = static_cast<long>(s);
          }
        }
        MH_VERIFY(0 <= iSectionMin);
        const std::size_t s = static_cast<std::size_t>(iSectionMin);
        list.push_back(Apply3(inverses[s].data(), sections[s].m_zPlane.ToPlane(point.point())));
      }
    }
    curves = std::move(made);
    return 0L;
  });
}

/// Whether the surface faces against the normals of the crosses: the reliable ones vote first, the others on a tie.
long st_IsNbfDirectionReversed(const double* tolerances, const _nf_surf* surface,
                               const std::vector<MhDirectedVertex>& crosses, bool& reversed) {
  return kLog.Guarded("st_IsNbfDirectionReversed", 99L, [&] {
    reversed = false;
    for (const bool reliable : {true, false}) {
      long agreeing = 0, opposing = 0;
      for (const MhDirectedVertex& cross : crosses) {
        if (cross.m_bFixed != reliable) continue;
        Vec3 foot{};
        double uv[2] = {0, 0}, distance = 0;
        if (const long code = nfSfPrp0(surface, cross.point(), foot, &uv[0], &uv[1], &distance); code > 0) {
          kLog.Clear(mhns::MH_LOG_WARNING, "st_IsNbfDirectionReversed", code, "nfSfPrp0");
          continue;
        }
        Vec3 normal{};
        if (const long code = gm_GetVectorsOnSrf(tolerances, surface, uv, nullptr, nullptr, nullptr, normal)) {
          kLog.Clear(mhns::MH_LOG_WARNING, "st_IsNbfDirectionReversed", code, "gm_GetVectorsOnSrf");
          continue;
        }
        const double agreement = Dot(cross.normal(), normal);
        if (agreement > tolerances[0]) ++agreeing;
        if (agreement < -tolerances[0]) ++opposing;
        if (std::abs(agreeing - opposing) > 5) break;
      }
      if (agreeing != opposing) {
        reversed = opposing > agreeing;
        return 0L;
      }
    }
    return 0L;
  });
}

}  // namespace

std::int32_t MhExtractSweptSurface::s_DebugLevel = 0;
std::int32_t MhExtractSweptSurface::s_DebugFitting = 0;

MhExtractSweptSurface::MhExtractSweptSurface(double tolerance, double errorRatio, tbx::TbmTriangleSet* mesh)
    : m_dTolerance(tolerance), m_dErrorRatioTol(errorRatio), m_pTriangleSet(mesh) {}

MhExtractSweptSurface::~MhExtractSweptSurface() = default;

std::string& MhExtractSweptSurface::DebugLogDir() {
  static std::string directory;
  return directory;
}

void MhExtractSweptSurface::SetDebugLogDir(const char* directory) {
  if (kLog.Assert(directory != nullptr)) DebugLogDir() = directory;
}

std::int32_t MhExtractSweptSurface::Extract(bool* good, Type* type, _nf_surf** surface, double* maxError,
                                            double* errorRatio) {
  return kLog.Guarded("MhExtractSweptSurface::Extract", 99, [&]() -> std::int32_t {
    *good = false;
    *type = kGeneralSweep;
    *surface = nullptr;
    if (maxError) *maxError = -1.0;
    if (errorRatio) *errorRatio = -1.0;
    // On a large region the steps take a few tenths of a second each, and a cancel is answered between them.
    if (const long code = PrepareDirectedVertex())
      return code == kCancelled ? kCancelled : st_StepFailed(code, "PrepareDirectedVertex", 1);
    if (mhns::Cancelled()) return kCancelled;
    if (const long code = CreateSectionCurves()) return st_StepFailed(code, "CreateSectionCurves", 2);
    if (mhns::Cancelled()) return kCancelled;
    const long correspondence = CheckSectionCorrespondense();
    if (correspondence < 0) return 0;
    if (correspondence > 0) return st_StepFailed(correspondence, "CheckSectionCorrespondense", 3);
    if (mhns::Cancelled()) return kCancelled;
    tbx::TbmAutoNfSurfPtr made;
    if (const long code = CreateSurface(made.Out())) return st_StepFailed(code, "CreateSurface", 4);
    if (mhns::Cancelled()) return kCancelled;
    bool judged = false;
    if (const long code = CheckError(made.Get(), &judged, maxError, errorRatio))
      return st_StepFailed(code, "CheckError", 5);
    if (judged) *good = true;
    if (judged || s_DebugLevel != 0) *surface = made.Detach();
    return 0;
  });
}

long MhExtractSweptSurface::PrepareDirectedVertex() {
  return kLog.Guarded("MhExtractSweptSurface::PrepareDirectedVertex", 99L, [&] {
    m_dMeanEdgeLength = 1.0;
    const char* failedStep = "";
    long failedCode = 0;
    std::map<int, long> map;
    const long prepared = PrepareSweptCrosses(m_pTriangleSet, m_vzDirectedVertex, map, m_dMeanEdgeLength,
                                              Steps::DebugDirectory(), failedStep, failedCode);
    if (prepared == kCancelled) return kCancelled;
    if (prepared != 0) {
      kLog.FailedWith(failedCode, failedStep);
      return 1L;
    }
    m_mapVtx2DV = std::move(map);
    return 0L;
  });
}

long MhExtractSweptSurface::CreateBackboneCurve(MhwPolyline& backbone, std::vector<_fw_vec2>& uv, VertexUVMap& map,
                                                bool* closedInV) {
  return Steps::CreateBackboneCurve(*this, backbone, uv, map, closedInV, true);
}

long MhExtractSweptSurface::CreateSectionCurves() {
  return kLog.Guarded("MhExtractSweptSurface::CreateSectionCurves", 99L, [&] {
    double tolerances[3];
    yx_GetTol(tolerances);
    MhwPolyline backbone;
    std::vector<_fw_vec2> uv;
    VertexUVMap map;
    bool closedInV = false;
    if (CreateBackboneCurve(backbone, uv, map, &closedInV) != 0) return kLog.Error("CreateBackboneCurve", 1);
    _fw_vec2 lowestV{0, 0}, highestV{0, 0};
    CalcUvRange(map, m_zURange, m_zVRange, nullptr, nullptr, &lowestV, &highestV);
    const std::string directory = Steps::DebugDirectory();
    if (!directory.empty()) WriteVertexMap(directory, m_pTriangleSet, map, m_zURange, m_zVRange);

    // Around the backbone points nearest in u to the ends of the v range, sections may stand closer.
    const std::size_t n = backbone.size();
    std::size_t special[2] = {n, n};
    if (!closedInV && n > 2) {
      const double targets[2] = {lowestV.x, highestV.x};
      double best[2] = {std::abs(uv[1].x - targets[0]), std::abs(uv[1].x - targets[1])};
      special[0] = special[1] = 1;
      double running = 0.0;
      for (std::size_t i = 2; i + 1 < n; ++i) {
        if (uv[i].x < running) continue;
        running = uv[i].x;
        for (std::size_t t = 0; t < 2; ++t) {
          if (std::abs(uv[i].x - targets[t]) < best[t]) {
            best[t] = std::abs(uv[i].x - targets[t]);
            special[t] = i;
          }
        }
      }
    }
    const double step = (m_zEnd.m_zUV.x - m_zStart.m_zUV.x) / 20.0;
    double last = m_zStart.m_zUV.x;
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < n; ++i) {
      const double dU = uv[i].x - last;
      if (i == special[0] || i == special[1]) {
        if (chosen.empty()) {
          chosen.push_back(i);
        } else if (dU < 0) {
          continue;
        } else if (dU < step / 2) {
          chosen.back() = i;
        } else {
          chosen.push_back(i);
        }
      } else if (dU >= step) {
        chosen.push_back(i);
      } else {
        continue;
      }
      last = uv[i].x;
    }

    std::set<int> lastPlane;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      const MhwPolygonPoint& zS = backbone[chosen[k]];
      MH_VERIFY(zS.simplex().GetDimension() == 0);
      PLANE plane;
      std::vector<MhwPolyline> polylines;
      if (DecidePlaneAtVertex(zS.simplex().index(), true, &plane, polylines) != 0) {
        kLog.Warning("DecidePlaneAtVertex");
        continue;
      }
      std::set<int> passing;
      for (const MhwPolyline& polyline : polylines) polyline.CollectPassingTriangle(passing);
      std::vector<int> shared;
      std::ranges::set_intersection(passing, lastPlane, std::back_inserter(shared));
      if (!shared.empty()) continue;
      if (!directory.empty()) {
        std::vector<_fw_vec> points;
        for (const MhwPolyline& polyline : polylines) polyline.CollectPoints(points);
        WritePoints(mhns::Format("%s/section_%lu.txt", directory.c_str(), static_cast<unsigned long>(k)), points);
      }
      if (const long code = Steps::AddSection(*this, tolerances, uv[chosen[k]].x, plane, polylines, 0.08)) return code;
      lastPlane = std::move(passing);
    }
    Steps::PrepareSections(*this, tolerances, backbone, map);
    return 0L;
  });
}

long MhExtractSweptSurface::DecidePlaneAtVertex(int vertex, bool refine, PLANE* plane,
                                                std::vector<MhwPolyline>& polylines) {
  return kLog.Guarded("DecidePlaneAtVertex", 99L, [&] {
    double tolerances[3];
    yx_GetTol(tolerances);
    const MhDirectedVertex& cross = m_vzDirectedVertex[static_cast<std::size_t>(m_mapVtx2DV[vertex])];
    const Vec3 p = cross.point(), normal = cross.normal(), d1 = cross.m_directions[1], d3 = cross.m_directions[3];
    Vec3 N = Cross(d1, normal), X = d3, Y = Cross(N, d3);

    std::set<int> crossing;
    mhns::g_CollectCrossingTri(tolerances, m_pTriangleSet, p.data(), N.data(), crossing);
    if (mhns::g_CalcIntersectPolygonPlane(tolerances, m_pTriangleSet, p.data(), N.data(), crossing, false, polylines) !=
        0) {
      kLog.Warning("g_CalcIntersectPolygonPlane");
      return 1L;
    }
    if (refine) {
      // Walk across the sweep both ways and fit a plane to the walked points.
      double total = 0.0;
      std::size_t points = 0;
      for (const MhwPolyline& polyline : polylines) {
        double length = 0.0;
        polyline.CalcLength(length);
        total += length;
        points += polyline.size();
      }
      const double step = points > 0 ? 2.0 * total / static_cast<double>(points) : 0.0;
      std::vector<_fw_vec> walked = {p};
      const MhwPolygonPoint start(MhwVertexP(m_pTriangleSet, vertex));
      for (const int iDir : {1, 3}) {
        MhwPolygonPoint current = start;
        Vec3 previous{};
        double remaining = total;
        for (long count = 1; step > 0.0; ++count) {
          double field[3];
          if (const long code = GetDirectionAtPoint(current, iDir, m_mapVtx2DV, m_vzDirectedVertex, field)) {
            kLog.FailedWith(code, "st_GetDirectionAtPoint");
            return 1L;
          }
          Vec3 direction = Vec3::From(field);
          if (Length(direction) < tolerances[1]) direction = previous;
          MhwPolygonPoint next;
          bool isStopped = false;
          if (const long code = mhns::g_PropagateLineOnPolygon(0.001, 1e-12, m_pTriangleSet, current, direction, step,
                                                               &next, &isStopped)) {
            kLog.FailedWith(code, "g_PropagateLineOnPolygon");
            return 2L;
          }
          if (isStopped) break;
          const Vec3 moved = next.point() - current.point();
          if (Length(moved) > 0.1 * step && Length(previous) > 0.001 &&
              hxVecAng(1e-12, moved, previous) * kDegreesPerRadian > 150.0) {
            break;
          }
          previous = Length(moved) > tolerances[1] ? moved : direction;
          walked.push_back(next.point());
          if (count > 1000) break;
          remaining -= Length(moved);
          if (remaining < 0) break;
          current = next;
        }
      }
      if (walked.size() >= 8) {
        tbx::TbmAutoNfGeomPtr fitted;
        if (const long code =
                gm_CalcPlaneFromPoints(tolerances, static_cast<long>(walked.size()), walked.data(), fitted.Out())) {
          kLog.Push("DecidePlaneAtVertex", code, "gm_CalcPlaneFromPoints");
          return 21L;
        }
        Vec3 origin{}, xAxis{}, yAxis{}, F{};
        if (const long code = yc_GetPlaneAll(fitted.Get(), origin, xAxis, yAxis, F)) {
          kLog.Push("DecidePlaneAtVertex", code, "yc_GetPlaneAll");
          return 22L;
        }
        if (Dot(F, N) < 0) F = -F;
        if (hxVecAng(1e-12, F, N) * kDegreesPerRadian < kLargestPlaneLean) {
          // Both axes are made unit vectors again, or plane coordinates would not lead back to their points.
          N = F;
          Y = Cross(N, d3);
          hxVecNrm(tolerances[1], Y, Y);
          X = Cross(Y, N);
          polylines.clear();
          if (const long code = mhns::g_CalcIntersectPolygonPlaneAll(tolerances, m_pTriangleSet, p.data(), N.data(),
                                                                     false, polylines)) {
            kLog.WarningWith(code, "g_CalcIntersectPolygonPlaneAll");
            return 23L;
          }
        }
      }
    }
    *plane = PLANE();
    p.CopyTo(plane->m_adOrigin);
    X.CopyTo(plane->m_adXAxis);
    Y.CopyTo(plane->m_adYAxis);
    N.CopyTo(plane->m_adNormal);
    return 0L;
  });
}

long MhExtractSweptSurface::CheckSectionCorrespondense() { return Steps::CheckSectionCorrespondense(*this); }

long MhExtractSweptSurface::CreateMainProfile() {
  return kLog.Guarded("MhExtractSweptSurface::CreateMainProfile", 99L, [&] {
    double tolerances[3];
    yx_GetTol(tolerances);
    const std::size_t b = static_cast<std::size_t>(m_iBaseSection);
    SECTION& base = m_vzSection[b];
    std::vector<_fw_vec2> profile;
    std::vector<std::vector<_fw_vec2>> others;
    if (!m_bHasClosedSection) {
      std::deque<_fw_vec2> queue;
      double longest = 0.0;
      st_CollectIntCurveTransformedToMainSection(m_vzSection, b, &queue, &others, &longest);
      const double dStep = longest / static_cast<double>(kProfileSamples);
      bool closed = false;
      if (const long code = ExtendPolylineAtBothTerminal(dStep, others, queue, closed, true)) {
        kLog.Clear(mhns::MH_LOG_WARNING, "MhExtractSweptSurface::CreateMainProfile", code,
                   "st_ExtendPolylineAtBothTerminal");
      }
      if (closed) m_bHasClosedSection = true;
      if (!m_bHasClosedSection) {
        std::vector<std::vector<_fw_vec2>> references;
        if (const long code =
                st_MakeReferenceCurveFromPolygonFreeEdge(tolerances, m_pTriangleSet, m_vzSection, references)) {
          kLog.Clear(mhns::MH_LOG_WARNING, "MhExtractSweptSurface::CreateMainProfile", code,
                     "st_MakeReferenceCurveFromPolygonFreeEdge");
        } else {
          if (const long code = ExtendPolylineAtBothTerminal(dStep, references, queue, closed, true)) {
            kLog.Clear(mhns::MH_LOG_WARNING, "MhExtractSweptSurface::CreateMainProfile", code,
                       "st_ExtendPolylineAtBothTerminal");
          }
          if (closed) m_bHasClosedSection = true;
        }
      }
      profile.assign(queue.begin(), queue.end());
      if (m_bHasClosedSection) profile.push_back(profile.front());
    } else {
      if (base.m_vzIntCurve.size() != 1) return kLog.Error("vzSection[iMain].m_vzIntCurve.size() != 1", 70);
      std::vector<_fw_vec> samples;
      if (const long code =
              mhns::g_GetSamplePointsOnPolyline(Lifted(base.m_vzIntCurve[0].m_vzXY), kProfileSamples, samples)) {
        kLog.FailedWith(code, "g_GetSamplePointsOnPolyline");
        return 10L;
      }
      for (const _fw_vec& sample : samples) profile.push_back({sample.x, sample.y});
      if (s_DebugLevel != 0) st_CollectIntCurveTransformedToMainSection(m_vzSection, b, nullptr, &others, nullptr);
    }
    if (const std::string directory = DebugLogDir(); !directory.empty() && s_DebugLevel != 0) {
      if (!base.m_vzIntCurve.empty()) WritePoints(directory + "/XY_main.txt", Lifted(base.m_vzIntCurve[0].m_vzXY));
      for (std::size_t k = 0; k < others.size(); ++k) {
        WritePoints(mhns::Format("%s/XY_other_%ld.txt", directory.c_str(), static_cast<long>(k)), Lifted(others[k]));
      }
      WritePoints(directory + "/XY_sample.txt", Lifted(profile));
    }

    std::vector<double> points, parameters = {0.0};
    for (std::size_t k = 1; k < profile.size(); ++k) {
      parameters.push_back(parameters.back() +
                           std::hypot(profile[k].x - profile[k - 1].x, profile[k].y - profile[k - 1].y));
    }
    for (std::size_t k = 1; k + 1 < parameters.size(); ++k) parameters[k] /= parameters.back();
    parameters.back() = 1.0;
    for (const _fw_vec2& point : profile) points.insert(points.end(), {point.x, point.y, 0.0, 1.0});
    tbx::TbmAutoNwCurvPtr interpolated;
    if (const long code = gm_InterpolatePointByCubicSpline(static_cast<long>(profile.size()), points.data(),
                                                           parameters.data(), interpolated.Out())) {
      kLog.FailedWith(code, "gm_InterpolatePointByCubicSpline");
      return 71L;
    }
    const double approximation[3] = {tolerances[0], tolerances[1], 0.1 * m_dMeanEdgeLength};
    tbx::TbmAutoNwCurvPtr approximated;
    if (const long code = mcApNb36(approximation, interpolated.Get(), approximated.Out())) {
      kLog.FailedWith(code, "mcApNb36");
      return 72L;
    }
    base.m_pNbc.reset(approximated.Detach());
    return 0L;
  });
}

long MhExtractSweptSurface::CreateSurface(_nf_surf** surface) {
  return kLog.Guarded("MhExtractSweptSurface::CreateSurface", 99L, [&] {
    double tolerances[3];
    yx_GetTol(tolerances);
    const std::size_t n = m_vzSection.size();
    Steps::ChainFramesFromBaseSection(*this);
    const std::size_t b = static_cast<std::size_t>(m_iBaseSection);
    if (const long code = CreateMainProfile()) {
      kLog.FailedWith(code, "CreateMainProfile");
      return 70L;
    }
    const std::string directory = Steps::DebugDirectory();
    for (std::size_t i = 0; i < n; ++i) {
      SECTION& section = m_vzSection[i];
      if (i != b) {
        section.m_pNbc = m_vzSection[b].m_pNbc;
        const double* t = section.m_adMatrix;
        const double motion[16] = {t[0], t[1], 0, t[2], t[3], t[4], 0, t[5], 0, 0, 1, 0, t[6], t[7], 0, t[8]};
        nwMtxNbs(tolerances, motion, section.m_pNbc.get());
      }
      section.m_pNbc3D = section.m_pNbc;
      double frame[16];
      PlaneFrameMatrix(section.m_zPlane, frame);
      if (const long code = nwMtxNbs(tolerances, frame, section.m_pNbc3D.get())) {
        kLog.FailedWith(code, "nwMtxNbs");
        kLog.FailedWith(2, "Calc3DIsoCurve");
        return 72L;
      }
      if (!directory.empty()) {
        const std::string path = mhns::Format("%s/iso_curve_%ld.nbc", directory.c_str(), static_cast<long>(i));
        std::remove(path.c_str());
        nwDbgNbs(path.c_str(), section.m_pNbc3D.get());
      }
    }
    tbx::TbmAutoNfSurfPtr skinned;
    if (const long code = Steps::SkinAndExtend(*this, tolerances, skinned.Out(), "/swept0.nbf")) return code;
    bool reversed = false;
    if (const long code = st_IsNbfDirectionReversed(tolerances, skinned.Get(), m_vzDirectedVertex, reversed)) {
      kLog.Clear(mhns::MH_LOG_WARNING, "MhExtractSweptSurface::CreateSurface", code, "st_IsNbfDirectionReversed");
      reversed = true;
    }
    if (reversed) {
      tbx::TbmAutoNfSurfPtr transposed;
      if (const long code = nfTrpNbf(skinned.Get(), transposed.Out())) {
        kLog.FailedWith(code, "nfTrpNbf");
        return 80L;
      }
      skinned = std::move(transposed);
    }
    if (!directory.empty()) nfDbgNbf((directory + "/swept.nbf").c_str(), skinned.Get());
    *surface = skinned.Detach();
    return 0L;
  });
}

long MhExtractSweptSurface::CheckError(_nf_surf* surface, bool* good, double* maxDist, double* farRatio) {
  return Steps::CheckError(*this, surface, good, maxDist, farRatio);
}

long MhExtractSweptSurface::CheckNbfAtVertex(const double* tolerances, _nf_surf* surface, const MhwVertexP& vertex,
                                             const _fw_vec2& uvGuess, bool* isNear, _fw_vec2* uv,
                                             double* distance) const {
  return kLog.Guarded("MhExtractSweptSurface::CheckNbfAtVertex", 99L, [&] {
    Vec3 foot{};
    _fw_vec2 found{0, 0};
    double gap = 0.0;
    int status = 0;
    if (const long code =
            nfSfPrp1(surface, vertex.point(), uvGuess.x, uvGuess.y, foot, &found.x, &found.y, &gap, &status);
        code > 0) {
      kLog.FailedWith(code, "nfSfPrp1");
      return 2L;
    }
    if (gap > m_dTolerance && m_bHasClosedSection && (status == 3 || status == 4)) {
      _fw_vec2 retried{0, 0};
      double second = 0.0;
      if (const long code = nfSfPrp1(surface, vertex.point(), uvGuess.x, uvGuess.y > 0.5 ? 0.0 : 1.0, foot, &retried.x,
                                     &retried.y, &second);
          code > 0) {
        kLog.FailedWith(code, "nfSfPrp1");
        return 3L;
      }
      if (second < gap) {
        gap = second;
        found = retried;
      }
    }
    bool near = gap < m_dTolerance;
    if (const auto mapped = m_mapVtx2DV.find(vertex.index()); near && mapped != m_mapVtx2DV.end()) {
      const Vec3 normal = m_vzDirectedVertex.at(static_cast<std::size_t>(mapped->second)).normal();
      Vec3 surfaceNormal{};
      if (const long code =
              gm_GetVectorsOnSrf(tolerances, surface, found.data(), nullptr, nullptr, nullptr, surfaceNormal)) {
        kLog.Clear(mhns::MH_LOG_WARNING, "MhExtractSweptSurface::CheckNbfAtVertex", code, "gm_GetVectorsOnSrf");
      } else if (Dot(normal, surfaceNormal) < -tolerances[0]) {
        near = false;
      }
    }
    if (isNear) *isNear = near;
    if (uv) *uv = found;
    if (distance) *distance = gap;
    return 0L;
  });
}
