#include <algorithm>
#include <vector>

#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/MhThreshold.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/RvPolygonUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvPolygonUtil");

/// The defects that keep a region's mesh from being fitted at all.
constexpr MhPDQ::CATEGORY_ID kCriticalCategories[] = {MhPDQ::MH_CAT_COMPLEX_EDGE, MhPDQ::MH_CAT_SINGULAR_VERTEX,
                                                      MhPDQ::MH_CAT_DUPLICATED_TRIANGLE,
                                                      MhPDQ::MH_CAT_INCONSISTENT_NORMAL};

/// Where an edge length counts as typical, and the range of lengths for a remesh derived from it.
constexpr double kTypicalEdgeQuantile = 0.35;
constexpr double kLongEdgeFactor = 3.0;
constexpr double kShortEdgeFactor = 0.05;
constexpr double kRemeshDeviation = 0.1;
constexpr double kRemeshCollapseDeviation = 0.05;
constexpr double kRemeshFlatCosine = 0.9;
constexpr int kRemeshRounds = 3;

/// The lengths of a remesh from the mesh's own edges. @return false for a mesh without edges.
bool LF_RemeshCrit(tbx::TbmTriangleSet* mesh, double* maxLength, double* minLength) {
  double typical = 0;
  if (!mhns::g_CalcEdgeLengthQuantile(mesh, kTypicalEdgeQuantile, &typical)) return false;
  *maxLength = kLongEdgeFactor * typical;
  *minLength = kShortEdgeFactor * typical;
  return true;
}

void st_AddCriticalCategories(MhPDQ& quality) {
  for (const MhPDQ::CATEGORY_ID category : kCriticalCategories) quality.AddCheckCategory(category, nullptr);
}

}  // namespace

void RvPolygonUtil::RepairShortEdge(double threshold, tbx::TbmTriangleSet* mesh) {
  kLog.Guarded("RvPolygonUtil::RepairShortEdge", [&] {
    MhwMultiTriangle wrapper(mesh);
    MhPDQ quality(wrapper);
    const MhThresholdDouble limit(threshold);
    quality.AddCheckCategory(MhPDQ::MH_CAT_SHORT_EDGE, &limit);
    quality.DoCheck(true);
    quality.RepairAllShortEdge(true, nullptr, nullptr);
  });
}

void RvPolygonUtil::CheckCriticalErrors(tbx::TbmTriangleSet* mesh, bool& ok) {
  // A check that broke off proves nothing, so it cannot pass the mesh.
  ok = kLog.Guarded("RvPolygonUtil::CheckCriticalErrors", false, [&] {
    MH_VERIFY(mesh != nullptr);
    MhwMultiTriangle wrapper(mesh);
    MhPDQ quality(wrapper);
    st_AddCriticalCategories(quality);
    quality.DoCheck(true);
    return quality.errors<MhErrorDuplicatedTriangle>().empty() && quality.errors<MhErrorComplexEdge>().empty() &&
           quality.errors<MhErrorSingularVertex>().empty() && quality.errors<MhErrorInconsistentNormal>().empty();
  });
}

void RvPolygonUtil::RepairCriticalErrors(tbx::TbmTriangleSet* mesh) {
  kLog.Guarded("RvPolygonUtil::RepairCriticalErrors", [&] {
    MhwMultiTriangle wrapper(mesh);
    MhPDQ quality(wrapper);
    st_AddCriticalCategories(quality);
    quality.RepairAll(nullptr, true);
  });
}

void RvPolygonUtil::Remesh(tbx::TbmTriangleSet* mesh) {
  kLog.Guarded("RvPolygonUtil::Remesh", [&] {
    double maxLength = 5.0, minLength = 0.2;
    if (!LF_RemeshCrit(mesh, &maxLength, &minLength)) {
      kLog.Clear(mhns::MH_LOG_ERROR, "RvPolygonUtil::Remesh", 1, "LF_RemeshCrit");
      return;
    }
    MhwMultiTriangle wrapper(mesh);
    MhPDQ quality(wrapper);
    if (!quality.Remesh(maxLength, minLength, kRemeshDeviation, kRemeshCollapseDeviation, kRemeshFlatCosine,
                        kRemeshRounds, nullptr, nullptr)) {
      kLog.Clear(mhns::MH_LOG_ERROR, "RvPolygonUtil::Remesh", 1, "MhPDQ::Remesh");
    }
  });
}
