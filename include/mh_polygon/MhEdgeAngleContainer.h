#pragma once

#include <vector>

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"

namespace mhns {

/// A snapshot of the dihedral angle and the convexity of every edge, for stages that ask for them again and again.
class MH_API MhEdgeAngleContainer {
 public:
  explicit MhEdgeAngleContainer(tbx::TbmTriangleSet* container) : m_container(container) {}

  /// Measures the mesh as it is now, from its points rather than from stored normals.
  void Calc();

  /// The values of MhwEdgeP::CalcAngle and MhwEdgeP::IsConvex; `isConvex` may be null.
  /// @return false, with nothing written, for an edge that has no angle, and for every edge before Calc.
  bool GetAngle(int edgeIndex, double* degrees, bool* isConvex) const;

 private:
  struct Fold {
    double degrees = 0.0;
    bool isConvex = false;
    bool isMeasured = false;
  };

  tbx::TbmTriangleSet* m_container;
  std::vector<Fold> m_folds;  ///< By edge index.
};

}  // namespace mhns
