#pragma once

#include <cfloat>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mh_polygon/MhwVertexP.h"

namespace mhns {

/// Labels each vertex of a strip of triangles with the border edge that is nearest along the surface. Where the labels
/// change runs the medial axis.
class StripLabels {
 public:
  struct Label {
    MhwEdgeP borderEdge;  ///< Empty where no border can be reached.
    double distance = DBL_MAX;
  };

  /// The triangles must be alive.
  explicit StripLabels(const std::set<MhwTriangleP>& strip);

  /// For a corner of the strip's triangles.
  const Label& at(const MhwVertexP& vertex) const { return m_labels.at(vertex); }
  /// Whether an odd number of the strip's triangles use the edge.
  bool IsBorder(const MhwEdgeP& edge) const { return m_border.contains(edge); }

 private:
  /// Connected vertices of one label.
  struct Patch {
    std::vector<MhwVertexP> members;
    MhwVertexP nearest;  ///< The member of least distance.
  };

  void SpreadFrom(const MhwEdgeP& source, const MhwTriangleP& start);
  Patch GrowPatch(const MhwVertexP& seed, std::unordered_set<MhwVertexP>& grouped) const;
  /// The patches that do not reach the border, nearest first.
  std::vector<Patch> FindIslands() const;
  void DissolveIslands();
  /// Ascending.
  std::vector<MhwVertexP> NeighboursInStrip(const MhwVertexP& vertex) const;

  std::set<MhwEdgeP> m_border;
  std::unordered_map<MhwVertexP, Label> m_labels;
  /// The border edge whose front has entered each triangle last.
  std::unordered_map<MhwTriangleP, MhwEdgeP> m_lastFront;
};

}  // namespace mhns
