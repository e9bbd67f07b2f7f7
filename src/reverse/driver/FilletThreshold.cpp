// The fillet-radius threshold and the trace start vertices: every vertex is judged by walks across the mesh along
// its direction of maximum curvature, and the threshold is a weighted quantile of the radii of the fillet vertices.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "mh_polygon/MhSections.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/PolledParallelFor.h"
#include "reverse/MhwReverse.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/driver/DriverStages.h"
#include "reverse/model/WalkMesh.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverse");

using namespace mhns::driver_stages;

constexpr double kTiny = 1e-12;
constexpr long long kNoElement = -30001;
/// The walks give up after this many crossings.
constexpr int kMaxWalkSteps = 1000;

/// The edges that one walk has crossed, in a table on the stack that open addressing fills to at most a half.
class CrossedEdges {
 public:
  // Every byte 0xFF makes every slot -1, so the compiler clears the table as a block rather than slot by slot.
  CrossedEdges() { std::memset(m_slots.data(), 0xFF, sizeof(m_slots)); }

  /// @return whether the edge was not in the table.
  bool Insert(int edge) {
    std::size_t slot = (static_cast<std::uint32_t>(edge) * 2654435761u) >> (32 - kBits);
    while (m_slots[slot] != kEmpty) {
      if (m_slots[slot] == edge) return false;
      slot = (slot + 1) & (kSize - 1);
    }
    m_slots[slot] = edge;
    return true;
  }

 private:
  static constexpr int kBits = 11;
  static constexpr std::size_t kSize = std::size_t{1} << kBits;
  /// No edge has this index.
  static constexpr int kEmpty = -1;
  // A walk crosses its first edge and one more at each of its steps.
  static_assert(kSize >= 2 * (kMaxWalkSteps + 2));
  std::array<int, kSize> m_slots;
};

}  // namespace

bool MhwReverse::TraceToMaxCurvatureDirection(const WalkMesh& walkMesh, const double* planeNormal,
                                              const double* startPoint, double startCurvature, const double* /*unused*/,
                                              int startTriangle, int firstEdge, double firstParameter,
                                              const double* firstPoint, double minCosine, mhns::DisplacedPoints& cache,
                                              long long& endTriangle, double* endPoint, int& stepCount, double& length,
                                              bool& looped, bool& reversal, bool& border) {
  if (!walkMesh.mesh().container()) return kLog.Failed(nullptr);
  looped = reversal = border = false;
  stepCount = 0;
  length = 0.0;
  Vec3 end = Vec3::From(firstPoint);
  end.CopyTo(endPoint);
  endTriangle = startTriangle;
  cache.clear();

  const Vec3 d = Vec3::From(planeNormal);
  const double k0 = startCurvature;
  const double zeroTolerance = m_reverseData.GetZeroTol();
  const double shift = m_reverseData.GetShiftDist();
  const double curvatureRadius = m_reverseData.GetRadiusToCalcCurvature();
  const double lengthLimit = 3.0 * std::numbers::pi / std::max(std::abs(k0), 1e-6);

  int edge = firstEdge;
  long long triangle = startTriangle;
  Vec3 current = Vec3::From(firstPoint), previous = Vec3::From(startPoint);
  double t = firstParameter, kPrevious = k0, total = 0.0;
  bool found = false;
  CrossedEdges crossed;
  crossed.Insert(firstEdge);
  int allSteps = 0;

  const auto store = [&] { end.CopyTo(endPoint); };
  const WalkMesh::Records records = walkMesh.records();
  WalkMesh::Side currentEdge;
  if (!walkMesh.SideOf(triangle, edge, currentEdge)) return kLog.Failed(nullptr);
  while (true) {
    const WalkMesh::Vertex* r0 = records.vertex(currentEdge.ends[0]);
    const WalkMesh::Vertex* r1 = records.vertex(currentEdge.ends[1]);
    if (!r0 || !r1) return kLog.Failed(nullptr);
    // The normal curvature along the walk at both ends of the crossed edge.
    if (!r0->hasCurvature || !r1->hasCurvature) return kLog.Failed(nullptr);
    const Vec3 m0 = Vec3::From(r0->minDirection.data());
    Vec3 m1 = Vec3::From(r1->minDirection.data());
    const auto bend = [&](const WalkMesh::Vertex& info, const Vec3& m) {
      const double c = Dot(m, d);
      return static_cast<double>(info.minCurvature) * (1.0 - c * c) + static_cast<double>(info.maxCurvature) * c * c;
    };
    const double kappa0 = bend(*r0, m0), kappa1 = bend(*r1, m1);
    // Border vertices count not.
    const bool border0 = r0->border, border1 = r1->border;
    if (border0 && border1) {
      length += Distance(current, previous);
      if (!found) {
        end = current;
        store();
        border = true;
      }
      return true;
    }
    if (border0) t = 1.0;
    if (border1) t = 0.0;
    // Interpolation along the edge.
    const double kappa = (1.0 - t) * kappa0 + t * kappa1;
    if (Dot(m0, m1) < 0.0) m1 = -m1;
    // Past the end the axis is looked at no more, but a walk whose axis has no direction still fails: a vector whose
    // square is finite and far from 0 has one, and needs no division.
    const Vec3 between = (1.0 - t) * m0 + t * m1;
    Vec3 m{};
    if (found) {
      const double squared = Dot(between, between);
      if (!(squared > 1e-20 && squared < 1e300) && !st_Unit(between, m)) return false;
    } else if (!st_Unit(between, m)) {
      return false;
    }
    const double seg = Distance(current, previous);
    // The walk ends in this triangle, where the curvature between the last point and this one reaches `target`.
    const auto endAt = [&](double target) {
      if (std::abs(kappa - kPrevious) > kTiny) {
        const double s = (target - kPrevious) / (kappa - kPrevious);
        if (s > 0.0 && s <= 1.0) {
          length += s * seg;
          end = s * current + (1.0 - s) * previous;
          store();
        }
      }
      endTriangle = triangle;
      found = true;
    };
    // Where the curvature falls to half the start, or changes sign.
    if (!found) {
      if (std::abs(kappa) >= 0.5 * std::abs(k0)) {
        if (kappa * kPrevious >= 0.0 && std::abs(kappa) > 2.0 * std::abs(k0)) {
          endTriangle = triangle;
          return false;
        }
        if (kappa * kPrevious < 0.0) endAt(0.0);
      } else {
        endAt(0.5 * k0);
      }
    }
    // The axis turns away.
    if (!found && std::abs(Dot(m, d)) < std::abs(minCosine)) {
      endTriangle = triangle;
      if (std::abs(kappa) >= std::abs(k0)) return false;
      found = true;
    }
    // Lengths.
    if (!found) length += seg;
    total += seg;
    // A sharp reversal right behind the end, or far enough.
    if (found) {
      if (total - length < curvatureRadius && kappa * k0 < 0.0 && std::abs(kappa) > 3.0 * std::abs(k0)) {
        reversal = true;
        return true;
      }
      if (total > lengthLimit) return true;
    }
    // A border edge.
    const auto stopOnBorder = [&] {
      endTriangle = triangle;
      if (!found) {
        end = current;
        store();
        border = true;
      }
      return true;
    };
    if (currentEdge.border) return stopOnBorder();
    // The triangle beyond the edge: the last one other than this.
    if (currentEdge.across < 0) return stopOnBorder();
    // The crossing of the plane with the other edges of that triangle.
    const WalkMesh::Triangle* nextTriangle = records.triangle(currentEdge.across);
    if (!nextTriangle) return kLog.Failed(nullptr);
    const WalkMesh::Side* nextEdge = nullptr;
    double nextT = 0.0;
    Vec3 nextPoint;
    // The point of a corner off the plane and its height above it, from the table of displaced points or moved off
    // the plane now; inlined by force. The table is asked only when it holds any, and a corner's height above the
    // plane, once worked out to see whether the corner moves, is kept.
    const auto offPlane = [&](int place, Vec3& point, double& height) __attribute__((always_inline)) {
      const WalkMesh::Vertex* corner = records.vertex(place);
      if (!corner) return false;
      if (const double* kept = cache.empty() ? nullptr : cache.find(corner->index)) {
        point = Vec3::From(kept);
        height = Dot(point - current, d);
        return true;
      }
      point = Vec3::From(corner->point.data());
      height = Dot(point - current, d);
      if (mhns::DisplacedPoints::IsMoved(height, shift)) {
        double q[3];
        point.CopyTo(q);
        cache.Displace(corner->index, d.data(), current.data(), shift, q);
        point = Vec3::From(q);
        height = Dot(point - current, d);
      }
      return true;
    };
    // The plane leaves the triangle by the first of its two other sides, in the order of its record, whose ends lie
    // on either side of it. The step after this one enters the triangle beyond one of those two: both are asked for
    // now, so that they are on their way from memory while this step works out which.
    if (const int crossedSlot = currentEdge.acrossSlot; crossedSlot >= 0) {
      // The copy knows where the crossed edge lies among the sides, and that the other two share exactly one corner,
      // so the step goes straight to those two: the search below asks at each side whether it is the crossed one,
      // which the processor cannot foresee. The corners are moved off the plane in the same order as by the search,
      // each once, and a side is taken on the same test, so the walk takes the same steps and the table of displaced
      // points fills alike.
      static constexpr std::array<int, 3> kFirstOther{1, 0, 0}, kSecondOther{2, 2, 1};
      const WalkMesh::Side& first = nextTriangle->sides[kFirstOther[crossedSlot]];
      const WalkMesh::Side& second = nextTriangle->sides[kSecondOther[crossedSlot]];
      records.Prefetch(first.across);
      records.Prefetch(second.across);
      std::array<Vec3, 3> points;
      std::array<double, 3> heights;
      if (!offPlane(first.ends[0], points[0], heights[0]) || !offPlane(first.ends[1], points[1], heights[1]))
        return kLog.Failed(nullptr);
      const WalkMesh::Side* side = &first;
      std::array<int, 2> ends{0, 1};
      if (heights[0] * heights[1] > 0.0) {
        // The corner of the second side that the first has not, and the places of both its ends among the three.
        const bool shared0 = (second.ends[0] == first.ends[0]) | (second.ends[0] == first.ends[1]);
        const int fresh = shared0 ? second.ends[1] : second.ends[0];
        if (!offPlane(fresh, points[2], heights[2])) return kLog.Failed(nullptr);
        const int kept = shared0 ? second.ends[0] : second.ends[1];
        const int keptAt = kept == first.ends[0] ? 0 : 1;
        ends = shared0 ? std::array<int, 2>{keptAt, 2} : std::array<int, 2>{2, keptAt};
        if (heights[ends[0]] * heights[ends[1]] > 0.0) return kLog.Failed(nullptr);
        side = &second;
      }
      const double da = heights[ends[0]], db = heights[ends[1]];
      if (std::abs(da) < zeroTolerance || std::abs(db) < zeroTolerance) return kLog.Failed(nullptr);
      nextEdge = side;
      nextT = std::abs(da) / (std::abs(da) + std::abs(db));
      nextPoint = (1.0 - nextT) * points[ends[0]] + nextT * points[ends[1]];
    } else {
      // A triangle across that does not meet the conditions of `WalkMesh::Side::acrossSlot`, or a first side that the
      // copy does not hold: each side is asked in turn.
      for (const WalkMesh::Side& side : nextTriangle->sides) {
        if (side.edge != edge) records.Prefetch(side.across);
      }
      // A corner that two of the sides share is moved off the plane once, and kept for the second.
      std::array<int, 3> seen{-1, -1, -1};
      std::array<Vec3, 3> seenPoints;
      std::array<double, 3> seenHeights;
      int seenCount = 0;
      const auto offPlaneOnce = [&](int place, Vec3& point, double& height) __attribute__((always_inline)) {
        for (int k = 0; k < seenCount; ++k) {
          if (seen[k] == place) {
            point = seenPoints[k];
            height = seenHeights[k];
            return true;
          }
        }
        if (!offPlane(place, point, height)) return false;
        if (seenCount < 3) {
          seen[seenCount] = place;
          seenPoints[seenCount] = point;
          seenHeights[seenCount++] = height;
        }
        return true;
      };
      for (const WalkMesh::Side& side : nextTriangle->sides) {
        if (side.ends[0] < 0) return kLog.Failed(nullptr);
        if (side.edge == edge) continue;
        Vec3 pa, pb;
        double da = 0.0, db = 0.0;
        if (!offPlaneOnce(side.ends[0], pa, da) || !offPlaneOnce(side.ends[1], pb, db)) return kLog.Failed(nullptr);
        if (da * db > 0.0) continue;
        if (std::abs(da) < zeroTolerance || std::abs(db) < zeroTolerance) return kLog.Failed(nullptr);
        nextEdge = &side;
        nextT = std::abs(da) / (std::abs(da) + std::abs(db));
        nextPoint = (1.0 - nextT) * pa + nextT * pb;
        break;
      }
    }
    if (!nextEdge) return kLog.Failed(nullptr);
    // Step on.
    previous = current;
    if (!found) {
      end = current;
      store();
    }
    // Back on an edge crossed before.
    if (!crossed.Insert(nextEdge->edge)) {
      endTriangle = triangle;
      looped = true;
      return true;
    }
    // Move.
    edge = nextEdge->edge;
    currentEdge = *nextEdge;
    current = nextPoint;
    triangle = nextTriangle->index;
    t = nextT;
    kPrevious = kappa;
    if (!found) ++stepCount;
    if (++allSteps > kMaxWalkSteps) return std::abs(kappa) < std::abs(k0);
  }
}

bool MhwReverse::JudgeFilletRegion(const WalkMesh& walkMesh, const double* point, const double* normal, int triangle,
                                   double minCosine, double minSweptAngle, int& stepCount, bool& start, bool& reject) {
  const MhwMultiTriangle& mesh = walkMesh.mesh();
  stepCount = 1;
  start = reject = false;
  if (!mesh.container()) return kLog.Failed(nullptr);
  double p[3];
  int pTriangle = static_cast<int>(kNoElement);
  double k0 = 0.0;
  MhwPartition::CurvatureInfo info;
  if (!RvMakeTrace::GetValueOnNearestTri(mesh, m_reverseData, walkMesh.curvature(), walkMesh.borderVertices(),
                                         walkMesh.borderEdges(), point, normal, triangle, p, pTriangle, k0, info,
                                         &walkMesh))
    return false;
  Vec3 dMax, dMin;
  if (!st_Unit(info.maxDirection(), dMax) || !st_Unit(info.minDirection(), dMin)) return false;

  thread_local mhns::DisplacedPoints cache;  // Kept from call to call for its capacity.
  cache.clear();
  std::array<long long, 2> endTriangles{kNoElement, kNoElement};
  std::array<Vec3, 2> ends{};
  std::array<double, 2> lengths{0.0, 0.0};
  std::array<bool, 2> reversals{false, false}, borders{false, false};
  for (int side = 0; side < 2; ++side) {
    const Vec3 direction = side == 0 ? dMax : -dMax;
    int edge = static_cast<int>(kNoElement);
    double ratio = 0.0, q[3];
    if (!mhns::g_FindCrossEdgeForRefDir(mesh, p, dMin.data(), pTriangle, direction.data(), m_reverseData.GetZeroTol(),
                                        m_reverseData.GetShiftDist(), edge, ratio, q, cache))
      return false;
    int steps = 0;
    bool looped = false;
    bool reversal = false, onBorder = false;
    if (!TraceToMaxCurvatureDirection(walkMesh, dMin.data(), p, k0, dMin.data(), pTriangle, edge, ratio, q, minCosine,
                                      cache, endTriangles[side], ends[side].data(), steps, lengths[side], looped,
                                      reversal, onBorder))
      return false;
    reversals[side] = reversal;
    borders[side] = onBorder;
    if (looped) reject = true;
    stepCount += steps;
  }
  const bool ended0 = borders[0] || reversals[0], ended1 = borders[1] || reversals[1];
  if (borders[0] && borders[1]) {
    if (lengths[0] + lengths[1] > 3.0 * Distance(ends[0], ends[1])) reject = true;
  } else if (ended0 && ended1) {
    reject = true;
  }
  for (const long long end : endTriangles) {
    double n[3];
    if (!mesh.triangle(end).IsValid() || !mesh.triangle(end).CalcNormal(n)) return kLog.Failed(nullptr);
  }
  const double sum = lengths[0] + lengths[1];
  if (std::abs(info.GetMaxCurvature()) * sum > minSweptAngle * (std::numbers::pi / 180.0)) {
    const double share = lengths[0] / sum;
    const double radius = m_reverseData.GetRadiusToCalcCurvature();
    start = lengths[0] > kTiny && lengths[1] > kTiny &&
            ((0.25 < share && share < 0.75) || (lengths[0] < radius && lengths[1] < radius));
    return true;
  }
  return false;
}

double MhwReverse::DecideRThresholdAndGetStartPoint(
    mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvatureInfo, mhns::VertexWorkDataManager<int>& areaType,
    const std::vector<double>& filletRegionParams, std::set<long>& startVertices, double& minFilletRadius,
    double& maxFilletRadius) {
  if (filletRegionParams.size() < 3) {
    kLog.Failed(nullptr);
    return 1e6;
  }
  MhwMultiTriangle& mesh = GetMultiTriangle();
  std::vector<int> vertices;
  CurvatureMap curvature;
  for (const MhwVertexP vertex : mesh.vertices()) {
    vertices.push_back(vertex.index());
    if (const auto record = curvatureInfo.Find(vertex)) curvature.emplace(vertex.index(), *record);
  }
  // What each walk finds, by vertex index.
  const std::size_t indexLimit = static_cast<std::size_t>(std::max(mesh.VertexIndexLimit(), 0));
  std::vector<int> rejected(indexLimit, 0), starts(indexLimit, 0);
  std::vector<std::pair<double, double>> samples(indexLimit, {0.0, -1.0});
  std::set<long long> borderVertices, borderEdges;
  const MhwReverseData::JudgeEdgeBorder& judge = m_reverseData.GetJudgeEdgeBorder();
  judge.CollectVertexOnBorderEdge(borderVertices);
  judge.CollectBorderEdge(borderEdges);
  const double minCosine = filletRegionParams[0], minSweptAngle = filletRegionParams[2];
  const WalkMesh walkMesh(mesh, curvature, borderVertices, borderEdges);

  // Each vertex writes only its own entries, so the order of the walks does not matter. On a fine mesh all of them take
  // minutes, so the request to cancel is looked for among them.
  const auto walk = [&](int v) {
    if (borderVertices.contains(v)) return;
    const MhwVertexP vertex = mesh.vertex(v);
    float position[3];
    if (!vertex.GetPoint(position) || !kLog.Assert(vertex.IsValid())) {
      kLog.Failed(nullptr);
      return;
    }
    const MhwTriangleP first = vertex.triangles().front();
    if (!first) return;
    const double point[3] = {position[0], position[1], position[2]};
    double normal[3] = {0.0, 0.0, 0.0};
    first.CalcNormal(normal);
    const auto record = curvature.find(v);
    if (record == curvature.end()) {
      kLog.Failed(nullptr);
      return;
    }
    int steps = 0;
    bool start = false, reject = false;
    const bool fillet =
        JudgeFilletRegion(walkMesh, point, normal, first.index(), minCosine, minSweptAngle, steps, start, reject);
    if (!fillet) {
      if (reject) rejected[v] = 1;
      return;
    }
    if (reject) {
      rejected[v] = 1;
    } else {
      if (steps < 1) {
        kLog.Failed(nullptr);
        steps = 1;
      }
      samples[v] = {std::max(std::abs(record->second.GetMaxCurvature()), 1e-6), 1.0 / steps};
    }
    if (start) starts[v] = 1;
  };
  // Walks from vertices near each other cross the same triangles, so they go in the order of the copy's records,
  // which lies through space, and in one loop over all of them: in blocks, each of which waited for its slowest thread
  // and then woke the others again, three threads took half as long again on a machine at a load of 20 to 30. The
  // calling thread moves the meter over the rest of the stage and looks for a request to cancel after every so many of
  // its own walks, and once it has found one no walk begins: a walk of 02-capsule at 209,120 triangles takes some
  // 0.2 ms on a loaded machine, so a cancel waits some 0.1 s there.
  constexpr std::size_t kWalksPerPoll = 512;
  if (mhns::Cancelled()) return 0.0;
  const mhns::Progress walks(true, kPercentBeforeJudgingWalks, 100 - kPercentBeforeJudgingWalks);
  if (!mhns::PolledParallelFor(walkMesh.vertexCount(), walks, kWalksPerPoll,
                               [&](std::size_t place) { walk(walkMesh.vertex(static_cast<int>(place))->index); }))
    return 0.0;

  std::vector<std::pair<double, double>> candidates;
  double totalWeight = 0.0;
  for (const int v : vertices) {
    if (rejected[v]) kLog.Assert(areaType.Set(v, 3));
    if (starts[v]) startVertices.insert(v);
    if (samples[v].second > 0.0) {
      candidates.push_back(samples[v]);
      totalWeight += samples[v].second;
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  double threshold = 0.0;
  if (!candidates.empty()) {
    double r10 = 0.0, sum = 0.0;
    bool has10 = false, has01 = false, has99 = false;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      sum += candidates[k].second;
      const bool last = k + 1 == candidates.size();
      const double radius = 1.0 / candidates[k].first;
      if (!has10 && (sum > 0.1 * totalWeight || last)) {
        r10 = radius;
        has10 = true;
      }
      if (!has01 && (sum > 0.01 * totalWeight || last)) {
        maxFilletRadius = radius;
        has01 = true;
      }
      if (!has99 && (sum > 0.99 * totalWeight || last)) {
        minFilletRadius = radius;
        has99 = true;
      }
    }
    threshold = std::min(r10, 1e6) * 1.2;
  }

  if (m_settings.IsCalculateThresholdFilletRadius()) {
    for (const int v : vertices) {
      if (!starts[v] || rejected[v]) continue;
      const auto type = areaType.Find(v);
      const auto record = curvatureInfo.Find(v);
      if (!type || *type != 0 || !record) continue;
      const double kMax = std::abs(record->GetMaxCurvature()), kMin = std::abs(record->GetMinCurvature());
      if (kMax * threshold > 1.0 && kMax > 2.0 * kMin) kLog.Assert(areaType.Set(v, 1));
    }
  }

  if (!mhns::DebugFileOpen::GetDebugLogDir().empty()) {
    const mhns::DebugFileOpen file("Area_Type.txt");
    for (const MhwVertexP vertex : mesh.vertices()) {
      const auto type = areaType.Find(vertex);
      if (!type) continue;
      const Vec3 p = vertex.point();
      switch (*type) {
        case 0: file.Print("%lf, %lf, %lf, 0, 0, 255\n", p.x, p.y, p.z); break;
        case 1: file.Print("%lf, %lf, %lf, 255, 0, 0\n", p.x, p.y, p.z); break;
        case 2: file.Print("%lf, %lf, %lf, 0, 128, 0\n", p.x, p.y, p.z); break;
        case 3: file.Print("%lf, %lf, %lf, 0, 255, 255\n", p.x, p.y, p.z); break;
        default: kLog.Assert(false);
      }
    }
  }
  return threshold;
}
