// An implicit surface that spans boundary loops and continues the faces beside them.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mh_polygon/MhImplicitSurface.h"
#include "mh_util/MhText.h"
#include "mh_util/MhVector.h"
#include "reverse/RvPolygonUtil.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "reverse/kernel_helpers/PassPointOffsets.h"
#include "reverse/kernel_helpers/PassPoints.h"

namespace {

using mhns::kGeomUtilLog;
constexpr mhns::LogSource kLog = kGeomUtilLog;

/// An offset point stays just within half the way to the nearest other pass point.
constexpr double kOffsetShare = 0.49;
constexpr double kOffsetSearchOfDiagonal = 0.05;
constexpr double kDefaultCellOfDiagonal = 0.05;
/// How far the mesh may reach from its start, in diagonals.
constexpr double kBoundOfDiagonal = 1.2;
/// Edges shorter than this many point tolerances are collapsed in the mesh.
constexpr double kShortEdgeOfPointTolerance = 10.0;

}  // namespace

void mhns::CollectPointsWithinRadius(const ZarGeomUtil::PassPointKdTree& tree, const Vec3& centre, double radius,
                                     std::vector<ZarGeomUtil::PassPointRecord>* found) {
  if (!found) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pvzValue != NULL");
  *found = tree.SearchInRadius(centre, radius);
}

bool mhns::CollectNearestNPoints(const ZarGeomUtil::PassPointKdTree& tree, const Vec3& position, long count,
                                 std::vector<ZarGeomUtil::PassPointRecord>* found) {
  if (!found) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pvzValue != NULL");
  found->clear();
  if (count <= 0) return count == 0;
  const std::vector<KdTree::Neighbour> nearest = tree.SearchNearest(position, static_cast<std::size_t>(count));
  if (nearest.size() != static_cast<std::size_t>(count)) return false;
  for (const KdTree::Neighbour& neighbour : nearest) found->push_back(neighbour.record);
  return true;
}

double mhns::st_CalcPassPointOffsetLength(double dMaxLength, const ZarGeomUtil::PassPointKdTree& tree, long index,
                                          const double* position) {
  return kLog.Guarded("st_CalcPassPointOffsetLength", 0.0, [&] {
    const double radius = dMaxLength / kOffsetShare;
    std::vector<ZarGeomUtil::PassPointRecord> near;
    mhns::CollectPointsWithinRadius(tree, Vec3::From(position), radius, &near);
    double nearest = radius;
    for (const ZarGeomUtil::PassPointRecord& record : near) {
      if (static_cast<long>(record.index) == index) continue;
      nearest = std::min(nearest, Distance(record.point, Vec3::From(position)));
    }
    return nearest * kOffsetShare;
  });
}

double mhns::st_CalcPassPointSignedOffsetLength(double dMinLength, double dMaxLength,
                                                const ZarGeomUtil::PassPointKdTree& tree, long index,
                                                const double* position, const double* direction) {
  return kLog.Guarded("st_CalcPassPointSignedOffsetLength", 0.0, [&] {
    const double length = st_CalcPassPointOffsetLength(dMaxLength, tree, index, position);
    if (dMinLength > length) return length;
    std::vector<ZarGeomUtil::PassPointRecord> nearest;
    if (!mhns::CollectNearestNPoints(tree, Vec3::From(position), 2, &nearest)) {
      kLog.Clear(mhns::MH_LOG_WARNING, "st_CalcPassPointSignedOffsetLength", 0, "CollectNearestNPoints");
      return length;
    }
    const Vec3 point = Vec3::From(position), normal = Vec3::From(direction);
    const auto spread = [&](const Vec3& candidate) {
      return Distance(candidate, nearest[0].point) + Distance(candidate, nearest[1].point);
    };
    return spread(point - length * normal) > spread(point + length * normal) ? -length : length;
  });
}

long ZarGeomUtil::CreateImplicitSurfaceFromLoop(const double* tolerances, double dOffset, double dCellCoef,
                                                const std::string&, const std::vector<ZarEdgeSequence>& loops,
                                                const std::vector<_YX_FACE*>& faces,
                                                const std::vector<std::pair<_fw_vec, _fw_vec>>& extraPoints,
                                                VariationalRBF& rbf, tbx::TbmTriangleSet* mesh) {
  return kLog.Guarded("CreateImplicitSurfaceFromLoop", 99L, [&]() -> long {
    const mhns::st_ScopeLog scope("CreateImplicitSurfaceFromLoop");
    if (!mesh) return 40;

    std::vector<mhns::st_PassPointData> passPoints;
    if (const long code = mhns::st_GetPassPointDataFromLoop(tolerances, dOffset, false, loops, faces, passPoints)) {
      kLog.Clear(mhns::MH_LOG_WARNING, "CreateImplicitSurfaceFromLoop", code, "st_GetPassPointDataFromLoop");
      return 10;
    }
    // A normal that flips is taken for a surface folded on itself; such surfaces give no normals the second time.
    if (!mhns::st_IsPassPointNormalConsistent(passPoints)) {
      passPoints.clear();
      if (const long code = mhns::st_GetPassPointDataFromLoop(tolerances, dOffset, true, loops, faces, passPoints)) {
        kLog.Clear(mhns::MH_LOG_WARNING, "CreateImplicitSurfaceFromLoop", code, "st_GetPassPointDataFromLoop");
        return 11;
      }
    }
    for (const auto& [point, normal] : extraPoints) passPoints.push_back({point, true, normal});
    if (passPoints.empty()) {
      kLog.InfoWith(0, "nPnt == 0");
      return 11;
    }

    PassPointKdTree tree;
    tree.Reserve(passPoints.size());
    constexpr double kHuge = std::numeric_limits<double>::infinity();
    double box[6] = {kHuge, kHuge, kHuge, -kHuge, -kHuge, -kHuge};
    for (std::size_t i = 0; i < passPoints.size(); ++i) {
      tree.Add(passPoints[i].point, i);
      mhns::g_ExtendBoundingBox3D(box, passPoints[i].point);
    }
    tree.Build();
    const double diagonal = Distance(Vec3::From(box), Vec3::From(box + 3));

    // Zero on the loops, and falling along the normals beside them.
    std::vector<VariationalRBF::Constraint> constraints;
    for (std::size_t i = 0; i < passPoints.size(); ++i) {
      const mhns::st_PassPointData& pass = passPoints[i];
      constraints.emplace_back(pass.point, 0.0);
      if (!pass.hasNormal) continue;
      const double offset =
          mhns::st_CalcPassPointSignedOffsetLength(dOffset, kOffsetSearchOfDiagonal * diagonal, tree,
                                                   static_cast<long>(i), pass.point.data(), pass.normal.data());
      if (std::abs(offset) >= dOffset) constraints.emplace_back(pass.point + offset * pass.normal, -offset);
    }
    if (const long code = rbf.SetConstraints(constraints)) {
      kLog.InfoWith(code, "Fail Construct S !");
      return 31;
    }

    // Cells of no size, or more of them than an int counts, cannot be marched.
    const double cellSize = (dCellCoef < 0.0 ? kDefaultCellOfDiagonal : dCellCoef) * diagonal;
    const double cells = (kBoundOfDiagonal * diagonal) / cellSize;
    if (!(cellSize > 0) || !(cells < std::numeric_limits<int>::max())) {
      kLog.InfoWith(0, "Fail Polygonize S !");
      return 32;
    }
    MhImplicitSurfacePolygonizer polygonizer(&rbf, cellSize, static_cast<int>(cells));
    const Vec3& start = passPoints.front().point;
    if (const int code = polygonizer.march(start.x, start.y, start.z)) {
      kLog.InfoWith(code, "Fail Polygonize S !");
      return 32;
    }
    if (polygonizer.no_vertices() == 0) {
      kLog.Info("Failed to polygonize");
      return 33;
    }
    if (const long code = polygonizer.Store(mesh)) {
      kLog.InfoWith(code, "pol.Store");
      return 40;
    }
    RvPolygonUtil::RepairShortEdge(kShortEdgeOfPointTolerance * tolerances[0], mesh);
    return 0L;
  });
}

long ZarGeomUtil::CreateImplicitSurfaceFromLoop(const double* tolerances, double dOffset, long id,
                                                const std::vector<ZarEdgeSequence>& loops,
                                                const std::vector<_YX_FACE*>& faces, VariationalRBF& rbf,
                                                tbx::TbmTriangleSet* mesh) {
  return CreateImplicitSurfaceFromLoop(tolerances, dOffset, -1.0, mhns::Format("%ld", id), loops, faces, {}, rbf, mesh);
}
