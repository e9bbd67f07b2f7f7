// Following a fillet from a start vertex in one direction, one section every trace step.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhSimplex.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPolygonPoint.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/TraceSteps.h"
#include "reverse/model/WalkMesh.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeTrace");

constexpr double kTiny = 1e-12;
/// More net disturbed steps than this cut the run back to before them.
constexpr int kMaxDisturbed = 10;
/// |cos| between section planes above which they run along each other (about 20 degrees).
constexpr double kParallelCos = 0.9397;
/// |cos| between the along-fillet directions of the two arms below which the section is skew (about 30 degrees).
constexpr double kArmAgreementCos = 0.866;
/// |cos| of a step with the across direction above which the trace runs across its fillet.
constexpr double kSidewaysCos = 0.5;
/// The start section must have the start point within its middle 80 %.
constexpr double kStartShare = 0.1;
/// Steps of one run at most.
constexpr long kMaxSteps = 10000;
static_assert(kMaxSteps < std::numeric_limits<std::int32_t>::max(), "the table of steps keeps them in 32 bits");
/// A curvature this weak keeps the threshold of the step before.
constexpr double kWeakPeak = 1e-5;
/// The arc of 100 degrees, in radians.
constexpr double kHundredDegrees = 1.7453292519943295;
/// The re-centring moves a centre only when it lies outside this middle share of its section.
constexpr double kCentredLow = 0.2, kCentredHigh = 0.8;

using Section = MhwReverseData::Section;
using PassedPoints = MhwReverseData::PassedPointsOnSection;
using mhns::trace::FirstPointOf;

MhwPolygonPoint MeshPointOn(const MhwMultiTriangle& mesh, long long triangle, const Vec3& point) {
  const MhSimplex simplex(mesh.triangle(triangle));
  double parameters[2] = {0.0, 0.0};
  simplex.CalcPointParam(kKernelTolerances.data(), point.data(), parameters);
  return {simplex, parameters[0], parameters[1], point};
}

/// Whether the step `k` of this run lies more than `limit` steps from an earlier visit of a triangle, given the first
/// and the last step that passed it.
bool PassedLongAgo(const RvMakeTrace::StepMap::Steps& visit, bool forward, long k, long limit) {
  return forward ? k - visit.first > limit : visit.second + k + 1 > limit;
}

/// The fewest steps that StepLimit gives for any length.
constexpr long kLeastStepLimit = 10;

/// The vertices seen since a count started, to count each once among the many repeats of the corners along a
/// section: a vertex's mark is the number of the count that saw it last, so that a count starts without clearing the
/// table. Indexed by the container's indices; one table for each thread. A byte a vertex keeps the table in the caches
/// beside those that the count reads with it, at the price of clearing it once every 255 counts.
class SeenVertices {
 public:
  void Start() {
    if (++m_count == 0) {
      std::fill(m_marks.begin(), m_marks.end(), std::uint8_t{0});
      m_count = 1;
    }
  }
  /// Whether the vertex of a live triangle is seen for the first time since Start.
  bool FirstSight(long long vertex) {
    const auto at = static_cast<std::size_t>(vertex);
    if (at >= m_marks.size()) m_marks.resize(std::max(at + 1, 2 * m_marks.size()), std::uint8_t{0});
    if (m_marks[at] == m_count) return false;
    m_marks[at] = m_count;
    return true;
  }

 private:
  std::vector<std::uint8_t> m_marks;
  std::uint8_t m_count = 0;
};

long StepLimit(double length, double step) {
  const double steps = 2.0 * length / step;
  return std::max(kLeastStepLimit, std::isfinite(steps) ? static_cast<long>(std::min(steps, 1e9)) : kLeastStepLimit);
}

/// PassedLongAgo with the limit that StepLimit gives for `length`, which is read only where the visit lies farther
/// back than the least limit: nearer visits are recent for any length, and most visits are of the steps just before.
template <class Length>
bool PassedLongAgoFor(const RvMakeTrace::StepMap::Steps& visit, bool forward, long k, Length&& length, double step) {
  return PassedLongAgo(visit, forward, k, kLeastStepLimit) &&
         PassedLongAgo(visit, forward, k, StepLimit(length(), step));
}

}  // namespace

bool RvMakeTrace::TraceOneSectionOneDir(const MhwReverseData& data, const mhns::WalkMesh& walkMesh,
                                        const mhns::VertexWorkDataManager<int>& areaType, long startVertex,
                                        bool forward, std::vector<Section>& sections, long /*unused*/,
                                        const std::vector<double>& tolerances, double& width, bool& closedSection,
                                        bool& convex, StepMap& steps, const TriangleFlags& traced,
                                        const SectionLabels& labels, const AreaIndex& areaIndex,
                                        const AreaTable& areaTable, mhns::trace::FirstSections& firstSections) {
  if (tolerances.size() < kToleranceCount) return kLog.Failed(nullptr);
  const MhwMultiTriangle& mesh = walkMesh.mesh();
  const CurvatureMap& curvature = walkMesh.curvature();
  const std::set<long long>& borderVertices = walkMesh.borderVertices();
  const std::set<long long>& borderEdges = walkMesh.borderEdges();
  const double minCurvature = tolerances[1], directionLimit = tolerances[2];
  const double previousWeightLimit = tolerances[5], firstWeightLimit = tolerances[6];
  const double maxRadius = tolerances[11], minAngle = tolerances[12];
  const double zeroTolerance = data.GetZeroTol(), step = data.GetTraceStep();
  tbx::TbmTriangleSet* container = mesh.container();
  if (!container) return kLog.Failed(nullptr);
  const MhwVertexP start = mesh.vertex(startVertex);
  if (!start.IsValid()) return kLog.Failed(nullptr);
  Vec3 base = start.point();
  const auto startRecord = curvature.find(startVertex);
  if (startRecord == curvature.end()) return kLog.Failed(nullptr);
  Vec3 surfaceNormal = Cross(startRecord->second.maxDirection(), startRecord->second.minDirection());
  if (hxVecUnt(zeroTolerance, surfaceNormal.data(), surfaceNormal.data()) != 0) return kLog.Failed(nullptr);
  Vec3 across = startRecord->second.maxDirection();
  Vec3 orientation = startRecord->second.minDirection();
  const auto fan = start.triangles().ToVector();
  if (fan.empty()) return true;
  long long baseTriangle = fan.front().index();
  width = 0.0;
  MhwPolygonPoint previousCentre = MeshPointOn(mesh, baseTriangle, base);

  const auto stop = [&](const Vec3& point, int red, int green, int blue, const char* label, bool toAll) {
    mhns::trace::WriteTraceStopPoint(point.data(), red, green, blue, label, toAll);
    return true;
  };
  const double zero3[3] = {0.0, 0.0, 0.0};
  double zeroPlane[3] = {0.0, 0.0, 0.0};

  // The start section, at the middle of the fillet's arc.
  double threshold = minCurvature;
  if (!forward && firstSections.start) {
    const mhns::DebugFileOpen movedFile("TraceStartPointMoved.txt");
    const mhns::trace::FirstSections::Start& kept = *firstSections.start;
    movedFile.Print("%lf, %lf, %lf\n", kept.base.x, kept.base.y, kept.base.z);
    base = kept.base;
    baseTriangle = kept.triangle;
    threshold = kept.threshold;
    across = kept.across;
  } else {
    const double thresholds[4] = {minCurvature, directionLimit, minAngle, maxRadius};
    double moved[3];
    int movedTriangle = -30001;
    MhwPartition::CurvatureInfo record;
    PassedPoints arm0, arm1;
    double stepWidth = 0.0, circleCurvature = 0.0, circleRadius = 0.0, peak = 0.0, closedLength = 0.0;
    double directions[3][3] = {};
    const double armLengths[2] = {0.0, 0.0};
    bool closed = false;
    int status = 0;
    if (!CalcPointsOnSection(walkMesh, data, areaType, base.data(), surfaceNormal.data(),
                             static_cast<int>(baseTriangle), thresholds, zero3, moved, movedTriangle, record, arm0,
                             arm1, stepWidth, circleCurvature, circleRadius, areaIndex, areaTable, directions, true,
                             across.data(), peak, false, armLengths, false, zeroPlane, false, closed, closedLength,
                             status)) {
      return stop(base, 0, 0, 0, "1_1", false);
    }
    const mhns::DebugFileOpen movedFile("TraceStartPointMoved.txt");
    movedFile.Print("%lf, %lf, %lf\n", moved[0], moved[1], moved[2]);
    base = Vec3::From(moved);
    baseTriangle = movedTriangle;
    threshold = peak / 2;
    const Vec3 first0 = FirstPointOf(arm0), first1 = FirstPointOf(arm1);
    across = Distance(first0, first1) > kTiny ? first0 - first1 : arm0.terminalPoint() - base;
    if (forward) firstSections.start = {base, baseTriangle, threshold, across};
  }

  double previousLengths[2] = {0.0, 0.0};
  double firstRatio = 0.5, previousRatio = 0.5;
  int disturbed = 0, disturbedRun = 0;
  Vec3 travel{}, previousTravel{};
  for (long k = 0;; ++k) {
    // On a fine mesh one trace can run for minutes.
    if (mhns::Cancelled() || mhns::trace::GivenUp()) return false;
    const double thresholds[4] = {threshold, directionLimit, minAngle, maxRadius};
    Vec3 centre;
    int centreTriangle = -30001;
    MhwPartition::CurvatureInfo record;
    Section section;
    PassedPoints side0, side1;
    double stepWidth = 0.0, circleCurvature = 0.0, radius = 0.0, peak = 0.0, closedLength = 0.0;
    double directions[3][3] = {};
    bool closed = false;
    int status = 0;
    if (k == 0 && !forward && firstSections.first) {
      const mhns::trace::FirstSections::First& kept = *firstSections.first;
      centre = kept.centre;
      centreTriangle = kept.triangle;
      record = kept.record;
      side0 = kept.side0;
      side1 = kept.side1;
      stepWidth = kept.stepWidth;
      circleCurvature = kept.circleCurvature;
      radius = kept.radius;
      peak = kept.peak;
      closedLength = kept.closedLength;
      std::copy(&kept.directions[0][0], &kept.directions[0][0] + 9, &directions[0][0]);
      closed = kept.closed;
      status = kept.status;
      across = kept.across;
    } else {
      if (!CalcPointsOnSection(walkMesh, data, areaType, base.data(), surfaceNormal.data(),
                               static_cast<int>(baseTriangle), thresholds, zero3, centre.data(), centreTriangle, record,
                               side0, side1, stepWidth, circleCurvature, radius, areaIndex, areaTable, directions,
                               false, across.data(), peak, false, previousLengths, false, zeroPlane, false, closed,
                               closedLength, status)) {
        return stop(base, 0, 0, 0, "2", false);
      }
      if (k == 0 && forward) {
        firstSections.first = {centre, centreTriangle, record,       side0, side1,  stepWidth, circleCurvature,
                               radius, peak,           closedLength, {},    closed, status,    across};
        std::copy(&directions[0][0], &directions[0][0] + 9, &firstSections.first->directions[0][0]);
      }
    }

    // No step across a sharp edge between two centres. A point of the path between them is on one only where the
    // judge marks its edge or vertex, and the copy was made of every such mark, so a mesh without marks, such as a
    // ring, is spared the walk.
    const MhwPolygonPoint centrePoint = MeshPointOn(mesh, centreTriangle, centre);
    if (!borderEdges.empty() || !borderVertices.empty()) {
      const MhwPolygonPoint ends[2] = {previousCentre, centrePoint};
      bool found = false;
      MhwPolyline path;
      if (const long code =
              mhns::g_ConnectTwoPointsOnPolygonByPlannerPath2(kKernelTolerances.data(), container, ends, found, path)) {
        kLog.WarningWith(code, "g_ConnectTwoPointsOnPolygonByPlannerPath2");
      } else if (found) {
        for (std::size_t i = 0; i < path.size(); ++i) {
          if (path[i].OnSharpEdge(data.GetJudgeEdgeBorder())) return true;
        }
      }
    }
    // The arms stay as they are from here on, and so do their lengths.
    const double length0 = side0.CalcTotalLength(centre.data()), length1 = side1.CalcTotalLength(centre.data());
    const double sectionWidth = length1 + length0;
    bool isDisturbed = status != 0;

    // Sections over a stretch of corners, wider than their circle allows. Only a section wider than either arc can be
    // disturbed so, whatever the counts, so only such a one has its corners counted; one wider than the smaller arc
    // alone only with two corners of its centre triangle in corner areas, which are counted first.
    const bool overHalfTurn = sectionWidth > radius * std::numbers::pi;
    const bool overHundredDegrees = sectionWidth > radius * kHundredDegrees;
    if (status == 0 && !closed && (overHalfTurn || overHundredDegrees)) {
      // The kinds of the areas come from the copy's table where it has one.
      const bool flatKinds = walkMesh.hasAreaKinds();
      const auto kindOf = [&](long long vertex) {
        using Kind = mhns::WalkMesh::AreaKind;
        if (flatKinds) return walkMesh.areaKind(vertex);
        const auto type = areaType.Find(vertex);
        return !type ? Kind::kNone : *type == 3 ? Kind::kCorner : Kind::kOther;
      };
      int centreCorners = 0;
      const MhwTriangleP centreHandle = mesh.triangle(centreTriangle);
      if (centreHandle.IsValid()) {
        for (const MhwVertexP& corner : centreHandle.vertices()) {
          const mhns::WalkMesh::AreaKind kind = kindOf(corner.index());
          if (kind == mhns::WalkMesh::AreaKind::kNone) {
            kLog.Failed(nullptr);
            continue;
          }
          if (kind == mhns::WalkMesh::AreaKind::kCorner) ++centreCorners;
        }
      } else {
        // Without the centre triangle's corners none of them counts.
        kLog.Failed(nullptr);
      }
      if (overHalfTurn || centreCorners >= 2) {
        // Each vertex counts once, when it is first seen. An arm lists most triangles twice in a row and shares two
        // corners with the triangle before, so those repeats are left out as they come.
        thread_local SeenVertices threadSeen;
        SeenVertices& seen = threadSeen;
        seen.Start();
        int cornerCount = 0, otherCount = 0;
        const auto count = [&](long long vertex) {
          switch (kindOf(vertex)) {
            case mhns::WalkMesh::AreaKind::kNone: kLog.Failed(nullptr); return;
            case mhns::WalkMesh::AreaKind::kCorner: ++cornerCount; return;
            case mhns::WalkMesh::AreaKind::kOther: ++otherCount; return;
          }
        };
        for (const PassedPoints* side : {&side0, &side1}) {
          const auto& passed = side->GetPassedTriangleArray();
          std::array<long long, 3> before{-1, -1, -1};
          for (std::size_t i = 0; i + 1 < passed.size(); ++i) {
            if (passed[i] == -30001) continue;
            const MhwTriangleP triangle = mesh.triangle(passed[i]);
            if (!triangle.IsValid()) {
              kLog.Failed(nullptr);
              continue;
            }
            const auto [a, b, c] = triangle.vertices();
            const std::array<long long, 3> corners{a.index(), b.index(), c.index()};
            for (const long long corner : corners) {
              if (std::find(before.begin(), before.end(), corner) == before.end() && seen.FirstSight(corner)) {
                count(corner);
              }
            }
            before = corners;
          }
        }
        if (cornerCount > 2 * otherCount &&
            (overHalfTurn || (overHundredDegrees && cornerCount >= 10 && centreCorners >= 2))) {
          isDisturbed = true;
        }
      }
    }
    if (isDisturbed) {
      if (++disturbed > kMaxDisturbed) {
        if (static_cast<long>(sections.size()) >= disturbedRun) {
          sections.resize(sections.size() - disturbedRun);
          if (!sections.empty()) {
            Vec3 last = sections.back().centre();
            stop(last, 0, 255, 255, "11", true);
          }
        } else {
          kLog.Failed(nullptr);
          sections.clear();
        }
        return true;
      }
    } else if ((disturbed -= 2) <= 0) {
      disturbed = disturbedRun = 0;
    }
    if (disturbed > 0) ++disturbedRun;

    // The same kind of section as the first.
    if (k == 0 && forward) {
      closedSection = closed;
      convex = record.GetMaxCurvature() > 0.0;
    } else {
      if (closed != closedSection) return stop(centre, 255, 255, 0, "12", true);
      if ((record.GetMaxCurvature() > 0.0 && !convex) || (record.GetMaxCurvature() < 0.0 && convex)) {
        return stop(centre, 0, 128, 64, "10", true);
      }
    }
    if (peak > kWeakPeak) threshold = peak / 2;
    if (radius > kTiny && threshold > 1.0 / radius) threshold = 1.0 / radius;

    // Running into a parallel trace that turns away.
    if (side0.IsTouchParallelTrace() || side1.IsTouchParallelTrace()) {
      const double ratio = data.GetRadiusToCalcCurvature() / step;
      const long q = std::max(1L, std::isfinite(ratio) ? static_cast<long>(std::min(ratio, 1e9)) : 1L);
      if (static_cast<long>(sections.size()) > q) {
        Vec3 reference;
        sections[sections.size() - q].GetPlaneNormal(reference.data());
        if (std::abs(Dot(record.minDirection(), reference)) < kParallelCos) {
          for (long removed = 0; removed < q - 1 && !sections.empty(); ++removed) {
            Vec3 last;
            sections.back().GetPlaneNormal(last.data());
            if (std::abs(Dot(last, reference)) >= kParallelCos) break;
            sections.pop_back();
          }
          return stop(centre, 0, 255, 0, "0", true);
        }
      }
    }
    if (Dot(Vec3::From(directions[1]), Vec3::From(directions[2])) < kArmAgreementCos) {
      return stop(centre, 0, 128, 0, "3", true);
    }
    if (radius > kTiny && sectionWidth / radius < (minAngle / 2) * std::numbers::pi / 180.0) {
      stop(centre, 255, 0, 0, "4", true);
      const mhns::DebugFileOpen info("Trace_Stop_4_AngleInfo.txt");
      info.Print("(%lf, %lf, %lf)\n", centre.x, centre.y, centre.z);
      info.Print("dWidth = %lf, dRadius = %lf, dAngle(degree) = %lf\n\n", sectionWidth, radius,
                 sectionWidth / radius * 180.0 / std::numbers::pi);
      return true;
    }
    width += stepWidth;
    Vec3 traceDirection = Vec3::From(directions[0]);
    if (Dot(traceDirection, orientation) < 0.0) traceDirection = -traceDirection;
    orientation = traceDirection;
    if (side0.GetTerminalIndex() < 0 && side1.GetTerminalIndex() < 0) return stop(centre, 128, 0, 0, "5", true);
    Vec3 sectionAcross = Cross(traceDirection, Cross(record.maxDirection(), traceDirection));
    hxVecNrm(kTiny, sectionAcross.data(), sectionAcross.data());
    if (Dot(sectionAcross, record.maxDirection()) < 0.0) sectionAcross = -sectionAcross;
    travel = traceDirection;

    // The section as it will be filed.
    section.SetCenter(centre.data());
    section.SetAngle(radius > kTiny ? sectionWidth / radius * 180.0 / std::numbers::pi : 0.0);
    section.SetCurvature(circleCurvature);
    section.SetRadius(radius);
    section.SetCenterTri(centreTriangle);
    if (closedSection) section.SetLengthRound(closedLength);
    const Vec3 planeNormal = record.minDirection();
    section.SetPlaneNormal(planeNormal.data());
    previousLengths[0] = length0;
    previousLengths[1] = length1;
    double ratio = length0 + length1 > zeroTolerance ? length0 / (length0 + length1) : 0.5;

    const Vec3 terminal0 = side0.terminalPoint(), terminal1 = side1.terminalPoint();
    if (!sections.empty()) {
      Vec3 last = sections.back().centre();
      const Vec3 advance = centre - last;
      if (Length(advance) > zeroTolerance && std::abs(Dot(advance / Length(advance), sectionAcross)) > kSidewaysCos) {
        return stop(centre, 0, 255, 128, "6", true);
      }
      if (!closedSection) {
        const Vec3 q0 = sections.back().GetPassedPoints(0).terminalPoint(),
                   q1 = sections.back().GetPassedPoints(1).terminalPoint();
        if (Distance(terminal0, q0) + Distance(terminal1, q1) > Distance(terminal0, q1) + Distance(terminal1, q0) &&
            Dot(q0 - q1, terminal0 - terminal1) < 0.0) {
          kLog.Info("Invalid Ascend-Descend Terminal");
          return stop(centre, 0, 0, 0, "7", true);
        }
      }
    }
    if (k == 0) {
      const double u0 = Distance(base, terminal0), u1 = Distance(base, terminal1);
      const double share = u0 / (u0 + u1);
      if (share > 1.0 - kStartShare || share < kStartShare) return stop(centre, 0, 0, 0, "1_2", false);
    }
    section.SetPassedPoints(0, std::move(side0));
    section.SetPassedPoints(1, std::move(side1));
    section.SetMinCurvatureDir(traceDirection.data());
    section.SetPassedTriangle();

    // Triangles that this run or a filed trace passed long ago.
    bool touchesFiled = false;
    const double sideLengths[2] = {length0, length1};
    int sideIndex = 0;
    for (const PassedPoints* side : {&section.GetPassedPoints(0), &section.GetPassedPoints(1)}) {
      for (const long long triangle : side->GetPassedTriangleArray()) {
        if (traced.Has(triangle)) {
          touchesFiled = true;
          continue;
        }
        const auto visit = steps.find(triangle);
        if (!visit) continue;
        const auto length = [&] { return std::max(sideLengths[sideIndex], walkMesh.perimeter(triangle)); };
        if (PassedLongAgoFor(*visit, forward, k, length, step)) return stop(centre, 0, 128, 255, "8_1", true);
      }
      ++sideIndex;
    }
    if (closedSection && touchesFiled) return true;
    sections.push_back(std::move(section));
    // The arms, now with the section.
    const PassedPoints& arm0 = sections.back().GetPassedPoints(0);
    const PassedPoints& arm1 = sections.back().GetPassedPoints(1);

    // The centre triangle: on a filed trace only where that trace runs alongside beyond this section's rim.
    if (traced.Has(centreTriangle)) {
      const auto label = labels.Find(centreTriangle);
      if (!label) return stop(centre, 0, 0, 255, "8_2", true);
      const long otherTrace = (*label)[0], otherSection = (*label)[1];
      const auto& traces = data.GetTraceArray();
      if (otherTrace < 0 || otherTrace >= static_cast<long>(traces.size())) return !kLog.Failed(nullptr);
      if (traces[otherTrace].IsConvex() == convex) return stop(centre, 0, 0, 255, "8_2", true);
      if (otherSection < 0 || otherSection >= traces[otherTrace].GetSectionNum()) return !kLog.Failed(nullptr);
      const Section& other = traces[otherTrace].GetSection(static_cast<int>(otherSection));
      Vec3 otherNormal;
      other.GetPlaneNormal(otherNormal.data());
      if (std::abs(Dot(otherNormal, record.minDirection())) <= kParallelCos)
        return stop(centre, 0, 0, 255, "8_2", true);
      const Vec3 other0 = other.GetPassedPoints(0).terminalPoint(), other1 = other.GetPassedPoints(1).terminalPoint();
      const Vec3 nearer = Distance(other0, centre) < Distance(other1, centre) ? other0 : other1;
      const Vec3 own = Dot(terminal0 - centre, nearer - centre) > 0.0 ? terminal0 : terminal1;
      Vec3 triangleNormal;
      if (!mesh.triangle(centreTriangle).CalcNormal(triangleNormal.data())) return !kLog.Failed(nullptr);
      Vec3 check = Cross(triangleNormal, otherNormal);
      if (hxVecUnt(kTiny, check.data(), check.data()) != 0) return !kLog.Failed(nullptr);
      if (!(std::abs(Dot(check, nearer - centre)) > Distance(centre, own))) return stop(centre, 0, 0, 255, "8_2", true);
    } else if (const auto visit = steps.find(centreTriangle)) {
      const auto length = [&] { return walkMesh.perimeter(centreTriangle); };
      if (PassedLongAgoFor(*visit, forward, k, length, step)) return stop(centre, 0, 0, 255, "8_2", true);
    }
    steps.Add(sections.back(), forward ? k : -1 - k);

    // The way on along the fillet.
    Vec3 triangleNormal;
    if (!mesh.triangle(centreTriangle).CalcNormal(triangleNormal.data())) return kLog.Failed(nullptr);
    if (k == 0) {
      Vec3 first0 = FirstPointOf(arm0), first1 = FirstPointOf(arm1);
      if (Distance(first0, first1) <= kTiny) {
        const auto fallback = [](const PassedPoints& side) {
          Vec3 point;
          if (side.GetTerminalIndex() < 0) {
            side.GetTerminalPoint(point.data());
          } else {
            side.GetPassedPoint(0, point.data());
          }
          return point;
        };
        first0 = fallback(arm0);
        first1 = fallback(arm1);
      }
      const double turn = Dot(Cross(travel, first0 - first1), triangleNormal);
      if ((forward && turn < 0.0) || (!forward && turn > 0.0)) travel = -travel;
    } else {
      if (Dot(travel, previousTravel) < 0.0) travel = -travel;
      const double turn = Dot(Cross(travel, across), triangleNormal);
      if ((forward && turn < 0.0) || (!forward && turn > 0.0)) return stop(centre, 64, 64, 64, "9", true);
    }

    // Re-centring between the rims, then a predictor-corrector step along the minimum-curvature direction.
    Vec3 nextCentre = centre;
    if (k == 0) {
      firstRatio = previousRatio = ratio;
    } else {
      const double t = std::clamp(0.5 * step / (length0 + length1), 0.0, 1.0);
      const bool onRim = arm0.IsOnBoundary() || arm0.IsOnSharpEdge() || arm1.IsOnBoundary() || arm1.IsOnSharpEdge();
      if ((ratio < kCentredLow || ratio > kCentredHigh) && !onRim) {
        const double previousWeight = std::min(t, previousWeightLimit), firstWeight = std::min(t, firstWeightLimit);
        const double newRatio = std::clamp(
            previousWeight * previousRatio + firstWeight * firstRatio + (1.0 - previousWeight - firstWeight) * ratio,
            0.0, 1.0);
        Vec3 point;
        if (sections.back().GetPointByParameter(data, newRatio, point.data(), areaIndex, areaTable)) {
          nextCentre = point;
          ratio = newRatio;
        }
      }
      previousRatio = ratio;
    }
    {
      const Vec3 predicted = centre + step * travel;
      Vec3 hit;
      int hitTriangle = -30001;
      double kmax = 0.0;
      MhwPartition::CurvatureInfo predictedRecord;
      if (GetValueOnNearestTri(mesh, data, curvature, borderVertices, borderEdges, predicted.data(),
                               surfaceNormal.data(), centreTriangle, hit.data(), hitTriangle, kmax, predictedRecord,
                               &walkMesh)) {
        Vec3 minimum = predictedRecord.minDirection();
        if (Dot(minimum, travel) < 0.0) minimum = -minimum;
        travel += minimum;
        hxVecNrm(kTiny, travel.data(), travel.data());
      }
    }
    base = nextCentre + step * travel;
    if (k + 1 > kMaxSteps) return true;
    previousCentre = centrePoint;
    baseTriangle = centreTriangle;
    previousTravel = travel;
    surfaceNormal = Cross(record.maxDirection(), record.minDirection());
    if (hxVecUnt(zeroTolerance, surfaceNormal.data(), surfaceNormal.data()) != 0) return !kLog.Failed(nullptr);
  }
}
