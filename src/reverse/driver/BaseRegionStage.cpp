// The base regions: the mesh cut along the boundary-edge network, the count of regions lost, the fillets and vertex
// blends that other regions replaced, and at the very end the colour of the base-region faces.

#include <set>
#include <string>

#include "DriverStages.h"
#include "kernel/Editing.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverse.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvExtractBaseRegion.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverse");

/// Decides first which fillets and vertex blends are needless, against the model as it is, then drops them.
long st_RemoveNeedlessFilletAndVertexBlend(MhwReverseData& data) {
  return kLog.Guarded("st_RemoveNeedlessFilletAndVertexBlend", mhns::kUnexpectedException, [&] {
    std::set<int> fillets, vertexBlends;
    const std::vector<MhwFillet>& all = data.GetFilletArray();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (mhns::driver_stages::st_IsNeedlessFillet(data, all[i])) fillets.insert(static_cast<int>(i));
    for (const auto& [key, blend] : data.GetVertexBlendMap())
      if (mhns::driver_stages::st_IsNeedlessVertexBlend(data, blend))
        vertexBlends.insert(static_cast<int>(blend.GetID()));
    for (const int i : fillets) data.ModifyFilletArray()[i].DeleteFillet();
    auto& map = data.ModifyVertexBlendMap();
    for (const int id : vertexBlends) {
      const auto found = map.find(id);
      if (found == map.end()) {
        kLog.Failed("invalid input");
        continue;
      }
      found->second.DeleteVertexBlend();
    }
    return 0L;
  });
}

}  // namespace

namespace mhns::driver_stages {

void st_SetFaceColor(MhwReverseData& data) {
  kLog.Guarded("st_SetFaceColor", [&] {
    const long colour = MhwReverseData::GetBaseRegionFaceColor();
    for (const MhwBaseRegion& region : data.GetBaseRegionArray())
      for (_YX_FACE* face : region.GetZarFaceArray())
        if (const long code = yx_SetFaceDispAttr(face, 4, colour))
          kLog.Clear(mhns::MH_LOG_WARNING, "st_SetFaceColor", code, "yx_SetFaceDispAttr");
  });
}

}  // namespace mhns::driver_stages

bool MhwReverse::ExtractBaseRegion(const double* tol, _YX_BODY*& /*body*/) {
  kLog.Info("MhwReverse::ExtractBaseRegion Start");
  tbx::TbmTriangleSet* mesh = GetMultiTriangle().container();
  if (!mesh) return kLog.Failed("pWDMT == NULL");
  long lost = 0;
  if (RvExtractBaseRegion::DoExecute(tol, mesh, m_reverseData, &lost) != 0)
    kLog.Failed("RvExtractBaseRegion::DoExecute");
  m_internalLog.SetIntValue(mhns::MhwReverseInternalLog::LOST_REGION_NUM, static_cast<std::int32_t>(lost));
  kLog.Info((std::to_string(lost) + " region(s) have been lost at RvExtractBaseRegion.").c_str());
  mhns::driver_stages::st_DumpModel("MakeBrep_AfterExtractBaseRegion.wnf");
  MhwReverseUtil::ShowReverseDataStructure(m_reverseData, 3);
  st_RemoveNeedlessFilletAndVertexBlend(m_reverseData);
  MhwReverseUtil::ShowReverseDataStructure(m_reverseData, 4);
  m_reverseData.WriteDumpBoundaryEdge("BoundaryEdge_03.txt");
  m_reverseData.WriteDumpBoundaryVertex("BoundaryVertex_03.txt");
  m_reverseData.WriteDumpBorderEdge("BorderEdgeInfo.txt");
  return !mhns::Cancelled();
}
