// The curvature stage: borders, principal curvatures and their smoothing, the trace step, the shift distance and the
// fillet-radius threshold with the trace start vertices.

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "foundation/TbuParallelFor.h"
#include "kernel/ProcessMeter.h"
#include "mh_polygon/MhMeshFiles.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverse.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/RvExtractBorder.h"
#include "reverse/driver/DriverStages.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverse");

/// A tenth of the largest float: what the curvature value of a vertex is clamped to.
constexpr float kLargestCurvatureValue = 3.4028235e37f;

/// A neighbour of a vertex as the smoothing weighs it: the place of its record, and how much it counts by its distance
/// from the line through the vertex along the vertex's minimum-curvature direction, which no pass changes.
struct SmoothingNeighbour {
  std::size_t record;
  double weight;
};

/// Blends the two principal curvatures of every vertex with those of its neighbours, the more the nearer they lie to
/// the line through the vertex along its minimum-curvature direction, so that the profile across a fillet stays
/// sharp. Neighbours whose maximum curvature has the other sign count less the more it differs; a vertex off the
/// borders ignores border vertices. Directions stay as they are. Each pass averages the values that the pass before
/// left, but the sign test reads a neighbour as it stands, already blended when it came earlier in the mesh's order;
/// so the passes visit the vertices one after another in that order. False when a record cannot be read, or when
/// cancelled between two passes.
bool st_MakeSmoothCurvatureInfo(tbx::TbmTriangleSet* mesh,
                                mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature, double blend,
                                long passes, const mhns::JudgeEdgeBorder& borders, double distanceScale,
                                double curvatureScale) {
  if (!mesh || passes < 1) return true;
  const MhwMultiTriangle wrapper(mesh);
  // The records by sequential index, read once; they and the work data are written together.
  std::vector<MhwPartition::CurvatureInfo> records;
  std::vector<MhwVertexP> vertices;
  std::vector<std::size_t> places;
  for (const MhwVertexP vertex : wrapper.vertices()) {
    const long long i = mesh->GetVertexSequentialIndex(vertex.index());
    if (i < 0) continue;
    MhwPartition::CurvatureInfo record;
    if (!kLog.Assert(curvature.GetData(vertex, &record))) return false;
    const std::size_t place = static_cast<std::size_t>(i);
    if (place >= records.size()) records.resize(place + 1);
    records[place] = record;
    vertices.push_back(vertex);
    places.push_back(place);
  }

  // The neighbours of each vertex with their weights, worked out once: the mesh and the directions stay as they are.
  std::vector<std::size_t> firstNeighbour(vertices.size() + 1, 0);
  for (std::size_t k = 0; k < vertices.size(); ++k)
    firstNeighbour[k + 1] = firstNeighbour[k] + vertices[k].edges().size();
  std::vector<SmoothingNeighbour> neighbours(firstNeighbour.back());
  std::vector<std::size_t> neighbourCounts(vertices.size(), 0);
  std::vector<char> smoothed(vertices.size(), 0);
  const double sigmaD2 = distanceScale * distanceScale;
  tbx::ParallelFor(vertices.size(), [&](std::size_t k) {
    const MhwVertexP vertex = vertices[k];
    const bool onBorder = borders.IsEnabled() && borders.IsVertexOnBorderEdge(vertex.index());
    double p[3];
    if (!kLog.Assert(vertex.IsValid()) || !vertex.GetPoint(p)) return;
    const Vec3 position = Vec3::From(p);
    const Vec3 axis = records[places[k]].minDirection();
    std::size_t count = 0;
    for (const MhwEdgeP edge : vertex.edges()) {
      if (!edge.IsValid()) continue;
      const MhwVertexP other = edge.GetAnotherVertex(vertex);
      if (!other.IsValid()) continue;
      if (borders.IsEnabled() && !onBorder && borders.IsVertexOnBorderEdge(other.index())) continue;
      const long long j = mesh->GetVertexSequentialIndex(other.index());
      double q[3];
      if (j < 0 || !other.GetPoint(q)) continue;
      const Vec3 offset = Vec3::From(q) - position;
      const Vec3 across = offset - Dot(offset, axis) * axis;
      neighbours[firstNeighbour[k] + count++] = {static_cast<std::size_t>(j), std::exp(-Dot(across, across) / sigmaD2)};
    }
    neighbourCounts[k] = count;
    smoothed[k] = 1;
  });

  const double sigmaK2 = curvatureScale * curvatureScale;
  std::vector<double> k1(records.size()), k2(records.size());
  for (long pass = 0; pass < passes; ++pass) {
    if (mhns::Cancelled()) return false;
    for (std::size_t i = 0; i < records.size(); ++i) {
      k1[i] = records[i].GetMaxCurvature();
      k2[i] = records[i].GetMinCurvature();
    }
    for (std::size_t k = 0; k < vertices.size(); ++k) {
      if (!smoothed[k]) continue;
      const std::size_t i = places[k];
      MhwPartition::CurvatureInfo& record = records[i];
      const double kv = record.GetMaxCurvature();
      double s1 = 0.0, s2 = 0.0, w = 0.0;
      for (std::size_t n = firstNeighbour[k]; n < firstNeighbour[k] + neighbourCounts[k]; ++n) {
        const std::size_t j = neighbours[n].record;
        double weight = neighbours[n].weight;
        const double kw = records[j].GetMaxCurvature();
        if (kv * kw < 0.0) weight *= std::exp(-(kv - kw) * (kv - kw) * sigmaK2);
        s1 += weight * k1[j];
        s2 += weight * k2[j];
        w += weight;
      }
      if (w > 1e-12) {
        record.SetMaxCurvature(k1[i] + blend * (s1 / w - k1[i]));
        record.SetMinCurvature(k2[i] + blend * (s2 / w - k2[i]));
        if (!kLog.Assert(curvature.SetData(vertices[k], &record))) return false;
      }
    }
  }
  return true;
}

/// 0.4 times the mean length of the edges inside curved areas when there are more than 20 of them and more than one
/// in twenty of all, otherwise 0.4 times the mean edge length; 0.5 without usable edges.
double st_DeriveTraceStep(const MhwMultiTriangle& mesh, const mhns::VertexWorkDataManager<int>& areaType) {
  long all = 0, curved = 0;
  double sumAll = 0.0, sumCurved = 0.0;
  for (const MhwEdgeP edge : mesh.edges()) {
    if (!edge.IsValid()) continue;
    const auto [a, b] = edge.vertices();
    if (!a.IsValid() || !b.IsValid()) continue;
    const double length = edge.length();
    ++all;
    sumAll += length;
    if (areaType.Get(a, 0) != 0 && areaType.Get(b, 0) != 0) {
      ++curved;
      sumCurved += length;
    }
  }
  if (20 * curved > all && curved > 20) return 0.4 * sumCurved / static_cast<double>(curved);
  if (all > 0) return 0.4 * sumAll / static_cast<double>(all);
  return 0.5;
}

}  // namespace

bool MhwReverse::CalcCurvature(mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvatureInfo,
                               mhns::VertexWorkDataManager<int>& areaType, double& thresholdFilletRadius,
                               unsigned long& curvatureValueSlot, std::set<long>& startVertices, double& shiftDist,
                               double& traceStep, double& minFilletRadius, double& maxFilletRadius,
                               bool useInputParameters) {
  return kLog.Guarded("MhwReverse::CalcCurvature", false, [&] {
    PerformanceChecker checker(m_strPerformanceLogPath);
    MhwMultiTriangle& mesh = GetMultiTriangle();
    tbx::TbmTriangleSet* container = mesh.container();

    std::vector<double> sharpEdgeParams{m_settings.m_dSharpEdgeAngle};
    m_reverseData.CalcAverageEdgeLength();
    if (m_settings.m_dSharpEdgeLength < 0.0) m_settings.m_dSharpEdgeLength = m_reverseData.GetAverageEdgeLength();
    sharpEdgeParams.push_back(m_settings.m_dSharpEdgeLength);

    if (!RvExtractBorder::ExtractBorderEdge(m_reverseData, mesh, m_settings.m_bExtractSharpEdge, sharpEdgeParams))
      return kLog.Failed(nullptr);
    if (m_settings.m_bExtractSharpEdge) {
      if (const long code = MhwReverseUtil::SubdivideTriangleNearBorder(container, m_reverseData))
        kLog.FailedWith(code, "MhwReverseUtil::SubdivideTriangleNearBorder");
    }
    const MhwReverseData::JudgeEdgeBorder& borders = m_reverseData.GetJudgeEdgeBorder();
    if (m_settings.m_bExtractSharpEdge && m_settings.m_bDenoiseBeforeCurvature) {
      std::set<MhwVertexP> movable;
      for (const MhwVertexP vertex : mesh.vertices()) {
        if (!borders.IsVertexOnBorderEdge(vertex.index())) movable.insert(vertex);
      }
      mesh.Denoise(m_settings.m_nDenoiseLevel == 2 ? 4 : 2, 0.6, true, true, nullptr, &movable);
    }

    curvatureValueSlot = mesh.AttachVertexWorkData(sizeof(float));
    if (!curvatureInfo.IsAttached() && !curvatureInfo.Attach(mesh)) return kLog.Failed(nullptr);
    if (!areaType.IsAttached() && !areaType.Attach(mesh)) return kLog.Failed(nullptr);

    yx_ActivateProcessMeterMain(0);
    yx_SetProcessMeterSub(0);

    bool derive = !useInputParameters;
    if (m_settings.m_bReadCurvature) {
      double radius = m_reverseData.GetRadiusToCalcCurvature();
      if (mhns::g_ReadCurvature(container, m_strCurvatureInputPath, curvatureInfo, areaType, radius,
                                m_settings.m_dThresholdFilletRadius) != 0)
        return kLog.Failed(nullptr);
      m_reverseData.SetRadiusToCalcCurvature(radius);
    } else if (!useInputParameters) {
      if (!m_pPartition->CalcCurvatureInfo(curvatureValueSlot, m_settings.m_nCurvatureValueType, curvatureInfo,
                                           areaType, m_settings.m_dCurvatureRadiusRatio, borders,
                                           m_reverseData.ModifyRadiusToCalcCurvature(),
                                           m_settings.IsCalculateThresholdFilletRadius(),
                                           m_settings.m_dThresholdFilletRadius, m_settings.m_bCurvatureWeightOption))
        return mhns::Cancelled() ? false : kLog.Failed("MhwReverse::Fail to Calculate CurvatureInfo");
      yx_SetProcessMeterSub(90);
      checker.Check("Calculate principal curvature 1 :  Calculation");
      for (const MhwVertexP vertex : mesh.vertices()) {
        float value = 0.0f;
        if (!mhns::ReadWorkData(vertex, curvatureValueSlot, &value)) continue;
        if (value > kLargestCurvatureValue) {
          value = kLargestCurvatureValue;
          mhns::WriteWorkData(vertex, curvatureValueSlot, &value);
        }
      }
      if (!m_pPartition->RectifyPrincipalCurvatureDirection(curvatureInfo, m_settings.m_dRectifyParam,
                                                            m_settings.m_nRectifyIteration, borders))
        return mhns::Cancelled() ? false : kLog.Failed("MhwReverse::Fail to Rectify PrincipalCurvatureDirection");
      if (!st_MakeSmoothCurvatureInfo(container, curvatureInfo, m_settings.m_dSmoothBlendFactor,
                                      m_settings.m_nSmoothIteration, borders, m_reverseData.GetRadiusToCalcCurvature(),
                                      m_settings.m_dThresholdFilletRadius))
        return mhns::Cancelled() ? false : kLog.Failed("MhwReverse::Fail to Make Smooth CurvatureInfo");
      yx_SetProcessMeterSub(mhns::driver_stages::kPercentBeforeJudgingWalks);
      if (m_settings.m_bWriteCurvature &&
          mhns::g_WriteCurvature(container, curvatureInfo, areaType, m_strCurvatureOutputPath,
                                 m_reverseData.GetRadiusToCalcCurvature(), m_settings.m_dThresholdFilletRadius) != 0)
        return kLog.Failed(nullptr);
    } else {
      derive = false;
    }

    if (derive) {
      traceStep = m_settings.m_dTraceStep > 0.0 ? m_settings.m_dTraceStep : st_DeriveTraceStep(mesh, areaType);
      const mhns::DebugFileOpen file("Basic_Info.txt");
      file.Print("TraceStep = %lf\n", traceStep);
    }
    shiftDist = std::clamp(traceStep * 0.0001, 1e-6, 0.01);

    if (useInputParameters) {
      m_settings.m_dThresholdFilletRadius = thresholdFilletRadius;
      return true;
    }
    const std::vector<double> regionParams(std::begin(m_settings.m_adFilletRegionParam),
                                           std::end(m_settings.m_adFilletRegionParam));
    thresholdFilletRadius = DecideRThresholdAndGetStartPoint(curvatureInfo, areaType, regionParams, startVertices,
                                                             minFilletRadius, maxFilletRadius);
    if (mhns::Cancelled()) return false;
    yx_SetProcessMeterSub(100);
    checker.Check("Calculate principal curvature 3 :  Calculation of parameter");
    yx_SetProcessMeterSub(0);
    if (m_settings.m_bCalcThresholdFilletRadius) m_settings.m_dThresholdFilletRadius = thresholdFilletRadius;
    maxFilletRadius = 2.0 * minFilletRadius > maxFilletRadius ? 2.0 * minFilletRadius : 2.0 * maxFilletRadius;
    return true;
  });
}
