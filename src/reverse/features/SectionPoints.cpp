// One cross-section of a fillet: its plane, both arms, its circle and the stretch of its profile that is the fillet.

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <numbers>
#include <vector>

#include "mh_polygon/MhSections.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhReport.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/TraceSteps.h"
#include "reverse/model/WalkMesh.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeTrace");

constexpr double kTiny = 1e-12;
/// Samples across a section, and across a section that closes into a ring.
constexpr int kSectionIntervals = 100;
constexpr int kRingIntervals = 400;
/// A profile trimmed at filed sections that still sweeps this many degrees keeps the arms as walked.
constexpr double kTrimmedSweepDegrees = 30.0;
/// The mean deviation from the fitted circle, relative to its radius, above which a section without a clear
/// stretch of fillet is dropped.
constexpr double kRoundDeviation = 0.01;
/// The mid-point candidate must have a normal this evenly between the terminal normals, as a difference of cosines.
constexpr double kMidPointLimit = 1.0;
constexpr double kNoCandidate = 1e12;
/// The share of the curvature threshold that the face beyond a rim must bend the other way for the rim to be moved
/// out towards it.
constexpr double kOppositeBendShare = 0.25;
/// The share of the curvature's reach by which such a rim may move out: the blur of the curvature over that reach
/// moves it by less, 0.07 to 0.38 of it on the lever's rounds. A second walk that ends farther out, or not beyond the
/// first, ran on to some other end, and the first walk stands.
constexpr double kRimShiftShare = 0.5;

/// A rim moved out towards the face beyond should have the face's curvature one reach past it, where the curvature
/// stage's fit takes in the face alone if the rim lies on the tangent line. Where a flat land lies between the fillet
/// and the face, the curvature read an arm's length past the first rim is the face's beyond the land, and one reach
/// past the moved rim a blend of land and face bends the same way by less, 0.59 to 0.85 of it at lands of a sixth to
/// a half of the fillet's radius: the rim ran out over the land, and the first walk stands. Such a blend bends the
/// other way from the fillet by at least kLandBendShare of the threshold and comes to less than kFaceLevelShare of the
/// face's curvature. Where the curvature one reach past is flat, as across the tops of the lever's bosses, whose
/// rounds need the moved rims to come out at their radius, the moved rim stands.
constexpr double kFaceLevelShare = 0.9;
constexpr double kLandBendShare = 0.1;

/// Whether the curvature one reach past a moved rim, `reach`, signed like the fillet's, is the blend of a land and a
/// face whose curvature, read farther on, is `beyond` (below 0), rather than that face's own.
bool RanOutOverLand(double reach, double beyond, double threshold) {
  return reach < -kLandBendShare * threshold && std::max(reach, -threshold) > kFaceLevelShare * beyond;
}

using PassedPoints = MhwReverseData::PassedPointsOnSection;

Vec3 PointOf(const std::deque<double>& points, std::size_t index) {
  return {points[3 * index], points[3 * index + 1], points[3 * index + 2]};
}

/// The largest |kmax| at the passed points of an arm up to its terminal, blended along each passed edge, from what
/// the arm's walk read at each of them.
bool LargestCurvatureOnArm(const RvMakeTrace::PassedCurvatures& curvatures, const PassedPoints& arm, bool& found,
                           double& largest) {
  for (long i = 0; i <= arm.GetTerminalIndex() && i < arm.GetPassedPointNum(); ++i) {
    if (i == curvatures.missing || i >= static_cast<long>(curvatures.values.size())) return kLog.Failed(nullptr);
    const double value = curvatures.values[static_cast<std::size_t>(i)];
    largest = found ? std::max(largest, value) : value;
    found = true;
  }
  return true;
}

/// The curvature across the section where the arm's walk ended past its terminal, where it bends the other way from
/// the fillet by at least kOppositeBendShare of the threshold and the walk went on past the terminal for at least
/// half the arm's length, so that it reads the face beyond rather than the fillet's own blur; at most the threshold
/// in size. @return that curvature, below 0, or 0.
double OppositeBendBeyond(const RvMakeTrace::PassedCurvatures& curvatures, double armLength, double threshold) {
  if (!(curvatures.beyond < -kOppositeBendShare * threshold) || curvatures.beyondDistance < armLength / 2) return 0.0;
  return std::max(curvatures.beyond, -threshold);
}

}  // namespace

bool RvMakeTrace::CalcPointsOnSection(const mhns::WalkMesh& walkMesh, const MhwReverseData& data,
                                      const mhns::VertexWorkDataManager<int>& areaType, const double* basePoint,
                                      const double* surfaceNormal, int baseTriangle, const double* thresholds,
                                      const double* givenMaxDir, double* sectionPoint, int& sectionTriangle,
                                      MhwPartition::CurvatureInfo& sectionCurvature, PassedPoints& arm0,
                                      PassedPoints& arm1, double& width, double& circleCurvature, double& circleRadius,
                                      const AreaIndex& areaIndex, const AreaTable& areaTable, double (*directions)[3],
                                      bool midPointMode, double* referenceDir, double& peakCurvature, bool fixedLength,
                                      const double* armLengths, bool givenPlane, double* givenPlaneNormal,
                                      bool recordTouches, bool& closedSection, double& closedLength, int& status) {
  const MhwMultiTriangle& mesh = walkMesh.mesh();
  const CurvatureMap& curvature = walkMesh.curvature();
  const std::set<long long>& borderVertices = walkMesh.borderVertices();
  const std::set<long long>& borderEdges = walkMesh.borderEdges();
  tbx::TbmTriangleSet* container = mesh.container();
  if (!container) return kLog.Failed(nullptr);
  const double zeroTolerance = data.GetZeroTol(), shift = data.GetShiftDist();
  status = 0;
  arm0.Clear();
  arm1.Clear();
  double k = 0.0;
  const bool quiet = !midPointMode && !fixedLength && !givenPlane;
  const auto dump = [&](bool write, const char* label, int red, int green, int blue) {
    if (write) mhns::trace::WriteTraceStopPoint(sectionPoint, red, green, blue, label, true);
  };

  // The section point on the mesh and its curvature.
  const bool lookup = midPointMode || !fixedLength || !givenPlane;
  if (lookup) {
    if (!GetValueOnNearestTri(mesh, data, curvature, borderVertices, borderEdges, basePoint, surfaceNormal,
                              baseTriangle, sectionPoint, sectionTriangle, k, sectionCurvature, &walkMesh)) {
      if (quiet) mhns::trace::WriteTraceStopPoint(basePoint, 128, 0, 255, "2_1", true);
      return false;
    }
  } else {
    Vec3::From(basePoint).CopyTo(sectionPoint);
    sectionTriangle = baseTriangle;
    k = 1.0;
  }

  // A weakly curved point passes only amid vertices of fillet areas, with a lower threshold.
  double threshold = thresholds[0];
  const bool weak = !fixedLength && std::abs(k) < threshold;
  if (weak) {
    const MhwTriangleP triangle = mesh.triangle(sectionTriangle);
    if (!triangle.IsValid()) return kLog.Failed(nullptr);
    int filletVertices = 0, plainVertices = 0;
    for (const MhwVertexP& corner : triangle.vertices()) {
      const auto type = areaType.Find(corner);
      if (!type) return kLog.Failed(nullptr);
      if (*type == 1) ++filletVertices;
      if (*type == 0) ++plainVertices;
    }
    if (filletVertices <= plainVertices) {
      dump(!midPointMode && !givenPlane, "2_2_1", 255, 0, 128);
      return false;
    }
    threshold = std::abs(k) / 2;
  }

  // The directions and the section plane.
  Vec3 maxDirection = lookup ? sectionCurvature.maxDirection() : Vec3::From(givenMaxDir);
  Vec3 reference = Vec3::From(referenceDir);
  if (!midPointMode) {
    if (Dot(maxDirection, reference) < 0.0) maxDirection = -maxDirection;
    maxDirection.CopyTo(referenceDir);
  }
  const Vec3 minDirection = lookup ? sectionCurvature.minDirection() : Cross(maxDirection, Vec3::From(surfaceNormal));
  Vec3 normal;
  if (!givenPlane) {
    normal = minDirection;
    // A plane normal without length gives no section in any mode.
    if (Length(normal) < zeroTolerance || Length(normal) == 0.0) return kLog.Failed(nullptr);
    normal /= Length(normal);
  } else {
    if (midPointMode) kLog.Assert(false);
    hxVecNrm(kTiny, givenPlaneNormal, givenPlaneNormal);
    normal = Vec3::From(givenPlaneNormal);
    maxDirection = Cross(Cross(normal, maxDirection), normal);
    hxVecNrm(kTiny, maxDirection.data(), maxDirection.data());
    if (Dot(maxDirection, reference) < 0.0) maxDirection = -maxDirection;
  }

  // Both arms, along the maximum-curvature direction and against it.
  width = 0.0;
  bool touchedFiled[2] = {false, false};
  // The curvature of the face beyond each rim where it bends the other way from the fillet, else 0.
  double beyondBends[2] = {0.0, 0.0};
  bool touchedOpposite[2] = {false, false};
  double touchLengths[2] = {0.0, 0.0};
  PassedPoints* arms[2] = {&arm0, &arm1};
  // Kept with the thread for their room.
  thread_local RvMakeTrace::PassedCurvatures curvatures[2];
  // Only an ordinary section of a clean scan walks an arm again (below).
  const bool mayWalkAgain = quiet && !data.IsNoisyScan();
  for (int a = 0; a < 2; ++a) {
    mhns::DisplacedPoints cache;
    int edge = -30001;
    double parameter = 0.0;
    Vec3 crossing{};
    const Vec3 direction = a == 0 ? maxDirection : -maxDirection;
    if (!mhns::g_FindCrossEdgeForRefDir(mesh, sectionPoint, normal.data(), sectionTriangle, direction.data(),
                                        zeroTolerance, shift, edge, parameter, crossing.data(), cache)) {
      dump(quiet, "2_3", 64, 0, 0);
      return kLog.Failed(nullptr);
    }
    double lengths[3] = {0.0, 0.0, 0.0};
    bool touched = false, opposite = false;
    double traceDirection[3] = {0.0, 0.0, 0.0};
    double closingDistance = 0.0;
    // What the walk sums up or may set, as it was before the arm, for a second walk of the same arm: the arm too,
    // whose flags for a sharp edge met and the sections touched a walk sets but does not clear.
    const PassedPoints armBefore = *arms[a];
    const Vec3 armDirection = Vec3::From(directions[1 + a]);
    const double peakBefore = peakCurvature;
    const bool closedBefore = closedSection;
    const auto walk = [&](double armThreshold) {
      *arms[a] = armBefore;
      std::fill(std::begin(lengths), std::end(lengths), 0.0);
      std::fill(std::begin(traceDirection), std::end(traceDirection), 0.0);
      touched = opposite = false;
      closingDistance = 0.0;
      armDirection.CopyTo(directions[1 + a]);
      peakCurvature = peakBefore;
      closedSection = closedBefore;
      return CalcOneMaxCurvaturePath(
          walkMesh, data, normal.data(), sectionPoint, k, sectionCurvature.GetMaxCurvature(), minDirection.data(),
          sectionTriangle, edge, parameter, crossing.data(), armThreshold, thresholds[1], lengths, touched, opposite,
          *arms[a], cache, areaIndex, areaTable, traceDirection, directions[1 + a], peakCurvature, midPointMode,
          fixedLength, armLengths[a], givenPlane, recordTouches, closedSection, closingDistance, curvatures[a]);
    };
    bool walked = walk(threshold);
    // The curvature stage's fit blurs the step from the fillet's curvature to that of the face beyond, so the walk's
    // threshold, half the fillet's curvature, lies at the tangent line beside a flat face but inside the fillet beside
    // one that bends the other way: 0.06 to 0.16 mm inside, at an edge of 0.6 mm, on the rounds of radius 3 between
    // the bosses and the arm of a lever, whose faces, made tangent to exact cylinders there, came out 2 to 6 % small.
    // Such an arm is walked again to half way between the two curvatures, and the profile below stops there too. On a
    // noisy scan one crossing beyond the rim does not tell the face's curvature, and the arms stay as walked.
    if (walked && mayWalkAgain && curvatures[a].weakEnd) {
      const double firstLength = lengths[0];
      const double beyond = OppositeBendBeyond(curvatures[a], lengths[0], threshold);
      if (beyond < 0.0) {
        walked = walk(threshold + beyond / 2);
        const double moved = lengths[0] - firstLength;
        if (walked && moved > 0.0 && moved <= kRimShiftShare * data.GetRadiusToCalcCurvature() &&
            !RanOutOverLand(curvatures[a].reach, beyond, threshold)) {
          const double further = OppositeBendBeyond(curvatures[a], lengths[0], threshold);
          beyondBends[a] = further < 0.0 ? further : beyond;
        } else if (walked) {
          walked = walk(threshold);
        }
      }
    }
    if (!walked) {
      dump(quiet, "2_4", 64, 32, 0);
      return kLog.Failed(nullptr);
    }
    if (!fixedLength) {
      touchedFiled[a] = touched;
      touchedOpposite[a] = opposite;
    }
    touchLengths[a] = lengths[2];
    if (weak && 2 * std::abs(k) < peakCurvature) {
      dump(quiet, "2_2_2", 255, 0, 255);
      return false;
    }
    for (int i = 0; i < 3; ++i) directions[0][i] += traceDirection[i];
    if (lengths[1] > lengths[0]) {
      width += lengths[1];
      double moved[3];
      bool reached = true;
      arms[a]->MoveTerminalPointByDistance(data, sectionPoint, sectionTriangle, lengths[1], moved, reached, areaIndex,
                                           areaTable, fixedLength && !givenPlane, &walkMesh);
    } else {
      width += lengths[0];
    }
    if (closedSection) closedLength = lengths[0] + closingDistance;
  }
  hxVecNrm(kTiny, directions[1], directions[1]);
  hxVecNrm(kTiny, directions[2], directions[2]);
  const bool hasTraceDirection = hxVecUnt(kTiny, directions[0], directions[0]) == 0;

  // The arms stay as they are until the profile below moves their terminals, and their lengths are read many times
  // before that.
  double walkedLengths[2] = {0.0, 0.0};
  if (hasTraceDirection && !fixedLength) {
    walkedLengths[0] = arm0.CalcTotalLength(sectionPoint);
    walkedLengths[1] = arm1.CalcTotalLength(sectionPoint);
  }

  // The profile as far as it lies off the filed sections that the arms ran into.
  bool trimmed = false;
  const bool bothFlags[2] = {touchedFiled[0] && touchedOpposite[0], touchedFiled[1] && touchedOpposite[1]};
  if (hasTraceDirection && !fixedLength && (bothFlags[0] || bothFlags[1])) {
    const double length0 = walkedLengths[0], length1 = walkedLengths[1];
    const double lengthsBoth[2] = {length0, length1};
    int cut[2] = {0, 0};
    for (int a = 0; a < 2; ++a) {
      if (!touchedFiled[a]) continue;
      const double share = kSectionIntervals * (lengthsBoth[a] - touchLengths[a]) / (length0 + length1);
      cut[a] = std::isfinite(share) && share > 0.0 ? static_cast<int>(std::min(share, 1e9)) : 0;
    }
    double angle = 0.0;
    std::deque<double> samples;
    bool complete = true;
    if (GetPointsArrayInSection(sectionPoint, kSectionIntervals, 0, arm0, arm1, walkedLengths, samples, complete) &&
        static_cast<std::size_t>(cut[0] + cut[1]) < samples.size() / 3) {
      samples.erase(samples.begin(), samples.begin() + 3 * cut[0]);
      samples.erase(samples.end() - 3 * cut[1], samples.end());
      Vec3 axis = normal;
      double radius = 0.0;
      if (mhns::trace::CalcSectionRadiusAndAngle(samples, axis.data(), &radius, &angle)) {
        if (radius > thresholds[3]) status = 4;
        if (angle < thresholds[2] / 2) {
          mhns::trace::WriteTraceStopPoint(sectionPoint, 128, 255, 0, "2_5", true);
          return false;
        }
      }
    }
    trimmed = angle <= kTrimmedSweepDegrees;
  }

  // The circle, the profile and the arm lengths it gives.
  if (hasTraceDirection && !fixedLength) {
    const int intervals = closedSection ? kRingIntervals : kSectionIntervals;
    const int extra = mhns::trace::kProfileExtraSamples;
    std::deque<double> extended, samples;
    bool complete = true;
    bool isExtended = false, usable = true;
    if (GetPointsArrayInSection(sectionPoint, intervals, extra, arm0, arm1, walkedLengths, extended, complete) &&
        complete) {
      if (extended.size() == 3 * static_cast<std::size_t>(intervals + 1 + 2 * extra)) {
        isExtended = true;
        samples.assign(extended.begin() + 3 * extra, extended.begin() + 3 * (extra + intervals + 1));
      } else {
        usable = false;
      }
    } else {
      complete = true;
      usable = GetPointsArrayInSection(sectionPoint, intervals, 0, arm0, arm1, walkedLengths, samples, complete);
    }
    std::vector<double> profile;
    if (usable) {
      Vec3 circleNormal = sectionCurvature.minDirection(), circleDirection = sectionCurvature.maxDirection();
      double radius = 0.0, deviation = 0.0;
      Vec3 centre;
      if (CalcCircularApproximation(samples, circleNormal.data(), circleDirection.data(), sectionPoint, radius,
                                    centre.data()) &&
          radius > kTiny) {
        double sum = 0.0;
        const std::size_t count = samples.size() / 3;
        for (std::size_t i = 0; i < count; ++i) sum += std::abs(radius - Distance(PointOf(samples, i), centre));
        deviation = sum / static_cast<double>(count) / radius;
        circleCurvature = 1.0 / radius;
        circleRadius = radius;
      }
      Vec3 profileNormal = normal;
      const bool haveProfile =
          isExtended ? mhns::trace::CalcSectionProfile(extended, profileNormal.data(), intervals, true, profile)
                     : samples.size() == 3 * static_cast<std::size_t>(intervals + 1) &&
                           mhns::trace::CalcSectionProfile(samples, profileNormal.data(), intervals, false, profile);
      if (haveProfile) {
        const double length0 = walkedLengths[0], length1 = walkedLengths[1];
        mhns::trace::ArmLengthResult result;
        if (!mhns::trace::RecalcSectionArmLength(container, borderEdges, sectionPoint, normal.data(), arm0, arm1,
                                                 length0, length1, touchedFiled, touchLengths, midPointMode, false,
                                                 givenPlane, trimmed, intervals, samples, profile, data.GetScanNoise(),
                                                 closedSection, circleRadius, status, result, beyondBends)) {
          return kLog.Failed("st_RecalcSectionArmLength");
        }
        double newLength0 = result.length0, newLength1 = result.length1;
        if (!result.ok) {
          if (deviation > kRoundDeviation) {
            dump(!midPointMode && !givenPlane, "2_7", 128, 128, 0);
            return false;
          }
          if (midPointMode) return false;
          if (trimmed) {
            dump(!givenPlane, "2_7", 128, 128, 0);
            return false;
          }
          newLength0 = length0;
          newLength1 = length1;
        }
        if (!result.faceTrimmed && circleRadius > kTiny &&
            (newLength0 + newLength1) / circleRadius < thresholds[2] * std::numbers::pi / 180.0) {
          newLength0 = length0;
          newLength1 = length1;
        }
        const double oldLengths[2] = {length0, length1}, newLengths[2] = {newLength0, newLength1};
        for (int a = 0; a < 2; ++a) {
          if (newLengths[a] > 0.0) {
            double moved[3];
            bool reached = true;
            arms[a]->MoveTerminalPointByDistance(data, sectionPoint, sectionTriangle, newLengths[a], moved, reached,
                                                 areaIndex, areaTable, false, &walkMesh);
          }
          width = std::max(0.0, width - (oldLengths[a] - newLengths[a]));
        }
        bool found = false;
        double largest = 0.0;
        for (int a = 0; a < 2; ++a) {
          if (!LargestCurvatureOnArm(curvatures[a], *arms[a], found, largest)) return false;
        }
        if (found && largest < peakCurvature) peakCurvature = largest;
      }
    }
  }

  // In mid-point mode the section point moves to where the surface turns half way between the terminal faces. The
  // normals and the two triangles beside each passed edge come from the flat copy, which holds them ready for the
  // many that every start section asks for.
  if (midPointMode) {
    Vec3 normal0, normal1;
    if (!walkMesh.normal(arm0.GetTerminalTriangle(), normal0.data()) ||
        !walkMesh.normal(arm1.GetTerminalTriangle(), normal1.data())) {
      return kLog.Failed(nullptr);
    }
    double best = kNoCandidate;
    long long candidate = -1;
    Vec3 candidatePoint;
    const auto consider = [&](const Vec3& candidateNormal, long long triangle, const auto& pointOf) {
      const double q = std::abs(Dot(candidateNormal, normal0) - Dot(candidateNormal, normal1));
      if (q >= best) return true;
      Vec3 point;
      if (!pointOf(point)) return false;
      best = q;
      candidate = triangle;
      candidatePoint = point;
      return true;
    };
    for (const PassedPoints* arm : arms) {
      for (const long long triangle : arm->GetPassedTriangleArray()) {
        Vec3 triangleNormal;
        if (!walkMesh.normal(triangle, triangleNormal.data())) return kLog.Failed(nullptr);
        const auto centre = [&](Vec3& point) { return mesh.triangle(triangle).GetCenter(point.data()); };
        if (!consider(triangleNormal, triangle, centre)) return kLog.Failed(nullptr);
      }
    }
    std::vector<MhwTriangleP> beside;
    for (const PassedPoints* arm : arms) {
      for (long i = 0; i <= arm->GetTerminalIndex() && i < arm->GetPassedPointNum(); ++i) {
        int edgeIndex = -1;
        arm->GetPassedEdge(i, edgeIndex);
        const MhwEdgeP edge = mesh.edge(edgeIndex);
        // The edge's first two triangles, of exactly two; an edge that the copy lacks is read from the container.
        std::array<long long, 2> pair{-1, -1};
        if (const mhns::WalkMesh::Edge* record = walkMesh.edge(edgeIndex)) {
          if (record->triangles[1] < 0 || walkMesh.crowdedEdge(edgeIndex)) continue;
          pair = {record->triangles[0], record->triangles[1]};
        } else {
          if (!edge.GetAllTriangle(beside)) return kLog.Failed(nullptr);
          if (beside.size() != 2) continue;
          pair = {beside[0].index(), beside[1].index()};
        }
        Vec3 first, second;
        if (!walkMesh.normal(pair[0], first.data()) || !walkMesh.normal(pair[1], second.data())) {
          return kLog.Failed(nullptr);
        }
        Vec3 edgeNormal = first + second;
        if (hxVecUnt(kTiny, edgeNormal.data(), edgeNormal.data()) != 0) continue;
        if (!consider(edgeNormal, pair[0], [&](Vec3& point) {
              if (!edge.IsValid()) return false;
              point = edge.centre();
              return true;
            })) {
          return kLog.Failed(nullptr);
        }
      }
    }
    if (candidate < 0 || best > kMidPointLimit) return false;
    if (!GetValueOnNearestTri(mesh, data, curvature, borderVertices, borderEdges, candidatePoint.data(), surfaceNormal,
                              static_cast<int>(candidate), sectionPoint, sectionTriangle, k, sectionCurvature,
                              &walkMesh)) {
      candidatePoint.CopyTo(sectionPoint);
      sectionTriangle = static_cast<int>(candidate);
    }
  }
  return true;
}
