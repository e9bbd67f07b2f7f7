// Wrapping a mesh: the skin of its octree, and the repairs that make that skin fit for use.
#include <algorithm>

#include "mh_polygon/MhOctree.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"

namespace {

constexpr mhns::LogSource kLog(mhns::quality::kModule);

/// Where the meter stands when the repairs begin, in percent.
constexpr int kExtractedPercent = 27;

bool st_ExtractSkin(MhOctree&& tree, tbx::TbmTriangleSet& skin, unsigned long& uncertainSlot, double smoothCos,
                    double distanceTolerance) {
  if (!mhns::ReachPercent(1) || !tree.AutoSetDepth() || !tree.BuildOctree(MH_OCTREE_BUILD_ADAPTIVE, nullptr))
    return false;
  if (!mhns::ReachPercent(9) || !kLog.Assert(tree.ClassifyNodeType(smoothCos, distanceTolerance)) ||
      !mhns::ReachPercent(12))
    return false;
  tree.CollectPinEdge();
  return mhns::ReachPercent(19) &&
         kLog.Assert(tree.CreateMultiTriangle(skin, &uncertainSlot, smoothCos, distanceTolerance)) &&
         mhns::ReachPercent(kExtractedPercent);
}

/// Whether the ends of an inner edge have just two neighbours in common, and it lies in the plane of all triangles at
/// them.
bool st_IsRedundant(const MhwEdgeP& edge, double tolerance) {
  if (!edge.IsInnerNormal()) return false;
  const auto [first, second] = edge.vertices();
  const Vec3 along = edge.vector();
  const auto liesInPlane = [&](const MhwTriangleP& triangle) {
    return std::abs(Dot(along, triangle.normal())) <= tolerance;
  };
  const auto isShared = [&](const MhwVertexP& neighbour) { return neighbour.EdgeTo(second).IsValid(); };
  return std::ranges::all_of(first.triangles(), liesInPlane) && std::ranges::all_of(second.triangles(), liesInPlane) &&
         std::ranges::count_if(first.neighbours(), isShared) == 2;
}

void st_CollapseFlatEdges(MhwMultiTriangle& mesh, double tolerance) {
  for (MhwEdgeP next = mesh.e_begin(); next != mesh.e_end();) {
    const MhwEdgeP edge = next;
    ++next;
    if (!st_IsRedundant(edge, tolerance)) continue;
    const auto [first, second] = edge.vertices();
    while (next.Contains(first) || next.Contains(second)) ++next;
    mesh.CollapseEdge(edge, DBL_MAX, 0, 0);
  }
}

}  // namespace

bool MhPDQ::WrapByVoxel(tbx::TbmTriangleSet& skin, bool decimateFlat, double cellHalfWidth, double closingDistance,
                        double smoothCos) {
  if (!kLog.Assert(&skin != m_mesh.container() && m_mesh.AttachTriangleNormalData())) return false;
  const double distanceTolerance = 0.1 * cellHalfWidth;
  const double fineTolerance = 0.01 * cellHalfWidth;

  // The tree is gone before the repairs take their memory.
  unsigned long uncertainSlot = mhns::kNoSlot;
  if (!st_ExtractSkin(MhOctree(m_mesh, cellHalfWidth, closingDistance, std::min(1e-5, fineTolerance)), skin,
                      uncertainSlot, smoothCos, distanceTolerance)) {
    return false;
  }

  MhwMultiTriangle skinMesh(skin);
  MhPDQ quality(skinMesh);
  quality.m_settings.sliverAngle = 0.1;
  quality.m_settings.sharpEdgeAngle = 10;
  quality.m_settings.repairValue1 = std::min(0.01, fineTolerance);
  return kLog.Assert(quality.RepairWrappedMeshByVoxel(m_mesh, uncertainSlot, decimateFlat, smoothCos, distanceTolerance,
                                                      kExtractedPercent, 100));
}

bool MhPDQ::WrapBySurface(bool, double, double) {
  return kLog.Assert(m_mesh.AttachTriangleNormalData()) && kLog.Assert(MhDecomposition(m_mesh).Decompose());
}

bool MhPDQ::RepairWrappedMeshByVoxel(const MhwMultiTriangle& reference, unsigned long uncertainSlot, bool decimateFlat,
                                     double smoothCos, double distanceTolerance, long progressStart, long progressEnd) {
  const auto reach = [&, span = progressEnd - progressStart](long twentieths) {
    if (span > 0) yx_SetProcessMeterSub(static_cast<int>(progressStart + twentieths * span / 20));
    return !mhns::Cancelled();
  };
  const auto check = [&](CATEGORY_ID category) { DoCheckInternal(mhns::quality::FlagOf(category), 0, false); };
  const auto forgetDeviations = [&] { kLog.Assert(ClearAllTriangleDeviation()); };

  // Each of these concerns one repair alone.
  const mhns::ScopeExit restoreSettings([this, saved = m_settings] { m_settings = saved; });
  m_settings.complexEdgeRepairType = COMPLEX_EDGE_REPAIR_TYPE::MH_RT_INSERT_VTX;
  m_settings.singularVertexRepairType = SINGULAR_VERTEX_REPAIR_TYPE::MH_RT_CUT;
  m_settings.sharpEdgeRepairType = SHARP_EDGE_REPAIR_TYPE::MH_RT_DEL_AND_FILL_HOLE_ON_PLANE;
  m_settings.laminaRepairType = LAMINA_REPAIR_TYPE::MH_RT_DEL_IGNORE_DEV;
  m_settings.laminaDistance = 0;

  forgetDeviations();
  check(MH_CAT_COMPLEX_EDGE);
  RepairAllComplexEdge(false, nullptr, nullptr);
  check(MH_CAT_SINGULAR_VERTEX);
  RepairAllSingularVertex(false, nullptr, nullptr);
  if (!kLog.Assert(m_mesh.AttachTriangleNormalData()) || !reach(1)) return false;

  if (!kLog.Assert(PositionUncertainVertices(uncertainSlot)) || !reach(1)) return false;

  {
    using Sliver = SLIVER_TRIANGLE_REPAIR_TYPE;
    const mhns::ScopeExit restoreSliverSettings([this, saved = m_settings] { m_settings = saved; });
    m_settings.sliverTriangleRepairType = Sliver::kSwap | Sliver::kCollapse | Sliver::kSwapByAngleAlone;
    m_settings.sliverAngle = 0.5;
    check(MH_CAT_SLIVER_TRIANGLE);
    RepairAllSliverTriangle(false, nullptr, nullptr);
    forgetDeviations();
  }

  double inPlaneCos = 0.8;
  check(MH_CAT_SHARP_EDGE);
  RepairAllSharpEdge(false, nullptr, &inPlaneCos);
  RepairAllSharpEdge(false, nullptr, &inPlaneCos);
  if (!reach(11) || !kLog.Assert(SharpenEdge(smoothCos, distanceTolerance, &reference)) || !reach(13)) return false;

  check(MH_CAT_LAMINA);
  RepairAllLamina(false, nullptr, nullptr);
  forgetDeviations();

  if (decimateFlat) {
    const mhns::BulkEdit bulkEdit(m_mesh);
    if (mhns::Cancelled()) return false;
    st_CollapseFlatEdges(m_mesh, m_settings.repairValue1);
    if (!reach(19)) return false;
    st_CollapseFlatEdges(m_mesh, m_settings.repairValue1);
    forgetDeviations();
  }
  return reach(20);
}
