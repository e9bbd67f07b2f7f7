// What each end of a filed trace runs into: another trace, a border or free edge, or nothing; and the vertex blends
// where trace ends meet other traces. Also the public trace stage, which ends with this.

#include <algorithm>
#include <cmath>
#include <deque>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "reverse/RvMakeFeature.h"
#include "reverse/features/ConnectionSteps.h"
#include "reverse/features/TraceSteps.h"
#include "reverse/model/WalkMesh.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeFeature");
constexpr double kUnitTolerance = 1e-12;
/// How much of the end's |kmax| marks flat ground for the walk of the centre and of a side.
constexpr double kCentreFlatShare = 0.25;
constexpr double kSideFlatShare = 0.125;
/// Centre and side normals this close in direction: the side walks in the centre's plane.
constexpr double kSameNormalCos = 0.5;

using Trace = MhwReverseData::Trace;
using Section = MhwReverseData::Section;
using Records = mhns::connect::ConnectRangeRecord[3];

/// The arguments that every end of the stage shares.
struct Stage {
  MhwReverseData& data;
  MhwMultiTriangle& mesh;
  const RvMakeTrace::CurvatureMap& curvature;
  const mhns::VertexWorkDataManager<int>& areaType;
  const std::set<long long>& borderVertices;
  const std::set<long long>& borderEdges;
  /// The same mesh, curvature and border for the arms of the sections added beyond trace ends.
  const mhns::WalkMesh& walkMesh;
  RvMakeTrace::SectionLabels& labels;
  const RvMakeTrace::TriangleFlags& cylinderFlags;
  RvMakeTrace::AreaIndex& areaIndex;
  RvMakeTrace::AreaTable& areaTable;
  const std::vector<double>& tolerances;
};

/// What one walk beyond a trace end gave.
struct Walk {
  std::vector<double> points;
  std::vector<long> triangles;
  std::set<long> entered;
  bool reachedTrace = false;
  long traceId = -1, sectionId = -1;
  bool reachedFreeEdge = false;
  long freeEdge = -1;
  Vec3 freeEdgePoint;
  bool reachedSharpEdge = false;
  long sharpEdge = -1;
  Vec3 sharpEdgePoint;
  bool inFlat = false;
  long lastTriangle = -1;
  Vec3 lastPoint;
};

/// The end section, its centre, and the unit direction out of the trace at that end. @return false when the
/// direction has no length.
bool st_EndFrame(const std::deque<Section>& sections, int end, long& s, Vec3& c0, Vec3& outward) {
  const long n = static_cast<long>(sections.size());
  s = end == 0 ? 0 : n - 1;
  c0 = sections[s].centre();
  const Vec3 c1 = sections[end == 0 ? 1 : n - 2].centre();
  const Vec3 difference = c0 - c1;
  return hxVecUnt(kUnitTolerance, difference.data(), outward.data()) == 0;
}

/// How far the walk beyond an end may go: 0.7 of the trace's length, kept between its end section's width and
/// twice that, and no less than two curvature radii or ten steps.
double st_SearchDistance(const MhwReverseData& data, const std::deque<Section>& sections, long s, const Vec3& c0) {
  const double width = sections[s].GetPassedPoints(0).CalcTotalLength(c0.data()) +
                       sections[s].GetPassedPoints(1).CalcTotalLength(c0.data());
  double length = 0.0;
  for (std::size_t k = 1; k < sections.size(); ++k) length += Length(sections[k].centre() - sections[k - 1].centre());
  double distance = std::min(std::max(0.7 * length, width), 2.0 * width);
  distance = std::max(distance, 2.0 * data.GetRadiusToCalcCurvature());
  return std::max(distance, 10.0 * data.GetTraceStep());
}

/// The curvature below which the walk counts the ground as flat: a share of |kmax| at the end's centre, none in
/// partial mode. @return false when that curvature cannot be had.
bool st_FlatThreshold(Stage& stage, const Section& section, const Vec3& c0, double share, double& threshold) {
  threshold = 0.0;
  if (stage.data.IsPartialReverseMode()) return true;
  const long long centreTriangle = section.GetCenterTri();
  Vec3 normal;
  (void)stage.mesh.triangle(centreTriangle).CalcNormal(normal.data());
  Vec3 hit;
  int hitTriangle = -1;
  double maxCurvature = 0.0;
  MhwPartition::CurvatureInfo info;
  if (!RvMakeTrace::GetValueOnNearestTri(stage.mesh, stage.data, stage.curvature, stage.borderVertices,
                                         stage.borderEdges, c0.data(), normal.data(), static_cast<int>(centreTriangle),
                                         hit.data(), hitTriangle, maxCurvature, info, &stage.walkMesh)) {
    return false;
  }
  threshold = std::abs(maxCurvature) * share;
  return true;
}

bool st_WalkOn(Stage& stage, const Vec3& start, long triangle, const Vec3& outward, const Vec3& normal, double distance,
               bool stopInFlat, long ownTrace, long ownSection, double threshold, bool fromCentre, int end, int side,
               Walk& walk) {
  walk.inFlat = false;
  return RvMakeTrace::TraceAndGetPoints(
      stage.data, stage.mesh, start.data(), triangle, outward.data(), normal.data(), stage.labels, stage.cylinderFlags,
      distance, stage.data.GetRadiusToCalcCurvature(), stopInFlat, ownTrace, ownSection, stage.curvature,
      stage.borderVertices, stage.borderEdges, threshold, fromCentre, end, side, walk.points, walk.triangles,
      walk.entered, walk.reachedTrace, walk.traceId, walk.sectionId, walk.reachedFreeEdge, walk.freeEdge,
      walk.freeEdgePoint.data(), walk.reachedSharpEdge, walk.sharpEdge, walk.sharpEdgePoint.data(), walk.inFlat,
      walk.lastTriangle, walk.lastPoint.data());
}

enum class Outcome { kGoOn, kSkipEnd, kFail };

/// Walks on from the centre of the end section and lengthens the trace by sections along that walk where they fit.
Outcome st_ContinueCentre(Stage& stage, long traceIndex, int end, const std::deque<Section>& sections,
                          const long centreLabel[2], bool overlaps[3], Records records) {
  long s = 0;
  Vec3 c0, outward;
  if (!st_EndFrame(sections, end, s, c0, outward)) return Outcome::kSkipEnd;
  const Section& endSection = sections[s];
  const double distance = st_SearchDistance(stage.data, sections, s, c0);
  double threshold = 0.0;
  if (!st_FlatThreshold(stage, endSection, c0, kCentreFlatShare, threshold)) {
    kLog.Failed(nullptr);
    return Outcome::kSkipEnd;
  }
  const long long centreTriangle = endSection.GetCenterTri();
  Vec3 normal;
  if (!stage.mesh.triangle(centreTriangle).CalcNormal(normal.data())) {
    kLog.Failed("CalcNormal");
    return Outcome::kFail;
  }
  Walk walk;
  if (!st_WalkOn(stage, c0, static_cast<long>(centreTriangle), outward, normal, distance, true, centreLabel[0],
                 centreLabel[1], threshold, true, end, -1, walk)) {
    return Outcome::kGoOn;
  }
  std::vector<Trace>& traces = stage.data.ModifyTraceArray();
  traces[traceIndex].SetEnterPlaneRegionCenter(end, walk.inFlat);

  const std::vector<double> armLengths0(walk.triangles.size(),
                                        endSection.GetPassedPoints(0).CalcTotalLength(c0.data()));
  const std::vector<double> armLengths1(walk.triangles.size(),
                                        endSection.GetPassedPoints(1).CalcTotalLength(c0.data()));
  Vec3 t0, t1;
  endSection.GetPassedPoints(0).GetTerminalPoint(t0.data());
  endSection.GetPassedPoints(1).GetTerminalPoint(t1.data());
  Vec3 armVector = t0 - c0;
  std::vector<Section> added;
  if (!mhns::connect::MakeComplementarySection(stage.data, stage.walkMesh, walk.points, walk.triangles, armLengths0,
                                               armLengths1, armVector.data(), endSection, stage.areaType,
                                               stage.tolerances, added, stage.areaIndex, stage.areaTable)) {
    return Outcome::kGoOn;
  }
  mhns::connect::ExtendTraceByComplementarySection(
      stage.data, stage.mesh.container(), traces[traceIndex], traceIndex, end, sections, outward.data(), t0.data(),
      t1.data(), stage.areaIndex, walk.reachedFreeEdge, walk.reachedSharpEdge, stage.data.GetTraceStep(),
      stage.tolerances[11], traces, added, stage.labels, stage.areaTable, overlaps, records);
  return Outcome::kGoOn;
}

/// Walks on from side `side` of the end section, and records what it meets: a connection to another trace, or a
/// connect point on a free or sharp edge, with the path to it.
Outcome st_ContinueSide(Stage& stage, long traceIndex, int end, int side, Records records) {
  std::vector<Trace>& traces = stage.data.ModifyTraceArray();
  const std::deque<Section> sections = traces[traceIndex].GetSectionArray();
  const long n = static_cast<long>(sections.size());
  if (n < 2) {
    kLog.Failed(nullptr);
    return Outcome::kFail;
  }
  long s = 0;
  Vec3 c0, outward;
  if (!st_EndFrame(sections, end, s, c0, outward)) {
    kLog.Failed(nullptr);
    return Outcome::kFail;
  }
  const Section& endSection = sections[s];
  const MhwReverseData::PassedPointsOnSection& arm = endSection.GetPassedPoints(side);
  Vec3 terminal = arm.terminalPoint();
  const long long terminalTriangle = arm.GetTerminalTriangle();
  const double distance = st_SearchDistance(stage.data, sections, s, c0);
  double threshold = 0.0;
  if (!st_FlatThreshold(stage, endSection, c0, kSideFlatShare, threshold)) {
    kLog.Failed(nullptr);
    return Outcome::kGoOn;
  }
  Vec3 centreNormal, sideNormal;
  if (!stage.mesh.triangle(endSection.GetCenterTri()).CalcNormal(centreNormal.data()) ||
      !stage.mesh.triangle(terminalTriangle).CalcNormal(sideNormal.data())) {
    kLog.Failed("CalcNormal");
    return Outcome::kFail;
  }
  const Vec3 normal = std::abs(Dot(centreNormal, sideNormal)) >= kSameNormalCos ? centreNormal : sideNormal;
  Walk walk;
  if (!st_WalkOn(stage, terminal, static_cast<long>(terminalTriangle), outward, normal, distance, false, traceIndex, s,
                 threshold, false, end, side, walk)) {
    return Outcome::kGoOn;
  }
  Trace& trace = traces[traceIndex];
  trace.SetEnterPlaneRegionTerminal(end, side, walk.inFlat);
  const bool toTrace = walk.reachedTrace && !walk.inFlat;
  const bool toEdge = walk.reachedFreeEdge || walk.reachedSharpEdge;
  if (!walk.points.empty()) {
    if (!walk.reachedTrace && !toEdge) return Outcome::kGoOn;
    trace.SetExtraPoints(end, side, walk.points);
    trace.SetExtraTriangle(end, side, walk.triangles);
    trace.SetExtraTriangleAll(end, side, walk.entered);
  }
  if (!toTrace && !toEdge) return Outcome::kGoOn;
  for (const long triangle : walk.entered) {
    if (stage.labels.Find(triangle)) continue;
    const long label[2] = {trace.GetID(), s};
    kLog.Assert(stage.labels.SetData(triangle, &label));
  }
  if (toTrace) {
    mhns::connect::ConnectExtendedSideToTrace(stage.mesh.container(), trace, end, side, sections, walk.traceId,
                                              walk.sectionId, stage.data.GetTraceStep(), c0.data(), outward.data(),
                                              walk.points, traces, records);
    return Outcome::kGoOn;
  }
  RvConnectPoint point;
  if (walk.reachedFreeEdge) {
    point.SetOnBoundary(true);
    point.SetFreeEdgeID(walk.freeEdge);
    point.SetPoint(walk.freeEdgePoint.data());
  } else {
    point.SetOnSharpEdge(true);
    point.SetSharpEdgeID(walk.sharpEdge);
    point.SetPoint(walk.sharpEdgePoint.data());
  }
  point.SetTriID(walk.lastTriangle);
  point.SetPrevPoint(walk.lastPoint.data());
  long k = s;
  const auto lacks = [&](long index) { return sections[index].GetPassedPoints(side).IsLack(); };
  if (lacks(s)) {
    trace.ClearExtraPoints(end, side);
    trace.ClearExtraTriangle(end, side);
    trace.ClearExtraTriangleAll(end, side);
    if (end == 0) {
      for (k = 1; k < n - 1 && lacks(k); ++k) {
      }
    } else {
      for (k = n - 2; k >= 1 && lacks(k); --k) {
      }
    }
    const bool found = end == 0 ? k < n - 1 : k >= 1;
    if (found) {
      mhns::connect::RecalcConnectPointFromSection(stage.data, stage.mesh, point, end, side, k, sections,
                                                   stage.data.GetTraceStep());
    }
  }
  point.SetUseForRTerminal(true);
  trace.SetConnectPoint(end, side, point);
  trace.SetSectionIDJustBeforeConnectPoint(end, side, k);
  return Outcome::kGoOn;
}

void st_Print(const mhns::DebugFileOpen& file, const double* p) { file.Print("%lf, %lf, %lf\n", p[0], p[1], p[2]); }

void st_DumpConnections(MhwReverseData& data, MhwMultiTriangle& mesh) {
  if (mhns::DebugFileOpen::GetDebugLogDir().empty()) return;
  const std::vector<Trace>& traces = data.GetTraceArray();
  {
    const mhns::DebugFileOpen points("ExtraPoints.txt"), triangles("ExtraTriangle.txt");
    if (points.GetFileP() && triangles.GetFileP()) {
      for (const Trace& trace : traces) {
        if (trace.GetID() < 0) continue;
        for (int end = 0; end < 2; ++end) {
          for (int side = 0; side < 2; ++side) {
            const std::vector<double>& extra = trace.GetExtraPoints(end, side);
            if (extra.size() % 3 != 0) {
              kLog.Failed(nullptr);
              continue;
            }
            for (std::size_t i = 0; i < extra.size(); i += 3) st_Print(points, &extra[i]);
            for (const long triangle : trace.GetExtraTriangleAll(end, side)) {
              Vec3 centre;
              if (mesh.triangle(triangle).GetCenter(centre.data())) st_Print(triangles, centre.data());
            }
          }
        }
      }
    }
  }
  {
    const mhns::DebugFileOpen boundary("ConnectPoint_OnBoundary.txt"), sharp("ConnectPoint_OnSharpEdge.txt"),
        fillet("ConnectPoint_OtherFillet.txt");
    if (boundary.GetFileP() && sharp.GetFileP() && fillet.GetFileP()) {
      for (const Trace& trace : traces) {
        if (trace.GetID() < 0) continue;
        for (int end = 0; end < 2; ++end) {
          for (int side = 0; side < 2; ++side) {
            const RvConnectPoint& point = trace.GetConnectPoint(end, side);
            Vec3 p;
            point.GetPoint(p.data());
            if (point.IsOnBoundary()) {
              st_Print(boundary, p.data());
            } else if (point.IsOnSharpEdge()) {
              st_Print(sharp, p.data());
            } else if (point.GetConnectTraceID() != -1) {
              st_Print(fillet, p.data());
            }
          }
        }
      }
    }
  }
  const mhns::DebugFileOpen boundary("OnBoundary.txt"), sharp("OnSharpEdge.txt"), lack("LackTerminal.txt");
  if (!boundary.GetFileP() || !sharp.GetFileP() || !lack.GetFileP()) return;
  for (const Trace& trace : traces) {
    if (trace.GetID() < 0) continue;
    for (int s = 0; s < trace.GetSectionNum(); ++s) {
      for (int side = 0; side < 2; ++side) {
        const MhwReverseData::PassedPointsOnSection& arm = trace.GetSection(s).GetPassedPoints(side);
        Vec3 p = arm.terminalPoint();
        if (arm.IsOnBoundary()) {
          st_Print(boundary, p.data());
        } else if (arm.IsOnSharpEdge()) {
          st_Print(sharp, p.data());
        }
        if (arm.IsLack()) st_Print(lack, p.data());
      }
    }
  }
}

bool st_Connect(Stage& stage) {
  if (stage.tolerances.size() < RvMakeTrace::kToleranceCount) return kLog.Failed(nullptr);
  MhwReverseData& data = stage.data;
  const double step = data.GetTraceStep();
  const long traceCount = static_cast<long>(data.GetTraceArray().size());
  for (long i = 0; i < traceCount; ++i) {
    for (int end = 0; end < 2; ++end) {
      std::vector<Trace>& traces = data.ModifyTraceArray();
      if (traces[i].GetID() < 0) continue;
      mhns::connect::MarkSidesCutAtEnd(traces[i], end);
      const std::deque<Section> sections = traces[i].GetSectionArray();
      const long n = static_cast<long>(sections.size());
      if (n < 2) continue;
      mhns::connect::ConnectRangeRecord records[3];
      const long s = end == 0 ? 0 : n - 1;
      const auto label = stage.labels.Find(sections[s].GetCenterTri());
      if (!label) continue;
      const long centreLabel[2] = {(*label)[0], (*label)[1]};
      bool overlaps[3] = {false, false, false};
      if (!mhns::connect::ConnectTraceToOverlappedTrace(stage.mesh.container(), traces[i], i, end, sections,
                                                        centreLabel, stage.labels, traces, step, overlaps, records)) {
        kLog.Warning("st_ConnectTraceToOverlappedTrace");
        continue;
      }
      if (!overlaps[0]) {
        const Outcome outcome = st_ContinueCentre(stage, i, end, sections, centreLabel, overlaps, records);
        if (outcome == Outcome::kFail) return false;
        if (outcome == Outcome::kSkipEnd) continue;
      }
      for (int side = 0; side < 2; ++side) {
        if (overlaps[1 + side]) continue;
        if (st_ContinueSide(stage, i, end, side, records) == Outcome::kFail) return false;
      }
      std::vector<MhwVertexBlend::RangeEntry> ranges;
      long rangeOfRecord[3] = {-1, -1, -1};
      Trace& trace = data.ModifyTraceArray()[i];
      mhns::connect::MakeConnectRangeInfo(trace, i, end, overlaps, records, step, data.GetTraceArray(), ranges,
                                          rangeOfRecord);
      if (!ranges.empty()) mhns::connect::AssembleVertexBlend(data, i, end, ranges, rangeOfRecord, records);
    }
  }
  mhns::connect::CancelConnectPointForOverlapTrace(data);
  st_DumpConnections(data, stage.mesh);
  return true;
}

}  // namespace

void mhns::connect::MarkSidesCutAtEnd(Trace& trace, int end) {
  const long n = trace.GetSectionNum();
  if (n < 2) return;
  const long s = end == 0 ? 0 : n - 1, inward = end == 0 ? 1 : -1;
  const auto centre = [&](long k) { return trace.GetSection(static_cast<int>(k)).centre(); };
  for (int side = 0; side < 2; ++side) {
    const auto arm = [&](long k) -> MhwReverseData::PassedPointsOnSection& {
      return trace.ModifySection(static_cast<int>(k)).ModifyPassedPoints(side);
    };
    long k = s;
    bool cut = false;
    double along = 0.0;
    for (; k >= 0 && k < n && (arm(k).IsLack() || arm(k).IsCutOnBorder()); k += inward) {
      cut = cut || arm(k).IsCutOnBorder();
      if (k + inward >= 0 && k + inward < n) along += Distance(centre(k + inward), centre(k));
    }
    if (!cut || k < 0 || k >= n) continue;
    const Section& whole = trace.GetSection(static_cast<int>(k));
    if (!(along <= kSquareCutShare * (SideLength(whole, 0) + SideLength(whole, 1)))) continue;
    for (long j = s; j != k; j += inward) {
      if (!arm(j).IsCutOnBorder()) continue;
      arm(j).SetOnSharpEdge(true);
      arm(j).SetLack(true);
    }
  }
}

bool RvMakeFeature::MakeConnectionInfoAndVertexBlend(
    MhwReverseData& data, MhwMultiTriangle& mesh, const RvMakeTrace::CurvatureMap& curvature,
    const mhns::VertexWorkDataManager<int>& areaType, const std::set<long long>& borderVertices,
    const std::set<long long>& borderEdges, RvMakeTrace::SectionLabels& labels, RvMakeTrace::StepMap& /*steps*/,
    RvMakeTrace::TriangleFlags& /*traced*/, const RvMakeTrace::TriangleFlags& cylinderFlags,
    RvMakeTrace::AreaIndex& areaIndex, RvMakeTrace::AreaTable& areaTable, const std::vector<double>& tolerances) {
  return kLog.Guarded("RvMakeFeature::MakeConnectionInfoAndVertexBlend", false, [&] {
    const mhns::WalkMesh walkMesh(mesh, curvature, borderVertices, borderEdges);
    Stage stage{data,     mesh,   curvature,     areaType,  borderVertices, borderEdges,
                walkMesh, labels, cylinderFlags, areaIndex, areaTable,      tolerances};
    return st_Connect(stage);
  });
}

bool RvMakeTrace::MakeTrace(MhwReverseData& data, MhwMultiTriangle& mesh, const _YX_BODY* /*body*/,
                            const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                            SectionLabels& labels, TriangleFlags& traced, TriangleFlags& cylinderFlags,
                            AreaIndex& areaIndex, const mhns::VertexWorkDataManager<int>& areaType,
                            AreaTable& areaTable, std::set<long>& startVertices,
                            const std::vector<double>& tolerances) {
  return mhns::trace::RunTraceStage(data, mesh, curvature, labels, traced, cylinderFlags, areaIndex, areaType,
                                    areaTable, startVertices, tolerances,
                                    [&](const CurvatureMap& curvatureMap, const std::set<long long>& borderVertices,
                                        const std::set<long long>& borderEdges) {
                                      StepMap steps;
                                      return RvMakeFeature::MakeConnectionInfoAndVertexBlend(
                                          data, mesh, curvatureMap, areaType, borderVertices, borderEdges, labels,
                                          steps, traced, cylinderFlags, areaIndex, areaTable, tolerances);
                                    });
}
