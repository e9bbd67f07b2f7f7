// The fixed sequence of repairs that turns the raw triangulation of a point cloud into a surface.
#include <cstdint>

#include "mh_polygon/quality/Records.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"

namespace {

constexpr mhns::LogSource kLog(mhns::quality::kModule);

/// The tiny-shell repair deletes open shells of up to three times this many triangles that lie against others.
constexpr std::uint64_t kTinyShellTriangles = 9;

}  // namespace

bool MhPDQ::RepairGeneratedMesh(tbx::TbmPointCloud* cloud, std::uint64_t maxHoleEdges, double sharpDegrees,
                                long progressStart, long progressEnd, bool restoreVertices, unsigned long restoreSlot) {
  const long span = progressEnd - progressStart;
  const long middle = progressStart + span / 2;
  // Reports the meter at `thirtySeconds` / 32 of the range and polls. A repair that saw the request has stopped and
  // acknowledged it, and the stop has to reach the caller all the same.
  const auto reach = [&](long thirtySeconds) {
    return mhns::ReachPercent(static_cast<int>(progressStart + span * thirtySeconds / 32));
  };
  const auto check = [&](CATEGORY_ID category) { DoCheckInternal(mhns::quality::FlagOf(category), 0, false); };
  unsigned long slot = restoreSlot;
  // Runs one repair with its type set for the duration.
  const auto repairWith = [&](int& type, int deleting, int restoring, CATEGORY_ID category, auto repairAll) {
    const mhns::ScopeExit restoreType([&type, saved = type] { type = saved; });
    type = restoreVertices ? restoring : deleting;
    check(category);
    (this->*repairAll)(false, nullptr, &slot);
  };

  if (!kLog.Assert(ClearAllTriangleDeviation()) || !kLog.Assert(RemoveUnusedVertices())) return false;
  if (!kLog.Assert(RemoveRedunduntTriangles(progressStart, middle, restoreVertices, restoreSlot))) return false;
  if (!mhns::ReachPercent(static_cast<int>(middle))) return false;

  repairWith(m_settings.complexEdgeRepairType, COMPLEX_EDGE_REPAIR_TYPE::MH_RT_DEL_AROUND_EDGE,
             COMPLEX_EDGE_REPAIR_TYPE::MH_RT_DEL_AROUND_EDGE_RESTORE_VTX, MH_CAT_COMPLEX_EDGE,
             &MhPDQ::RepairAllComplexEdge);
  if (!reach(17)) return false;
  repairWith(m_settings.inconsistentNormalRepairType, INCONSISTENT_NORMAL_REPAIR_TYPE::MH_RT_TURN_OVER_OUTWARD,
             INCONSISTENT_NORMAL_REPAIR_TYPE::MH_RT_TURN_OVER_OUTWARD_RESTORE_VTX, MH_CAT_INCONSISTENT_NORMAL,
             &MhPDQ::RepairAllInconsistentNormal);
  if (!reach(23)) return false;
  m_settings.sharpEdgeAngle = sharpDegrees;
  repairWith(m_settings.sharpEdgeRepairType, SHARP_EDGE_REPAIR_TYPE::MH_RT_DEL,
             SHARP_EDGE_REPAIR_TYPE::MH_RT_DEL_RESTORE_VTX, MH_CAT_SHARP_EDGE, &MhPDQ::RepairAllSharpEdge);
  if (!reach(24)) return false;
  repairWith(m_settings.singularVertexRepairType, SINGULAR_VERTEX_REPAIR_TYPE::MH_RT_DEL,
             SINGULAR_VERTEX_REPAIR_TYPE::MH_RT_DEL_RESTORE_VTX, MH_CAT_SINGULAR_VERTEX,
             &MhPDQ::RepairAllSingularVertex);
  if (!reach(25)) return false;

  {
    // The holes that stay open are the records on which the notches are then closed.
    const mhns::ScopeExit restoreType(
        [this, saved = m_settings.freeEdgeRepairType] { m_settings.freeEdgeRepairType = saved; });
    m_settings.freeEdgeRepairType = FREE_EDGE_REPAIR_TYPE::MH_RT_AVOID_SHARP_EDGE;
    check(MH_CAT_FREE_EDGE);
    RepairAllFreeEdge(maxHoleEdges, 180.0 - sharpDegrees, false, cloud, nullptr);
    m_settings.freeEdgeRepairType = FREE_EDGE_REPAIR_TYPE::MH_RT_DEL_TINY_SHELL;
    std::uint64_t tinyShell = kTinyShellTriangles;
    RepairAllFreeEdge(false, nullptr, &tinyShell);
  }
  if (!reach(29)) return false;

  // Without a cloud no notch can be told from a gap in the scan, so the border stays as the repairs left it.
  if (cloud && !kLog.Assert(DefineBoundary(cloud))) return false;
  kLog.Assert(ClearAllTriangleDeviation());
  return reach(32);
}
