#include <iterator>

#include "mh_points/primitives/MergeStages.h"

namespace mhns::primitives {
namespace {

/// The line by which the log names a stored hull of the wrong size.
constexpr int kBadHullLine = 203;

std::optional<std::vector<Float3>> st_ReadStoredHull(const ScanReader& scan, const std::vector<double>& coordinates) {
  const std::size_t cornerCount = coordinates.size() / 3;
  if (!kMergeLog.Assert(cornerCount >= 3 && coordinates.size() % 3 == 0, kBadHullLine)) return std::nullopt;

  std::vector<Float3> outline;
  for (std::size_t i = 0; i < cornerCount; ++i) {
    outline.push_back(Float3::From(scan.ToCommonPoint(Vec3::From(&coordinates[3 * i]))));
  }
  return outline;
}

/// Appends `plane`, merged with those that are the same surface; these leave the list.
void st_MergeInto(std::vector<PlaneRecord>& planes, PlaneRecord plane, float tolerance, bool rectangles) {
  const auto firstSame = std::stable_partition(planes.begin(), planes.end(), [&](const PlaneRecord& other) {
    return !g_IsSamePlane(plane, other, tolerance, rectangles);
  });
  const std::vector<PlaneRecord> same(std::make_move_iterator(firstSame), std::make_move_iterator(planes.end()));
  planes.erase(firstSame, planes.end());

  if (!same.empty()) g_MergePlane(plane, same, rectangles);
  planes.push_back(std::move(plane));
}

}  // namespace

bool AddPlane(const ScanReader& scan, const MhMultiPointCEx::PrimitivePlane& plane, float tolerance, bool rectangles,
              std::vector<PlaneRecord>& planes) {
  const Float3 origin = Float3::From(scan.ToCommonPoint(Vec3::From(plane.GetOrigin())));
  const Float3 normal = Float3::From(scan.ToCommonVector(Vec3::From(plane.GetNormal())));

  // The stored hull covers all points, so it serves only when none can be hidden.
  std::optional<std::vector<Float3>> outline;
  if (!scan.HasLayerFilter() && !rectangles && !plane.GetConvexHullCoord().empty()) {
    outline = st_ReadStoredHull(scan, plane.GetConvexHullCoord());
  } else {
    Visibility visibility;
    std::vector<Float3> points;
    const auto keepVisible = [&](const Vec3& point, bool isVisible) {
      if (isVisible) points.push_back(Float3::From(point));
    };
    if (!scan.ReadPoints(plane.GetRelatedPoint(), visibility, keepVisible)) return false;
    if (!visibility.IsMostlyHidden()) outline = CalcOutline(origin, normal, points, rectangles);
  }

  if (outline) st_MergeInto(planes, {normal, std::move(*outline)}, tolerance, rectangles);
  return true;
}

}  // namespace mhns::primitives
