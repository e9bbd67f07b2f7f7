#include "mh_polygon/MhEdgeAngleContainer.h"
#include "mh_polygon/MhwUtil.h"

namespace mhns {

void MhEdgeAngleContainer::Calc() {
  m_folds.assign(m_container ? m_container->EdgeIndexLimit() : 0, Fold{});
  for (const MhwEdgeP edge : EdgesOf(m_container)) {
    Fold& fold = m_folds[edge.index()];
    fold.isMeasured = edge.CalcAngle(&fold.degrees, false);
    fold.isConvex = fold.isMeasured && edge.IsConvex(false);
  }
}

bool MhEdgeAngleContainer::GetAngle(int edgeIndex, double* degrees, bool* isConvex) const {
  if (edgeIndex < 0 || edgeIndex >= std::ssize(m_folds) || !m_folds[edgeIndex].isMeasured) return false;
  if (degrees) *degrees = m_folds[edgeIndex].degrees;
  if (isConvex) *isConvex = m_folds[edgeIndex].isConvex;
  return true;
}

}  // namespace mhns
