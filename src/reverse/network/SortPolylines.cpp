#include <cmath>
#include <list>
#include <map>
#include <numbers>

#include "mh_util/MhReport.h"
#include "reverse/MhwReverseUtil.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using Indices = std::vector<std::uint64_t>;
using Fan = std::vector<MhSimplex>;

/// Polylines that leave `cut` together, having come from `origin` (empty for the first group).
struct st_PolylineGroup {
  Indices members;
  MhwPolygonPoint cut;
  MhwPolygonPoint origin;
  bool failed = false;
};

/// The polylines must not begin with a degenerate segment, and must all start at one point.
long st_GetFirstSegmentOfPolylines(const double* tolerances, const std::vector<MhwPolyline>& polylines,
                                   MhwPolygonPoint* start, std::vector<MhwPolygonPoint>* seconds) {
  return kLog.Guarded("st_GetFirstSegmentOfPolylines", mhns::kUnexpectedException, [&] {
    for (const MhwPolyline& polyline : polylines) {
      if (polyline.size() < 2 || polyline[0].IsStrictlyEqualTo(tolerances[0], polyline[1])) {
        return kLog.Error("invalid polyline", 1L);
      }
      if (!polyline[0].IsStrictlyEqualTo(2 * tolerances[0], polylines[0][0])) return kLog.Error("vertex-edge gap", 1L);
    }
    if (start != nullptr) *start = polylines[0][0];
    if (seconds != nullptr) {
      seconds->clear();
      for (const MhwPolyline& polyline : polylines) seconds->push_back(polyline[1]);
    }
    return 0L;
  });
}

long st_GetFirstRingStartPoint(const Fan& fan, Vec3& start) {
  return kLog.Guarded("st_GetFirstRingStartPoint", mhns::kUnexpectedException, [&] {
    for (const MhSimplex& simplex : fan) {
      if (simplex.GetDimension() != 0) continue;
      double point[3];
      if (simplex.GetVertex().GetPoint(point)) {
        start = {point[0], point[1], point[2]};
        return 0L;
      }
      kLog.Clear(mhns::MH_LOG_WARNING, "st_GetFirstRingStartPoint", 0, "GetPoint");
    }
    return 10L;
  });
}

/// Orders three or more fans round a pinched vertex by the angle of their first vertices in its tangent plane.
long st_SortFirstRings(double zeroTolerance, const MhwPolygonPoint& centre, const std::vector<Fan>& fans,
                       std::vector<std::size_t>& sequence) {
  return kLog.Guarded("st_SortFirstRings", mhns::kUnexpectedException, [&] {
    Vec3 normal;
    if (const long result = centre.GetSimplex().GetNormal(normal.data()); result != 0)
      return kLog.Push("st_SortFirstRings", 1L, "GetNormal");
    const std::size_t count = fans.size();
    MH_VERIFY(0 < count);

    // The first fan whose start gives a direction fixes the axes.
    std::size_t reference = count;
    Vec3 axisU;
    Vec3 axisV;
    for (std::size_t i = 0; i < count && reference == count; ++i) {
      Vec3 start;
      if (st_GetFirstRingStartPoint(fans[i], start) != 0)
        return kLog.Push("st_SortFirstRings", 10L, "st_GetFirstRingStartPoint");
      if (const long result = hxVecUnt(zeroTolerance, Cross(normal, start - centre.point()), axisV); result != 0) {
        kLog.Clear(mhns::MH_LOG_WARNING, "st_SortFirstRings", result, "hxVecUnt");
        continue;
      }
      axisU = Cross(axisV, normal);
      reference = i;
    }
    if (reference == count) return kLog.Push("st_SortFirstRings", 15L, "Valid UV direction cannot be found.");

    std::multimap<double, std::size_t> fanOfAngle{{0.0, reference}};
    for (std::size_t step = 1; step < count; ++step) {
      const std::size_t i = (reference + step) % count;
      Vec3 start;
      if (st_GetFirstRingStartPoint(fans[i], start) != 0)
        return kLog.Push("st_SortFirstRings", 20L, "st_GetFirstRingStartPoint");
      double angle = 2 * std::numbers::pi;
      Vec3 direction;
      if (const long result = hxVecUnt(zeroTolerance, start - centre.point(), direction); result != 0) {
        kLog.Clear(mhns::MH_LOG_WARNING, "st_SortFirstRings", result, "hxVecUnt");
      } else if (const long result2 = hxVecRad2(zeroTolerance, direction, axisU, axisV, &angle); result2 != 0) {
        kLog.Clear(mhns::MH_LOG_WARNING, "st_SortFirstRings", result2, "hxVecRad2");
        angle = 2 * std::numbers::pi;
      }
      if (!(-zeroTolerance < angle && angle < 2 * std::numbers::pi + zeroTolerance))
        kLog.Throw(MhException::MH_VERIFICATION_FAILED,
                   "Verification failed: !-dTolZero < dAngleRad && dAngleRad < 2*PI + dTolZero");
      fanOfAngle.emplace(angle, i);
    }
    MH_VERIFY(fanOfAngle.size() == count);
    sequence.clear();
    for (const auto& [angle, fan] : fanOfAngle) sequence.push_back(fan);
    return 0L;
  });
}

/// Orders the first segments from `centre` to `seconds` round it: by the ring simplex that each crosses and, along a
/// ring edge, by where it crosses. Segments that cannot be told apart share an index vector.
long st_SortPolylines(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolygonPoint& centre,
                      const std::vector<MhwPolygonPoint>& seconds, std::vector<Indices>& sorted) {
  return kLog.Guarded("st_SortPolylines", mhns::kUnexpectedException, [&] {
    sorted.clear();
    std::vector<Fan> fans;
    if (centre.GetSimplex().GetSortedFirstRing(mesh, fans) != 0) return kLog.Error("MhSimplex::GetSortedFirstRing", 1L);

    std::multimap<MhSimplex, std::size_t> crossingsOf;
    std::vector<MhwPolygonPoint> crossings(seconds.size());
    for (std::size_t k = 0; k < seconds.size(); ++k) {
      if (centre.Project2FirstRing(tolerances, mesh, seconds[k], crossings[k]) != 0)
        return kLog.Error("MhwPolygonPoint::Project2FirstRing", 1L);
      crossingsOf.emplace(crossings[k].GetSimplex(), k);
    }

    std::vector<std::size_t> fanOrder;
    if (fans.size() > 2) {
      if (const long result = st_SortFirstRings(tolerances[1], centre, fans, fanOrder); result != 0) {
        kLog.Clear(mhns::MH_LOG_WARNING, "st_SortPolylines", result, "st_SortFirstRings");
        fanOrder.clear();
      }
    }
    if (fanOrder.size() != fans.size()) {
      fanOrder.resize(fans.size());
      for (std::size_t i = 0; i < fans.size(); ++i) fanOrder[i] = i;
    }

    for (const std::size_t f : fanOrder) {
      const Fan& fan = fans[f];
      for (std::size_t j = 0; j < fan.size(); ++j) {
        const MhSimplex& simplex = fan[j];
        Indices here;
        const auto [first, last] = crossingsOf.equal_range(simplex);
        for (auto it = first; it != last; ++it) here.push_back(it->second);
        std::sort(here.begin(), here.end());
        if (here.empty()) continue;
        if (here.size() == 1 || simplex.GetDimension() == 0) {
          sorted.push_back(here);
          continue;
        }
        MH_VERIFY(simplex.GetDimension() == 1);
        // Along the edge by where they cross it, in the direction in which the fan runs.
        std::map<double, Indices> atParameter;
        for (const std::uint64_t k : here) atParameter[crossings[k].parameters()[0]].push_back(k);
        std::vector<Indices> along;
        for (auto& [parameter, group] : atParameter) along.push_back(std::move(group));
        const MhSimplex& next = fan[(j + 1) % fan.size()];
        const MhwEdgeP edge = simplex.GetEdge();
        if (next.GetDimension() == 0 && edge.vertices()[0].index() == next.index())
          std::reverse(along.begin(), along.end());
        sorted.insert(sorted.end(), along.begin(), along.end());
      }
    }
    return 0L;
  });
}

/// Splits a group of polylines that leave its cut point together into groups that leave it apart.
/// @return 0; -1 when the cut is the end of a member, so that the group cannot be split; else the failing step.
long st_SeparatePolylineGroup(const double* tolerances, tbx::TbmTriangleSet* mesh,
                              const std::vector<MhwPolyline>& polylines, const st_PolylineGroup& group,
                              std::vector<st_PolylineGroup>* split) {
  return kLog.Guarded("st_SeparatePolylineGroup", mhns::kUnexpectedException, [&] {
    if (split == nullptr) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pvzGroup");
    if (group.members.size() < 2) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !0");
    split->clear();
    const MhwPolygonPoint& cut = group.cut;
    const bool hasOrigin = group.origin.IsValid();
    const std::uint64_t backwards = group.members.size();

    std::vector<MhwPolyline> work;
    if (!hasOrigin) {
      for (const std::uint64_t member : group.members) work.push_back(polylines[member]);
    } else {
      for (const std::uint64_t member : group.members) {
        const MhwPolyline& polyline = polylines[member];
        bool isOn = false;
        std::size_t index = 0;
        bool isOnSegment = false;
        if (polyline.IsPolyPntOn(tolerances, cut, isOn, index, isOnSegment) != 0)
          return kLog.Error("MhwPolyline::IsPolyPntOn", 5L);
        MhwPolygonPoint breakPoint = cut;
        if (!isOn) {
          kLog.Warning("insonsistent gap was detected between polylines in SortPolylines");
          if (polyline.FindNearestPoint(tolerances[1], cut.point().data(), nullptr, nullptr, nullptr, nullptr,
                                        &breakPoint) != 0)
            return kLog.Error("MhwPolyline::FindNearestPoint", 10L);
        }
        MhwPolygonPoint ends[2];
        polyline.GetTerminals(ends);
        if (breakPoint.IsStrictlyEqualTo(2 * tolerances[0], ends[1])) return -1L;
        bool isBroken = false;
        MhwPolyline head;
        MhwPolyline tail;
        if (polyline.Break(tolerances, mesh, breakPoint, &isBroken, head, tail) != 0)
          return kLog.Error("MhwPolyline::Break", 11L);
        if (!isBroken) return kLog.Error("MhwPolyline::Break() failed to break", 12L);
        work.push_back(std::move(tail));
      }
      MhwPolyline back;
      back.PushBack(cut);
      back.PushBack(group.origin);
      work.push_back(std::move(back));
    }

    std::vector<MhwPolygonPoint> seconds;
    if (st_GetFirstSegmentOfPolylines(tolerances, work, nullptr, &seconds) != 0)
      return kLog.Error("st_GetFirstSegmentOfPolylines", 21L);
    std::vector<Indices> sorted;
    if (st_SortPolylines(tolerances, mesh, cut, seconds, sorted) != 0) return kLog.Error("st_SortPolylines", 30L);

    // Round the cut from the direction back towards where the group came from.
    if (hasOrigin) {
      const auto back = std::find_if(sorted.begin(), sorted.end(), [&](const Indices& indices) {
        return std::find(indices.begin(), indices.end(), backwards) != indices.end();
      });
      std::rotate(sorted.begin(), back, sorted.end());
    }

    for (const Indices& indices : sorted) {
      double nearest = HUGE_VAL;
      MhwPolygonPoint nextCut;
      for (const std::uint64_t k : indices) {
        const double distance = Distance(seconds[k].point(), cut.point());
        if (distance < nearest) {
          nearest = distance;
          nextCut = seconds[k];
        }
      }
      if (!(nearest < HUGE_VAL))
        kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !dDistMin < HUGE_VAL");
      st_PolylineGroup part{{}, nextCut, cut, false};
      for (const std::uint64_t k : indices) {
        if (!hasOrigin || k != backwards) part.members.push_back(group.members[k]);
      }
      if (!part.members.empty()) split->push_back(std::move(part));
    }
    return 0L;
  });
}

}  // namespace

long MhwReverseUtil::SortPolylines(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                   const std::vector<MhwPolyline>& polylines, const std::vector<std::int32_t>& reversed,
                                   std::vector<std::uint64_t>& order) {
  return kLog.Guarded("MhwReverseUtil::SortPolylines", mhns::kUnexpectedException, [&] {
    // Nothing to order is an empty order.
    if (polylines.empty()) {
      order.clear();
      return 0L;
    }
    std::vector<MhwPolyline> read(polylines);
    std::size_t pointCount = 0;
    for (std::size_t i = 0; i < read.size(); ++i) {
      if (reversed.at(i) == 1) read[i].Reverse();
      pointCount += read[i].size();
    }
    MhwPolygonPoint start;
    if (st_GetFirstSegmentOfPolylines(tolerances, read, &start, nullptr) != 0)
      return kLog.Error("st_GetFirstSegmentOfPolylines", 1L);

    std::list<st_PolylineGroup> groups(1);
    groups.front().cut = start;
    for (std::uint64_t i = 0; i < read.size(); ++i) groups.front().members.push_back(i);

    // Each split moves at least one point on along the members, so the points bound the passes.
    for (std::size_t pass = 0; pass < pointCount; ++pass) {
      const auto undecided = std::find_if(groups.begin(), groups.end(), [](const st_PolylineGroup& group) {
        return group.members.size() >= 2 && !group.failed;
      });
      if (undecided == groups.end()) break;
      std::vector<st_PolylineGroup> split;
      const long result = st_SeparatePolylineGroup(tolerances, mesh, read, *undecided, &split);
      if (result < 0) {
        undecided->failed = true;
      } else if (result > 0) {
        return kLog.Error("st_SeparatePolylineGroup", 10L);
      } else {
        groups.insert(undecided, split.begin(), split.end());
        groups.erase(undecided);
      }
    }

    Indices sorted;
    bool allDecided = true;
    for (const st_PolylineGroup& group : groups) {
      sorted.insert(sorted.end(), group.members.begin(), group.members.end());
      allDecided = allDecided && group.members.size() < 2;
    }
    if (!allDecided) kLog.Warning("SortPolylines() failed to decide order for dupliceted polylines");
    order = std::move(sorted);
    return 0L;
  });
}
