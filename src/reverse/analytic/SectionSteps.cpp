#include "reverse/analytic/SectionSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "kernel/Editing.h"
#include "kernel/ModelFile.h"
#include "kernel/PlainGeometry.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhShortestPath.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhLevenbergMarquardt.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "vector/Angle.h"
#include "vector/hx.h"

using namespace mhns::section;

namespace {

constexpr mhns::LogSource kLog("reverse/analytic/SectionSteps");
constexpr double kInfinity = std::numeric_limits<double>::infinity();
/// What rounding can change in a distance, as a share of the coordinates' size; far above the few units in the last
/// place that it takes.
constexpr double kRoundingShare = 1e-9;
/// Walks over the mesh: the tolerances of one step, and when a step counts as turning back.
constexpr double kWalkDistanceTolerance = 0.001;
constexpr double kWalkZeroTolerance = 1e-12;
constexpr double kTurnBackDegrees = 150.0;
constexpr double kShortestJudgedPreviousStep = 0.001;

template <class Extractor>
constexpr const char* kClassName = "";
template <>
constexpr const char* kClassName<MhExtractLoftedSurface> = "MhExtractLoftedSurface";
template <>
constexpr const char* kClassName<MhExtractSweptSurface> = "MhExtractSweptSurface";

template <class Extractor>
std::string st_Qualified(const char* member) {
  return std::string(kClassName<Extractor>) + "::" + member;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

/// The fit of a rigid motion in the plane: the predictions of the moved source points.
void st_RigidResiduals(double* p, double* out, int, int n, void* data) {
  const double* source = static_cast<const double*>(data);
  const double c = std::cos(p[2]), s = std::sin(p[2]);
  for (int k = 0; k < n / 2; ++k) {
    out[2 * k] = c * source[2 * k] - s * source[2 * k + 1] + p[0];
    out[2 * k + 1] = s * source[2 * k] + c * source[2 * k + 1] + p[1];
  }
}

void st_RigidJacobian(double* p, double* out, int, int n, void* data) {
  const double* source = static_cast<const double*>(data);
  const double c = std::cos(p[2]), s = std::sin(p[2]);
  for (int k = 0; k < n / 2; ++k) {
    double* row = out + 6 * k;
    row[0] = 1;
    row[1] = 0;
    row[2] = -s * source[2 * k] - c * source[2 * k + 1];
    row[3] = 0;
    row[4] = 1;
    row[5] = c * source[2 * k] - s * source[2 * k + 1];
  }
}

/// The nearest point of a polyline on the mesh, among its segments.
long st_GetNearestPointOnPolyline(const MhwPolyline& polyline, const double* query, double* nearest) {
  std::vector<_fw_vec> points;
  polyline.CollectPoints(points);
  if (points.size() < 2) return 0;
  return GetNearestPointOnPolyline(points, query, nearest, nullptr, nullptr, nullptr);
}

}  // namespace

template <class Extractor>
std::string MhSectionSteps<Extractor>::DebugDirectory(int level) {
  return Extractor::s_DebugLevel > level ? Extractor::DebugLogDir() : std::string();
}

// ---- Backbone ----

namespace {

/// One free-edge loop of the region with the rough (u, v) of each of its points.
struct LoopData {
  MhwPolyline m_zPolyline;
  std::vector<_fw_vec2> m_vzUV;
};

}  // namespace

template <class Extractor>
long MhSectionSteps<Extractor>::CreateBackboneCurve(Extractor& x, MhwPolyline& backbone, std::vector<_fw_vec2>& uv,
                                                    VertexUvMap& map, bool* closedInV, bool sweptForm) {
  return kLog.Guarded("CreateBackboneCurve", 99L, [&] {
    if (sweptForm) MH_VERIFY(closedInV != nullptr);
    double tolerances[3];
    yx_GetTol(tolerances);
    std::set<int> triangles;
    for (const MhwTriangleP triangle : mhns::TrianglesOf(x.m_pTriangleSet))
      triangles.insert(triangles.end(), triangle.index());

    std::vector<MhwPolyline> loops;
    if (const long code = mhns::g_CollectFreeEdgeLoopInOneRegion(tolerances, x.m_pTriangleSet, triangles, loops)) {
      kLog.FailedWith(code, "g_CollectFreeEdgeLoopInOneRegion");
      return 21L;
    }
    if (loops.empty()) return kLog.Error("nLoop < 1", 22);

    std::vector<LoopData> vzLoopData;
    for (MhwPolyline& loop : loops) {
      _fw_vec2 gap{0, 0};
      std::vector<_fw_vec2> values;
      if (const long code = CalcUvDifferenceAlongPolyline(tolerances, x.m_vzDirectedVertex, x.m_mapVtx2DV, loop, 2,
                                                          {0, 0}, {0, 0}, values, sweptForm ? &gap : nullptr)) {
        kLog.FailedWith(code, "st_CalcUvDifferenceAlongPolyline");
        return 23L;
      }
      if (sweptForm) {
        _fw_vec2 vRange{kInfinity, -kInfinity};
        for (const _fw_vec2& value : values) {
          vRange.x = std::min(vRange.x, value.y);
          vRange.y = std::max(vRange.y, value.y);
        }
        if (std::abs(gap.y) >= vRange.y - vRange.x) *closedInV = true;
      }
      vzLoopData.push_back({std::move(loop), std::move(values)});
    }
    if (vzLoopData.empty()) return kLog.Error("vzLoopData.empty()", 30);

    const auto extreme = [](const LoopData& loop, bool largest) {
      std::size_t best = 0;
      for (std::size_t k = 1; k < loop.m_vzUV.size(); ++k) {
        const double u = loop.m_vzUV[k].x, bestU = loop.m_vzUV[best].x;
        if (largest ? u > bestU : u < bestU) best = k;
      }
      return MhUvPoint{loop.m_zPolyline[best], loop.m_vzUV[best]};
    };
    x.m_zStart = extreme(vzLoopData[0], false);
    x.m_zEnd = extreme(vzLoopData[0], true);

    // The other loops are brought into the frame of the first by the path between their first points.
    for (std::size_t i = 1; i < vzLoopData.size(); ++i) {
      MhwPolyline path;
      if (const long code = mhns::g_GetShortestPathThroughVertex(x.m_pTriangleSet, vzLoopData[0].m_zPolyline.front(),
                                                                 vzLoopData[i].m_zPolyline.front(), {}, path)) {
        kLog.FailedWith(code, "g_GetShortestPathThroughVertex");
        return 40L;
      }
      std::vector<_fw_vec2> pathValues;
      if (const long code = CalcUvDifferenceAlongPolyline(tolerances, x.m_vzDirectedVertex, x.m_mapVtx2DV, path, 0,
                                                          {0, 0}, {0, 0}, pathValues)) {
        kLog.FailedWith(code, "st_CalcUvDifferenceAlongPolyline");
        return 41L;
      }
      for (_fw_vec2& value : vzLoopData[i].m_vzUV) value += pathValues.back();
      const MhUvPoint low = extreme(vzLoopData[i], false), high = extreme(vzLoopData[i], true);
      if (low.m_zUV.x < x.m_zStart.m_zUV.x) x.m_zStart = low;
      if (high.m_zUV.x > x.m_zEnd.m_zUV.x) x.m_zEnd = high;
    }

    if (const long code = mhns::g_GetShortestPathThroughVertex(x.m_pTriangleSet, x.m_zStart.m_zPoint, x.m_zEnd.m_zPoint,
                                                               {}, backbone)) {
      kLog.FailedWith(code, "g_GetShortestPathThroughVertex");
      return 50L;
    }
    if (const std::string directory = DebugDirectory(); !directory.empty()) {
      std::vector<_fw_vec> points;
      backbone.CollectPoints(points);
      WritePoints(directory + "/bone_curve.txt", points);
    }
    if (const long code = CalcUvDifferenceAlongPolyline(tolerances, x.m_vzDirectedVertex, x.m_mapVtx2DV, backbone, 2,
                                                        x.m_zStart.m_zUV, x.m_zEnd.m_zUV, uv)) {
      kLog.FailedWith(code, "st_CalcUvDifferenceAlongPolyline");
      return 51L;
    }
    for (const LoopData& loop : vzLoopData) SetPolylineUV(map, loop.m_zPolyline, loop.m_vzUV);
    SetPolylineUV(map, backbone, uv);
    return 0L;
  });
}

// ---- Sections ----

template <class Extractor>
long MhSectionSteps<Extractor>::AddSection(Extractor& x, const double* tolerances, double param,
                                           const MhSectionPlane& plane, std::vector<MhwPolyline>& polylines,
                                           double shortestShare) {
  Section& section = x.m_vzSection.emplace_back();
  section.m_dParam = param;
  section.m_zPlane = plane;
  section.m_zPlane.ClearBox();
  for (MhwPolyline& polyline : polylines) {
    bool isClosed = false;
    if (const long code = polyline.IsClosed(tolerances[0], isClosed)) {
      kLog.FailedWith(code, "MhwPolyline::IsClosed");
      return 70;
    }
    if (isClosed) {
      if (polylines.size() != 1) {
        kLog.Failed(mhns::Format("vzIntPolyline.size=%lu", static_cast<unsigned long>(polylines.size())).c_str());
        return 77;
      }
      section.m_bClosed = true;
    }
    section.m_vzIntCurve.emplace_back().m_zPolyline = std::move(polyline);
  }
  section.m_dLength = 0.0;
  for (const MhSectionCurve& curve : section.m_vzIntCurve) {
    double length = 0.0;
    if (curve.m_zPolyline.CalcLength(length) == 0) section.m_dLength += length;
  }
  if (section.m_dLength < shortestShare * (x.m_zVRange.y - x.m_zVRange.x)) x.m_vzSection.pop_back();
  return 0;
}

template <class Extractor>
void MhSectionSteps<Extractor>::PrepareSections(Extractor& x, const double* tolerances, const MhwPolyline& backbone,
                                                const VertexUvMap& map) {
  const std::map<int, long> positions = CollectVertexPosition(backbone);
  const std::string directory = DebugDirectory();
  std::vector<Section> prepared;
  for (std::size_t k = 0; k < x.m_vzSection.size(); ++k) {
    Section& section = x.m_vzSection[k];
    const long code = PrepareRoughUV(section, tolerances, static_cast<long>(k), backbone, positions, x.m_mapVtx2DV,
                                     x.m_vzDirectedVertex, map, x.m_zURange, x.m_zVRange, directory);
    // A section with a curve left without values would be read past the end of its lists later on.
    const bool complete = std::ranges::all_of(section.m_vzIntCurve, [](const MhSectionCurve& curve) {
      return curve.m_vzUV.size() == curve.m_zPolyline.size() && curve.m_vzXY.size() == curve.m_zPolyline.size();
    });
    if (code == 0 && complete) {
      prepared.push_back(std::move(section));
    } else {
      kLog.WarningWith(code, "PrepareRoughUV");
    }
  }
  x.m_vzSection = std::move(prepared);
  x.m_bHasClosedSection = std::ranges::any_of(x.m_vzSection, [](const Section& s) { return s.m_bClosed; });
}

template <class Extractor>
void MhSectionSteps<Extractor>::ChainFramesFromBaseSection(Extractor& x) {
  auto& sections = x.m_vzSection;
  const std::size_t n = sections.size();
  x.m_iBaseSection = 0;
  double best = -1.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (x.m_bHasClosedSection && !sections[i].m_bClosed) continue;
    if (sections[i].m_dLength > best) {
      best = sections[i].m_dLength;
      x.m_iBaseSection = static_cast<std::int32_t>(i);
    }
  }
  const std::size_t b = static_cast<std::size_t>(x.m_iBaseSection);
  for (std::size_t i = b + 1; i < n; ++i) {
    Multiply3(sections[i - 1].m_adNextMatrix, sections[i - 1].m_adMatrix, sections[i].m_adMatrix);
  }
  for (std::size_t i = b; i-- > 0;) {
    double inverse[9];
    Inverse3(sections[i].m_adNextMatrix, inverse);
    Multiply3(inverse, sections[i + 1].m_adMatrix, sections[i].m_adMatrix);
  }
}

// ---- Correspondence ----

template <class Extractor>
long MhSectionSteps<Extractor>::CollectCorrespondingPairs(Extractor& x, Section& first, Section& next, PairList* pairs,
                                                          PlanePairList& planePairs) {
  return kLog.Guarded("CollectCorrespondingPairs", 99L, [&] {
    // About one sample for each triangle that a curve newly crosses; the last point of a curve never is one.
    std::set<int> visited;
    std::vector<MhwPolygonPoint> samples;
    for (const MhSectionCurve& curve : first.m_vzIntCurve) {
      const MhwPolyline& polyline = curve.m_zPolyline;
      if (polyline.size() < 2) continue;
      samples.push_back(polyline[0]);
      polyline[0].CollectRelatedTriangle(visited);
      for (std::size_t k = 0; k + 2 < polyline.size(); ++k) {
        std::vector<int> shared;
        mhns::g_CollectCommonTriangle({polyline[k], polyline[k + 1]}, shared);
        bool isNew = true;
        for (const int triangle : shared) isNew &= visited.insert(triangle).second;
        if (isNew) samples.push_back(polyline[k + 1]);
      }
    }
    std::set<int> target;
    for (const MhSectionCurve& curve : next.m_vzIntCurve) curve.m_zPolyline.CollectRelatedTriangle(target);
    if (samples.empty()) return 0L;
    const double step = first.m_dLength / static_cast<double>(samples.size());

    for (const MhwPolygonPoint& sample : samples) {
      MhwPolygonPoint current = sample;
      Vec3 previous{};
      bool matched = false;
      Vec3 match{};
      for (int count = 1;; ++count) {
        double direction[3];
        if (const long code = GetDirectionAtPoint(current, 0, x.m_mapVtx2DV, x.m_vzDirectedVertex, direction)) {
          kLog.FailedWith(code, "st_GetDirectionAtPoint");
          return 1L;
        }
        MhwPolygonPoint reached;
        bool isStopped = false;
        if (const long code =
                mhns::g_PropagateLineOnPolygon(kWalkDistanceTolerance, kWalkZeroTolerance, x.m_pTriangleSet, current,
                                               Vec3::From(direction), step, &reached, &isStopped)) {
          kLog.FailedWith(code, "g_PropagateLineOnPolygon");
          return 2L;
        }
        if (isStopped) break;
        const Vec3 moved = reached.point() - current.point();
        if (Length(moved) > 0.1 * step && Length(previous) > kShortestJudgedPreviousStep &&
            hxVecAng(1e-12, moved, previous) * kDegreesPerRadian > kTurnBackDegrees) {
          break;
        }
        previous = moved;
        if (count > 1000) break;
        std::set<int> around;
        reached.CollectRelatedTriangle(around);
        if (mhns::SharesIndex(around, target)) {
          double best = kInfinity;
          for (const MhSectionCurve& curve : next.m_vzIntCurve) {
            if (curve.m_zPolyline.size() < 2) continue;
            double nearest[3];
            if (const long code = st_GetNearestPointOnPolyline(curve.m_zPolyline, reached.point().data(), nearest)) {
              kLog.FailedWith(code, "st_GetNearestPointOnPolyline");
              return 3L;
            }
            const double distance = Distance(Vec3::From(nearest), reached.point());
            if (distance < best) {
              best = distance;
              match = Vec3::From(nearest);
              matched = true;
            }
          }
          break;
        }
        current = reached;
      }
      if (!matched) continue;
      if (pairs) pairs->emplace_back(sample.point(), match);
      planePairs.emplace_back(first.m_zPlane.ToPlane(sample.point()), next.m_zPlane.ToPlane(match));
    }
    return 0L;
  });
}

template <class Extractor>
long MhSectionSteps<Extractor>::CheckSectionCorrespondense(Extractor& x) {
  constexpr bool kLofted = std::is_same_v<Extractor, MhExtractLoftedSurface>;
  const std::string function = st_Qualified<Extractor>("CheckSectionCorrespondense");
  return kLog.Guarded(function.c_str(), 99L, [&] {
    const std::size_t n = x.m_vzSection.size();
    if (n < 2) {
      kLog.Warning("nSection < 2");
      return -1L;
    }
    std::vector<_YX_EDGE*> debugEdges;
    const mhns::ScopeExit deleteEdges([&] {
      for (_YX_EDGE* edge : debugEdges) {
        if (const long code = yx_dlegal(edge)) {
          kLog.Clear(mhns::MH_LOG_WARNING, "st_AutoDeleteEdges::~st_AutoDeleteEdges", code, "yx_dlegal");
        }
      }
    });
    const double uStart = x.m_zStart.m_zUV.x, uEnd = x.m_zEnd.m_zUV.x;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      Section& first = x.m_vzSection[i];
      Section& next = x.m_vzSection[i + 1];
      PlanePairList planePairs;
      PairList* pairs = nullptr;
      if constexpr (kLofted) pairs = &first.m_vzPair;
      if (const long code = CollectCorrespondingPairs(x, first, next, pairs, planePairs)) {
        kLog.FailedWith(code, "CollectCorrespondingPairs");
        return 63L;
      }
      if (!kLofted && Extractor::s_DebugLevel > 0) {
        for (const auto& [from, to] : planePairs) {
          _YX_EDGE* edge = nullptr;
          const long iRcF = ZarGeomUtil::AddLineEdgeForDebug(first.m_zPlane.ToSpace(from).data(),
                                                             next.m_zPlane.ToSpace(to).data(), 8, &edge);
          MH_VERIFY(iRcF == 0);
          debugEdges.push_back(edge);
        }
      }
      const std::size_t count = planePairs.size();
      if (count <= 2) {
        const double zone = 0.1 * (uEnd - uStart);
        if (zone <= first.m_dParam - uStart && zone <= uEnd - next.m_dParam) {
          kLog.Warning(
              mhns::Format("Section[%ld] - [%ld] : no matching point.", static_cast<long>(i), static_cast<long>(i + 1))
                  .c_str());
          return -2L;
        }
        continue;
      }
      std::vector<double> target, source;
      _fw_vec2 targetCentre{0, 0}, sourceCentre{0, 0};
      for (const auto& [from, to] : planePairs) {
        source.insert(source.end(), {from.x, from.y});
        target.insert(target.end(), {to.x, to.y});
        sourceCentre += from;
        targetCentre += to;
      }
      sourceCentre = sourceCentre / static_cast<double>(count);
      targetCentre = targetCentre / static_cast<double>(count);
      const Vec3 v{planePairs[0].first.x - sourceCentre.x, planePairs[0].first.y - sourceCentre.y, 0};
      const Vec3 w{planePairs[0].second.x - targetCentre.x, planePairs[0].second.y - targetCentre.y, 0};
      double angle = hxVecAng(1e-12, v, w);
      if (Cross(v, w).z < 0) angle = -angle;
      double parameters[3] = {targetCentre.x - sourceCentre.x, targetCentre.y - sourceCentre.y, angle};
      const lm_options options = {1e-3, 1e-15, 1e-15, 1e-15, 200};
      lm_info info = {-1.0, -1.0, -1.0, -1.0, -1, 0};
      const std::string fitDirectory = Extractor::s_DebugFitting != 0 ? Extractor::DebugLogDir() : std::string();
      const auto writePlanePoints = [&](const char* stem, const std::vector<_fw_vec2>& points, const char* colour) {
        const File file(
            std::fopen(mhns::Format("%s/%s_%ld.txt", fitDirectory.c_str(), stem, static_cast<long>(i)).c_str(), "w"));
        for (const _fw_vec2& p : points) {
          if (file) std::fprintf(file.get(), "%lf, %lf, %lf, %s\n", p.x, p.y, 0.0, colour);
        }
      };
      if (!fitDirectory.empty()) {
        std::vector<_fw_vec2> targets, sources;
        for (const auto& [from, to] : planePairs) {
          sources.push_back(from);
          targets.push_back(to);
        }
        writePlanePoints("target_XY", targets, "255, 255, 0");
        writePlanePoints("source_XY", sources, "0, 255, 0");
      }
      if (Extractor::s_DebugFitting != 0) {
        std::printf("\ninit parameter:\n(tx,ty,theta) = %14.12f, %14.12f, %14.12f\n", parameters[0], parameters[1],
                    parameters[2]);
      }
      lm_optimize(st_RigidResiduals, st_RigidJacobian, parameters, target.data(), 3, static_cast<int>(2 * count),
                  &options, &info, source.data());
      if (Extractor::s_DebugFitting != 0) {
        std::printf("\nLevenberg-Marquardt returned in %d iter, reason %d\n", info.iterations, info.stop_reason);
        std::printf("error^2 = [%g]<--[%g], \nDp^2 = (%g), JTe_inf = (%g), \n", info.final_error, info.initial_error,
                    info.last_step, info.gradient_norm);
        std::printf("estimated parameter:\n(tx,ty,theta) = %14.12f, %14.12f, %14.12f\n", parameters[0], parameters[1],
                    parameters[2]);
      }
      const double c = std::cos(parameters[2]), s = std::sin(parameters[2]);
      const double matrix[9] = {c, -s, parameters[0], s, c, parameters[1], 0, 0, 1};
      std::copy(matrix, matrix + 9, first.m_adNextMatrix);
      if (!fitDirectory.empty()) {
        std::vector<_fw_vec2> fitted;
        for (const auto& pair : planePairs) fitted.push_back(Apply3(matrix, pair.first));
        writePlanePoints("fit_XY", fitted, "255, 0, 0");
      }
    }
    if (const std::string directory = DebugDirectory(); !directory.empty()) {
      if constexpr (kLofted) {
        const File file(std::fopen((directory + "/pair.txt").c_str(), "w"));
        for (const Section& section : x.m_vzSection) {
          for (const auto& [p, q] : section.m_vzPair) {
            if (file) std::fprintf(file.get(), "#\n%lf %lf %lf\n%lf %lf %lf\n", p.x, p.y, p.z, q.x, q.y, q.z);
          }
        }
      } else if (!debugEdges.empty()) {
        yx_WriteEntitiesToWNF(static_cast<long>(debugEdges.size()), debugEdges.data(),
                              (directory + "/pair.wnf").c_str());
      }
    }
    return 0L;
  });
}

// ---- The fit check ----

template <class Extractor>
long MhSectionSteps<Extractor>::CheckError(Extractor& x, _nf_surf* surface, bool* good, double* maxDist,
                                           double* farRatio) {
  constexpr bool kLofted = std::is_same_v<Extractor, MhExtractLoftedSurface>;
  const std::string function = st_Qualified<Extractor>("CheckError");
  return kLog.Guarded(function.c_str(), 99L, [&] {
    double tolerances[3];
    yx_GetTol(tolerances);
    const double farthest = 10.0 * x.m_dTolerance;

    // A boundary row of the net that folds back sharply spoils the surface.
    int countU = 0, countV = 0;
    if (const long code = nfGetInt(surface, nullptr, nullptr, &countU, &countV, nullptr, nullptr)) {
      kLog.FailedWith(code, "nfGetInt");
      return 10L;
    }
    const std::vector<int> rows = x.m_bHasClosedSection ? std::vector<int>{0} : std::vector<int>{0, countV - 1};
    for (const int j : rows) {
      for (int i = 1; i + 1 < countU; ++i) {
        Vec3 before{}, at{}, after{};
        if (const long code = yc_GetNbfCptOrd(tolerances[1], surface, i - 1, j, before)) {
          kLog.FailedWith(code, "yc_GetNbfCptOrd");
          return 11L;
        }
        if (const long code = yc_GetNbfCptOrd(tolerances[1], surface, i, j, at)) {
          kLog.FailedWith(code, "yc_GetNbfCptOrd");
          return 12L;
        }
        if (const long code = yc_GetNbfCptOrd(tolerances[1], surface, i + 1, j, after)) {
          kLog.FailedWith(code, "yc_GetNbfCptOrd");
          return 13L;
        }
        const double angle = hxVecAng(tolerances[1], at - before, after - at);
        if (angle > 0.75 * std::numbers::pi) {
          const std::string message = mhns::Format("--- Bad Cpt at (%lf, %lf, %lf) angle = (%lf) ---", at.x, at.y, at.z,
                                                   angle * kDegreesPerRadian);
          kLog.Warning(message.c_str());
          if (Extractor::s_DebugLevel != 0) std::printf("%s\n", message.c_str());
          *good = false;
          return 0L;
        }
      }
    }

    // Each vertex is projected from the parameters of the neighbour it was reached from.
    std::set<int> siVtx;
    for (const MhwVertexP vertex : mhns::VerticesOf(x.m_pTriangleSet)) siVtx.insert(siVtx.end(), vertex.index());
    MH_VERIFY(!siVtx.empty());
    std::set<int>& unvisited = siVtx;
    struct Visit {
      int vertex;
      _fw_vec2 uv;
    };
    std::deque<Visit> queue;
    std::vector<int> nearList, farList;
    double largest = 0.0;
    {
      const int first = *unvisited.begin();
      unvisited.erase(unvisited.begin());
      Vec3 foot{};
      double u = 0, v = 0, distance = 0;
      if (const long code = nfSfPrp0(surface, MhwVertexP(x.m_pTriangleSet, first).point(), foot, &u, &v, &distance);
          code > 0) {
        kLog.FailedWith(code, "nfSfPrp0");
        return 1L;
      }
      if (distance > 0) largest = distance;
      queue.push_back({first, {u, v}});
    }
    while (!queue.empty()) {
      const Visit visit = queue.front();
      queue.pop_front();
      const MhwVertexP vertex(x.m_pTriangleSet, visit.vertex);
      bool isNear = false;
      _fw_vec2 uv = visit.uv;
      double distance = 0.0;
      if constexpr (kLofted) {
        Vec3 foot{};
        int status = 0;
        if (const long code =
                nfSfPrp1(surface, vertex.point(), visit.uv.x, visit.uv.y, foot, &uv.x, &uv.y, &distance, &status);
            code > 0) {
          kLog.FailedWith(code, "nfSfPrp1");
          return 2L;
        }
        largest = std::max(largest, distance);
        if (distance > x.m_dTolerance && x.m_bHasClosedSection && (status == 3 || status == 4)) {
          _fw_vec2 retried{0, 0};
          double second = 0.0;
          if (const long code = nfSfPrp1(surface, vertex.point(), visit.uv.x, visit.uv.y > 0.5 ? 0.0 : 1.0, foot,
                                         &retried.x, &retried.y, &second);
              code > 0) {
            kLog.FailedWith(code, "nfSfPrp1");
            return 3L;
          }
          if (second < distance) {
            distance = second;
            uv = retried;
          }
        }
        isNear = distance < x.m_dTolerance;
      } else {
        if (const long code = x.CheckNbfAtVertex(tolerances, surface, vertex, visit.uv, &isNear, &uv, &distance)) {
          kLog.Push(function.c_str(), code, "CheckNbfAtVertex");
          return 2L;
        }
        largest = std::max(largest, distance);
      }
      (isNear ? nearList : farList).push_back(visit.vertex);
      if (distance > farthest) {
        *good = false;
        return 0L;
      }
      for (const MhwVertexP neighbour : vertex.neighbours()) {
        if (unvisited.erase(neighbour.index()) != 0) queue.push_back({neighbour.index(), uv});
      }
    }

    const long farCount = static_cast<long>(farList.size());
    const long total = static_cast<long>(nearList.size() + farList.size());
    const double ratio = static_cast<double>(farCount) / static_cast<double>(total);
    *good = ratio < x.m_dErrorRatioTol;
    if (maxDist) *maxDist = largest;
    if (farRatio) *farRatio = ratio;
    const std::string message =
        mhns::Format("--- [%ld] / [%ld] = %lf error ratio (%s) ---", farCount, total, ratio, *good ? "near" : "far");
    kLog.Info(message.c_str());
    if (Extractor::s_DebugLevel != 0) {
      std::printf("%s\n", message.c_str());
      if (!Extractor::DebugLogDir().empty()) {
        static long s_dumpCount = 0;
        const File file(std::fopen(
            mhns::Format("%s/error_points_%ld.txt", Extractor::DebugLogDir().c_str(), ++s_dumpCount).c_str(), "w"));
        for (const auto& [list, colour] : {std::pair{&nearList, "100, 100, 255"}, std::pair{&farList, "255, 0, 0"}}) {
          for (const int index : *list) {
            const MhwVertexP vertex(x.m_pTriangleSet, index);
            if (!file || !vertex) continue;
            const Vec3 p = vertex.point();
            std::fprintf(file.get(), "%lf, %lf, %lf, %s\n", p.x, p.y, p.z, colour);
          }
        }
      }
    }
    return 0L;
  });
}

// ---- The surface through the sections ----

template <class Extractor>
long MhSectionSteps<Extractor>::SkinAndExtend(Extractor& x, const double* tolerances, _nf_surf** surface,
                                              const char* firstDump) {
  const std::string directory = DebugDirectory();
  std::vector<const _nw_curv*> curves;
  std::vector<double> params;
  for (const Section& section : x.m_vzSection) {
    curves.push_back(section.m_pNbc3D.get());
    params.push_back(section.m_dParam);
  }
  const std::vector<double> isoParameters = IsoParameters(params);
  tbx::TbmAutoNfSurfPtr skinned;
  if (const long code = gm_InterpolateCurvesByCubicSpline(static_cast<long>(curves.size()), curves.data(),
                                                          isoParameters.data(), skinned.Out())) {
    kLog.FailedWith(code, "gm_InterpolateCurvesByCubicSpline");
    return 72;
  }
  if (!directory.empty()) nfDbgNbf((directory + firstDump).c_str(), skinned.Get());

  // Beyond the end sections the surface reaches out to the region's end points, and a little farther.
  for (const auto& [end, curve, side] : {std::tuple{x.m_zStart.m_zPoint.point(), curves.front(), 3},
                                         std::tuple{x.m_zEnd.m_zPoint.point(), curves.back(), 4}}) {
    Vec3 foot{};
    double t = 0.0, distance = 0.0;
    if (const long code = nwCvPrp0(curve, end, foot, &t, &distance)) {
      kLog.FailedWith(code, "nwCvPrp0");
      return 73;
    }
    tbx::TbmAutoNfSurfPtr extended;
    int flags[2] = {1, 0};
    double values[2] = {0.0, 0.0};
    if (const long code = gm_ExtendSurface3(tolerances, skinned.Get(), side, 1.1 * distance, 5.0 * 1.1 * distance, 2, 0,
                                            0, extended.Out(), &flags[0], &flags[1], &values[0], &values[1])) {
      kLog.FailedWith(code, "gm_ExtendSurface3");
    } else {
      skinned = std::move(extended);
    }
  }
  *surface = skinned.Detach();
  return 0;
}

template struct MhSectionSteps<MhExtractLoftedSurface>;
template struct MhSectionSteps<MhExtractSweptSurface>;

// ---- The end walk of the profile, and polylines in the plane ----

namespace mhns::section {

void PlaneFrameMatrix(const MhSectionPlane& plane, double* matrix) {
  for (int row = 0; row < 3; ++row) {
    matrix[4 * row + 0] = plane.m_adXAxis[row];
    matrix[4 * row + 1] = plane.m_adYAxis[row];
    matrix[4 * row + 2] = plane.m_adNormal[row];
    matrix[4 * row + 3] = plane.m_adOrigin[row];
  }
  std::fill(matrix + 12, matrix + 15, 0.0);
  matrix[15] = 1.0;
}

long GetNearestPointOnPolyline(const std::vector<_fw_vec>& polyline, const double* query, double* nearest,
                               double* distance, long* segment, double* parameter) {
  Vec3 bestPoint{};
  double best = kInfinity, bestParameter = 0.0;
  long bestSegment = -1;
  const Vec3 target = Vec3::From(query);
  const double targetSize = Length(target);
  for (std::size_t k = 0; k + 1 < polyline.size(); ++k) {
    // A segment lies within half its length of its midpoint, so one whose midpoint is farther from the query than
    // that and the best distance so far, by more than rounding can make up, holds no nearer point. Points that are not
    // finite are never passed over, so they fail as before.
    const Vec3 midpoint = Midpoint(polyline[k], polyline[k + 1]);
    const double halfLength = Distance(polyline[k], polyline[k + 1]) / 2;
    const double reach = best + halfLength + kRoundingShare * (targetSize + Length(midpoint) + halfLength);
    if (SquaredDistance(midpoint, target) > reach * reach) continue;
    double t = 0.0, d = 0.0;
    long position = 0;
    Vec3 foot{};
    if (gr_CalcDistFromPointToLine2(1e-12, polyline[k], polyline[k + 1], target, &t, foot, &position, &d) != 0) {
      return kLog.Error("gr_CalcDistFromPointToLine2");
    }
    if (d < best) {
      best = d;
      bestPoint = foot;
      bestSegment = static_cast<long>(k);
      bestParameter = t;
    }
  }
  if (nearest) bestPoint.CopyTo(nearest);
  if (distance) *distance = best;
  if (segment) *segment = bestSegment;
  if (parameter) *parameter = bestParameter;
  return 0;
}

long ExtendPolylineAtBothTerminal(double dStep, const std::vector<std::vector<_fw_vec2>>& others,
                                  std::deque<_fw_vec2>& profile, bool& closed, bool warnOnShortEnd) {
  closed = false;
  long added = 0;
  std::vector<std::vector<_fw_vec>> lifted;
  for (const std::vector<_fw_vec2>& other : others) lifted.push_back(Lifted(other));
  for (const bool atFront : {true, false}) {
    while (profile.size() >= 2) {
      const _fw_vec2 end = atFront ? profile.front() : profile.back();
      const _fw_vec2 neighbour = atFront ? profile[1] : profile[profile.size() - 2];
      const _fw_vec2 farEnd = atFront ? profile.back() : profile.front();
      double direction[2] = {end.x - neighbour.x, end.y - neighbour.y};
      if (hxVecNrm2D(1e-12, direction, direction) < 1e-12 && warnOnShortEnd) {
        kLog.Clear(mhns::MH_LOG_WARNING, "st_ExtendPolylineAtBothTerminal", 0, "hxVecNrm2D");
      }
      const Vec3 candidate{end.x + 2.0 * dStep * direction[0], end.y + 2.0 * dStep * direction[1], 0};
      double best = kInfinity;
      Vec3 nearest{};
      for (const std::vector<_fw_vec>& other : lifted) {
        double point[3], distance = kInfinity;
        if (GetNearestPointOnPolyline(other, candidate.data(), point, &distance, nullptr, nullptr) != 0) {
          kLog.Failed("st_GetNearestPointOnPolyline");
          return 11;
        }
        if (distance < best) {
          best = distance;
          nearest = Vec3::From(point);
        }
      }
      if (best > 1.9 * dStep) break;
      if (std::hypot(nearest.x - end.x, nearest.y - end.y) < dStep) break;
      double t = 0.0, gap = 0.0;
      long position = 0;
      Vec3 foot{};
      if (const long code = gr_CalcDistFromPointToLine2(1e-12, Vec3{end.x, end.y, 0}, nearest,
                                                        Vec3{farEnd.x, farEnd.y, 0}, &t, foot, &position, &gap)) {
        kLog.FailedWith(code, "gr_CalcDistFromPointToLine2");
        return 1;
      }
      if (gap < 2.0 * dStep) {
        closed = true;
        break;
      }
      if (atFront) {
        profile.push_front({nearest.x, nearest.y});
      } else {
        profile.push_back({nearest.x, nearest.y});
      }
      if (++added > 1000) {
        kLog.Failed("iAdd > 1000");
        return 10;
      }
    }
  }
  return 0;
}

long GetSamplePointsOnPolyline(const std::vector<_fw_vec2>& polyline, long count, std::vector<_fw_vec2>& samples) {
  if (count < 2) return 1;
  if (polyline.size() < 2) return 2;
  std::vector<_fw_vec2> kept = {polyline.front()};
  for (std::size_t k = 1; k < polyline.size(); ++k) {
    if (std::hypot(polyline[k].x - kept.back().x, polyline[k].y - kept.back().y) > 1e-12) kept.push_back(polyline[k]);
  }
  if (kept.size() < 2) return 3;
  std::vector<double> lengths = {0.0};
  for (std::size_t k = 1; k < kept.size(); ++k) {
    lengths.push_back(lengths.back() + std::hypot(kept[k].x - kept[k - 1].x, kept[k].y - kept[k - 1].y));
  }
  const double total = lengths.back();
  samples.push_back(kept.front());
  for (long k = 1; k + 1 < count; ++k) {
    const double s = static_cast<double>(k) * total / static_cast<double>(count - 1);
    const auto found = std::lower_bound(lengths.begin(), lengths.end(), s);
    const long position = found - lengths.begin();
    const long n = static_cast<long>(lengths.size());
    const std::size_t i = static_cast<std::size_t>(position >= n ? n - 1 : (position < 1 ? 0 : position - 1));
    if (i + 1 >= lengths.size() || lengths[i + 1] - lengths[i] < 1e-12) return 3;
    const double share = (s - lengths[i]) / (lengths[i + 1] - lengths[i]);
    samples.push_back(kept[i] + share * (kept[i + 1] - kept[i]));
  }
  samples.push_back(kept.back());
  return 0;
}

std::vector<_fw_vec> Lifted(const std::vector<_fw_vec2>& points) {
  std::vector<_fw_vec> lifted;
  lifted.reserve(points.size());
  for (const _fw_vec2& point : points) lifted.push_back({point.x, point.y, 0.0});
  return lifted;
}

void WritePoints(const std::string& path, const std::vector<_fw_vec>& points) {
  const File file(std::fopen(path.c_str(), "w"));
  if (!file) return;
  for (const _fw_vec& p : points) std::fprintf(file.get(), "%lf, %lf, %lf\n", p.x, p.y, p.z);
}

void Multiply3(const double* a, const double* b, double* product) {
  double result[9];
  hxMtxPrd(3, 3, 3, a, b, result);
  std::copy(result, result + 9, product);
}

long Inverse3(const double* a, double* inverse) {
  double result[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const long code = hxMtxInv(1e-12, 3, a, result);
  if (code != 0) std::fill(result, result + 9, 0.0), result[0] = result[4] = result[8] = 1.0;
  std::copy(result, result + 9, inverse);
  return code;
}

_fw_vec2 Apply3(const double* m, const _fw_vec2& p) {
  return {m[0] * p.x + m[1] * p.y + m[2], m[3] * p.x + m[4] * p.y + m[5]};
}

std::vector<double> IsoParameters(const std::vector<double>& params) {
  std::vector<double> result;
  const double first = params.front(), span = params.back() - params.front();
  for (std::size_t i = 0; i < params.size(); ++i) result.push_back((params[i] - first) / span);
  result.front() = 0.0;
  result.back() = 1.0;
  return result;
}

}  // namespace mhns::section
