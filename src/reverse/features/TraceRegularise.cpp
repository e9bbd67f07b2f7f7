// One whole trace from a start vertex: both directions joined, then smoothed as a whole.

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/InterquartileMean.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/SortUnique.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/TraceSteps.h"
#include "reverse/model/WalkMesh.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeTrace");

constexpr double kTiny = 1e-12;
/// Neighbours on each side of a section whose curvatures are sorted for the smoothing, and whose directions summed.
constexpr int kCurvatureReach = 4;
constexpr int kDirectionReach = 2;
/// Sections to each side that a window takes in without a test, and at most.
constexpr long kMinWindow = 10, kMaxWindow = 50;
/// Two sections are alike when their curvatures differ by less than this ratio and their axes by about 30 degrees.
constexpr double kSimilarCurvature = 0.8;
constexpr double kSimilarAxisCos = 0.866;
/// Passes of the robust and of the moving-average smoothing of the arm lengths.
constexpr int kRobustPasses = 2, kAveragePasses = 5;
constexpr long kMinAverageReach = 5;
constexpr std::size_t kMinSectionsToAverage = 10;
/// A side that ends on a border this much short of its length lacks part of the fillet.
constexpr double kLackShare = 0.9;
/// |cos| of the last step with the border above which a slightly short side ran along the border.
constexpr double kAlongBorderCos = 0.7071;
constexpr int kProfileIntervals = 100;
/// Pairs of sections that a thread takes at a time for the triangles swept between them: a pair walks the mesh along
/// its sides and floods between them, so a few make enough work for a turn.
constexpr std::size_t kSweptPairsPerChunk = 4;

using Section = MhwReverseData::Section;
using PassedPoints = MhwReverseData::PassedPointsOnSection;
using mhns::trace::FirstPointOf;

/// Drops the last sections of a run while a terminal moves against the advance of the centre.
void TrimFoldedTail(std::vector<Section>& sections) {
  while (sections.size() > 1) {
    const Section& last = sections[sections.size() - 1];
    const Section& before = sections[sections.size() - 2];
    const Vec3 advance = last.centre() - before.centre();
    if (Dot(advance, last.terminalPoint(0) - before.terminalPoint(0)) < 0.0 ||
        Dot(advance, last.terminalPoint(1) - before.terminalPoint(1)) < 0.0) {
      sections.pop_back();
    } else {
      break;
    }
  }
}

bool AreAlike(const Section& a, const Section& b) {
  const double ka = std::abs(a.GetCurvature()), kb = std::abs(b.GetCurvature());
  if (ka < kTiny || kb < kTiny || ka / kb < kSimilarCurvature || kb / ka < kSimilarCurvature) return false;
  Vec3 da, db;
  a.GetMinCurvatureDir(da.data());
  b.GetMinCurvatureDir(db.data());
  return std::abs(Dot(da, db)) >= kSimilarAxisCos;
}

}  // namespace

namespace mhns::trace {

void AverageArmLengths(std::vector<double>& lengths, long reach, int passes, bool stopAtSteps) {
  const long count = static_cast<long>(lengths.size());
  // The sections that each one averages over, fixed by the lengths as given.
  std::vector<std::pair<long, long>> spans(lengths.size());
  for (long i = 0; i < count; ++i) {
    const auto alike = [&](long j) {
      return !stopAtSteps || std::abs(lengths[j] - lengths[i]) <= kArmStepShare * std::abs(lengths[i]);
    };
    long first = std::max(0L, i - reach + 1), last = std::min(count - 1, i + reach - 1);
    for (long j = i - 1; j >= first; --j) {
      if (!alike(j)) first = j + 1;
    }
    for (long j = i + 1; j <= last; ++j) {
      if (!alike(j)) last = j - 1;
    }
    spans[i] = {first, last};
  }
  for (int pass = 0; pass < passes; ++pass) {
    std::vector<double> next(lengths.size());
    for (long i = 0; i < count; ++i) {
      double sum = 0.0;
      int terms = 0;
      for (long k = 0; k < reach; ++k) {
        if (i - k >= spans[i].first) {
          sum += lengths[i - k];
          ++terms;
        }
        if (i + k <= spans[i].second) {
          sum += lengths[i + k];
          ++terms;
        }
      }
      next[i] = (sum + lengths[i]) / (terms + 1);
    }
    lengths = std::move(next);
  }
}

}  // namespace mhns::trace

bool RvMakeTrace::TraceOneSection(const MhwReverseData& data, const mhns::WalkMesh& walkMesh,
                                  const mhns::VertexWorkDataManager<int>& areaType, long startVertex,
                                  std::deque<Section>& sections, long unused, const std::vector<double>& tolerances,
                                  std::set<long long>& covered, double& width, bool& closedSection, bool& convex,
                                  StepMap& steps, const TriangleFlags& traced, const SectionLabels& labels,
                                  const AreaIndex& areaIndex, const AreaTable& areaTable,
                                  const std::set<std::set<long long>>& /*unusedSets*/,
                                  const std::set<long long>& /*unusedVertices*/) {
  if (tolerances.size() < kToleranceCount) return kLog.Failed(nullptr);
  const MhwMultiTriangle& mesh = walkMesh.mesh();
  const std::set<long long>& borderEdges = walkMesh.borderEdges();
  width = 0.0;
  const double step = data.GetTraceStep(), zeroTolerance = data.GetZeroTol();

  // Both directions, joined round the start section.
  bool haveStart = false;
  mhns::trace::FirstSections firstSections;
  for (const bool forward : {true, false}) {
    std::vector<Section> run;
    double runWidth = 0.0;
    if (!TraceOneSectionOneDir(data, walkMesh, areaType, startVertex, forward, run, unused, tolerances, runWidth,
                               closedSection, convex, steps, traced, labels, areaIndex, areaTable, firstSections)) {
      return mhns::Cancelled() || mhns::trace::GivenUp() ? false : kLog.Failed(nullptr);
    }
    width += runWidth;
    TrimFoldedTail(run);
    if (forward) {
      sections.insert(sections.end(), std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
      haveStart = !run.empty();
    } else {
      for (std::size_t i = haveStart ? 1 : 0; i < run.size(); ++i) sections.push_front(std::move(run[i]));
    }
  }
  // A trace given up stops before the smoothing and the sweeps, the larger part of a long trace's work after its runs.
  if (mhns::trace::GivenUp()) return false;
  const std::size_t n = sections.size();
  if (n == 0) {
    width = 0.0;
  } else {
    width /= static_cast<double>(n);
  }

  // Arm lengths and the mean width.
  std::vector<double> arms[2];
  for (int side = 0; side < 2; ++side) {
    for (const Section& section : sections) {
      const Vec3 centre = section.centre();
      arms[side].push_back(section.GetPassedPoints(side).CalcTotalLength(centre.data()));
    }
  }
  if (arms[0].size() != n || arms[1].size() != n) return kLog.Failed(nullptr);
  double meanWidth = 0.0;
  int counted = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (arms[0][i] > zeroTolerance && arms[1][i] > zeroTolerance) {
      meanWidth += arms[0][i] + arms[1][i];
      ++counted;
    }
  }
  meanWidth = counted > 0 ? meanWidth / counted : 0.0;

  // Curvatures: the mean of the middle five of nine neighbours.
  const long count = static_cast<long>(n);
  {
    std::vector<double> original;
    for (const Section& section : sections) original.push_back(section.GetCurvature());
    for (long i = 0; i < count; ++i) {
      std::vector<double> values;
      for (long j = i - kCurvatureReach; j <= i + kCurvatureReach; ++j) {
        values.push_back(j >= 0 && j < count ? original[j] : original[i]);
      }
      sections[i].SetCurvature(mhns::InterquartileMean(std::move(values)));
    }
  }
  // Minimum-curvature directions: unit, then summed over two neighbours each way, each turned to agree.
  {
    std::vector<Vec3> original;
    for (Section& section : sections) {
      Vec3 direction;
      section.GetMinCurvatureDir(direction.data());
      if (hxVecUnt(kTiny, direction.data(), direction.data()) == 0) section.SetMinCurvatureDir(direction.data());
      section.GetMinCurvatureDir(direction.data());
      original.push_back(direction);
    }
    for (long i = 0; i < count; ++i) {
      Vec3 sum{};
      for (long j = std::max(0L, i - kDirectionReach); j <= std::min(count - 1, i + kDirectionReach); ++j) {
        sum += Dot(original[j], original[i]) < 0.0 ? -original[j] : original[j];
      }
      if (hxVecUnt(kTiny, sum.data(), sum.data()) == 0) sections[i].SetMinCurvatureDir(sum.data());
    }
  }

  // Windows of like sections round each section.
  const double halfSteps = meanWidth / step * 0.5;
  const long reach = std::isfinite(halfSteps) ? static_cast<long>(std::min(halfSteps, 1e9)) : 0;
  const long low = std::max(reach, kMinWindow), high = std::max(reach, kMaxWindow);
  std::vector<std::pair<long, long>> windows(n);
  for (long i = 0; i < count; ++i) {
    long first = i, last = i;
    for (long s = 1;; ++s) {
      const long j = i - s;
      if (j < 0 || s > high) break;
      if (s > low && !AreAlike(sections[i], sections[j])) break;
      first = j;
      if (j == 0) break;
    }
    for (long s = 1;; ++s) {
      const long j = i + s;
      if (j >= count || s > high) break;
      if (s > low && !AreAlike(sections[i], sections[j])) break;
      last = j;
      if (j == count - 1) break;
    }
    windows[i] = {first, last};
  }

  // The arm lengths smoothed, robustly over the windows, then by a moving average. On a noisy scan the robust
  // lengths still wander by more than a step between sections, and the average runs over them all.
  const bool keepSteps = !data.IsNoisyScan();
  for (auto& lengths : arms) {
    for (int pass = 0; pass < kRobustPasses; ++pass) {
      std::vector<double> next(n);
      for (long i = 0; i < count; ++i) {
        next[i] = mhns::InterquartileMean(
            std::vector<double>(lengths.begin() + windows[i].first, lengths.begin() + windows[i].second + 1));
      }
      lengths = std::move(next);
    }
    if (n >= kMinSectionsToAverage) {
      mhns::trace::AverageArmLengths(lengths, std::max(reach, kMinAverageReach), kAveragePasses, keepSteps);
    }
  }
  if (closedSection) {
    for (std::size_t i = 0; i < n; ++i) {
      const double round = sections[i].GetLengthRound();
      if (round > 0.0) arms[0][i] = arms[1][i] = round * 0.5;
    }
  }

  // Every terminal moved to its smoothed length; an arm too short for it is walked afresh. Nothing reads a section's
  // triangles until the end, and most sections then take those of their strip, so a section whose arm changed is
  // only marked here.
  std::vector<bool> armChanged(n, false);
  // The sides whose move stopped on a border edge that they were not known to end on.
  std::vector<bool> stoppedOnBorder[2] = {std::vector<bool>(n, false), std::vector<bool>(n, false)};
  for (int side = 0; side < 2; ++side) {
    for (std::size_t i = 0; i < n; ++i) {
      Section& section = sections[i];
      const long long centreTriangle = section.GetCenterTri();
      if (centreTriangle == -30001) return kLog.Failed(nullptr);
      const Vec3 centre = section.centre();
      PassedPoints moved = section.GetPassedPoints(side);
      double point[3];
      bool reached = true;
      if (!moved.MoveTerminalPointByDistance(data, centre.data(), centreTriangle, arms[side][i], point, reached,
                                             areaIndex, areaTable, true, &walkMesh)) {
        continue;
      }
      if (reached) {
        const long t = moved.GetTerminalIndex();
        if (data.IsExtractSharpEdge() && !moved.IsOnSharpEdge() && t >= 0 && t < moved.GetPassedPointNum()) {
          int edgeIndex = -1;
          moved.GetPassedEdge(t, edgeIndex);
          stoppedOnBorder[side][i] = walkMesh.borderEdge(edgeIndex);
        }
        section.SetPassedPoints(side, std::move(moved));
        armChanged[i] = true;
        continue;
      }
      const Vec3 oldOrientation = FirstPointOf(section.GetPassedPoints(0)) - FirstPointOf(section.GetPassedPoints(1));
      Vec3 surfaceNormal;
      mesh.triangle(centreTriangle).GetNormal(surfaceNormal.data(), false);
      const double thresholds[4] = {0.0, tolerances[2], tolerances[12], tolerances[11]};
      const double zero3[3] = {0.0, 0.0, 0.0};
      double planeNormal[3] = {0.0, 0.0, 0.0};
      double sectionPoint[3], sectionWidth = 0.0, circleCurvature = 0.0, circleRadius = 0.0, peak = 0.0;
      double closedLength = 0.0;
      double directions[3][3] = {};
      int sectionTriangle = -30001, status = 0;
      bool closed = false;
      MhwPartition::CurvatureInfo record;
      PassedPoints new0, new1;
      Vec3 reference = oldOrientation;
      const double lengths[2] = {arms[side][i], arms[side][i]};
      // A failed walk keeps the side as it was, as a failed move does.
      if (!CalcPointsOnSection(walkMesh, data, areaType, centre.data(), surfaceNormal.data(),
                               static_cast<int>(centreTriangle), thresholds, zero3, sectionPoint, sectionTriangle,
                               record, new0, new1, sectionWidth, circleCurvature, circleRadius, areaIndex, areaTable,
                               directions, false, reference.data(), peak, true, lengths, false, planeNormal, true,
                               closed, closedLength, status)) {
        continue;
      }
      const Vec3 newOrientation = FirstPointOf(new0) - FirstPointOf(new1);
      const bool same = Dot(oldOrientation, newOrientation) > 0.0;
      section.SetPassedPoints(side, std::move((side == 0) == same ? new0 : new1));
      armChanged[i] = true;
    }
  }

  // Sides that end short on a border lack part of their fillet. A side that the move stopped on a border edge is
  // judged as one ending there, but only marked as cut by it: whether it lacks depends on where it lies in the trace,
  // which the connection stage judges at the trace's ends.
  for (int side = 0; side < 2; ++side) {
    for (std::size_t i = 0; i < n; ++i) {
      Section& section = sections[i];
      const PassedPoints& arm = section.GetPassedPoints(side);
      const long t = arm.GetTerminalIndex();
      const bool cut = stoppedOnBorder[side][i] && !arm.IsOnBoundary() && !arm.IsOnSharpEdge();
      if (!(arm.IsOnBoundary() || arm.IsOnSharpEdge() || cut) || t < 0) continue;
      const auto mark = [&] {
        PassedPoints& modified = section.ModifyPassedPoints(side);
        if (cut) {
          modified.SetCutOnBorder(true);
        } else {
          modified.SetLack(true);
        }
      };
      int edgeIndex = -1;
      arm.GetPassedEdge(t, edgeIndex);
      const MhwEdgeP edge = mesh.edge(edgeIndex);
      if (!borderEdges.contains(edgeIndex) && !edge.IsFree()) continue;
      const Vec3 centre = section.centre();
      const double length = arm.CalcTotalLength(centre.data()), target = arms[side][i];
      if (length < kLackShare * target) {
        mark();
      } else if (length < target) {
        if (!edge.IsValid()) {
          kLog.Failed(nullptr);
          continue;
        }
        const auto [first, second] = edge.vertices();
        Vec3 along = first.point() - second.point();
        Vec3 last, before = centre;
        arm.GetPassedPoint(t, last.data());
        if (t >= 1) arm.GetPassedPoint(t - 1, before.data());
        Vec3 lastStep = last - before;
        if (hxVecUnt(kTiny, along.data(), along.data()) != 0 ||
            hxVecUnt(kTiny, lastStep.data(), lastStep.data()) != 0) {
          continue;
        }
        if (std::abs(Dot(along, lastStep)) > kAlongBorderCos) mark();
      }
    }
  }

  // The width again, and each section's radius and angle from its profile.
  if (n > 0) {
    double sum = 0.0;
    for (const Section& section : sections) {
      const Vec3 centre = section.centre();
      sum += section.GetPassedPoints(0).CalcTotalLength(centre.data()) +
             section.GetPassedPoints(1).CalcTotalLength(centre.data());
    }
    width = sum / static_cast<double>(n);
  }
  for (Section& section : sections) {
    const Vec3 centre = section.centre();
    std::deque<double> samples;
    bool complete = true;
    if (!GetPointsArrayInSection(centre.data(), mesh.container(), kProfileIntervals, 0, section.GetPassedPoints(0),
                                 section.GetPassedPoints(1), samples, complete)) {
      continue;
    }
    Vec3 axis;
    section.GetPlaneNormal(axis.data());
    double radius = 0.0, angle = 0.0;
    if (mhns::trace::CalcSectionRadiusAndAngle(samples, axis.data(), &radius, &angle)) {
      section.SetRadius(radius);
      section.SetAngle(angle);
    }
  }

  // The triangles swept between each section and the one before it. A pair reads the centres, terminals and planes
  // of its two sections, which no pair changes, and writes only the passed triangles of the later one, so the pairs
  // run on all cores and come out the same in any order.
  std::vector<char> swept(n, 0);
  tbx::ParallelFor(
      n > 0 ? n - 1 : 0,
      [&](std::size_t pair) {
        const std::size_t i = pair + 1;
        Section& section = sections[i];
        const Section& before = sections[i - 1];
        const Vec3 centre = section.centre(), centreBefore = before.centre();
        const Vec3 t0 = section.terminalPoint(0), t1 = section.terminalPoint(1);
        const Vec3 b0 = before.terminalPoint(0), b1 = before.terminalPoint(1);
        Vec3 planeNormal;
        section.GetPlaneNormal(planeNormal.data());
        Vec3 sideDirection = Cross(planeNormal, (closedSection ? centre : t1) - t0);
        if (hxVecUnt(kTiny, sideDirection.data(), sideDirection.data()) != 0) return;
        const Vec3 middle0 = (b0 + t0) / 2, middle1 = (b1 + t1) / 2, middleCentre = (centreBefore + centre) / 2;
        const long long tri0 = section.GetPassedPoints(0).GetTerminalTriangle();
        const long long tri1 = section.GetPassedPoints(1).GetTerminalTriangle();
        const long long before0 = before.GetPassedPoints(0).GetTerminalTriangle();
        const long long before1 = before.GetPassedPoints(1).GetTerminalTriangle();
        std::vector<long long> first, second;
        if (PickTriangleIn3Points(mesh, data, t0.data(), t1.data(), b0.data(), centre.data(), middleCentre.data(),
                                  middle0.data(), tri0, tri1, before0, sideDirection.data(), first, centre.data(),
                                  &walkMesh) &&
            PickTriangleIn3Points(mesh, data, t1.data(), b0.data(), b1.data(), middleCentre.data(), centreBefore.data(),
                                  middle1.data(), tri1, before0, before1, sideDirection.data(), second, centre.data(),
                                  &walkMesh)) {
          // Both lists are in order, and so is their merge with the centre triangle.
          std::vector<long long> both;
          both.reserve(first.size() + second.size() + 1);
          std::ranges::merge(first, second, std::back_inserter(both));
          both.insert(std::ranges::upper_bound(both, section.GetCenterTri()), section.GetCenterTri());
          section.ResetPassedTriangle(std::move(both));
          swept[i] = 1;
        }
      },
      kSweptPairsPerChunk);
  for (std::size_t i = 0; i < n; ++i) {
    if (swept[i]) armChanged[i] = false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (armChanged[i]) sections[i].SetPassedTriangle();
  }

  // The vertices that the trace covers, gathered with their repeats and then sorted, for most come up many times.
  std::vector<long long> corners;
  for (const Section& section : sections) {
    for (const long long triangle : section.GetPassedTriangle()) {
      const MhwTriangleP handle = mesh.triangle(triangle);
      if (!handle.IsValid()) return kLog.Failed(nullptr);
      for (const MhwVertexP& corner : handle.vertices()) corners.push_back(corner.index());
    }
  }
  mhns::SortUnique(corners);
  covered.insert(corners.begin(), corners.end());
  return true;
}
