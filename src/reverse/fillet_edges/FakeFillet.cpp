// A fillet of one section gets no face: the kernel edges of its two long sides are sewn onto each other, so that the
// faces beside it meet.

#include <vector>

#include "foundation/TbzMemory.h"
#include "kernel/Editing.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverseData.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwFillet");

/// The two sides are sewn across gaps up to this, in model units.
constexpr double kSewingGap = 0.1;

/// The kernel edges of the boundary edges of the lists, in order; a missing one stands as null.
void st_AppendKernelEdges(const MhwReverseData& data, const std::vector<MhwFillet::EdgeIDPair>& list,
                          std::vector<_YX_EDGE*>& edges) {
  for (const auto& [id, forward] : list) {
    if (id < 0 || id >= static_cast<long>(data.GetBoundaryEdgeArray().size())) {
      edges.push_back(nullptr);
      continue;
    }
    for (const ZarEdgeDir& edge : data.GetBoundaryEdge(static_cast<int>(id)).GetZarEdgeArray()) {
      edges.push_back(edge.GetEdge());
    }
  }
}

}  // namespace

bool MhwFillet::StitchFakeFillet(const MhwReverseData& data) const {
  if (GetSectionIDInTrace().size() != 1) return kLog.Failed("");
  std::vector<_YX_EDGE*> sides[2];
  for (int side = 0; side < 2; ++side) {
    st_AppendKernelEdges(data, GetRTerminalEdgeIDPairArray(side), sides[side]);
    st_AppendKernelEdges(data, GetFTerminalEdgeIDPairArray(side), sides[side]);
  }
  long count = 0;
  _YX_EDGE** kept = nullptr;
  const long code = yx_ForceToStitch2SetOfEdges2(-1, kSewingGap, static_cast<long>(sides[0].size()), sides[0].data(), 1,
                                                 static_cast<long>(sides[1].size()), sides[1].data(), 1, &count, &kept);
  if (kept != nullptr) tbx::TbzFreeMemory(&kept);
  if (code != 0) return kLog.Failed("");
  return true;
}
