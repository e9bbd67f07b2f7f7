#pragma once

// A flat plate of square cells under a reverse model, with a current body for the kernel edges, on which the tests of
// the boundary-edge network lay their edges.

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "support/Breps.h"

namespace mhtest {

class PlateNetwork : public BrepTest {
 protected:
  using BoundaryEdge = MhwReverseData::BoundaryEdge;
  using RegionType = MhwReverseDataDef::RegionType;
  using Point = std::pair<int, int>;
  static constexpr RegionType kNoRegions[2] = {MhwReverseDataDef::RegionType_NotDefined,
                                               MhwReverseDataDef::RegionType_NotDefined};
  static constexpr long kNoIds[2] = {-1, -1};

  /// `columns` by `columns` cells of the width, from the origin; the model has its mean edge length.
  explicit PlateNetwork(int columns, double cellWidth = 1);

  /// Point (i, j) of the plate.
  MhwVertexP Vertex(int i, int j) const;
  MhwPolygonPoint At(int i, int j) const { return MhwPolygonPoint(Vertex(i, j)); }
  MhwPolyline Through(const std::vector<Point>& points) const;

  /// A boundary edge along the polyline, with its upkeep of interference, from boundary vertex `start` to `end`;
  /// -1 asks for a new vertex of the divided kind. A Border edge lies on border edge 0. `curveFlag2` is handed to the
  /// curve fit. @return the new edge's id, or -1.
  long Create(const MhwPolyline& polyline, BoundaryEdge::Type type = BoundaryEdge::Rterminal,
              const RegionType (&regions)[2] = kNoRegions, const long (&ids)[2] = kNoIds, long start = -1,
              long end = -1, bool curveFlag2 = false);

  const BoundaryEdge& Edge(long id) const { return m_model.GetBoundaryEdge(static_cast<int>(id)); }
  long StartOf(long id) const { return Edge(id).GetConnectedBoundaryVertexID(0); }
  long EndOf(long id) const { return Edge(id).GetConnectedBoundaryVertexID(1); }
  double LengthOf(long id) const;
  /// The edges in use, by id.
  std::vector<long> LiveEdges() const;
  /// The elements of the kind in the current body.
  std::size_t KernelCount(long kind) const;

  int m_columns;
  std::array<double, 3> m_tolerances;
  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
};

}  // namespace mhtest
