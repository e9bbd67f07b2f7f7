#pragma once

// The core of MhwMultiTriangle::CalcNewPointAfterEdgeCollapse, for callers that weigh many edges at one vertex.

#include <vector>

#include "mh_polygon/MhwVertexP.h"

namespace mhns {

struct CollapseEnd {
  MhwVertexP vertex;
  Vec3 point{};
  bool isPinned = false;      ///< It lies on a feature.
  bool fitPoint = false;      ///< It pulls towards its point rather than towards its planes.
  std::vector<Vec3> normals;  ///< Of the triangles whose planes stand for it.
};

Vec3 PlaceMergedVertex(const MhwEdgeP& edge, bool isFeatureEdge, const CollapseEnd& first, const CollapseEnd& second,
                       const TriangleLabels* labels);

}  // namespace mhns
