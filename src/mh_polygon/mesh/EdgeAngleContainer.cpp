#include "foundation/TbuParallelFor.h"
#include "mh_polygon/MhEdgeAngleContainer.h"
#include "mh_polygon/MhwUtil.h"

namespace mhns {

void MhEdgeAngleContainer::Calc() {
  m_folds.assign(m_container ? m_container->EdgeIndexLimit() : 0, Fold{});
  // Each edge reads the mesh alone and writes its own fold, so the edges go on all cores.
  constexpr std::size_t kEdgesPerTask = 4096;
  tbx::ParallelFor(
      m_folds.size(),
      [&](std::size_t index) {
        const MhwEdgeP edge(m_container, static_cast<long long>(index));
        if (!edge) return;
        Fold& fold = m_folds[index];
        fold.isMeasured = edge.CalcAngle(&fold.degrees, false);
        fold.isConvex = fold.isMeasured && edge.IsConvex(false);
      },
      kEdgesPerTask);
}

bool MhEdgeAngleContainer::GetAngle(int edgeIndex, double* degrees, bool* isConvex) const {
  if (edgeIndex < 0 || edgeIndex >= std::ssize(m_folds) || !m_folds[edgeIndex].isMeasured) return false;
  if (degrees) *degrees = m_folds[edgeIndex].degrees;
  if (isConvex) *isConvex = m_folds[edgeIndex].isConvex;
  return true;
}

}  // namespace mhns
