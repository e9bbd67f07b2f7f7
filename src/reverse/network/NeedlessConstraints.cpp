// Thins the constraint curves that the base-surface fitter proposes across a region: those near holes, near or
// touching stronger ones, cutting off small pieces, nearly parallel to a shorter neighbour, or crossing another.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kernel/PlainGeometry.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/MhwReverseUtil.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using Indices = std::vector<std::uint64_t>;

/// `gm_CalcDistBetweenTwoNbc2` mode: the smallest distance between the curves.
constexpr int kSmallestDistance = 0;
constexpr double kCurveSpacing = 1.0;
/// Two cuts are alike when their directions lie within this of parallel, in degrees,
constexpr double kParallelDegrees = 20.0;
/// their normals within this,
constexpr double kNormalDegrees = 45.0;
/// neither is longer than this many times the other, and their middles lie within this many times their mean length.
constexpr double kLengthRatio = 1.5;
constexpr double kMiddleDistanceRatio = 1.5;
/// At a vertex whose measure exceeds this a piece may be as small as a fifth of the least size.
constexpr double kSharpVertexMeasure = 330.0;
constexpr double kSharpPieceFactor = 0.2;

struct CutGeometry {
  Vec3 first;
  Vec3 second;
  Vec3 direction;
  Vec3 normal;
  Vec3 middle;
  double length = 0.0;
};

CutGeometry st_GetCutPairGeometry(tbx::TbmTriangleSet* mesh, const std::pair<int, int>& pair) {
  const MhwVertexP a(mesh, pair.first);
  const MhwVertexP b(mesh, pair.second);
  CutGeometry cut;
  cut.first = a.point();
  cut.second = b.point();
  cut.direction = cut.second - cut.first;
  double normalA[3] = {0.0, 0.0, 0.0};
  double normalB[3] = {0.0, 0.0, 0.0};
  a.GetNormal(normalA, false);
  b.GetNormal(normalB, false);
  cut.normal = 0.5 * (Vec3::From(normalA) + Vec3::From(normalB));
  cut.middle = 0.5 * (cut.first + cut.second);
  cut.length = Distance(cut.first, cut.second);
  return cut;
}

/// 1 when a has the higher priority, -1 when b has, 0 when they are equal.
long st_CompareConstraintPriority(const std::vector<bool>& first, const std::vector<bool>& second, std::size_t a,
                                  std::size_t b) {
  const auto priority = [&](std::size_t k) { return first.at(k) ? 2 : (second.at(k) ? 1 : 0); };
  const int pa = priority(a);
  const int pb = priority(b);
  return pa > pb ? 1 : (pa < pb ? -1 : 0);
}

long st_IsEquivalentCutPair(const double* tolerances, tbx::TbmTriangleSet* mesh,
                            const std::vector<std::pair<int, int>>& pairs, std::size_t i, std::size_t j,
                            bool& equivalent) {
  const CutGeometry a = st_GetCutPairGeometry(mesh, pairs[i]);
  const CutGeometry b = st_GetCutPairGeometry(mesh, pairs[j]);
  const double directionAngle = hxVecAng(tolerances[1], a.direction, b.direction) * kDegreesPerRadian;
  const double normalAngle = hxVecAng(tolerances[1], a.normal, b.normal) * kDegreesPerRadian;
  equivalent = (directionAngle <= kParallelDegrees || directionAngle >= 180.0 - kParallelDegrees) &&
               normalAngle <= kNormalDegrees && a.length <= kLengthRatio * b.length &&
               b.length <= kLengthRatio * a.length &&
               Distance(a.middle, b.middle) <= (a.length + b.length) * 0.5 * kMiddleDistanceRatio;
  return 0;
}

std::vector<Indices> st_GroupEquivalentCutPairs(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                const std::vector<std::pair<int, int>>& pairs, const Indices& kept) {
  std::vector<Indices> groups;
  for (const std::uint64_t candidate : kept) {
    bool placed = false;
    for (Indices& group : groups) {
      bool equivalent = false;
      if (st_IsEquivalentCutPair(tolerances, mesh, pairs, candidate, group.front(), equivalent) != 0) {
        kLog.Failed("st_IsEquivalentCutPair");
        equivalent = false;
      }
      if (!equivalent) continue;
      group.push_back(candidate);
      placed = true;
      break;
    }
    if (!placed) groups.push_back({candidate});
  }
  return groups;
}

/// The mesh vertices that a polyline passes: its points on vertices, and both ends of the edges it passes.
std::set<int> st_PassedVertices(const MhwPolyline& polyline) {
  std::set<int> vertices;
  for (const MhwPolygonPoint& point : polyline) {
    const MhSimplex simplex = point.GetSimplex();
    if (simplex.IsVertex()) {
      vertices.insert(simplex.index());
    } else if (simplex.IsEdge()) {
      for (const MhwVertexP& end : simplex.GetEdge().vertices()) vertices.insert(end.index());
    }
  }
  return vertices;
}

}  // namespace

long MhwReverseUtil::RemoveNeedlessBoundaryConstraint(
    const double* tolerances, tbx::TbmTriangleSet* mesh, double distanceLimit, long minimumPiece,
    const std::vector<std::uint32_t>& regionTriangles, const std::vector<std::pair<int, int>>& cutPairs,
    const std::vector<std::set<int>>& cutTriangles, const std::vector<MhwPolyline>& polylines,
    const std::vector<bool>& firstPriority, const std::vector<bool>& secondPriority,
    std::map<int, double>& vertexMeasure, const std::vector<_nw_curv*>& holes, std::vector<std::uint64_t>& kept) {
  return kLog.Guarded("RemoveNeedlessBoundaryConstraint", mhns::kUnexpectedException, [&] {
    if (cutPairs.size() != cutTriangles.size()) return kLog.Error("invalid input", 1);
    const std::size_t count = cutPairs.size();
    std::set<std::uint64_t> dropped;
    const auto protectedOne = [&](std::size_t k) { return firstPriority.at(k) || secondPriority.at(k); };
    const auto endPass = [&](const char* message) {
      for (const std::uint64_t index : dropped)
        kLog.Info(mhns::Format("%s%lu", message, static_cast<unsigned long>(index)).c_str());
      Indices survivors;
      for (const std::uint64_t index : kept) {
        if (dropped.count(index) == 0) survivors.push_back(index);
      }
      kept = std::move(survivors);
      dropped.clear();
    };
    const std::vector<CutGeometry> cuts = [&] {
      std::vector<CutGeometry> all;
      for (const auto& pair : cutPairs) all.push_back(st_GetCutPairGeometry(mesh, pair));
      return all;
    }();
    // Of two, the one of lower priority goes; at equal priority the longer cut, and of equal cuts the second.
    const auto loser = [&](std::uint64_t a, std::uint64_t b) {
      const long compared = st_CompareConstraintPriority(firstPriority, secondPriority, a, b);
      if (compared != 0) return compared > 0 ? b : a;
      return cuts[a].length > cuts[b].length ? a : b;
    };

    // Passing holes.
    for (std::size_t k = 0; k < count; ++k) {
      if (protectedOne(k)) continue;
      tbx::TbmAutoNwCurvPtr curve;
      if (polylines.at(k).CreateNbc(tolerances, curve.Out(), false, false, true, kCurveSpacing) != 0 || !curve) {
        continue;
      }
      for (_nw_curv* hole : holes) {
        double distance = 0.0;
        if (gm_CalcDistBetweenTwoNbc2(tolerances, distanceLimit, curve.Get(), hole, kSmallestDistance, &distance,
                                      nullptr, nullptr, nullptr) != 0) {
          kLog.Failed("gm_CalcDistBetweenTwoNbc2");
          dropped.insert(k);
          break;
        }
        if (distance < distanceLimit) {
          dropped.insert(k);
          break;
        }
      }
    }
    kept.resize(count);
    for (std::size_t k = 0; k < count; ++k) kept[k] = k;
    endPass("Removed : passing hole at ");

    // Close cut segments, and touching polylines.
    for (const std::uint64_t a : kept) {
      if (dropped.count(a) != 0) continue;
      for (const std::uint64_t b : kept) {
        if (b == a || dropped.count(b) != 0) continue;
        double distance = 0.0;
        if (gm_CalcDistAndIntBetweenTwoSegm(tolerances, tolerances[1], cuts[a].first, cuts[a].second, cuts[b].first,
                                            cuts[b].second, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            &distance) != 0 ||
            distance > distanceLimit) {
          continue;
        }
        dropped.insert(loser(a, b));
        break;
      }
    }
    std::map<std::uint64_t, std::set<int>> passed;
    for (const std::uint64_t k : kept) {
      if (dropped.count(k) == 0) passed[k] = st_PassedVertices(polylines.at(k));
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const std::uint64_t a = kept[i];
      if (dropped.count(a) != 0 || passed[a].empty()) continue;
      for (std::size_t j = i + 1; j < kept.size(); ++j) {
        const std::uint64_t b = kept[j];
        if (dropped.count(b) != 0 || passed[b].empty()) continue;
        const bool shares = std::ranges::any_of(passed[a], [&](int vertex) { return passed[b].count(vertex) != 0; });
        if (!shares) continue;
        dropped.insert(loser(a, b));
        break;
      }
    }
    endPass("Removed : long distance at ");

    // Small pieces.
    std::vector<std::uint32_t> sortedRegion = regionTriangles;
    std::sort(sortedRegion.begin(), sortedRegion.end());
    // The triangles round each of the region's, which every cut's grouping reads.
    std::vector<std::vector<long long>> rings(static_cast<std::size_t>(mesh->TriangleIndexLimit()));
    for (const std::uint32_t triangle : sortedRegion) {
      if (!mesh->GetNeighborTriangleN(triangle, rings[triangle], 1)) rings[triangle].clear();
    }
    for (const std::uint64_t a : kept) {
      if (protectedOne(a)) continue;
      long limit = minimumPiece;
      for (const int vertex : {cutPairs[a].first, cutPairs[a].second}) {
        const auto found = vertexMeasure.find(vertex);
        if (found != vertexMeasure.end() && found->second > kSharpVertexMeasure) {
          limit = static_cast<long>(static_cast<double>(minimumPiece) * kSharpPieceFactor);
        }
      }
      std::vector<int> rest;
      for (const std::uint32_t triangle : sortedRegion) {
        if (cutTriangles[a].count(static_cast<int>(triangle)) == 0) rest.push_back(static_cast<int>(triangle));
      }
      std::vector<std::vector<int>> groups;
      mhns::g_GroupingTrianglesRefferingCutTri(mesh, rest, cutTriangles[a], groups, &rings);
      if (std::ranges::any_of(groups,
                              [&](const std::vector<int>& group) { return static_cast<long>(group.size()) < limit; })) {
        dropped.insert(a);
      }
    }
    endPass("Removed : near pair at ");

    // Nearly parallel neighbours: the shortest of each group stays.
    for (const Indices& group : st_GroupEquivalentCutPairs(tolerances, mesh, cutPairs, kept)) {
      if (group.size() < 2) continue;
      std::uint64_t best = group.front();
      for (const std::uint64_t member : group) {
        if (cuts[member].length < cuts[best].length) best = member;
      }
      for (const std::uint64_t member : group) {
        if (member != best) dropped.insert(member);
      }
    }
    endPass("Removed : parallel pair at ");

    // Crossing polylines: the longer goes.
    for (std::size_t i = 0; i < kept.size(); ++i) {
      for (std::size_t j = i + 1; j < kept.size(); ++j) {
        const std::uint64_t a = kept[i];
        const std::uint64_t b = kept[j];
        double lengthA = 0.0;
        double lengthB = 0.0;
        polylines.at(a).CalcLength(lengthA);
        polylines.at(b).CalcLength(lengthB);
        std::vector<MhwPolygonPoint> crossings;
        std::vector<unsigned long long> segments[2];
        std::vector<bool> onSegment[2];
        mhns::g_CheckPolylinesInterference(tolerances, mesh, polylines.at(a), polylines.at(b), crossings, segments,
                                           onSegment);
        if (crossings.empty()) continue;
        dropped.insert(lengthB <= lengthA ? a : b);
      }
    }
    endPass("Removed : interfere at ");
    return 0L;
  });
}
