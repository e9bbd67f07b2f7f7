// Two edges that leave one boundary vertex, as at the corner of a fillet, may cross a little way out: their first
// stretches are laid again as planar paths on the mesh. An edge whose polyline crosses itself loses the loop.

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <vector>

#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using BoundaryEdge = MhwReverseData::BoundaryEdge;

/// How far apart the two new stretches may drift, in mean edge lengths.
constexpr double kGapFactor = 3.0;
/// A planar path longer than this many times the straight distance is refused.
constexpr double kDetourFactor = 3.0;
constexpr double kNormalisationTolerance = 1e-12;
constexpr double kCurveSpacing = 1.0;
/// `gm_CalcDistBetweenTwoNbc2` mode: the largest deviation of either curve from the other.
constexpr int kLargestDeviation = 1;

struct Crossings {
  std::vector<MhwPolygonPoint> points;
  std::vector<unsigned long long> indices[2];
  std::vector<bool> onSegment[2];
};

long st_Cross(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolyline& a, const MhwPolyline& b,
              Crossings& crossings) {
  return mhns::g_CheckPolylinesInterference(tolerances, mesh, a, b, crossings.points, crossings.indices,
                                            crossings.onSegment);
}

double st_Deviation(const double* tolerances, double limit, const MhwPolyline& a, const MhwPolyline& b, bool& ok) {
  tbx::TbmAutoNwCurvPtr curves[2];
  double distance = 0.0;
  ok = a.CreateNbc(tolerances, curves[0].Out(), false, false, true, kCurveSpacing) == 0 &&
       b.CreateNbc(tolerances, curves[1].Out(), false, false, true, kCurveSpacing) == 0 &&
       gm_CalcDistBetweenTwoNbc2(tolerances, limit, curves[0].Get(), curves[1].Get(), kLargestDeviation, &distance,
                                 nullptr, nullptr, nullptr) == 0;
  return distance;
}

/// Lays polylines j = 0, 1 again from the shared vertex to one point past the crossing nearest to it, moving that
/// point out until they no longer cross. @return 0 with both new polylines; 1 when they cannot be parted.
long st_SeparateTwoIntPolyline(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwReverseData& model,
                               long vertexId, const long* endSides, const std::size_t (*ranges)[2],
                               const MhwPolyline* polylines, MhwPolyline* separated) {
  const double gapLimit = kGapFactor * model.GetAverageEdgeLength();
  std::size_t nearest[2];
  std::size_t counts[2];
  for (int j = 0; j < 2; ++j) {
    counts[j] = polylines[j].size();
    nearest[j] = endSides[j] == 0 ? ranges[j][0] : ranges[j][1];
  }
  double normal[3] = {0.0, 0.0, 1.0};
  model.GetBoundaryVertex(static_cast<int>(vertexId)).GetPolyPnt().GetSimplex().GetNormal(normal);

  for (std::size_t step = 0;; ++step) {
    std::size_t cuts[2];
    MhwPolyline stretches[2];
    for (int j = 0; j < 2; ++j) {
      if (nearest[j] == 0 || nearest[j] + 1 >= counts[j]) return kLog.Error("bad interfere", 1);
      const long cut = endSides[j] == 0 ? static_cast<long>(nearest[j] + 1 + step)
                                        : static_cast<long>(nearest[j]) - 1 - static_cast<long>(step);
      if (cut < 0 || cut >= static_cast<long>(counts[j])) return kLog.Error("bad interfere", 1);
      cuts[j] = static_cast<std::size_t>(cut);
      if (endSides[j] == 0) {
        polylines[j].Extract(0, cuts[j], stretches[j]);
      } else {
        polylines[j].Extract(cuts[j], counts[j] - 1, stretches[j]);
      }
    }
    bool measured = false;
    const double gap = st_Deviation(tolerances, 2.0 * gapLimit, stretches[0], stretches[1], measured);
    if (!measured) return kLog.Error("gm_CalcDistBetweenTwoNbc2", 1);
    if (gap > gapLimit) {
      std::ostringstream message;
      message << "gap " << gap;
      return kLog.Error(message.str().c_str(), 1);
    }

    bool laid = true;
    for (int j = 0; j < 2 && laid; ++j) {
      const MhwPolygonPoint& from = endSides[j] == 0 ? polylines[j][0] : polylines[j][cuts[j]];
      const MhwPolygonPoint& to = endSides[j] == 0 ? polylines[j][cuts[j]] : polylines[j][counts[j] - 1];
      Vec3 planeNormal;
      if (hxVecUnt(kNormalisationTolerance, Cross(Vec3::From(normal), to.point() - from.point()), planeNormal) != 0) {
        kLog.Failed("hxVecUnt");
        laid = false;
        break;
      }
      const MhwPolygonPoint ends[2] = {from, to};
      bool reached = false;
      MhwPolyline path;
      const Vec3 origin = from.point();
      const long code = mhns::g_ConnectTwoPointsOnPolygonByPlannerPath(tolerances, mesh, ends, origin.data(),
                                                                       planeNormal.data(), reached, path);
      if (code != 0 || !reached) {
        kLog.FailedWith(code, "g_ConnectTwoPointsOnPolygonByPlannerPath");
        laid = false;
        break;
      }
      double length = 0.0;
      path.CalcLength(length);
      if (length > kDetourFactor * Distance(from.point(), to.point())) {
        kLog.Failed("g_ConnectTwoPointsOnPolygonByPlannerPath");
        laid = false;
        break;
      }
      MhwPolyline joined;
      if (endSides[j] == 0) {
        joined = path;
        MhwPolyline rest;
        polylines[j].Extract(cuts[j], counts[j] - 1, rest);
        joined.Concatenate(rest);
      } else {
        polylines[j].Extract(0, cuts[j], joined);
        joined.Concatenate(path);
      }
      separated[j] = joined;
    }
    if (!laid) {
      kLog.Failed("bad new polyline");
      continue;
    }
    Crossings remaining;
    if (st_Cross(tolerances, mesh, separated[0], separated[1], remaining) != 0) {
      return kLog.Error("g_CheckPolylinesInterference", 1);
    }
    if (remaining.points.empty()) return 0;
    kLog.Info(mhns::Format("int remained, iStep = %lu", static_cast<unsigned long>(step + 1)).c_str());
  }
}

long st_RepairBoundaryEdgeInterfereAtFilletCornerOnce(const double* tolerances, MhwReverseData& model, long vertexId,
                                                      const std::vector<std::pair<long, long>>& pairs) {
  return kLog.Guarded("st_RepairBoundaryEdgeInterfereAtFilletCornerOnce", mhns::kUnexpectedException, [&] {
    tbx::TbmTriangleSet* mesh = model.ModifyMultiTriangle()->container();
    bool ok = true;
    for (const auto& [a, b] : pairs) {
      const long ids[2] = {a, b};
      long endSides[2] = {-1, -1};
      for (int j = 0; j < 2; ++j) {
        const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(ids[j]));
        if (edge.GetConnectedBoundaryVertexID(0) == vertexId) endSides[j] = 0;
        if (edge.GetConnectedBoundaryVertexID(1) == vertexId) endSides[j] = 1;
      }
      if (endSides[0] < 0 || endSides[1] < 0) {
        ok = false;
        kLog.Failed("invalid topology");
        continue;
      }
      const MhwPolyline polylines[2] = {model.GetBoundaryEdge(static_cast<int>(a)).GetPolyline(),
                                        model.GetBoundaryEdge(static_cast<int>(b)).GetPolyline()};
      Crossings crossings;
      if (st_Cross(tolerances, mesh, polylines[0], polylines[1], crossings) != 0) {
        ok = false;
        kLog.Failed("g_CheckPolylinesInterference");
        continue;
      }
      if (crossings.points.empty()) {
        kLog.Failed("invalid input");
        continue;
      }
      std::size_t ranges[2][2];
      for (int j = 0; j < 2; ++j) {
        ranges[j][0] = polylines[j].size();
        ranges[j][1] = static_cast<std::size_t>(-1);
        long largest = -1;
        for (const unsigned long long index : crossings.indices[j]) {
          ranges[j][0] = std::min<std::size_t>(ranges[j][0], index);
          largest = std::max<long>(largest, static_cast<long>(index));
        }
        ranges[j][1] = static_cast<std::size_t>(std::max(largest, 0L));
      }
      MhwPolyline separated[2];
      if (st_SeparateTwoIntPolyline(tolerances, mesh, model, vertexId, endSides, ranges, polylines, separated) != 0) {
        ok = false;
        kLog.Failed("st_SeparateTwoIntPolyline");
        continue;
      }
      for (int j = 0; j < 2; ++j) {
        BoundaryEdge& edge = model.ModifyBoundaryEdge(static_cast<int>(ids[j]));
        if (edge.GetType() != BoundaryEdge::Border) edge.SetPolylineWithMaintenance(tolerances, model, separated[j]);
      }
    }
    if (!ok) return kLog.Error("failed at st_RepairBoundaryEdgeInterfereAtFilletCornerOnce", 1);
    return 0L;
  });
}

}  // namespace

long MhwReverseUtil::RepairBoundaryEdgeInterfereAtFilletCorner(const double* tolerances, MhwReverseData& model) {
  return kLog.Guarded("RepairBoundaryEdgeInterfereAtFilletCorner", mhns::kUnexpectedException, [&] {
    for (std::size_t index = 0; index < model.GetBoundaryVertexArray().size(); ++index) {
      const long vertexId = model.GetBoundaryVertexArray()[index].GetID();
      const RvBoundaryVertex& vertex = model.GetBoundaryVertex(static_cast<int>(vertexId));
      if (vertex.IsInvalid()) continue;
      const std::vector<long> around(vertex.GetAroundBoundaryEdgeIDList().begin(),
                                     vertex.GetAroundBoundaryEdgeIDList().end());
      const std::set<long> present(around.begin(), around.end());
      std::vector<std::pair<long, long>> pairs;
      for (const long a : around) {
        const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(a));
        if (!edge.IsInterfere()) continue;
        for (const long b : edge.GetInterferenceBoundaryEdge()) {
          if (a <= b && present.count(b) != 0) pairs.emplace_back(a, b);
        }
      }
      if (pairs.empty()) continue;
      if (st_RepairBoundaryEdgeInterfereAtFilletCornerOnce(tolerances, model, vertexId, pairs) != 0) {
        kLog.Failed("st_RepairBoundaryEdgeInterfereAtFilletCornerOnce");
      }
    }
    return 0L;
  });
}

long MhwReverseUtil::RepairBoundaryEdgeSelfInterference(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                        MhwReverseData& model) {
  return kLog.Guarded("RepairBoundaryEdgeSelfInterference", mhns::kUnexpectedException, [&] {
    for (std::size_t id = 0; id < model.GetBoundaryEdgeArray().size(); ++id) {
      if (model.GetBoundaryEdge(static_cast<int>(id)).IsInvalid()) continue;
      const MhwPolyline polyline = model.GetBoundaryEdge(static_cast<int>(id)).GetPolyline();
      std::vector<std::size_t> indices;
      std::vector<bool> onSegment;
      std::vector<MhwPolygonPoint> places;
      if (const long code = polyline.IsSelfInterfere(tolerances, mesh, indices, onSegment, places)) {
        kLog.FailedWith(code, "MhwPolyline::IsSelfInterfere");
        continue;
      }
      if (places.empty()) continue;
      kLog.InfoWith(static_cast<long>(id), "Repairing Self-Intersecting Polyline!");
      MhwPolyline repaired;
      if (const long code = polyline.RepairSelfInterference(tolerances, mesh, indices, onSegment, places, repaired)) {
        kLog.FailedWith(code, "MhwPolyline::RepairSelfInterference");
        continue;
      }
      BoundaryEdge& edge = model.ModifyBoundaryEdge(static_cast<int>(id));
      edge.SetPolylineWithMaintenance(tolerances, model, repaired);
      tbx::TbmAutoNwCurvPtr curve;
      if (const long code = repaired.CreateNbc(tolerances, curve.Out(), false, false, true, kCurveSpacing)) {
        kLog.Clear(mhns::MH_LOG_WARNING, "RepairBoundaryEdgeSelfInterference", code, "CreateNbc");
      } else if (const long updated =
                     model.ModifyBoundaryEdge(static_cast<int>(id)).UpdateOneZarEdgeGeomery(curve.Get())) {
        kLog.Clear(mhns::MH_LOG_WARNING, "RepairBoundaryEdgeSelfInterference", updated, "UpdateOneZarEdgeGeomery");
      }
    }
    return 0L;
  });
}

long MhwReverseUtil::ValidateInterferenceFlag(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                              const MhwReverseData& model) {
  return kLog.Guarded("ValidateInterferenceFlag", mhns::kUnexpectedException, [&] {
    for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
      if (edge.IsInvalid()) continue;
      const long id = edge.GetID();
      const bool flag = edge.IsInterfere();
      const std::set<long>& recorded = edge.GetInterferenceBoundaryEdge();
      if (!flag && !recorded.empty()) {
        kLog.FailedWith(id, "ValidateInterferenceFlag error type 2");
        continue;
      }
      if (flag && recorded.empty()) {
        kLog.FailedWith(id, "ValidateInterferenceFlag error type 1");
        continue;
      }
      std::set<long> actual;
      for (const BoundaryEdge& other : model.GetBoundaryEdgeArray()) {
        if (other.IsInvalid() || other.GetID() == id) continue;
        Crossings crossings;
        if (st_Cross(tolerances, mesh, edge.GetPolyline(), other.GetPolyline(), crossings) != 0) {
          return kLog.Error("g_CheckPolylinesInterference", 1);
        }
        if (!crossings.points.empty()) actual.insert(other.GetID());
      }
      if (!flag && !actual.empty()) {
        kLog.FailedWith(id, "ValidateInterferenceFlag error type 4");
      } else if (flag && actual.empty()) {
        kLog.FailedWith(id, "ValidateInterferenceFlag error type 3");
      } else if (std::ranges::any_of(recorded, [&](long other) { return actual.count(other) == 0; })) {
        kLog.FailedWith(id, "ValidateInterferenceFlag error type 5");
      } else if (std::ranges::any_of(actual, [&](long other) { return recorded.count(other) == 0; })) {
        kLog.FailedWith(id, "ValidateInterferenceFlag error type 6");
      } else {
        kLog.Info("ValidateInterferenceFlag ok!");
      }
    }
    return 0L;
  });
}
